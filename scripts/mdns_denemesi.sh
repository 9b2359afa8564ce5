#!/usr/bin/env bash
# Runs the mDNS test against a real avahi-daemon without touching a real network: a
# network namespace with one pair of virtual interfaces, a D-Bus bus and an avahi-daemon of its own
# (in a temporary folder), and the tests that need one inside it (platform_testleri's
# AvahiMdns.GercekServisle, servisler_testleri's LanKesifServisi.GercekMdnsIleBulur,
# ekranlar_testleri's CihazlarSayfasiAg.MdnsIleDavetVeBolumler).
# A mount namespace gives the daemon its "avahi" user and a /run of its own, so nothing
# of the machine changes. Needs root (for the namespaces) and avahi-daemon: the installed one, or AVAHI_DAEMON
# with LD_LIBRARY_PATH for one unpacked from its Debian package.
#   scripts/mdns_denemesi.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
KLASOR=${1:-build}
PROGRAM="$PWD/$KLASOR/tests/platform_testleri"
SERVISLER="$PWD/$KLASOR/tests/servisler_testleri"
EKRANLAR="$PWD/$KLASOR/tests/ekranlar_testleri"
DAEMON=${AVAHI_DAEMON:-$(command -v avahi-daemon || true)}
for p in "$PROGRAM" "$SERVISLER" "$EKRANLAR"; do [ -x "$p" ] || { echo "yok: $p"; exit 1; }; done
[ -n "$DAEMON" ] || { echo "avahi-daemon yok (AVAHI_DAEMON ile yolunu verin)"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "ağ ad alanı için root gerekli"; exit 1; }

GECICI=$(mktemp -d)
trap 'rm -rf "$GECICI"' EXIT
cat > "$GECICI/bus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$GECICI/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
XML
cat > "$GECICI/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=kavilo0
enable-dbus=yes
[publish]
publish-hinfo=no
publish-workstation=no
[rlimits]
CONF

cp /etc/passwd "$GECICI/passwd"
cp /etc/group "$GECICI/group"
echo "avahi:x:64999:64999::/nonexistent:/usr/sbin/nologin" >> "$GECICI/passwd"
echo "avahi:x:64999:" >> "$GECICI/group"

export GECICI DAEMON PROGRAM SERVISLER EKRANLAR
unshare -n -m --propagation private bash -euo pipefail -c '
  mount --bind "$GECICI/passwd" /etc/passwd
  mount --bind "$GECICI/group" /etc/group
  mount -t tmpfs none /run
  ip link set lo up
  ip link add kavilo0 type veth peer name kavilo1
  ip link set kavilo1 up
  ip link set kavilo0 multicast on up
  ip addr add 10.77.0.1/24 dev kavilo0
  dbus-daemon --config-file="$GECICI/bus.conf" --nofork --nopidfile &
  BUS=$!
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$GECICI/bus"
  for _ in $(seq 50); do [ -S "$GECICI/bus" ] && break; sleep 0.1; done
  "$DAEMON" --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$GECICI/avahi.conf" > "$GECICI/avahi.log" 2>&1 &
  AVAHI=$!
  trap "kill $AVAHI $BUS 2>/dev/null || true" EXIT
  for _ in $(seq 100); do grep -q "Server startup complete" "$GECICI/avahi.log" && break; sleep 0.1; done
  export KAVILO_MDNS_DENEME=1 KAVILO_MDNS_ADRESI=10.77.0.1 QT_QPA_PLATFORM=offscreen
  unset KAVILO_LAN_ADRESI KAVILO_KESIF_HEDEFI
  "$PROGRAM" --gtest_filter="AvahiMdns.GercekServisle" || { cat "$GECICI/avahi.log"; exit 1; }
  "$SERVISLER" --gtest_filter="LanKesifServisi.GercekMdnsIleBulur" || { cat "$GECICI/avahi.log"; exit 1; }
  "$EKRANLAR" --gtest_filter="CihazlarSayfasiAg.MdnsIleDavetVeBolumler" || { cat "$GECICI/avahi.log"; exit 1; }
'
