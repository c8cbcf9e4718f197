#!/usr/bin/env bash
# Builds QERN and runs the demo solution, examples/demo.lua, in qern-host,
# with a stand-in for the map application (qern-peer, signature KRT1) running
# beside it on a bus of the demo's own; both are stopped at the end. Then it
# draws the plume footprint of the demo's gas release into out/footprint.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== Installing what the build needs (scripts/install-deps.sh)"
source scripts/private_bus.sh
bash scripts/install-deps.sh
echo "== Configuring build/"
cmake -S . -B build >/dev/null
# The build's steps: on a terminal one line that counts them, else nothing.
echo "== Building qern-host, the plug-in and qern-peer (the first time takes about 20 s)"
if [ -t 1 ]; then
  cmake --build build -j"$(nproc)" --target qern-host QERN qern-peer 2>&1 |
    while IFS= read -r line; do
      case $line in
        "["*"%]"*) printf '\r\033[K%s' "${line:0:$((${COLUMNS:-80} - 1))}" ;;
        *error*|*Error*) printf '\r\033[K%s\n' "$line" ;;
      esac
    done
  status=${PIPESTATUS[0]}
  printf '\r\033[K'
  [ "$status" -eq 0 ] || { echo "the build failed (cmake --build build shows why)"; exit 1; }
else
  cmake --build build -j"$(nproc)" --target qern-host QERN qern-peer >/dev/null
fi
echo "== Running examples/demo.lua"

work=$(mktemp -d /tmp/qern-demo-XXXXXX)
daemon=""
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null && wait "$peer" 2>/dev/null
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_private_bus "$work"
build/qern-peer --signature KRT1 --name KARTOVO --log "$work/krt1.log" </dev/null >/dev/null 2>&1 &
peer=$!
for _ in $(seq 100); do
  busctl --address="$DBUS_SESSION_BUS_ADDRESS" status org.vesko.qern.app.S4B525431 >/dev/null 2>&1 && break
  sleep 0.05
done
QERN_DEMO_PEER=$PWD/build/qern-peer build/qern-host run examples/demo.lua "$@"
echo
echo "== What the peer received (its log)"
cat "$work/krt1.log"
# The plume of the demo's gas release as a picture.
mkdir -p out
build/qern-host run examples/footprint.lua out/footprint.svg
