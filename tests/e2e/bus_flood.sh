#!/usr/bin/env bash
# A flood of do-script events from four senders at once while qern-host's
# loop takes them: every event arrives (or is noted as dropped), the host's
# memory stays bounded, and its idle calls keep their pace.
# Environment: QERN_HOST, QERN_E2E, QERN_FLOOD_SENDER; QERN_FLOOD_EVENTS
# (default 100000).
set -uo pipefail
source "$(dirname "$0")/checks.sh"
total=${QERN_FLOOD_EVENTS:-100000}
# Under AddressSanitizer freed memory is held back for a while; a small
# quarantine keeps the peak a measure of what the host holds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8"
senders=4
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
start_bus

/usr/bin/time -v -o "$work/time" "$QERN_HOST" run "$QERN_E2E/solutions/flood.lua" "$total" 150 \
  >"$work/out" 2>"$work/err" &
host=$!
for _ in $(seq 200); do grep -q ready "$work/out" && break; sleep 0.05; done
grep -q ready "$work/out" || fail "the solution did not start: $(cat "$work/err")"
start=$(date +%s%N)
pids=()
for i in $(seq $senders); do
  "$QERN_FLOOD_SENDER" QHST Count $((total / senders)) 2>>"$work/senders" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a sender failed: $(cat "$work/senders")"; done
wait $host
rc=$?
end=$(date +%s%N)
expect_eq "$rc" "0" "the flooded host's exit status ($(tail -3 "$work/err"))"

read -r _ delivered _ ticks _ idles < <(grep '^delivered' "$work/out")
dropped=$(grep -c "was dropped" "$work/err")
expect_eq "$((delivered + dropped))" "$total" "every event delivered or noted"
expect_eq "$dropped" "0" "events dropped"
# Idle calls come ten times a second; under the flood at least half as often.
if [ "$ticks" -ge 60 ]; then
  [ $((idles * 60 * 2)) -ge $((ticks * 10)) ] ||
    fail "idle calls fell behind: $idles in $ticks ticks"
fi
peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
# The events wait in the bus, not in the host: the peak stays that of a
# host at rest (a few MB; some 30 MB under the sanitizers).
[ "$peak" -lt 65536 ] || fail "peak memory ${peak} kB"
ms=$(((end - start) / 1000000))
echo "flood: $delivered events from $senders senders in $ms ms ($((delivered * 1000 / (ms > 0 ? ms : 1))) events/s)," \
  "$idles idle calls in $ticks ticks, peak memory $peak kB"
echo "ok: bus_flood"
