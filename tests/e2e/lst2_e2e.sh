#!/usr/bin/env bash
# End-to-end test of LST2 lists over a private bus: a running KRT1 (qern-peer)
# sends a list to qern-host on the real module; the solution reads it in two
# formats and by line, and sends it back cleaned of its invalid and repeated
# lines. Environment: QERN_HOST (qern-peer is beside it), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
peer=$(dirname "$QERN_HOST")/qern-peer
trap stop_peers_and_bus EXIT

start_bus

"$peer" --signature KRT1 --log "$work/krt1.log" </dev/null >/dev/null 2>"$work/krt1.err" &
pids+=($!)
for _ in $(seq 100); do grep -q "is running" "$work/krt1.err" 2>/dev/null && break; sleep 0.05; done

"$QERN_HOST" run "$QERN_E2E/lst2/session.lua" "$peer" "$work/krt1.log" "$work/results" \
  >"$work/host.out" 2>"$work/host.err"
rc=$?
[ $rc -eq 0 ] || fail "session.lua failed ($rc): $(cat "$work/host.err")"
expect_eq "$(cat "$work/results")" "ids=1104561230100007<CR>1104561230200009<CR>1104561230100007<CR>0123456789abcdef<CR>1104561231000007<CR>
layers=Bay<TAB>BIRDS 1104561230100007<CR>Bay<TAB>FISH 1104561230200009<CR>BAY<TAB>birds 1104561230100007<CR>Bay<TAB>FISH 0123456789abcdef<CR>Bay<TAB>SOCECON 1104561231000007<CR>
line1=1104561230200009<TAB>FISH<TAB>Bay
send=" "the solution's readings"

show=$(grep -F '["MSSG","TEXT","SHOW"]' "$work/krt1.log")
[ -n "$show" ] || fail "the list comes back: $(cat "$work/krt1.log")"
expect_has "$show" \
  '["LST2","TEXT","1104561230100007\tBIRDS\tBay\r1104561230200009\tFISH\tBay\r1104561231000007\tSOCECON\tBay\r"]' \
  "cleaned: the repeat, the lower-case ID and the blank line are gone"
echo "ok: lst2"
