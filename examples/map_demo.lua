-- map_demo.lua: the VESKO solution working with the map application on the
-- sample town Ostervale (examples/maps/Ostervale).
--
--   scripts/map-demo.sh                      (builds, installs the map, runs this)
--   qern-host --applications DIR run examples/map_demo.lua [--seconds N]
--
-- The map application (KRT1) is launched from its default place in the
-- Applications folder DIR, KARTOVO Folder/KARTOVO.app/Contents/MacOS/KARTOVO
-- (scripts/map-demo.sh puts a two-line script there that starts qern-map);
-- one that already runs is used as it is. The demo
--
--   1. starts the map: the greeting brings the first view of the town, the
--      solution's sharing menu "Ostervale" and the town's map;
--   2. shows a site's objects: the records of Salt Fork Chemical, through the
--      ZEB functions and the town's object index, with KRT1ShowOnMap;
--   3. draws the threat zone of a chlorine release at that site;
--   4. answers the user's picks of the sharing menu until "End the demo" (or
--      N seconds with --seconds N, or Ctrl-C):
--      "Site records" (GETINFO): the plug-in asks the map for its selection;
--        the records of the picked objects are printed and shown on the map;
--      "Whole sites": every object of the picked objects' records is shown
--        and selected;
--      "Clear the threat zone"; "End the demo".

local here = debug.getinfo(1, "S").source:match("^@(.-)[^/]*$")
local maplib = dofile(here .. "maplib.lua")
local call = maplib.call

local seconds
if arg[1] == "--seconds" and tonumber(arg[2]) then
  seconds = tonumber(arg[2])
elseif arg[1] then
  io.stderr:write("usage: qern-host --applications DIR run examples/map_demo.lua [--seconds N]\n")
  os.exit(2)
end

local function absolute(path)
  if path:sub(1, 1) == "/" then return path end
  return (os.getenv("PWD") or ".") .. "/" .. path
end
local town = absolute(here .. "maps/Ostervale/")
local MAP_NAME = "Ostervale"
local LAYERS = { "SCHOOLS", "CLINICS", "WELLS", "TANKS", "RIVER", "ROADS", "SITES" }
local records = maplib.read_records(town .. "records.txt")
local SITE = "B101000033" -- Salt Fork Chemical
-- A one-ton chlorine cylinder emptied over half an hour, a light south-south-west
-- wind over the town at night: the zone reaches into the town's east side.
local RELEASE = {
  request = "NORMAL|0.003|gas|urban|2|mps|2000|lbs|100|E||||||30|minutes|||km",
  from = 200,
}

local function say(...) print(table.concat({ ... })) io.stdout:flush() end
local function stop(why)
  io.stderr:write("map_demo.lua: ", why, "\n")
  os.exit(1)
end

-- The map's layers carry the same names as the ZEB functions' layers 1 to 7.
for n, name in ipairs(LAYERS) do call("ZEB_SetLayerName", n .. "|" .. name) end

-- The LST2 list of every object of these records, from the town's index.
local function objects_of(ids)
  call("ZEB_ShowOnMapInit", MAP_NAME)
  for _, id in ipairs(ids) do call("ZEB_ShownOnMapAppendID", id) end
  return call("ZEB_ShowOnMapGetLST2", maplib.classic_path(town .. "objects.txt"))
end

