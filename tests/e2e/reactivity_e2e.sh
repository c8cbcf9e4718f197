#!/usr/bin/env bash
# End-to-end test of reactivity prediction and the extended-character
# functions through qern-host on the real module.
# Usage: reactivity_e2e.sh   Environment: QERN_HOST (the program).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT

# Group 10 against groups 21, 22 and 23: one CR-ended line per pair, in table order.
"$QERN_HOST" call --raw VSKO_GetReactivityCodes "10|21 22 23" >"$work/codes" 2>"$work/err"
expect_eq "$(tr '\r' '|' <"$work/codes")" "C, B5|C, B1, B5, A6|C, B5|" "codes of 10 against 21 22 23"
expect_eq "$(cat "$work/err")" "" "no alert for a prediction"

# The codes' sentences, one per line.
out=$("$QERN_HOST" call --raw VSKO_ReactivityCodesToText "$(cat "$work/codes")" | tr '\r' '\n')
expect_has "$out" "- Reaction proceeds with explosive violence and/or forms explosive products." "A6"
expect_has "$out" "- Exothermic reaction. May generate heat and/or cause pressurization." "C"
expect_eq "$("$QERN_HOST" call --raw VSKO_ReactivityCodesToText "" | tr '\r' '|')" "- No reaction expected.|" "no codes"

# Without a bar: an alert and an empty result.
out=$("$QERN_HOST" call VSKO_GetReactivityCodes "10 21" 2>"$work/err")
expect_eq "$out" "" "missing bar result"
expect_has "$(cat "$work/err")" "Missing vertical bar char in VSKO_GetReactivityCodes" "missing bar alert"

# Accented input reaches the plug-in as Mac OS Roman and is folded there.
out=$("$QERN_HOST" call KRT1SuppressExtendedAscii "Crème brûlée, Straße, Æon")
expect_eq "$out" "Creme brulee, StraSe, on" "extended characters suppressed"

echo "ok: reactivity"
