#!/usr/bin/env bash
# map-demo.sh: the map demo in one command. Builds QERN and the map
# application, installs the map (qern-map) as KARTOVO in a temporary
# Applications folder, prints the address to open in a browser, and runs
# examples/map_demo.lua in qern-host, which launches the map, greets it and
# answers what the user picks on it. Ends when the user picks "End the demo"
# on the map, or with Ctrl-C; the map is stopped then.
#
#   scripts/map-demo.sh [--seconds N]
#
# Settings: QERN_MAP_PORT (default 8750; 0 takes a free one), QERN_MAP_TOKEN
# (default: a fresh one).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/private_bus.sh
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qern-host QERN qern-map >/dev/null

work=$(mktemp -d /tmp/qern-map-demo-XXXXXX)
daemon=""
cleanup() {
  [ -s "$work/map.pid" ] && kill "$(cat "$work/map.pid")" 2>/dev/null
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Without a session bus, a bus of the demo's own, so that other programs (a
# second qern-host drawing a threat zone) can reach the map too.
start_private_bus "$work"

port=${QERN_MAP_PORT:-8750}
# A launched map writes its start line to its log, not to this terminal, so
# a free port is taken here, where its address can be printed.
if [ "$port" = 0 ]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
token=${QERN_MAP_TOKEN:-$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')}
# The map in its default place: a script that becomes qern-map. The token is
# handed over in its environment, not on its command line, where any user of
# the machine could read it.
app="$work/Applications/KARTOVO Folder/KARTOVO.app/Contents/MacOS"
mkdir -p "$app"
cat >"$app/KARTOVO" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/map.pid"
QERN_MAP_TOKEN=$token exec "$PWD/build/qern-map" --port $port --log "$work/map.log" >/dev/null
SCRIPT
chmod 700 "$app/KARTOVO"

echo "The map: open http://127.0.0.1:$port/?token=$token in a browser on this machine"
echo "(docs/map.md tells what each gesture does). Another threat zone, from another terminal:"
echo "  DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' \\"
echo "    build/qern-host --signature QHS2 run examples/threatzone.lua 38.6295 -98.2044 300"
echo
build/qern-host --applications "$work/Applications" run examples/map_demo.lua "$@"
