#!/usr/bin/env bash
# End-to-end test of the sample town (examples/maps/Ostervale): the map and
# its object index hold the same objects, each with a map-object ID of the
# town's group whose layer number is its layer's and whose record is in
# records.txt; through the plug-in's ZEB functions every record finds exactly
# its objects, and the objects give back every record (town/check.lua).
# Environment: QERN_HOST, QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT
cp -r "$QERN_E2E/../../examples/maps/Ostervale" "$work/Ostervale"

python3 - "$work/Ostervale" <<'PY' || fail "the town's files"
import json, re, sys
folder = sys.argv[1]
doc = json.load(open(folder + "/Name.map", encoding="utf-8"))
assert doc["type"] == "FeatureCollection" and doc["name"] == "Ostervale", doc.get("name")
on_map = [(f["properties"]["id"], f["properties"]["layer"], f["properties"]["name"]) for f in doc["features"]]
assert len(on_map) >= 300, len(on_map)
index = [tuple(l.rstrip("\n").split("\t")) for l in open(folder + "/objects.txt", encoding="utf-8")]
assert sorted(on_map) == sorted(index), "the map and the index differ"
assert len(set(i for i, _, _ in index)) == len(index), "an ID used twice"
records = {l.split("\t")[0] for l in open(folder + "/records.txt", encoding="utf-8")}
layer_of = {}
for oid, layer, name in index:
    m = re.fullmatch(r"11(\d{4})(101)(\d{2})(\d{5})", oid)
    assert m and int(m.group(1)) > 0 and 0 < int(m.group(3)) <= 9 and int(m.group(4)) > 0, oid
    assert layer_of.setdefault(layer, m.group(3)) == m.group(3), (oid, layer)
    assert "B101%06d" % int(m.group(1)) in records, oid
    assert name, oid
for f in doc["features"]:
    assert f["geometry"]["type"] in ("Point", "LineString", "Polygon"), f
assert set(layer_of) == {"SCHOOLS", "CLINICS", "WELLS", "TANKS", "RIVER", "ROADS", "SITES"}, layer_of
PY

"$QERN_HOST" run "$QERN_E2E/town/check.lua" "$work/Ostervale/" >"$work/out" 2>"$work/err"
expect_eq "$?" "0" "town/check.lua: $(cat "$work/err")"
expect_eq "$(cat "$work/err")" "" "nothing on standard error"
echo "ok: the sample town"
