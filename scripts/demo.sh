#!/usr/bin/env bash
# Builds QERN, runs the demo solution, examples/demo.lua, in qern-host, and draws
# the plume footprint of its gas release into out/footprint.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qern-host QERN >/dev/null
build/qern-host run examples/demo.lua "$@"
# The plume of the demo's gas release as a picture.
mkdir -p out
build/qern-host run examples/footprint.lua out/footprint.svg
