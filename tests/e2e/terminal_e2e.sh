#!/usr/bin/env bash
# End-to-end tests of qern-host on a terminal (a pseudo-terminal): results
# with several lines, (empty), Tab completion of operation names and the
# session history kept between sessions.
# Usage: terminal_e2e.sh   Environment: QERN_HOST (the program), QERN_E2E (this folder).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data TERM=xterm
pty() { python3 "$QERN_E2E/pty_run.py" "$@"; }
gas='NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles'

# On a terminal each point of the footprint is a line of its own: no carriage
# return without a line feed after it, which would overwrite the line before.
pty '' "$QERN_HOST" call VSKOGetPlumePoints "$gas" >"$work/points"
expect_eq "$?" "0" "call on a terminal"
expect_eq "$(grep -c $'\r$' "$work/points")" "26" "26 lines"
expect_eq "$(tr -d '\n' <"$work/points" | tr '\r' '\n' | grep -c .)" "26" "no line overwrites another"
expect_eq "$(head -2 "$work/points" | tr -d '\r' | tr '\n' ' ')" "805.2 32.2,4.5 " "the first lines"

# A session: an empty result is shown as such, the IDs of a range each on a line.
pty 'VSKO_InitFoundSet 2\rVSKO_SetNextFoundID A1\rVSKO_SetNextFoundID B2\rVSKO_GetFoundID 1|2\r:quit\r' \
  "$QERN_HOST" >"$work/session"
expect_eq "$?" "0" "session"
expect_eq "$(grep -c '(empty)' "$work/session")" "3" "(empty) for each empty result"
expect_has "$(tr -d '\r' <"$work/session")" $'A1\nB2' "a range, one ID a line"

# Tab completes operation names (the first word), session commands, and
# lists the candidates on a second Tab.
pty 'KRT1Tab\t\r:na\tKRT1Su\r:quit\r' "$QERN_HOST" >"$work/tab"
expect_eq "$?" "0" "completion session"
expect_has "$(cat "$work/tab")" "qern> KRT1TabChar " "a whole name completed"
expect_has "$(cat "$work/tab")" "qern> :names " "a session command completed"
expect_has "$(tr -d '\r' <"$work/tab")" $'KRT1SuppressExtendedAscii\n' ":names in a session"
pty 'vsko_getd\t\t\r:quit\r' "$QERN_HOST" >"$work/tab" 2>&1
expect_has "$(cat "$work/tab")" "VSKO_GetDova" "letter case aside, the common part"
expect_has "$(cat "$work/tab")" "VSKO_GetDovaLinkInfo" "the candidates"
expect_has "$(cat "$work/tab")" "VSKO_GetDovaLookupInfo" "both candidates"
pty 'KRT1GetNthLine 1|KRT1Tab\t\r:quit\r' "$QERN_HOST" >"$work/tab"
expect_has "$(tr -d '\r' <"$work/tab")" $'\nKRT1Tab\n' "no completion inside a parameter"

# An unknown name in a session: the hint, and the session goes on.
pty 'KRT1GetNthLin 1|x\rKRT1GetNthLine 1|after\r:quit\r' "$QERN_HOST" >"$work/typo" 2>&1
expect_has "$(cat "$work/typo")" "did you mean KRT1GetNthLine?" "hint"
expect_has "$(cat "$work/typo")" "after" "the session goes on"

# The history outlives the session, in the user's data folder.
pty 'KRT1GetNthLine 1|remembered\r:quit\r' "$QERN_HOST" >/dev/null
expect_has "$(cat "$work/data/qern/history" 2>/dev/null)" "KRT1GetNthLine 1|remembered" "history file"
expect_eq "$(stat -c %a "$work/data/qern")" "700" "a folder for this user only"
expect_eq "$(stat -c %a "$work/data/qern/history")" "600" "a file for this user only"
pty '\x1b[A\x1b[A\r:quit\r' "$QERN_HOST" >"$work/again"
expect_eq "$(grep -c $'\rremembered\r$' "$work/again")" "1" "the line of the last session, recalled"
expect_eq "$(grep -c '^:quit$' "$work/data/qern/history")" "1" "a line typed again is kept once"
echo "ok: terminal"
