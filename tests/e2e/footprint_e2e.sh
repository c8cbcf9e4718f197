#!/usr/bin/env bash
# End-to-end test of examples/footprint.lua: the SVG picture of a plume
# footprint is well-formed SVG, its outline is exactly the plug-in's points
# and their mirror images, and it shows the release point, the wind and the
# distance in the request's unit. A refused request writes no picture.
# Usage: footprint_e2e.sh   Environment: QERN_HOST (the program), QERN_E2E (this folder).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT
script=$QERN_E2E/../../examples/footprint.lua
svg_value() { xmllint --xpath "string($1)" "$2"; }

# picture OUT REQUEST: draws the request and checks the picture against the plug-in.
picture() {
  local svg=$1 request=$2
  "$QERN_HOST" run "$script" "$svg" "$request" >"$work/out" 2>"$work/err"
  expect_eq "$?" "0" "footprint.lua ($request)"
  expect_eq "$(cat "$work/err")" "" "no alert, nothing unused ($request)"
  xmllint --noout "$svg" 2>"$work/xml" || fail "not well-formed XML: $(cat "$work/xml")"
  expect_eq "$(svg_value 'namespace-uri(/*)' "$svg")" "http://www.w3.org/2000/svg" "an SVG document"
  expect_eq "$(svg_value 'local-name(/*)' "$svg")" "svg" "its root"
  # The outline: the release point, the 25 points, then the same points mirrored.
  "$QERN_HOST" call --raw VSKOGetPlumePoints "$request" | tr '\r' '\n' | tail -n +2 >"$work/points"
  expect_eq "$(wc -l <"$work/points" | tr -d ' ')" "25" "25 points"
  local expected
  expected="0,0 $(tr '\n' ' ' <"$work/points")$(tac "$work/points" | awk -F, '{ y = ($2 == "0.0") ? $2 : "-" $2; printf "%s,%s ", $1, y }')"
  expect_eq "$(svg_value '//*[@id="zone"]/@points' "$svg") " "$expected" "the outline is the points"
  expect_eq "$(svg_value 'local-name(//*[@id="zone"])' "$svg")" "polygon" "a filled outline"
  [ -n "$(svg_value '//*[@id="zone"]/@fill' "$svg")" ] || fail "the zone is not filled"
  # The release point is the outline's origin: the plot maps (0,0) to its centre.
  local transform cx cy
  transform=$(svg_value '//*[@id="plot"]/@transform' "$svg")
  cx=$(svg_value '//*[@id="release"]/@cx' "$svg")
  cy=$(svg_value '//*[@id="release"]/@cy' "$svg")
  expect_has "$transform" "translate($cx $cy)" "the release point at the outline's origin"
  expect_has "$(svg_value '//*[@id="wind"]' "$svg")" "wind" "the wind direction"
}

gas='NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles'
picture "$work/miles.svg" "$gas"
expect_eq "$(svg_value '//*[@id="distance-label"]' "$work/miles.svg")" \
  "downwind distance 0.5 miles (805.2 m)" "the distance in miles"
expect_has "$(cat "$work/out")" "the picture is in $work/miles.svg" "where it went"
expect_has "$(svg_value '//*[@id="labels"]' "$work/miles.svg")" "downwind of the release point (m)" "axes in metres"

picture "$work/km.svg" "${gas%miles}KM"
expect_eq "$(svg_value '//*[@id="distance-label"]' "$work/km.svg")" \
  "downwind distance 0.8 km (805.2 m)" "the distance in kilometres"
picture "$work/metres.svg" "${gas%miles}"
expect_eq "$(svg_value '//*[@id="distance-label"]' "$work/metres.svg")" \
  "downwind distance 805.2 m" "no distance unit: metres"

# A larger release: the same checks hold for another shape.
picture "$work/big.svg" 'NORMAL|0.01|gas|urban|5|mph|2000|kgs|100|D||||||1|hours|||miles'

# Standard output without a file; a refused request gives its ERROR text and no picture.
"$QERN_HOST" run "$script" - "$gas" | xmllint --noout - || fail "the picture on standard output"
"$QERN_HOST" run "$script" "$work/refused.svg" "${gas/|0.05|/||}" 2>"$work/err"
expect_eq "$?" "1" "a refused request"
expect_has "$(cat "$work/err")" "the request was refused: ERROR 2 TRUE" "its ERROR text"
[ ! -e "$work/refused.svg" ] || fail "a picture of a refused request"
echo "ok: footprint"
