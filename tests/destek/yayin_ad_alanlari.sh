#!/bin/bash
# The casting tests' network: two network namespaces, A and B, on a veth pair (va
# 10.77.2.1/24 in A, vb 10.77.2.2/24 in B, multicast on), each with a system bus and an
# avahi-daemon of its own (a tmpfs on /run in each mount namespace holds the daemon's
# fixed files). B holds what a living room would: two Chromecast receivers published by
# avahi-publish ("Salon-TV" with id=abc and fn=Salon on port 8009, "Yatak" without an id
# on 8010) and gmediarender as "Test TV". The command given runs in A with
#   DBUS_SYSTEM_BUS_ADDRESS  A's bus (the Avahi client library reads it)
#   KAVILO_YAYIN_ALANI=1, KAVILO_YAYIN_B_PID (nsenter -t it -n -m to start more in B),
#   KAVILO_YAYIN_B_BUS (B's bus), KAVILO_YAYIN_KLASORU (the network's own folder)
# and the script ends with the command's code. Every child is stopped by its process id.
# Root only (the daemon hands its runtime folder to its own user, which a user namespace
# does not map): otherwise, or without a program it needs, it says why and ends with 77.
#
#   tests/destek/yayin_ad_alanlari.sh KOMUT [ARG...]

set -u

if [ "$(id -u)" != 0 ]; then
  echo "yayin_ad_alanlari: root değil (avahi-daemon çalışma klasörünü kendi kullanıcısına verir) → atlandı"
  exit 77
fi
for p in unshare nsenter ip mount dbus-daemon avahi-daemon avahi-publish gmediarender; do
  if ! command -v "$p" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$p" ] && [ ! -x "/sbin/$p" ]; then
    echo "yayin_ad_alanlari: $p yok → atlandı"
    exit 77
  fi
done
export PATH="$PATH:/usr/sbin:/sbin"

if [ -z "${KAVILO_YAYIN_IC:-}" ]; then
  KAVILO_YAYIN_IC=1 exec unshare -n -m --propagation private -- "$0" "$@"
fi
unset KAVILO_YAYIN_IC

# From here on: namespace A.
K=$(mktemp -d /tmp/kavilo-yayin.XXXXXX)
COCUKLAR=()
BPID=
temizle() {
  for p in "${COCUKLAR[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$BPID" ] && kill "$BPID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$K"
}
trap temizle EXIT
trap 'exit 143' TERM INT

hata() {
  echo "yayin_ad_alanlari: $*"
  for f in "$K"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
  exit 1
}

# B: its own network and mount namespaces, held by a sleeping process.
unshare -n -m --propagation private -- sleep infinity &
BPID=$!
for _ in $(seq 100); do
  [ "$(readlink /proc/$BPID/ns/net 2>/dev/null)" != "$(readlink /proc/self/ns/net)" ] && break
  sleep 0.05
done
[ "$(readlink /proc/$BPID/ns/net 2>/dev/null)" != "$(readlink /proc/self/ns/net)" ] || hata "B kurulamadı"
B() { nsenter -t "$BPID" -n -m -- "$@"; }
# A child in B, started straight from this shell so that its process id is the one kept.
Barka() {
  nsenter -t "$BPID" -n -m -- "$@" &
  COCUKLAR+=($!)
}

ip link set lo up && ip link add va type veth peer name vb netns "$BPID" &&
  ip addr add 10.77.2.1/24 dev va && ip link set va multicast on up || hata "A'nın arayüzü kurulamadı"
B ip link set lo up && B ip addr add 10.77.2.2/24 dev vb && B ip link set vb multicast on up ||
  hata "B'nin arayüzü kurulamadı"
mount -t tmpfs none /run && B mount -t tmpfs none /run || hata "/run bağlanamadı"

# A system bus and an avahi-daemon in each namespace.
for ad in a b; do
  if [ $ad = a ]; then arayuz=va; else arayuz=vb; fi
  cat >"$K/$ad-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$K/$ad-bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>
EOF
  printf '[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=%s\nenable-dbus=yes\n[publish]\npublish-hinfo=no\npublish-workstation=no\n[rlimits]\n' \
    "$arayuz" >"$K/$ad-avahi.conf"
done
dbus-daemon --config-file="$K/a-bus.conf" --nofork --nopidfile >"$K/a-bus.log" 2>&1 &
COCUKLAR+=($!)
Barka dbus-daemon --config-file="$K/b-bus.conf" --nofork --nopidfile >"$K/b-bus.log" 2>&1
for _ in $(seq 200); do [ -S "$K/a-bus" ] && [ -S "$K/b-bus" ] && break; sleep 0.05; done
[ -S "$K/a-bus" ] && [ -S "$K/b-bus" ] || hata "dbus-daemon başlamadı"

AVAHI=(avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title)
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$K/a-bus" "${AVAHI[@]}" -f "$K/a-avahi.conf" >"$K/a-avahi.log" 2>&1 &
COCUKLAR+=($!)
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$K/b-bus" Barka "${AVAHI[@]}" -f "$K/b-avahi.conf" >"$K/b-avahi.log" 2>&1
for _ in $(seq 300); do
  grep -q "Server startup complete" "$K/a-avahi.log" && grep -q "Server startup complete" "$K/b-avahi.log" && break
  sleep 0.05
done
grep -q "Server startup complete" "$K/a-avahi.log" && grep -q "Server startup complete" "$K/b-avahi.log" ||
  hata "avahi-daemon başlamadı"

# The living room in B.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$K/b-bus"
Barka avahi-publish -s "Salon-TV" _googlecast._tcp 8009 "id=abc" "fn=Salon" >"$K/salon.log" 2>&1
Barka avahi-publish -s "Yatak" _googlecast._tcp 8010 "md=Chromecast" >"$K/yatak.log" 2>&1
# libupnp takes the port asked for: the namespace is ours, so it is free.
Barka gmediarender -I vb -p 49494 -f "Test TV" -u 0a1b2c3d-0000-4000-8000-000000000002 \
  --gstout-videopipe "fakesink sync=true" --gstout-audiopipe "fakesink sync=true" >"$K/tv.log" 2>&1
for _ in $(seq 1200); do
  grep -q "Established under name" "$K/salon.log" && grep -q "Established under name" "$K/yatak.log" &&
    grep -q "Ready for rendering" "$K/tv.log" && break
  sleep 0.05
done
grep -q "Established under name" "$K/salon.log" && grep -q "Established under name" "$K/yatak.log" &&
  grep -q "Ready for rendering" "$K/tv.log" || hata "B'nin alıcıları başlamadı"

export KAVILO_YAYIN_B_BUS="unix:path=$K/b-bus"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$K/a-bus"
export KAVILO_YAYIN_ALANI=1 KAVILO_YAYIN_B_PID="$BPID" KAVILO_YAYIN_KLASORU="$K"
"$@" &
KOMUT=$!
COCUKLAR+=("$KOMUT")
wait "$KOMUT"
kod=$?
exit "$kod"
