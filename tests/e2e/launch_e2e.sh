#!/usr/bin/env bash
# End-to-end tests of launching peers: qern-host on the real module sends to
# KRT1 while no peer runs and one is installed in its default place under a
# temporary Applications folder (a small script that runs qern-peer): it is
# launched, greeted with HOLA, then receives the message, and is told BYE when
# the host ends. KRT1GoToApp gives a path, "unknown path" and
# "AskUserToLaunch". Environment: QERN_HOST (qern-peer is beside it), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
peer=$(dirname "$QERN_HOST")/qern-peer
trap stop_peers_and_bus EXIT

start_bus

# KARTOVO in its default place: a script that becomes qern-peer (same pid).
install_kartovo "$peer"
# A VKCH in its default place that is not executable is not launched.
mkdir -p "$work/Applications/VESKOChemicals.app/Contents/MacOS"
echo "not a program" >"$work/Applications/VESKOChemicals.app/Contents/MacOS/VESKOChemicals"

# NVL5 runs, started by hand: the plug-in knows no path for it.
"$peer" --signature NVL5 </dev/null >"$work/nvl5.out" 2>"$work/nvl5.err" &
pids+=($!)
for _ in $(seq 400); do grep -q "is running" "$work/nvl5.err" 2>/dev/null && break; sleep 0.05; done
grep -q "is running" "$work/nvl5.err" || fail "NVL5 did not start: $(cat "$work/nvl5.err")"

QERN_VOLUMES="Work=$work" "$QERN_HOST" --applications "$work/Applications" \
  run "$QERN_E2E/launch/launch.lua" "$work/results" >"$work/host.out" 2>"$work/host.err"
rc=$?
[ $rc -eq 0 ] || fail "launch.lua failed ($rc): $(cat "$work/host.err")"

path='Work:Applications:KARTOVO Folder:KARTOVO.app:Contents:MacOS:KARTOVO'
expect_eq "$(cat "$work/results")" "running before=FALSE
send=
running after=TRUE
go to KRT1=$path
go to NVL5=unknown path
go to VKCH=AskUserToLaunch
send to VKCH=AskUserToLaunch
send again to KRT1=" "the solution's results"

[ -s "$work/krt1.pid" ] || fail "KARTOVO was not launched"
for _ in $(seq 400); do [ "$(wc -l <"$work/krt1.log")" -ge 4 ] && break; sleep 0.05; done
log=$(cat "$work/krt1.log")
expect_has "$(sed -n 1p "$work/krt1.log")" '"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","HOLA"],["SIGN","TEXT","QHST"]' "the launched peer is greeted first"
expect_eq "$(sed -n 2p "$work/krt1.log")" \
  '{"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","SHOW"],["SIGN","TEXT","QHST"],["PSIG","TEXT","QHST"],["XTRA","TEXT",""],["OPTN","TEXT","ZOOM"]]}' \
  "then it receives the message"
expect_has "$log" '"params":[["MSSG","TEXT","BYE "],["SIGN","TEXT","QHST"]' "BYE when the host ends"
expect_eq "$(grep -c '"SHOW"' "$work/krt1.log")" "1" "the message arrives once"
expect_has "$(sed -n 3p "$work/krt1.log")" '"params":[["MSSG","TEXT","PING"]' "the message kept for VKCH goes with the next send"

# What the launched peer prints goes to its log beside the program (or to
# QERN_PEER_LOG), never into the host's output.
program="$work/Applications/KARTOVO Folder/KARTOVO.app/Contents/MacOS/KARTOVO"
expect_eq "$(cat "$work/host.out")" "" "the host's standard output holds nothing of the peer's"
for _ in $(seq 100); do grep -q '"HOLA"' "$program.log" 2>/dev/null && break; sleep 0.05; done
expect_has "$(cat "$program.log" 2>&1)" '"HOLA"' "the peer's printed events are in KARTOVO.log beside it"
expect_has "$(cat "$program.log")" "is running" "and so is its standard error"
kill "$(cat "$work/krt1.pid")"
for _ in $(seq 200); do kill -0 "$(cat "$work/krt1.pid")" 2>/dev/null || break; sleep 0.05; done
rm -f "$work/krt1.pid"
QERN_PEER_LOG=$work/peer.log QERN_VOLUMES="Work=$work" "$QERN_HOST" --applications "$work/Applications" \
  run "$QERN_E2E/launch/launch.lua" "$work/results" >"$work/host.out" 2>"$work/host.err"
expect_eq "$?|$(cat "$work/host.out")" "0|" "a second launch"
# QERN_PEER_LOG is the log the peer writes its events to itself (this one's
# --log overrides it): it gets the standard error, the output goes nowhere.
for _ in $(seq 100); do grep -q "is running" "$work/peer.log" 2>/dev/null && break; sleep 0.05; done
expect_has "$(cat "$work/peer.log" 2>&1)" "is running" "QERN_PEER_LOG takes the standard error"
expect_eq "$(grep -c '"HOLA"' "$work/peer.log")|$(grep -c '"HOLA"' "$program.log")" "0|1" \
  "no event written twice, nothing more beside the program"
exit 0
