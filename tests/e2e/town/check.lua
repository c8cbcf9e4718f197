-- The sample town through the plug-in's map-object functions. arg[1]: a copy
-- of the town's folder (POSIX, ending in "/"). For every record of
-- records.txt, the ZEB functions find exactly its objects of the index, with
-- the map's layer names and no sorted copy of the index; the get-info list
-- of all objects gives every record once.
local t = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "../support.lua")
local maplib = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "../../../examples/maplib.lua")
local call, expect = t.call, t.expect
local town = arg[1]

local layers = { "SCHOOLS", "CLINICS", "WELLS", "TANKS", "RIVER", "ROADS", "SITES" }
for n, name in ipairs(layers) do call("ZEB_SetLayerName", n .. "|" .. name) end

local byItem, all = {}, {}
for line in io.lines(town .. "objects.txt") do
  local id, layer = line:match("^(%d+)\t([^\t]+)\t")
  local item = id:sub(3, 6)
  byItem[item] = byItem[item] or {}
  table.insert(byItem[item], id .. "\t" .. layer .. "\tOstervale\r\n")
  all[#all + 1] = id
end
local _, records = maplib.read_records(town .. "records.txt")
local index = maplib.classic_path(town .. "objects.txt")
local objects = 0
for _, r in ipairs(records) do
  call("ZEB_ShowOnMapInit", "Ostervale")
  call("ZEB_ShownOnMapAppendID", r.id)
  local want = table.concat(byItem[string.format("%04d", tonumber(r.id:sub(-6)))] or {})
  local got = call("ZEB_ShowOnMapGetLST2", index)
  if got ~= want or got == "" then
    error(string.format("the objects of %s (%s): got %q, expected %q", r.id, r.name, got, want))
  end
  objects = objects + select(2, got:gsub("\r\n", ""))
end
expect("objects found through their records", objects, #all)
expect("alerts", #host.alerts(), 0)
expect("no sorted copy of the index", io.open(town .. "objects.txt.sorted") == nil, true)

local path = town .. "all.txt"
local file = assert(io.open(path, "w"))
file:write(table.concat(all, "\n"), "\n")
file:close()
expect("records of all the objects", call("ZEB_GetInfoInit", "101|" .. maplib.classic_path(path)), tostring(#records))
local ids = {}
for i = 1, #records do ids[i] = call("ZEB_GetInfoGetID", tostring(i)) end
local listed = {}
for i, r in ipairs(records) do listed[i] = r.id end
table.sort(listed)
expect("the records, in order", table.concat(ids, " "), table.concat(listed, " "))

