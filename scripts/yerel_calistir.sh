#!/usr/bin/env bash
# `make run`: the program against a signalling server on this machine.
#
# Starts `kavilo-sunucu --yerel` (127.0.0.1:34820) unless one already answers there,
# making on the first run a self-signed certificate for 127.0.0.1, ::1 and localhost with
# an owner-only key in BUILD/yerel-sunucu/. Runs kavilo with KAVILO_SINYAL_URL and
# KAVILO_SINYAL_CA pointing at it (that certificate is trusted for the signalling
# connections only), then stops the server it started, by its PID; a server that was
# already running is left running.
#
# Usage: yerel_calistir.sh BUILD [kavilo arguments...]
# (KAVILO_YEREL_PORT and KAVILO_YEREL_KLASOR move the port and the folder: the tests.)
set -euo pipefail

build="$1"
shift
port="${KAVILO_YEREL_PORT:-34820}"
klasor="${KAVILO_YEREL_KLASOR:-$build/yerel-sunucu}"
mkdir -p "$klasor"
chmod 700 "$klasor"
# Absolute: kavilo works from its own folder, so a relative path (make's BUILD=build)
# would name no certificate there and the signalling connection would not be trusted.
klasor="$(cd "$klasor" && pwd)"
sertifika="$klasor/sertifika.pem"
anahtar="$klasor/anahtar.pem"
if [ ! -s "$sertifika" ] || [ ! -s "$anahtar" ]; then
  (umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$anahtar" -out "$sertifika" -days 3650 -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost" 2>/dev/null)
  echo "yerel-sunucu: yeni sertifika $sertifika"
fi

yanitliyor() {
  curl -s -o /dev/null --max-time 2 --cacert "$sertifika" https://127.0.0.1:$port/sunucular
}

pid=""
if yanitliyor; then
  echo "yerel-sunucu: 127.0.0.1:$port zaten çalışıyor, o kullanılıyor."
else
  "$build/sunucu/kavilo-sunucu" --yerel --klasor "$klasor" --port "$port" &
  pid=$!
  for _ in $(seq 1 100); do
    yanitliyor && break
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "yerel-sunucu: başlamadı." >&2
      exit 1
    fi
    sleep 0.05
  done
fi

durum=0
KAVILO_SINYAL_URL="wss://127.0.0.1:$port" KAVILO_SINYAL_CA="$sertifika" "$build/host/kavilo" "$@" || durum=$?
if [ -n "$pid" ]; then
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
fi
exit "$durum"
