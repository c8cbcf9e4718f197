#!/usr/bin/env bash
# End-to-end tests of messaging over a private bus: qern-peer's contract, and
# qern-host on the real module exchanging messages with two running peers.
# Environment: QERN_HOST (the program; qern-peer is beside it), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
peer=$(dirname "$QERN_HOST")/qern-peer
trap stop_peers_and_bus EXIT

start_bus

# start_peer NAME ARGS...: a peer reading from the fifo $work/NAME.in, its
# standard output in $work/NAME.out and its diagnostics in $work/NAME.err.
start_peer() {
  local name=$1; shift
  mkfifo "$work/$name.in"
  "$peer" "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  eval "pid_$name=$!"
  exec {fd}>"$work/$name.in"
  eval "in_$name=$fd"
  for _ in $(seq 400); do grep -q "is running" "$work/$name.err" 2>/dev/null && return; sleep 0.05; done
  fail "peer $name did not start: $(cat "$work/$name.err")"
}
# lines_of FILE N: waits until FILE holds N lines.
wait_lines() {
  for _ in $(seq 400); do
    [ "$(wc -l <"$1" 2>/dev/null || echo 0)" -ge "$2" ] && return
    sleep 0.05
  done
  fail "$1 did not reach $2 lines: $(cat "$1" 2>/dev/null)"
}

# ---- qern-peer on its own ----
QERN_VOLUMES="Build=$(dirname "$peer")" start_peer krt1 --signature KRT1 --log "$work/krt1.log"
start_peer nvl5 --signature NVL5 --name NUVOL

"$peer" --signature KRT1 </dev/null >/dev/null 2>"$work/second"
expect_eq "$?" "1" "a second peer with the same signature"
expect_has "$(cat "$work/second")" "another application owns the name" "why it cannot run"
env -u QERN_SIGNATURE "$peer" </dev/null >/dev/null 2>&1
expect_eq "$?" "2" "no signature is a usage error"
"$peer" send --to NOPE MSSG=HOLA 2>"$work/nope"
expect_eq "$?" "1" "a one-shot send to an application that is not running"
expect_has "$(cat "$work/nope")" "NOPE is not running" "the send's error"

"$peer" send --to KRT1 --from VKCH MSSG=DATA DOC=x 'TEXT=a\tb\r\\\xA7ü"' LONGKEY=v E= \
  || fail "one-shot send"
wait_lines "$work/krt1.out" 1
expect_eq "$(sed -n 1p "$work/krt1.out")" \
  '{"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","DATA"],["DOC ","TEXT","x"],["TEXT","TEXT","a\tb\r\\ßü\""],["LONG","TEXT","v"],["E   ","TEXT",""],["SIGN","TEXT","VKCH"],["PSIG","TEXT","VKCH"]]}' \
  "the JSON line of a one-shot send"
expect_eq "$(sed -n 1p "$work/krt1.log")" "$(sed -n 1p "$work/krt1.out")" "the log holds the same line"

# A HOLA from NVL5's standard input, answered at its PSIG with OKHI.
echo 'send KRT1 MSSG=HOLA "NAME=NUVOL with spaces"' >&$in_nvl5
wait_lines "$work/nvl5.out" 1
expect_eq "$(sed -n 2p "$work/krt1.out")" \
  '{"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","HOLA"],["NAME","TEXT","NUVOL with spaces"],["SIGN","TEXT","NVL5"],["PSIG","TEXT","NVL5"]]}' \
  "a send line signed by the peer"
expect_eq "$(sed -n 1p "$work/nvl5.out")" \
  '{"to":"NVL5","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","OKHI"],["SIGN","TEXT","KRT1"],["PSIG","TEXT","KRT1"],["NAME","TEXT","KRT1"],["PATH","TEXT","Build:qern-peer"],["VERS","TEXT","2"]]}' \
  "the OKHI answer"
# A HOLA whose PSIG names another application is answered there.
"$peer" send --to NVL5 MSSG=HOLA SIGN=KRT1 'PSIG=  ' || fail "HOLA with a blank PSIG"
wait_lines "$work/krt1.out" 3
expect_has "$(sed -n 3p "$work/krt1.out")" '["MSSG","TEXT","OKHI"],["SIGN","TEXT","NVL5"]' "blank PSIG: answered at SIGN"
expect_has "$(sed -n 3p "$work/krt1.out")" '["NAME","TEXT","NUVOL"]' "--name"
# An event of another class and ID, sent by hand, is logged all the same.
busctl --address="$DBUS_SESSION_BUS_ADDRESS" call --expect-reply=no org.vesko.qern.app.S4B525431 \
  /org/vesko/qern org.vesko.qern.AppleEvent Event 'uua(uuay)' 0x6D697363 0x6F646F63 1 \
  0x2D2D2D2D 0x54455854 1 0x41 || fail "an open-document event by hand"
