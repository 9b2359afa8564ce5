#!/bin/sh
# Runs a test in a network namespace of its own (`unshare -n`, as root) where only `lo` is
# up: whatever addresses and ports it binds, no other test sees them, so tests that bind
# the same ones run side by side. With --ethernet the namespace also holds a veth pair
# (kv0 10.79.0.1/24, kv1 10.79.0.2/24), for programs that wait for an Ethernet link as they
# would on a real machine.
#   ayri_ag_alaninda.sh [--ethernet] <program> [<argument>...]
set -eu
if [ "${KAVILO_AYRI_AG_ALANI:-}" != 1 ]; then
  KAVILO_AYRI_AG_ALANI=1 exec unshare -n -- "$0" "$@"
fi
unset KAVILO_AYRI_AG_ALANI
# The programs a walk drives must answer within its time-outs: back to the normal priority
# when ctest runs below it (`make test` runs the unit tests niced).
if [ "$(nice)" -gt 0 ]; then renice -n 0 -p $$ > /dev/null || true; fi
ip link set lo up
if [ "${1:-}" = --ethernet ]; then
  shift
  ip link add kv0 type veth peer name kv1
  ip addr add 10.79.0.1/24 dev kv0
  ip addr add 10.79.0.2/24 dev kv1
  ip link set kv0 up
  ip link set kv1 up
fi
exec "$@"
