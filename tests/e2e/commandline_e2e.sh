#!/usr/bin/env bash
# End-to-end tests of qern-host's command line as a person uses it: results
# with several lines, the options, exit codes, unknown names and their hints,
# session escapes and :names, unused dialog answers, and one-shot commands
# beside a bus that is taken or gone.
# Usage: commandline_e2e.sh   Environment: QERN_HOST (the program), QERN_E2E (this folder).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_DATA_HOME=$work/data
gas='NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles'

# Carriage returns become line ends; the result's own last line end is the newline.
"$QERN_HOST" call VSKOGetPlumePoints "$gas" >"$work/points" 2>"$work/err"
expect_eq "$?" "0" "footprint through a pipe"
expect_eq "$(wc -l <"$work/points" | tr -d ' ')" "26" "26 lines"
expect_eq "$(tr -cd '\r' <"$work/points" | wc -c | tr -d ' ')" "0" "no carriage return left"
expect_eq "$(sed -n '1p;2p;26p' "$work/points" | tr '\n' ' ')" "805.2 32.2,4.5 805.2,0.0 " "lines"
expect_eq "$(tail -c 1 "$work/points" | od -An -c | tr -d ' ')" '\n' "one newline at the end"
out=$("$QERN_HOST" call KRT1GetNthLine $'1|a\r\nb' | od -An -c | tr -s ' ')
expect_eq "$out" " a \n" "a line without a line end gets one"
out=$("$QERN_HOST" call KRT1FieldContentsToMerText $'x\r\ny' | od -An -tx1 | tr -d ' \n')
expect_eq "$out" "780b0b790a" "line breaks the plug-in turned into something else stay"
out=$("$QERN_HOST" call --raw VSKO_GetReactivityCodes '2|1' | od -An -c | tr -s ' ')
expect_eq "$out" " C , B 6 , A 9 , B 1 \r" "--raw keeps the carriage return"

# Unknown names: the plug-in's text on standard output, a hint on standard error, status 3.
out=$("$QERN_HOST" call VSKO_GetFoundId 1 2>"$work/err")
expect_eq "$?" "3" "unknown name"
expect_eq "$out" "Function name does not match a supported function." "the plug-in's own text"
expect_has "$(cat "$work/err")" 'no operation "VSKO_GetFoundId"; did you mean VSKO_GetFoundID?' "hint"
"$QERN_HOST" call GetNthLine 1 2>"$work/err" >/dev/null
expect_eq "$?" "3" "part of a name"
expect_has "$(cat "$work/err")" "did you mean KRT1GetNthLine?" "a name that holds it"
"$QERN_HOST" call Zzqx 2>"$work/err" >/dev/null
expect_eq "$?" "3" "nothing near"
expect_eq "$(cat "$work/err")" 'qern-host: the plug-in has no operation "Zzqx" (qern-host names lists them all)' "no guess"
out=$("$QERN_HOST" call KRT1GetNthLine '1|Function name does not match a supported function.' 2>"$work/err")
expect_eq "$?" "0" "a real operation answering with the same words"
expect_eq "$(cat "$work/err")" "" "no hint for it"

# names lists what the bundle answers, in table order.
out=$("$QERN_HOST" names vsko_get 2>&1)
expect_eq "$out" $'VSKO_GetDovaLookupInfo\nVSKO_GetDovaLinkInfo\nVSKO_GetFoundID\nVSKO_GetNumFoundIDs\nVSKO_GetReactivityCodes' "names by prefix"
expect_has "$("$QERN_HOST" names)" "VSKOCalculatePlumeDistance" "all names"
expect_eq "$("$QERN_HOST" names Dova | wc -l | tr -d ' ')" "4" "names holding a text"

# The options, as getopt_long reads them.
for opts in "--signature=QHS9" "--signature QHS9" "--interface-version=52" "--sig=QHS9"; do
  # shellcheck disable=SC2086
  out=$("$QERN_HOST" $opts version 2>&1)
  expect_eq "$out" "QERN plugin ver 8.0" "option $opts"
done
out=$("$QERN_HOST" --version)
expect_eq "$out" $'qern-host 8.0\nQERN plugin ver 8.0' "--version"
expect_eq "$("$QERN_HOST" -V)" "$out" "-V"
while IFS='|' read -r args status message; do
  # shellcheck disable=SC2086
  eval "\"\$QERN_HOST\" $args" >/dev/null 2>"$work/err"
  expect_eq "$?" "$status" "exit status of $args"
  expect_has "$(cat "$work/err")" "$message" "message of $args"