wait_lines "$work/krt1.out" 4
expect_eq "$(sed -n 4p "$work/krt1.out")" \
  '{"to":"KRT1","class":"misc","id":"odoc","params":[["----","TEXT","A"]]}' "any event is logged"

start_peer vkch --signature VKCH --no-answer
"$peer" send --to VKCH --from KRT1 MSSG=HOLA || fail "HOLA to a peer that does not answer"
wait_lines "$work/vkch.out" 1
sleep 0.3
expect_eq "$(wc -l <"$work/krt1.out" | tr -d ' ')" "4" "--no-answer sends no OKHI"

echo quit >&$in_vkch
wait $pid_vkch
expect_eq "$?" "0" "quit ends the peer"
"$peer" --signature EOFS </dev/null >/dev/null 2>&1 &
eofs=$!
pids+=($eofs)
sleep 0.5
kill -0 $eofs 2>/dev/null || fail "the end of input stopped the peer"
kill -TERM $eofs
wait $eofs
expect_eq "$?" "0" "SIGTERM ends the peer"

# ---- qern-host with the peers ----

out=$("$QERN_HOST" run "$QERN_E2E/messaging/exchange.lua" "$peer" "$work/nvl5.in" 2>"$work/host.err")
rc=$?
[ $rc -eq 0 ] || fail "exchange.lua failed ($rc): $(cat "$work/host.err")"
expect_eq "$out" $'INFO|KRT1|a\tb ü|\nMHIT|KRT1||4\nINFO|KRT1|second|\nINFO|NVL5|16777216 bytes of z|\ndone' "messages read by the message-handling script"
if grep -q "broke the host's rules" "$work/host.err"; then fail "$(cat "$work/host.err")"; fi
wait_lines "$work/nvl5.out" 3
expect_has "$(sed -n 3p "$work/nvl5.out")" '"params":[["MSSG","TEXT","OKHI"],["SIGN","TEXT","QHST"],["PSIG","TEXT","QHST"],["XTRA","TEXT",""]' "the host answers a HOLA"
wait_lines "$work/krt1.out" 5
expect_eq "$(grep -a '"SHOW"' "$work/krt1.out")" \
  '{"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","SHOW"],["SIGN","TEXT","QHST"],["PSIG","TEXT","QHST"],["XTRA","TEXT","e"],["OPTN","TEXT","DRAW"],["LST2","TEXT","xxxxxxxxxxxxxxxxxxxx"]]}' \
  "the solution's message, completed and in order"

# The message-handling script is asked for again after 600 ticks, not before.
out=$("$QERN_HOST" run "$QERN_E2E/messaging/idle_window.lua" "$peer" 2>"$work/idle.err")
expect_eq "$out" "runs 1 1 2" "the handling script's 600-tick window: $(cat "$work/idle.err")"

# ---- a flood while the solution does nothing ----
mkfifo "$work/flood.in"
"$peer" --signature FLOD <"$work/flood.in" >/dev/null 2>"$work/flood.err" &
flood=$!
pids+=($flood)
exec {flood_in}>"$work/flood.in"
/usr/bin/time -f "%M" -o "$work/rss" "$QERN_HOST" run "$QERN_E2E/messaging/flood.lua" "$work/flooded" \
  >"$work/flood.out" 2>"$work/flood.host.err" &
host_pid=$!
for _ in $(seq 400); do grep -q ready "$work/flood.out" 2>/dev/null && break; sleep 0.05; done
seq 100000 | awk '{ print "send QHST MSSG=INFO LST2=" $1 }' >&$flood_in
echo quit >&$flood_in
wait $flood
touch "$work/flooded"
wait $host_pid
expect_eq "$?" "0" "the flooded host ends well: $(tail -3 "$work/flood.host.err")"
expect_has "$(cat "$work/flood.out")" "archived 20" "the archive holds 20 messages"
slowest=$(sed -n 's/slowest turn //p' "$work/flood.out")
awk -v s="$slowest" 'BEGIN { exit !(s < 3.0) }' || fail "the host was unresponsive for ${slowest}s"
rss=$(tail -1 "$work/rss")
[ "$rss" -lt 400000 ] || fail "the flooded host grew to ${rss} KiB"
echo "flood: slowest turn ${slowest}s, max RSS ${rss} KiB"

# The bus going away (as when the host that started it ends) ends a running
# peer quietly.
kill "$daemon"
wait "$daemon" 2>/dev/null
daemon=""
for _ in $(seq 100); do kill -0 "$pid_krt1" 2>/dev/null || break; sleep 0.05; done
wait "$pid_krt1"
expect_eq "$?" "0" "a peer whose bus is gone"
if grep -q "lost the session bus" "$work/krt1.err"; then
  fail "the peer complained: $(cat "$work/krt1.err")"
fi