-- The records the map objects of an LST2 list belong to, one group at a time
-- (ZEB_GetInfoInit reads a file of objects and deletes it).
local function records_of(lst2)
  local groups, order = {}, {}
  for id in lst2:gmatch("(%d+)\t") do
    local g = tonumber(id:sub(7, 9))
    if g and not groups[g] then groups[g] = {}; order[#order + 1] = g end
    if g then table.insert(groups[g], id) end
  end
  local found = {}
  for _, g in ipairs(order) do
    local path = os.tmpname()
    local file = assert(io.open(path, "w"))
    file:write(table.concat(groups[g], "\n"), "\n")
    file:close()
    local n = tonumber(call("ZEB_GetInfoInit", g .. "|" .. maplib.classic_path(path))) or 0
    for i = 1, n do found[#found + 1] = call("ZEB_GetInfoGetID", tostring(i)) end
    call("ZEB_GetInfoDispose")
    os.remove(path)
  end
  return found
end

local function show_on_map(lst2, options)
  call("KRT1ClearOutgoingMessage")
  call("KRT1SetParameter", "OPTN|" .. options)
  call("KRT1ShowOnMap", lst2)
end

-- The map's answers and the user's menu picks.
local done = false
local function on_selection(xtra, lst2, count)
  local ids = records_of(lst2)
  if xtra:find("GETINFO", 1, true) then
    say("\n== Site records: ", count, " objects picked on the map, ", #ids, " records")
    local lines = {}
    for _, id in ipairs(ids) do
      local r = records[id]
      if r then
        say(string.format("%-11s %s (%s): %s", id, r.name, r.kind, r.details))
        lines[#lines + 1] = string.format("%s (%s): %s", r.name, r.kind, r.details)
      else
        say(string.format("%-11s (no record in the database)", id))
        lines[#lines + 1] = id .. ": no record in the database"
      end
    end
    local sent, why = maplib.send_to_map("ALRT", { { "TEXT", table.concat(lines, "\r") }, { "ICON", "1" } })
    if not sent then say("(", why, ")") end
  elseif xtra == "SITES" then
    local names = {}
    for _, id in ipairs(ids) do names[#names + 1] = records[id] and records[id].name or id end
    say("\n== Whole sites: ", #ids > 0 and table.concat(names, ", ") or "(nothing selected)")
    if #ids > 0 then show_on_map(objects_of(ids), "DRAW YESZOOM YESSELECT") end
  end
end

call("KRT1SetHandledMessages", "MHIT|YROD")
call("KRT1SetMessageHandlingScriptTo", "Map Messages")
host.script("Map Messages", function()
  while call("KRT1GetNextMessage") ~= "" do
    local mssg = call("KRT1GetParameter", "MSSG")
    if mssg == "YROD" then
      on_selection(call("KRT1GetParameter", "XTRA"), call("KRT1GetParameterLST2", "KARTOVOID TAB LAYERNAME RETURN"),
        tonumber(call("KRT1GetParameter", "NUM ")) or 0)
    elseif mssg == "MHIT" then
      local item = tonumber(call("KRT1GetParameter", "ITEM"))
      if item == 2 then -- ask the map for its selection, for this solution's own use
        maplib.send_to_map("MYOD", { { "XTRA", "SITES" }, { "OPTN", "SELECTED" } })
      elseif item == 3 then
        say("\n== The threat zone is cleared")
        maplib.send_to_map("ZONE", { { "GEOJ", "" } })
      elseif item == 4 then
        say("\n== The user ended the demo")
        done = true
      end
    end
    call("KRT1ClearIncomingMessage")
  end
  call("KRT1ClearIncomingMessage")
end)

-- What the map gets at every greeting: the sharing menu (item 1 answered by the
-- plug-in itself), the town's map folder, and, after a launch, the first view.
call("KRT1SetKartovoSharingMenu", "Ostervale|Site records;Whole sites;Clear the threat zone;End the demo")
call("KRT1SetKartovoSharingMenuActions", "GETINFO")
call("KRT1SetKartovoNoneSelectedGetInfoAlert", "Select one or more objects on the map first, then pick Site records.")
call("KRT1SetKartovoMapInfo", maplib.classic_path(town) .. "|")
local low_lat, low_lon, high_lat, high_lon = 90, 180, -90, -180
for _, r in pairs(records) do
  low_lat, high_lat = math.min(low_lat, r.lat), math.max(high_lat, r.lat)
  low_lon, high_lon = math.min(low_lon, r.lon), math.max(high_lon, r.lon)
end
call("KRT1SetKartovoFirstView", string.format("%.4f, %.4f, %.4f, %.4f",
  low_lon - 0.005, high_lat + 0.005, high_lon + 0.005, low_lat - 0.005))
call("KRT1InitIAC")

say("== 1. The map: launched when it is not running, greeted with the menu, the view and the map")
local sent, why = maplib.send_to_map("FRWD", { { "WHO ", host.signature }, { "NAME", "VESKO" } })
if not sent then stop(why) end

local site = records[SITE]
say("== 2. The objects of ", site.name, " (", SITE, ")")
local lst2 = objects_of({ SITE })
local count = select(2, lst2:gsub("\r\n", ""))
say("   ", count, " objects: ", (lst2:gsub("\t[^\r]*\r\n", " ")))
show_on_map(lst2, "DRAW YES")

say("== 3. The threat zone of a chlorine release there, the wind from ", RELEASE.from, " degrees")
local zone, message, D = maplib.threat_zone(site.lat, site.lon, RELEASE.from, RELEASE.request)
if not zone then stop("the release was rejected: " .. message) end
say(string.format("   %.1f m downwind of %.5f, %.5f", D, site.lat, site.lon))
sent, why = maplib.send_to_map("ZONE", { { "GEOJ", zone } })
if not sent then stop(why) end

say("== 4. Waiting for the user: select objects on the map, then pick from its Ostervale menu",
  seconds and string.format(" (for %g seconds)", seconds) or " (End the demo, or Ctrl-C, stops)")
local waited = 0
while not done and (not seconds or waited < seconds) do
  host.wait(0.2)
  waited = waited + 0.2
end