done <<'CASES'
--signature '' version|2|--signature needs one to four characters, not ""
--signature= version|2|--signature needs one to four characters
--signature QHSTX version|2|not "QHSTX"
--plugin|2|--plugin needs a value
--fail-alloc=0 version|2|--fail-alloc needs a whole number of 1 or more
--help=1|2|--help takes no value
-x|2|unknown option -x
--version version|2|--version takes no command
names a b|2|names takes at most one prefix
call|2|call needs the name of an operation
CASES
QERN_SIGNATURE="" "$QERN_HOST" version >/dev/null 2>&1
expect_eq "$?" "0" "an empty QERN_SIGNATURE setting means the default"

# Session lines: escapes in parameters, :names, an empty result is an empty line on a pipe.
out=$(printf '%s\n' 'KRT1GetNthLine 2|a\rb\x8E\\x' 'KRT1FieldContentsToMerText a\tb\nc' \
  'KRT1GetNthLine 1|\q\x4' 'KRT1SetNoUserInterface false' ':names KRT1GetNth' | "$QERN_HOST" 2>"$work/err")
expect_eq "$out" $'bé\\x\na\tb\vc\n\\q\\x4\n\nKRT1GetNthLine' "escapes, an empty result, :names"
printf 'VSKO_InitFoundSet 3\nVSKO_SetNextFoundID A\nVSKO_SetNextFoundID B\nVSKO_GetFoundID 1|3\nKRT1Ascii2char 65\n' \
  | "$QERN_HOST" >"$work/out" 2>"$work/err"
expect_eq "$?" "0" "an unknown name does not end a session"
expect_eq "$(cat "$work/out")" $'\n\n\nA\nB\nFunction name does not match a supported function.' "every ID on a line of its own"
expect_has "$(cat "$work/err")" "did you mean KRT1Ascii2Char? (:names lists them all)" "hint in a session"
out=$(printf ':help\n' | "$QERN_HOST")
expect_has "$out" '\xNN for the Mac OS Roman character of code NN' ":help tells the escapes"

# Dialog answers a solution queued and no dialog took.
cat >"$work/answers.lua" <<'LUA'
host.answer(2, 1, 3)
QERN_External("KRT1ShowMessage", "one")
LUA
"$QERN_HOST" run "$work/answers.lua" >/dev/null 2>"$work/err"
expect_eq "$?" "0" "unused answers do not fail a run"
expect_has "$(cat "$work/err")" "qern-host: 2 queued answers were left unused: host.answer(1) host.answer(3)" "reported"
echo 'QERN_External("KRT1ShowMessage", "one")' >"$work/none.lua"
"$QERN_HOST" run "$work/none.lua" >/dev/null 2>"$work/err"
expect_eq "$(grep -c unused "$work/err")" "0" "nothing to report"

# A bus that is gone: one-shot commands that need one go on with a bus of
# their own (where no application runs), solutions fail.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here"
out=$("$QERN_HOST" call KRT1IsAppRunning KRT1 2>"$work/err")
expect_eq "$?" "0" "call beside a dead bus"
expect_eq "$out" "FALSE" "its result"
expect_has "$(cat "$work/err")" "this call uses a private bus of its own" "the note"
expect_eq "$("$QERN_HOST" version 2>&1)" "QERN plugin ver 8.0" "version needs no bus"
"$QERN_HOST" run "$work/none.lua" 2>"$work/err"
expect_eq "$?" "1" "a solution needs the bus it was given"
expect_has "$(cat "$work/err")" "cannot use the session bus at unix:path=$work/no-bus-here" "message"
unset DBUS_SESSION_BUS_ADDRESS
[ -z "$(ls -d "$work"/qern-bus-* 2>/dev/null)" ] || fail "a private bus was left behind"

# The signature taken by a running host: one-shots go on, a second solution is refused.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" \
  --print-address=1 >"$work/address" 2>/dev/null &
daemon=$!
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address")
mkfifo "$work/in"
"$QERN_HOST" <"$work/in" >"$work/session" 2>&1 &
host=$!
exec 3>"$work/in"
echo ':version' >&3
for _ in $(seq 100); do grep -q "ver 8.0" "$work/session" && break; sleep 0.05; done
out=$("$QERN_HOST" call KRT1IsAppRunning KRT1 2>"$work/err")
expect_eq "$?" "0" "call while a session owns QHST"
expect_eq "$out" "FALSE" "its result"
expect_has "$(cat "$work/err")" "another application owns the signature QHST on the session bus; this call uses a private bus of its own" "note"
"$QERN_HOST" run "$work/none.lua" 2>"$work/err"
expect_eq "$?" "1" "a second solution host with the same signature"
expect_has "$(cat "$work/err")" "give this one another with --signature, e.g. --signature QHS2" "the hint"
echo ':quit' >&3
exec 3>&-
wait $host
expect_eq "$?" "0" "the session ends well"
echo "ok: commandline"
