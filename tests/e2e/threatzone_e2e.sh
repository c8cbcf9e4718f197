#!/usr/bin/env bash
# End-to-end test of examples/threatzone.lua over a private bus: the GeoJSON of
# a release's threat zone lies on the ground where the plug-in's footprint
# says (checked on the ellipsoid, for releases north and south, east and west,
# and winds from every quarter); the zone reaches the map application, which
# is launched from its default place when it is not running; a rejected
# request prints the plug-in's message and exits 1; a wrong command line
# exits 2. Environment: QERN_HOST (qern-peer is beside it), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
peer=$(dirname "$QERN_HOST")/qern-peer
trap stop_peers_and_bus EXIT
script=$QERN_E2E/../../examples/threatzone.lua
check=$QERN_E2E/threatzone/check_zone.py
gas='NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles'
big='NORMAL|0.01|gas|urban|5|mph|2000|kgs|100|D||||||1|hours|||miles'

start_bus

# Zones written for a GIS, no map: LAT LON FROM REQUEST (empty: the default).
while IFS='|' read -r lat lon from which; do
  request=$gas
  [ "$which" = big ] && request=$big
  args=("$lat" "$lon" "$from")
  [ "$which" = default ] || args+=("$request")
  out=$work/zone.json
  rm -f "$out"
  "$QERN_HOST" run "$script" "${args[@]}" --geojson "$out" --no-map >"$work/out" 2>"$work/err"
  expect_eq "$?" "0" "threatzone.lua ${args[*]}"
  expect_eq "$(cat "$work/err")" "" "nothing on standard error (${args[*]})"
  points=$("$QERN_HOST" call --raw VSKOGetPlumePoints "$request")
  python3 "$check" "$out" "$lat" "$lon" "$from" "$points" "$request" || fail "the zone of ${args[*]}"
  expect_has "$(cat "$work/out")" "GeoJSON in $out" "where it went (${args[*]})"
done <<'CASES'
38.62|-98.2|250|default
38.62|-98.2|0|gas
-33.92|18.42|90|big
64.15|-21.94|180|big
-0.5|-179.5|315|gas
84.9|10|45|gas
CASES
[ ! -e "$work/krt1.pid" ] || fail "--no-map launched the map"

# Command lines that are wrong: the reason and the usage line, status 2.
while IFS='|' read -r reason a1 a2 a3 a4; do
  args=()
  for a in "$a1" "$a2" "$a3" "$a4"; do [ -n "$a" ] && args+=("$a"); done
  "$QERN_HOST" run "$script" "${args[@]}" --no-map >/dev/null 2>"$work/err"
  expect_eq "$?" "2" "status of ${args[*]}"
  expect_has "$(cat "$work/err")" "threatzone.lua: $reason" "why ${args[*]} is wrong"
  expect_has "$(cat "$work/err")" "usage: qern-host run examples/threatzone.lua LAT LON FROM" "usage for ${args[*]}"
done <<'CASES'
LAT, LON and FROM are needed|38.6|-98.2||
LAT must be between -85 and 85: 85.5|85.5|10|0|
LON is not a number: east|38.6|east|0|
FROM must be between 0 and 360: 361|38.6|-98.2|361|
FROM is not a number: 0x10|38.6|-98.2|0x10|
unknown option --geo|38.6|-98.2|10|--geo
--geojson needs a file name|38.6|-98.2|10|--geojson=
CASES

# A rejected request: the plug-in's message, status 1, no file, nothing sent.
"$QERN_HOST" run "$script" 38.62 -98.2 250 "${gas/|0.05|/||}" --geojson "$work/rejected.json" \
  >/dev/null 2>"$work/err"
expect_eq "$?" "1" "a rejected request"
expect_has "$(cat "$work/err")" \
  "threatzone.lua: the request was rejected: Please enter a level of concern (gm/m3). (ERROR 2 TRUE)" \
  "the plug-in's message, and its code"
[ ! -e "$work/rejected.json" ] || fail "a zone of a rejected request"
"$QERN_HOST" run "$script" 38.62 -98.2 250 "${gas/|1.5|/|-3|}" --no-map >/dev/null 2>"$work/err"
expect_eq "$?" "1" "a negative wind speed"
expect_has "$(grep '^threatzone.lua' "$work/err")" "the request was rejected: " "a negative wind speed's message"
grep -q '^threatzone.lua: .*(ERROR [0-9]* \(TRUE\|FALSE\))$' "$work/err" || fail "no message for a negative wind speed: $(cat "$work/err")"

# A file that cannot be written; a map that is neither running nor installed
# (the file is still written).
"$QERN_HOST" run "$script" 38.62 -98.2 250 --geojson "$work/no/such/folder.json" --no-map 2>"$work/err"
expect_eq "$?" "1" "an unwritable file"
expect_has "$(cat "$work/err")" "threatzone.lua: cannot write the GeoJSON file" "why not"
"$QERN_HOST" --applications "$work/Applications" run "$script" 38.62 -98.2 250 \
  --geojson "$work/kept.json" >/dev/null 2>"$work/err"
expect_eq "$?" "1" "no map to send to"
expect_has "$(cat "$work/err")" "the map application (KRT1) is not running and is not installed as KARTOVO Folder" "why not"
[ -s "$work/kept.json" ] || fail "the GeoJSON was not written before the send"

# The zone to the map: KARTOVO in its default place is launched, greeted, then
# gets the ZONE, whose GEOJ is the file's Polygon feature; then BYE.
install_kartovo "$peer"
"$QERN_HOST" --applications "$work/Applications" run "$script" -33.92 18.42 90 "$big" \
  --geojson "$work/sent.json" >"$work/out" 2>"$work/err"
expect_eq "$?" "0" "threatzone.lua to the map: $(cat "$work/err")"
expect_has "$(cat "$work/out")" "; sent to the map" "it says so"
[ -s "$work/krt1.pid" ] || fail "the map was not launched"
for _ in $(seq 200); do grep -q '"BYE "' "$work/krt1.log" 2>/dev/null && break; sleep 0.05; done
python3 - "$work/krt1.log" "$work/sent.json" <<'PY' || fail "the ZONE the map received"
import json, sys
events = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
params = [{k: v for k, _, v in e["params"]} for e in events]
types = [p["MSSG"] for p in params]
assert types == ["HOLA", "ZONE", "BYE "], types
zone = params[1]
assert zone["SIGN"] == "QHST", zone
sent = json.loads(zone["GEOJ"])
written = json.load(open(sys.argv[2], encoding="utf-8"))["features"][0]
assert sent == written, (sent, written)
PY
echo "ok: threatzone"
