#!/usr/bin/env bash
# End-to-end test of the map application with the solution, over a private
# bus: qern-host runs examples/map_demo.lua, which launches qern-map from its
# default place, greets it (first view, sharing menu, the sample town's map),
# shows a site's objects and draws a threat zone; then the user's acts, made
# through the map's HTTP API, reach the solution and its answers reach the
# map: a GETINFO pick with nothing selected (the plug-in's alert), a GETINFO
# pick of two objects (the solution reads the map's YROD list with
# KRT1GetParameterLST2 and shows the objects' records), a pick the solution
# answers by selecting whole sites, clearing the zone, a zone drawn by
# examples/threatzone.lua, and the end of the demo (the map hears BYE).
# Environment: QERN_HOST, QERN_MAP (the program), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap stop_peers_and_bus EXIT
examples=$QERN_E2E/../../examples
town=$examples/maps/Ostervale
token=e2e-$RANDOM$RANDOM

start_bus

# The map in its default place: a script that becomes qern-map (same pid).
app="$work/Applications/KARTOVO Folder/KARTOVO.app/Contents/MacOS"
mkdir -p "$app"
cat >"$app/KARTOVO" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/krt1.pid"
QERN_MAP_TOKEN=$token exec "$QERN_MAP" --port 0 --log "$work/krt1.log" >"$work/map.out" 2>"$work/map.err"
SCRIPT
chmod +x "$app/KARTOVO"

"$QERN_HOST" --applications "$work/Applications" run "$examples/map_demo.lua" --seconds 90 \
  >"$work/host.out" 2>"$work/host.err" &
host=$!
pids+=($host)

for _ in $(seq 600); do grep -q '^qern-map: http://127.0.0.1:' "$work/map.err" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's|^qern-map: \(http://127.0.0.1:[0-9]*\)/?token=.*|\1|p' "$work/map.err" | head -1)
[ -n "$url" ] || fail "the map did not start: $(cat "$work/map.err" "$work/host.err" 2>/dev/null)"
expect_has "$(cat "$work/map.err")" "/?token=$token" "the map's address carries the token it was given"

api() { curl -sS --max-time 10 -H "Authorization: Bearer $token" "$@"; }
state() { api "$url/api/state"; }
post() { api -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' -X POST --data "$2" "$url$1"; }
# until EXPR: waits (30 s at most) until the Python expression holds of the
# state s; the last state is in $work/state.
until_state() {
  for _ in $(seq 600); do
    state >"$work/state" 2>/dev/null &&
      python3 -c "import json,sys; s=json.load(open(sys.argv[1])); sys.exit(0 if ($1) else 1)" \
        "$work/state" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the map's state never had $1: $(cat "$work/state") / $(cat "$work/host.err")"
}
# check EXPR WHAT: the Python expression holds of the last state.
check() {
  python3 -c "import json,sys; s=json.load(open(sys.argv[1])); sys.exit(0 if ($1) else 1)" "$work/state" ||
    fail "$2: $1 does not hold of $(cat "$work/state")"
}
site_ids() { grep "^11$(printf %04d "$1")101" "$town/objects.txt" | cut -f1 | python3 -c 'import sys,json; print(json.dumps(sorted(l.strip() for l in sys.stdin)))'; }

# The start: view, menu, map, the site's objects, the zone.
until_state 's["zone"] is not None'
features=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['features']))" "$town/Name.map")
check "s['signature'] == 'KRT1' and s['database'] == 'QHST'" "the map and the database that greeted it"
check "s['map'] == {'name': 'Ostervale', 'features': $features}" "the town's map, opened from its folder"
check "s['menu'] == {'title': 'Ostervale', 'items': ['Site records', 'Whole sites', 'Clear the threat zone', 'End the demo']}" "the sharing menu"
check "s['view'] is not None and len(s['view']) == 4 and s['view'][0] < 38.60 < 38.64 < s['view'][2] and s['view'][1] < -98.22 < -98.18 < s['view'][3]" "the first view holds the town"
check "sorted(s['shown']) == $(site_ids 33) and s['missing'] == [] and s['selected'] == []" "Salt Fork Chemical's objects shown, none selected"
check "s['zone']['geometry']['type'] == 'Polygon' and s['zone']['properties']['distance_m'] == 3398.3" "the threat zone"
expect_has "$(cat "$work/host.out")" "== 4. Waiting for the user" "the demo waits for the user"

