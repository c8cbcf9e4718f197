-- threatzone.lua: the threat zone of a chemical release on real coordinates,
-- for the map and for any GIS.
--
--   qern-host run examples/threatzone.lua LAT LON FROM [REQUEST] [--geojson FILE] [--no-map]
--
-- LAT, LON: the release point in degrees (WGS 84, north and east positive;
-- latitudes up to 85 degrees either way). FROM: the direction the wind blows
-- from, degrees clockwise from north (270: a west wind, the zone lies east).
-- REQUEST: a plume request of 20 fields (docs/operations.md); without one,
-- the release of examples/demo.lua.
--
-- VSKOGetPlumePoints gives the footprint in metres downwind and across the
-- wind; it is laid on the ground around the release point (see maplib.lua
-- for how, and how far that holds) as a polygon: the release point, the
-- footprint's points and their mirror, closed. With --geojson FILE it is
-- written as a GeoJSON FeatureCollection ([longitude, latitude] positions) of
-- that Polygon, with the properties distance_m and request, and a Point for
-- the release. Unless --no-map, the Polygon goes to the map application
-- (KRT1) as ZONE; a map that is not running is launched from the
-- Applications folder (qern-host --applications DIR).
--
-- Exit status: 0; 1 when the request is rejected (the plug-in's message is
-- printed), the file cannot be written or the map cannot be reached; 2 for a
-- wrong command line.

local maplib = dofile(debug.getinfo(1, "S").source:match("^@(.-)[^/]*$") .. "maplib.lua")

local USAGE = "usage: qern-host run examples/threatzone.lua LAT LON FROM [REQUEST] [--geojson FILE] [--no-map]"
local function usage(why)
  io.stderr:write("threatzone.lua: ", why, "\n", USAGE, "\n")
  os.exit(2)
end
local function fail(why)
  io.stderr:write("threatzone.lua: ", why, "\n")
  os.exit(1)
end

local positional, geojson, toMap = {}, nil, true
local i = 1
while arg[i] do
  local a = arg[i]
  if a == "--no-map" then
    toMap = false
  elseif a == "--geojson" then
    i = i + 1
    geojson = arg[i] or usage("--geojson needs a file name")
  elseif a:match("^%-%-geojson=") then
    geojson = a:sub(11)
  elseif a:match("^%-%-") or a:match("^%-[^%d.]") then
    usage("unknown option " .. a)
  else
    positional[#positional + 1] = a
  end
  i = i + 1
end
if geojson == "" then usage("--geojson needs a file name") end
if #positional < 3 then usage("LAT, LON and FROM are needed") end
if #positional > 4 then usage("too many arguments: " .. positional[5]) end

-- A number in decimal notation within its range.
local function number(text, what, low, high)
  local v = text:match("^[+-]?%d+%.?%d*$") and tonumber(text) or text:match("^[+-]?%.%d+$") and tonumber(text)
  if not v then usage(what .. " is not a number: " .. text) end
  if v < low or v > high then
    usage(string.format("%s must be between %s and %s: %s", what, low, high, text))
  end
  return v
end
local lat = number(positional[1], "LAT", -85, 85)
local lon = number(positional[2], "LON", -180, 180)
local from = number(positional[3], "FROM", 0, 360)
local request = positional[4] or maplib.DEMO_REQUEST

local zone, collection, D = maplib.threat_zone(lat, lon, from, request)
if not zone then
  fail(string.format("the request was rejected: %s (%s)", collection, D))
end

local where = {}
if geojson then
  local file, message = io.open(geojson, "w")
  if not file then fail("cannot write the GeoJSON file: " .. message) end
  local written, werr = file:write(collection)
  local closed, cerr = file:close()
  if not written or not closed then fail("cannot write the GeoJSON file " .. geojson .. ": " .. (werr or cerr)) end
  where[#where + 1] = "GeoJSON in " .. geojson
end
if toMap then
  local sent, why = maplib.send_to_map("ZONE", { { "GEOJ", zone } })
  if not sent then fail(why) end
  where[#where + 1] = "sent to the map"
end
print(string.format("threatzone.lua: %.1f m downwind of %s, %s, the wind from %s degrees%s",
  D, positional[1], positional[2], positional[3], #where > 0 and "; " .. table.concat(where, "; ") or ""))
