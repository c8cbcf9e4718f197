#!/usr/bin/env bash
# Builds QERN twice, plainly and with AddressSanitizer + UndefinedBehaviorSanitizer,
# and runs every unit and end-to-end test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The host's services run in both modes: the plain build's unit tests on the
# strict services and its end-to-end tests on qern-host's fast ones; the
# sanitizer build the other way round (QERN_STRICT: 1 strict, 0 fast).
run_build() {
  local dir=$1 unit_mode=$2 e2e_mode=$3; shift 3
  cmake -S . -B "$dir" -DQERN_BENCH=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && QERN_STRICT=$unit_mode ctest --output-on-failure -j"$jobs" --timeout 600 -LE e2e)
  (cd "$dir" && QERN_STRICT=$e2e_mode ctest --output-on-failure -j"$jobs" --timeout 600 -L e2e)
}

run_build build 1 0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-sanitize 0 1 -DQERN_SANITIZE=ON
