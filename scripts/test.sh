#!/usr/bin/env bash
# Builds QERN three times, plainly, with AddressSanitizer + UndefinedBehaviorSanitizer,
# and as a Release build, with warnings as errors, and runs every unit and
# end-to-end test in each. The full output of each build and its tests goes to
# BUILD/test.log; the end is a short summary of all three.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
jobs=$(nproc)

summary=()
failed_builds=0
total_passed=0
total_failed=0

# run_build DIR LABEL UNIT_MODE E2E_MODE [CMAKE OPTIONS...]
# The host's services run in both modes: the plain and Release builds' unit
# tests on the strict services and their end-to-end tests on qern-host's fast
# ones; the sanitizer build the other way round (QERN_STRICT: 1 strict, 0 fast).
run_build() {
  local dir=$1 label=$2 unit_mode=$3 e2e_mode=$4; shift 4
  local log=$dir/test.log
  mkdir -p "$dir"
  : >"$log"
  echo "== $label: configuring, building and testing in $dir (log: $log)"
  local status="ok"
  if ! cmake -S . -B "$dir" -DQERN_BENCH=ON -DQERN_WERROR=ON "$@" >>"$log" 2>&1; then
    status="configure failed"
  elif ! cmake --build "$dir" -j"$jobs" >>"$log" 2>&1; then
    status="build failed"
  else
    (cd "$dir" && QERN_STRICT=$unit_mode ctest --output-on-failure -j"$jobs" --timeout 600 -LE e2e) \
      >>"$log" 2>&1 || status="tests failed"
    (cd "$dir" && QERN_STRICT=$e2e_mode ctest --output-on-failure -j"$jobs" --timeout 600 -L e2e) \
      >>"$log" 2>&1 || status="tests failed"
  fi
  # ctest's own counts, one line a run: "N% tests passed, F tests failed out of T".
  local line passed=0 failed=0 f t
  while read -r line; do
    f=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    t=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    failed=$((failed + f))
    passed=$((passed + t - f))
  done < <(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log")
  # A build that did not get to its tests counts as one failure.
  [ "$status" = "configure failed" ] || [ "$status" = "build failed" ] && failed=$((failed + 1))
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  local entry
  entry=$(printf '%-15s %-28s %-17s %5d passed, %d failed   %s' "$dir" "$label" "$status" \
    "$passed" "$failed" "$log")
  summary+=("$entry")
  if [ "$status" != "ok" ]; then
    failed_builds=$((failed_builds + 1))
    echo "-- $label: $status; the end of $log:"
    if [ "$status" = "tests failed" ]; then
      sed -n '/The following tests FAILED/,/^Errors while running CTest/p' "$log"
    else
      grep -E 'error|Error' "$log" | head -20
      tail -20 "$log"
    fi
  fi
}

# The plain build says so: build/ may have been configured otherwise before
# (a Release build made there to install from).
run_build build "plain" 1 0 -DCMAKE_BUILD_TYPE=
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-sanitize "AddressSanitizer+UBSan" 0 1 -DQERN_SANITIZE=ON
run_build build-release "Release" 1 0 -DCMAKE_BUILD_TYPE=Release

echo
echo "== summary"
for entry in "${summary[@]}"; do echo "$entry"; done
[ "$failed_builds" -eq 0 ] && echo "all three builds are green" || echo "$failed_builds of three builds failed"
echo "$total_passed passed, $total_failed failed"
[ "$failed_builds" -eq 0 ]
