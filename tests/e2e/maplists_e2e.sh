#!/usr/bin/env bash
# End-to-end test of the sensitivity-map lists through qern-host on the real
# module and real files: show on map over an index file (its sorted copy
# beside it), get info over an object file (deleted afterwards), find IDs,
# and debug mode with "DebugLst2.yes" in the application folder.
# Usage: maplists_e2e.sh   Environment: QERN_HOST (the program).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT

disk=$work/Disk
mkdir -p "$disk/Maps" "$disk/Apps/Host"
export QERN_VOLUMES="Disk=$disk"
host() { "$QERN_HOST" --app-folder "$disk/Apps/Host" "$@"; }

# Not in order: the S object (layer 10) stands before the B object of layer 2.
printf '1104561230100007\r\n1104561231000007\r\n1104561230200009\r\n1100011240100001\r\n' >"$disk/Maps/index.txt"
printf '1104561230100007\r1100011240100001\r1104561231000007\r1104561230200009\r' >"$disk/Maps/objects.txt"

cat >"$work/session.lua" <<'LUA'
local function call(name, param)
  local result, message = QERN_External(name, param or "")
  if result == nil then error(name .. ": " .. tostring(message)) end
  return result
end
local function show(label, text) print(label .. "=" .. (text:gsub("\r", "<CR>"):gsub("\n", "<LF>"))) end

call("ZEB_ShowOnMapInit", "Bay")
call("ZEB_ShownOnMapAppendID", "B123000456")
call("ZEB_ShownOnMapAppendID", "S123000456")
show("lst2", call("ZEB_ShowOnMapGetLST2", "Disk:Maps:index.txt"))
show("after", call("ZEB_ShownOnMapAppendID", "B123000456"))

show("count", call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt"))
show("first", call("ZEB_GetInfoGetID", "1"))
show("second", call("ZEB_GetInfoGetID", "2"))

call("ZEB_FindIDsInit")
for _, id in ipairs({"B124000001", "B123000456", "B123000456", "B124000001"}) do
  call("ZEB_FindIDsAppendID", id)
end
show("found", call("ZEB_FindIDsGetNumIDs"))
show("bad", call("ZEB_FindIDsAppendID", "XYZ"))
show("gone", call("ZEB_FindIDsGetNumIDs"))
LUA

out=$(host run "$work/session.lua" 2>"$work/err")
expect_has "$out" "lst2=1104561230100007	BIRDS	Bay<CR><LF>1104561230200009	FISH	Bay<CR><LF>1104561231000007	SOCECON	Bay<CR><LF>" "the objects of the two records, in order"
expect_has "$out" "after=" "appends after the list is gone are ignored"
expect_eq "$(tr '\r\n' '|+' <"$disk/Maps/index.txt.sorted")" \
  "1104561230100007|+1104561230200009|+1104561231000007|+1100011240100001|+" "the sorted copy (group 124 last)"
expect_has "$out" "count=2" "get info: two records of group 123"
expect_has "$out" "first=B123000456" "first record"
expect_has "$out" "second=S123000456" "second record"
[ -e "$disk/Maps/objects.txt" ] && fail "the object file is deleted after reading"
expect_has "$out" "found=2" "find IDs without repeats"
expect_has "$out" "bad=Error" "a bad ID ends the list"
expect_has "$out" "gone=0" "no list after a bad ID"
expect_has "$(cat "$work/err")" "Bad ZEB ID sent to ZEB_FindIDsAppendID:" "the bad-ID alert"

# Debug mode, decided at start-up: every list goes to LST2.txt, the object
# file is kept and its records are written beside it.
: >"$disk/Apps/Host/DebugLst2.yes"
printf '1104561230100007\r' >"$disk/Maps/objects.txt"
out=$(host run "$work/session.lua" 2>"$work/err")
expect_has "$out" "lst2=Disk:Apps:Host:LST2.txt" "the list's file as the result"
expect_eq "$(tr '\r\n' '|+' <"$disk/Apps/Host/LST2.txt")" \
  "1104561230100007	BIRDS	Bay|+1104561230200009	FISH	Bay|+1104561231000007	SOCECON	Bay|+" "LST2.txt"
[ -e "$disk/Maps/objects.txt" ] || fail "the object file is kept in debug mode"
expect_eq "$(tr '\r\n' '|+' <"$disk/Maps/objects.txt.zebIDs")" "B123000456|+" "the records beside the object file"

# A missing index file: its message and code -4.
out=$(host call ZEB_ShowOnMapGetLST2 "Disk:Maps:missing.txt" 2>&1)
expect_has "$out" "File does not exist:" "missing index message"
expect_has "$out" "Error: -4" "missing index code"

echo "ok: maplists"
