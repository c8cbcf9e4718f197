#!/usr/bin/env bash
# End-to-end test of examples/footprint.lua: the SVG picture of a plume
# footprint is well-formed SVG, its outline is exactly the plug-in's points
# and their mirror images, and it shows the release point, the wind and the
# distance in the request's unit, its outline drawn in pixels (so that every
# renderer strokes it alike) and its labels clear of it. A refused request
# writes no picture and tells the plug-in's reason.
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
  # In pixels: the release point (the circle's centre), each point at
  # (cx + x·sx, cy − y·sy), then the points mirrored; one scale for each axis.
  local cx cy
  cx=$(svg_value '//*[@id="release"]/@cx' "$svg")
  cy=$(svg_value '//*[@id="release"]/@cy' "$svg")
  { cat "$work/points"; tac "$work/points" | awk -F, '{ printf "%s,%s\n", $1, -$2 }'; } >"$work/metres"
  svg_value '//*[@id="zone"]/@points' "$svg" | tr ' ' '\n' | grep . >"$work/pixels"
  expect_eq "$(head -1 "$work/pixels")" "$cx,$cy" "the outline starts at the release point"
  local check
  check=$(tail -n +2 "$work/pixels" | paste -d, "$work/metres" - | awk -F, -v cx="$cx" -v cy="$cy" '
    function abs(v) { return v < 0 ? -v : v }
    NF != 4 { bad = bad " fields:" $0 }
    $1 != 0 { s = ($3 - cx) / $1; if (sx == "") sx = s; else if (abs(s - sx) > 0.01 * sx + 0.01) bad = bad " x:" $0 }
    abs($2) > 0.05 { s = (cy - $4) / $2; if (sy == "") sy = s; else if (abs(s - sy) > 0.01 * abs(sy) + 0.05) bad = bad " y:" $0 }
    { n++ } END { print n, bad }')
  expect_eq "$check" "50 " "the outline is the plug-in's points, scaled"
  # The stroke is drawn in pixels: no scaling transform for it to follow.
  expect_eq "$(svg_value 'count(//*[@transform[contains(., "scale")]] | //*[@vector-effect])' "$svg")" "0" \
    "no scaled stroke"
  expect_eq "$(svg_value 'local-name(//*[@id="zone"])' "$svg")" "polygon" "a filled outline"
  [ -n "$(svg_value '//*[@id="zone"]/@fill' "$svg")" ] || fail "the zone is not filled"
  # The labels stay clear of the zone: below and above the outline's extent.
  local low high
  low=$(tr ',' ' ' <"$work/pixels" | awk 'NR == 1 || $2 > m { m = $2 } END { print m }')
  high=$(tr ',' ' ' <"$work/pixels" | awk 'NR == 1 || $2 < m { m = $2 } END { print m }')
  awk -v l="$(svg_value '//*[@id="release-label"]/@y' "$svg")" -v z="$low" 'BEGIN { exit !(l - 12 > z) }' ||
    fail "the release point's label overlaps the zone"
  awk -v l="$(svg_value '//*[@id="distance-label"]/@y' "$svg")" -v z="$high" 'BEGIN { exit !(l < z) }' ||
    fail "the distance label overlaps the zone"
  # librsvg draws it.
  rsvg-convert "$svg" -o "$svg.png" 2>"$work/rsvg" || fail "rsvg-convert: $(cat "$work/rsvg")"
  [ "$(head -c 8 "$svg.png" | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ] || fail "no PNG from rsvg-convert"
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
expect_has "$(cat "$work/err")" "the request was refused: ERROR 2 TRUE: Please" "its ERROR text and the plug-in's reason"
expect_has "$(cat "$work/err")" "qern-host explain 'ERROR 2 TRUE'" "the way to more"
[ ! -e "$work/refused.svg" ] || fail "a picture of a refused request"
echo "ok: footprint"
