#!/usr/bin/env bash
# qern-peer's command line as a new user meets it: --version, --help, usage
# errors, --bus instead of the environment, and a quiet end when the bus of
# the host that ran it goes away.
# Environment: QERN_HOST (the program; qern-peer is beside it), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
peer=$(dirname "$QERN_HOST")/qern-peer
trap stop_peers_and_bus EXIT

# args | exit status | a text in the output
while IFS='|' read -r args status text; do
  out=$(eval "\"$peer\" $args" 2>&1 </dev/null)
  expect_eq "$?" "$status" "qern-peer $args"
  expect_has "$out" "$text" "qern-peer $args"
done <<'TABLE'
--version|0|qern-peer 8.0
-V|0|qern-peer 8.0
--help|0|Exit status:
--help|0|--bus ADDRESS
send --to KRT1|2|send needs at least one KEY=VALUE pair
send --to KRT1 --from QHST|2|send needs at least one KEY=VALUE pair
send MSSG=INFO|2|send needs --to SIGN
send --to KRT1 NOPAIR|2|not KEY=VALUE: NOPAIR
--signature|2|a value is missing after --signature
--frobnicate|2|unknown argument --frobnicate
--signature KRT1|1|--bus ADDRESS names one
send --to KRT1 MSSG=INFO|1|--bus ADDRESS names one
TABLE

# --bus names the bus; the environment has none (checks.sh unsets it).
start_bus
address=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS
mkfifo "$work/krt1.in"
"$peer" --signature KRT1 --bus "$address" <"$work/krt1.in" >"$work/krt1.out" 2>"$work/krt1.err" &
pid=$!
pids+=($pid)
exec {keep}>"$work/krt1.in"
for _ in $(seq 200); do grep -q "is running" "$work/krt1.err" 2>/dev/null && break; sleep 0.05; done
"$peer" send --bus "$address" --to KRT1 --from QHST MSSG=INFO TEXT=hello
expect_eq "$?" "0" "a send over --bus"
for _ in $(seq 200); do [ -s "$work/krt1.out" ] && break; sleep 0.05; done
expect_has "$(cat "$work/krt1.out")" '["TEXT","TEXT","hello"]' "the event sent over --bus"

# The bus goes away, as when the host that started it ends: a quiet end.
kill "$daemon"
wait "$daemon" 2>/dev/null
daemon=""
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
wait "$pid"
expect_eq "$?" "0" "the peer whose bus went away"
expect_eq "$(cat "$work/krt1.err")" 'qern-peer: KRT1 is running' "nothing more on standard error"
echo "peer command line: all cases passed"
