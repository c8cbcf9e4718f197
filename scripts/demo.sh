#!/usr/bin/env bash
# Builds QERN and runs the demo solution, examples/demo.lua, in qern-host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qern-host QERN >/dev/null
exec build/qern-host run examples/demo.lua "$@"
