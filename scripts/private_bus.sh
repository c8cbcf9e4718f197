# Sourced by the demo scripts. start_private_bus WORK: without a session bus,
# starts a dbus-daemon of the script's own in WORK, so that the programs the
# script starts (a peer, the map, a second qern-host) share one bus; sets
# DBUS_SESSION_BUS_ADDRESS and daemon (its process, "" when none was needed).
start_private_bus() {
  daemon=""
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && return 0
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$1/bus" \
    --print-address=1 >"$1/address" 2>/dev/null &
  daemon=$!
  for _ in $(seq 100); do [ -s "$1/address" ] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$1/address")
  export DBUS_SESSION_BUS_ADDRESS
}
