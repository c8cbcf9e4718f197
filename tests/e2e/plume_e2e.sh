#!/usr/bin/env bash
# End-to-end test of the plume handlers through qern-host on the real module:
# the worked gas release's distance and footprint, a rejection with its alert,
# and a request the model can give no distance for.
# Usage: plume_e2e.sh   Environment: QERN_HOST (the program).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT

gas='NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles'

out=$("$QERN_HOST" call VSKOCalculatePlumeDistance "$gas" 2>"$work/err")
expect_eq "$out" "0.5" "gas release in miles"
expect_eq "$(cat "$work/err")" "" "no alert for a distance"

out=$("$QERN_HOST" call VSKOCalculatePlumeDistance "${gas%miles}km" 2>/dev/null)
expect_eq "$out" "0.8" "gas release in kilometres"

# The footprint: 26 lines ended by carriage returns, 275 bytes, nothing added.
"$QERN_HOST" call --raw VSKOGetPlumePoints "$gas" >"$work/points" 2>/dev/null
expect_eq "$(wc -c <"$work/points" | tr -d ' ')" "275" "footprint length"
expect_eq "$(tr -cd '\r' <"$work/points" | wc -c | tr -d ' ')" "26" "footprint lines"
expect_eq "$(head -c 16 "$work/points" | tr '\r' '|')" "805.2|32.2,4.5|6" "footprint start"
expect_eq "$(tail -c 22 "$work/points" | tr '\r' '|')" "|773.0,11.3|805.2,0.0|" "footprint end"

# A rejection: the ERROR text on standard output, the check's message as an alert.
out=$("$QERN_HOST" call VSKOCalculatePlumeDistance "${gas/|0.05|/||}" 2>"$work/err")
expect_eq "$out" "ERROR 2 TRUE" "empty level of concern"
expect_has "$(cat "$work/err")" "Please enter a level of concern (gm/m3)." "the check's alert"

out=$("$QERN_HOST" call VSKOGetPlumePoints "${gas/|0.05|/||}" 2>"$work/err")
expect_eq "$out" "ERROR 2 TRUE" "footprint of a rejected request"
expect_eq "$(cat "$work/err")" "" "the footprint shows no alert"

# A concentration of 0: no distance can be given, and no "nan" reaches anyone.
out=$("$QERN_HOST" call VSKOCalculatePlumeDistance "${gas/|100|F|/|0|F|}" 2>"$work/err")
expect_eq "$out" "ERROR 99 FALSE" "concentration 0"
expect_has "$(cat "$work/err")" "Unable to calculate radius" "why no radius"

echo "ok: plume"
