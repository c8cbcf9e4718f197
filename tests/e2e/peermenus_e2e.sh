#!/usr/bin/env bash
# End-to-end test of the peer menus over a private bus: qern-host on the real
# module with a running NVL5 and a KRT1 installed in its default place. The
# greetings carry the sharing menus, the maps whose folder holds "Name.map" and
# (after a launch) the first view; menu hits are answered with MYOD, a
# selection report with the alert; a map's list comes back to it through
# KRT1ShowOnMap (its usable lines) and in a SHOW cleaned of bad and repeated lines.
# Environment: QERN_HOST (qern-peer is beside it), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
peer=$(dirname "$QERN_HOST")/qern-peer
trap stop_peers_and_bus EXIT

start_bus

# KARTOVO in its default place: a script that becomes qern-peer (same pid).
install_kartovo "$peer"
mkdir -p "$work/maps/A" "$work/maps/B"
echo "map" >"$work/maps/A/Name.map"

"$peer" --signature NVL5 --log "$work/nvl5.log" </dev/null >/dev/null 2>"$work/nvl5.err" &
pids+=($!)
for _ in $(seq 100); do grep -q "is running" "$work/nvl5.err" 2>/dev/null && break; sleep 0.05; done

export QERN_VOLUMES="Work=$work"
"$QERN_HOST" --applications "$work/Applications" run "$QERN_E2E/peermenus/session.lua" \
  "$peer" "$work/krt1.log" "$work/nvl5.log" "Work:maps:" "$work/results" \
  >"$work/host.out" 2>"$work/host.err"
rc=$?
[ $rc -eq 0 ] || fail "session.lua failed ($rc): $(cat "$work/host.err")"
expect_eq "$(cat "$work/results")" "send=
received=MHIT 3 0
received=INFO  97" "the solution's results"

# mssg N FILE: the message type of line N (MSSG always comes first).
mssg() { sed -n "$1p" "$2" | sed -E 's/.*"params":\[\["MSSG","TEXT","([^"]*)"\].*/\1/'; }
for _ in $(seq 100); do [ "$(wc -l <"$work/krt1.log")" -ge 13 ] && break; sleep 0.05; done
types=$(for n in $(seq "$(wc -l <"$work/krt1.log")"); do mssg "$n" "$work/krt1.log"; done | paste -sd,)
expect_eq "$types" "HOLA,VIEW,MENU,MAP ,INFO,MYOD,ALRT,OKHI,MENU,MAP ,SHOW,SHOW,BYE " "what KRT1 received, in order"

line() { sed -n "$1p" "$work/krt1.log"; }
expect_has "$(line 2)" '["LLAT","TEXT","40.5"]' "VIEW: south edge"
expect_has "$(line 2)" '["LLNG","TEXT","-74.1"]' "VIEW: west edge"
expect_has "$(line 2)" '["HLAT","TEXT","40.9"]' "VIEW: north edge"
expect_has "$(line 2)" '["HLNG","TEXT","-73.7"]' "VIEW: east edge"
expect_has "$(line 3)" '["NAME","TEXT","Map tools"]' "MENU: the title"
expect_has "$(line 3)" '["ITMS","TEXT","Get info;Link;Show list"]' "MENU: the items"
expect_has "$(line 3)" '["VERS","TEXT","2"]' "MENU: VERS"
expect_has "$(line 3)" '["PATH","TEXT",' "MENU: the host's path"
expect_eq "$(line 4)" \
  '{"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","MAP "],["SIGN","TEXT","QHST"],["PSIG","TEXT","QHST"],["XTRA","TEXT",""],["OPTN","TEXT","DRAGNO"],["PATH","TEXT","Work:maps:A:"]]}' \
  "MAP: the folder that holds Name.map, with its options"
expect_has "$(line 5)" '["TEXT","TEXT","hello"]' "then the solution's message"
expect_has "$(line 6)" '["XTRA","TEXT","LINK"],["OPTN","TEXT","SELECTED"]' "MYOD for the LINK item"
expect_has "$(line 7)" '["TEXT","TEXT","Pick only one object"]' "ALRT: the more-than-one alert"
expect_eq "$(line 10)" "$(line 4)" "the map again after the HOLA"
expect_has "$(line 11)" '["OPTN","TEXT","DRAW YESZOOM YESSELECT"]' "SHOW: the default options"
expect_has "$(line 11)" \
  '["LST2","TEXT","0123456789ABCDEF\tRoads\tCity\r0123456789ABCDEF\troads\tcity\rFEDCBA9876543210\tRivers\tCounty\r"]' \
  "SHOW: the usable lines of the map's list"
expect_eq "$(line 12)" \
  '{"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","SHOW"],["SIGN","TEXT","QHST"],["PSIG","TEXT","QHST"],["XTRA","TEXT",""],["LST2","TEXT","0123456789ABCDEF\tRoads\tCity\rFEDCBA9876543210\tRivers\tCounty\r"]]}' \
  "SHOW: the list cleaned of the bad, blank and repeated lines"

nvl5=$(for n in $(seq "$(wc -l <"$work/nvl5.log")"); do mssg "$n" "$work/nvl5.log"; done | paste -sd,)
expect_eq "$nvl5" "HOLA,MENU,BYE " "what NVL5 received, in order"
expect_has "$(sed -n 2p "$work/nvl5.log")" '["NAME","TEXT","Plume"],["ITMS","TEXT","Get chemical"]' "NVL5's menu"
exit 0