# GETINFO with nothing selected: the plug-in's alert, not the solution.
expect_eq "$(post /api/menu '{"item":1}')" "200" "pick Site records"
until_state "len(s['alerts']) == 1"
check "s['alerts'] == ['Select one or more objects on the map first, then pick Site records.']" "the none-selected alert"
expect_eq "$(post /api/alerts/close '{}')" "200" "close the alert"

# GETINFO of a tank of Salt Fork Chemical and the high school: the records.
tank=$(grep -m1 $'^1100331010400[0-9]*\tTANKS' "$town/objects.txt" | cut -f1)
school=$(grep -m1 $'^1100011010100[0-9]*\tSCHOOLS' "$town/objects.txt" | cut -f1)
expect_eq "$(post /api/select "{\"ids\":[\"$tank\",\"$school\"]}")" "200" "select two objects"
expect_eq "$(post /api/menu '{"item":1}')" "200" "pick Site records again"
until_state "len(s['alerts']) == 1"
check "s['alerts'][0].split('\\r') == [r[1] + ' (' + r[2] + '): ' + r[5] for r in (l.rstrip('\\n').split('\\t') for l in open('$town/records.txt')) if r[0] in ('B101000001', 'B101000033')]" \
  "the solution shows the two records on the map"
expect_eq "$(post /api/alerts/close '{}')" "200" "close it"
out=$(cat "$work/host.out")
expect_has "$out" "== Site records: 2 objects picked on the map, 2 records" "what the solution read"
expect_has "$out" "B101000001  Ostervale High School (school): 640 pupils" "the school's record"
expect_has "$out" "B101000033  Salt Fork Chemical (plant): water-treatment chemicals" "the plant's record"

# Whole sites: the solution asks the map for its selection itself and selects
# every object of the school's record.
expect_eq "$(post /api/select "{\"ids\":[\"$school\"]}")" "200" "select the school"
expect_eq "$(post /api/menu '{"item":2}')" "200" "pick Whole sites"
until_state "sorted(s['selected']) == $(site_ids 1)"
check "set($(site_ids 1)) <= set(s['shown'])" "the school's site shown"
# ...and the view fits them (ZOOM YES): it holds them and is smaller than the town's.
python3 - "$work/state" "$town/Name.map" "$(site_ids 1)" <<'PY' || fail "the view after Whole sites: $(cat "$work/state")"
import json, sys
s = json.load(open(sys.argv[1]))
ids = set(json.loads(sys.argv[3]))
points = []
def walk(c):
    if isinstance(c[0], (int, float)): points.append(c)
    else:
        for x in c: walk(x)
for f in json.load(open(sys.argv[2]))["features"]:
    if f["properties"]["id"] in ids: walk(f["geometry"]["coordinates"])
llat, llng, hlat, hlng = s["view"]
assert all(llat <= p[1] <= hlat and llng <= p[0] <= hlng for p in points), (s["view"], points)
assert hlat - llat < 0.02 and hlng - llng < 0.02, s["view"]
PY
expect_has "$(cat "$work/host.out")" "== Whole sites: Ostervale High School" "the solution names the site"

# Clearing the zone; then a zone from threatzone.lua (another host, the map running).
expect_eq "$(post /api/menu '{"item":3}')" "200" "pick Clear the threat zone"
until_state "s['zone'] is None"
"$QERN_HOST" --signature QHS2 run "$examples/threatzone.lua" 38.6295 -98.2044 300 --geojson "$work/zone.json" \
  >"$work/tz.out" 2>"$work/tz.err"
expect_eq "$?" "0" "threatzone.lua to the running map: $(cat "$work/tz.err")"
until_state "s['zone'] == json.load(open('$work/zone.json'))['features'][0]"

# The end: the demo stops, the map hears BYE.
expect_eq "$(post /api/menu '{"item":4}')" "200" "pick End the demo"
for _ in $(seq 600); do kill -0 "$host" 2>/dev/null || break; sleep 0.05; done
wait "$host"
expect_eq "$?" "0" "the demo's status: $(cat "$work/host.err")"
expect_has "$(cat "$work/host.out")" "== The user ended the demo" "the demo says why it ended"
until_state "s['database'] is None"
expect_eq "$(grep -c . "$work/host.err" || true)" "0" "nothing on the host's standard error: $(cat "$work/host.err")"
echo "ok: map with the solution"
