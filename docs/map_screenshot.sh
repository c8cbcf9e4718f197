#!/usr/bin/env bash
# map_screenshot.sh: takes docs/map.png, the page of the map with the sample
# town as the demo leaves it: a site's objects shown, a threat zone, the
# database's menu, and a selection. Runs examples/map_demo.lua with qern-map on
# a private bus and photographs the page with headless Chromium.
#   docs/map_screenshot.sh [BUILD] [OUT.png]    (default: build, docs/map.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/map.png}
chromium=$(command -v chromium-headless-shell || command -v chromium)

work=$(mktemp -d /tmp/qern-map-shot-XXXXXX)
daemon=""
host=""
cleanup() {
  [ -n "$host" ] && kill "$host" 2>/dev/null
  [ -s "$work/map.pid" ] && kill "$(cat "$work/map.pid")" 2>/dev/null
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" \
  --print-address=1 >"$work/address" 2>/dev/null &
daemon=$!
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address")

token=shot$RANDOM$RANDOM
app="$work/Applications/KARTOVO Folder/KARTOVO.app/Contents/MacOS"
mkdir -p "$app"
cat >"$app/KARTOVO" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/map.pid"
QERN_MAP_TOKEN=$token exec "$PWD/$build/qern-map" --port 0 >/dev/null 2>"$work/map.err"
SCRIPT
chmod +x "$app/KARTOVO"
"$build/qern-host" --applications "$work/Applications" run examples/map_demo.lua --seconds 60 \
  >"$work/host.out" 2>&1 &
host=$!

for _ in $(seq 200); do grep -q '^qern-map: http' "$work/map.err" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's|^qern-map: \(http://127.0.0.1:[0-9]*\)/.*|\1|p' "$work/map.err" | head -1)
[ -n "$url" ] || { echo "map_screenshot.sh: the map did not start" >&2; cat "$work/map.err" "$work/host.out" >&2; exit 1; }
api() { curl -sS --max-time 10 -H "Authorization: Bearer $token" "$@"; }
for _ in $(seq 200); do api "$url/api/state" | grep -q '"zone":{' && break; sleep 0.05; done
# A selection: the high school and one of Salt Fork Chemical's tanks.
api -H 'Content-Type: application/json' -X POST \
  --data '{"ids":["1100011010100001","1100331010400021"]}' "$url/api/select" >/dev/null

root=()
[ "$(id -u)" -eq 0 ] && root=(--no-sandbox)
"$chromium" "${root[@]}" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/chromium" --hide-scrollbars --window-size=1100,720 \
  --timeout=5000 --screenshot="$work/map.png" "$url/?token=$token" >/dev/null 2>&1
mv "$work/map.png" "$out"
api -H 'Content-Type: application/json' -X POST --data '{"item":4}' "$url/api/menu" >/dev/null
wait "$host" || true
host=""
echo "map_screenshot.sh: $out ($(wc -c <"$out") bytes)"
