-- maplib.lua: what the map examples share: the threat zone of a release on
-- real coordinates, GeoJSON text, classic paths, the sample town's records.
-- A solution loads it from the examples folder:
--   local maplib = dofile(debug.getinfo(1, "S").source:match("^@(.-)[^/]*$") .. "maplib.lua")

local maplib = {}

-- The request of examples/demo.lua: 100 lb of a gas released over 10 minutes
-- in open country, wind 1.5 m/s, class F, level of concern 0.05 g/m3.
maplib.DEMO_REQUEST = "NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles"

-- One QERN_External call; a call the host refuses stops the solution.
function maplib.call(name, param)
  local result, message = QERN_External(name, param or "")
  if result == nil then error(name .. ": " .. tostring(message), 0) end
  return result
end
local call = maplib.call

-- The footprint of a plume request: D (metres) and the 25 points {x =
-- metres downwind, y = half-width across the wind}. A rejected request gives
-- nil, the plug-in's message and its ERROR text. VSKOGetPlumePoints answers a
-- rejection with its code alone; VSKOCalculatePlumeDistance runs the same
-- checks on the same request and shows their message, which is taken from
-- the host's dialog (pressed OK by the solution).
function maplib.footprint(request)
  local text = call("VSKOGetPlumePoints", request)
  if text:match("^ERROR") then
    host.alerts()
    host.answer(1)
    call("VSKOCalculatePlumeDistance", request)
    local shown = host.alerts()
    local message = (shown[#shown] or text):gsub("\r+", " "):gsub("%s+$", "")
    return nil, message, text
  end
  local lines = {}
  for line in text:gmatch("([^\r]*)\r") do lines[#lines + 1] = line end
  local D = tonumber(lines[1])
  local points = {}
  for i = 2, #lines do
    local x, y = lines[i]:match("^(%-?[%d.]+),(%-?[%d.]+)$")
    if not x then return nil, "not a footprint point: " .. lines[i], text end
    points[#points + 1] = { x = tonumber(x), y = tonumber(y) }
  end
  if not D or D <= 0 or #points == 0 then
    return nil, "no footprint in the plug-in's answer: " .. text, text
  end
  return D, points
end

-- Metres east and north of a point to latitude and longitude. The plume model
-- is flat, and so is this: a plane tangent to the WGS 84 ellipsoid at the
-- release point, scaled by the ellipsoid's radii of curvature there (meridian
-- M, prime vertical N). Within 16 km of the release the plane and the
-- ellipsoid part by less than 0.6 * d^2 * tan(latitude) / R (R the earth's
-- radius, d the distance): 23 m at 45 degrees and 16 km, 1 m at 3 km, far
-- below what the model can tell. A zone that reaches further is drawn as
-- far, with that error growing as the square of the distance. Near the poles the plane breaks down, hence the latitude limit of
-- the callers (85 degrees, as far as a web map reaches).
local A, F = 6378137.0, 1 / 298.257223563
local E2 = F * (2 - F)
function maplib.plane(lat, lon)
  local phi = math.rad(lat)
  local s = 1 - E2 * math.sin(phi) ^ 2
  local M = A * (1 - E2) / s ^ 1.5
  local N = A / math.sqrt(s)
  return function(east, north)
    return lat + math.deg(north / M), lon + math.deg(east / (N * math.cos(phi)))
  end
end

-- The zone as a ring of {lon, lat}: the release point, the footprint's points
-- downwind (y to the right of the wind's way), their mirror on the way back
-- (a point on the axis is its own mirror and comes once), and the release
-- point again. Going out on the right and back on the left runs
-- counter-clockwise, as GeoJSON wants an outer ring. from: the direction the
-- wind blows from, degrees clockwise from north.
function maplib.zone_ring(lat, lon, from, points)
  local to = math.rad(from + 180)
  local ue, un = math.sin(to), math.cos(to)    -- downwind
  local re, rn = math.cos(to), -math.sin(to)   -- across, to the right
  local at = maplib.plane(lat, lon)
  local function corner(x, y)
    local la, lo = at(x * ue + y * re, x * un + y * rn)
    return { lo, la }
  end
  local ring = { { lon, lat } }
  for _, p in ipairs(points) do ring[#ring + 1] = corner(p.x, p.y) end
  for i = #points, 1, -1 do
    local p = points[i]
    if p.y ~= 0 then ring[#ring + 1] = corner(p.x, -p.y) end
  end
  ring[#ring + 1] = { lon, lat }
  return ring
end

-- GeoJSON text. Strings are written in ASCII (\u escapes), so they cross the
-- bus's Mac OS Roman unchanged; coordinates with 7 decimals (about 1 cm).
local function json_string(s)
  local out = { '"' }
  local ok = pcall(function()
    for _, c in utf8.codes(s) do
      if c == 34 then out[#out + 1] = '\\"'
      elseif c == 92 then out[#out + 1] = "\\\\"
      elseif c >= 32 and c < 127 then out[#out + 1] = string.char(c)
      elseif c < 0x10000 then out[#out + 1] = string.format("\\u%04x", c)
      else
        c = c - 0x10000
        out[#out + 1] = string.format("\\u%04x\\u%04x", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF))
      end
    end
  end)
  if not ok then -- not UTF-8: each byte above 127 as the character of that code
    out = { '"' }
    for i = 1, #s do
      local c = s:byte(i)
      if c == 34 then out[#out + 1] = '\\"'
      elseif c == 92 then out[#out + 1] = "\\\\"
      elseif c >= 32 and c < 127 then out[#out + 1] = string.char(c)
      else out[#out + 1] = string.format("\\u%04x", c) end
    end
  end
  out[#out + 1] = '"'
  return table.concat(out)
end
maplib.json_string = json_string

local function position(p) return string.format("[%.7f,%.7f]", p[1], p[2]) end

-- The zone's Polygon feature, with the plume distance and the request.
function maplib.zone_feature(ring, D, request)
  local positions = {}
  for i, p in ipairs(ring) do positions[i] = position(p) end
  return string.format('{"type":"Feature","properties":{"distance_m":%.1f,"request":%s},' ..
    '"geometry":{"type":"Polygon","coordinates":[[%s]]}}', D, json_string(request),
    table.concat(positions, ","))
end

-- The release point's Point feature.
function maplib.release_feature(lat, lon, from)
  return string.format('{"type":"Feature","properties":{"name":"release point","wind_from_deg":%s},' ..
    '"geometry":{"type":"Point","coordinates":%s}}', tostring(from), position({ lon, lat }))
end

-- The whole threat zone of a release: its Polygon feature and its
-- FeatureCollection (the zone and the release), or nil and the plug-in's
-- message and ERROR text for a rejected request.
function maplib.threat_zone(lat, lon, from, request)
  local D, points, errorText = maplib.footprint(request)
  if not D then return nil, points, errorText end
  local zone = maplib.zone_feature(maplib.zone_ring(lat, lon, from, points), D, request)
  local collection = '{"type":"FeatureCollection","features":[\n' .. zone .. ",\n" ..
    maplib.release_feature(lat, lon, from) .. "\n]}\n"
  return zone, collection, D
end

-- Sends a composed message of one type to the map application, launching it
-- when it is not running. pairs: {{"GEOJ", text}, ...}. Returns true, or nil
-- and why not.
function maplib.send_to_map(mssg, pairs)
  host.alerts()
  call("KRT1ClearOutgoingMessage")
  call("KRT1SetParameter", "MSSG|" .. mssg)
  for _, kv in ipairs(pairs or {}) do call("KRT1SetParameter", kv[1] .. "|" .. kv[2]) end
  local result = call("KRT1SendMessageTo", "KRT1")
  local shown = host.alerts()
  if result == "AskUserToLaunch" then
    call("KRT1ClearOutgoingMessage")
    return nil, "the map application (KRT1) is not running and is not installed as " ..
      "KARTOVO Folder/KARTOVO.app/Contents/MacOS/KARTOVO in the Applications folder " ..
      "(qern-host --applications DIR; docs/map.md tells how)"
  end
  if result ~= "" or #shown > 0 then
    local why = result ~= "" and result or shown[#shown]:gsub("\r+", " ")
    return nil, "the map application did not get the " .. mssg .. ": " .. why
  end
  return true
end

-- The classic path of an absolute POSIX path (its "." and ".." resolved),
-- through the same volume table as the plug-in: the volume whose folder is
-- the path's longest prefix (QERN_VOLUMES "Name=/dir;..."), else the startup
-- volume at "/" (QERN_STARTUP_VOLUME, "Macintosh HD"); inside names "/" and
-- ":" swap.
function maplib.classic_path(posix)
  local parts = {}
  for name in posix:gmatch("[^/]+") do
    if name == ".." then parts[#parts] = nil
    elseif name ~= "." then parts[#parts + 1] = name end
  end
  posix = "/" .. table.concat(parts, "/") .. ((posix:sub(-1) == "/" and #parts > 0) and "/" or "")
  local volume, folder = os.getenv("QERN_STARTUP_VOLUME") or "Macintosh HD", "/"
  if volume == "" then volume = "Macintosh HD" end
  for entry in (os.getenv("QERN_VOLUMES") or ""):gmatch("[^;]+") do
    local name, dir = entry:match("^(.-)=(.+)$")
    if name and name ~= "" then
      dir = dir:gsub("/+$", "")
      if (posix == dir or posix:sub(1, #dir + 1) == dir .. "/") and #dir + 1 >= #folder then
        volume, folder = name, dir .. "/"
      end
    end
  end
  local rest = posix:sub(#folder + 1)
  local names = {}
  for name in rest:gmatch("[^/]+") do names[#names + 1] = (name:gsub(":", "/")) end
  local path = volume .. ":" .. table.concat(names, ":")
  if posix:sub(-1) == "/" and #names > 0 then path = path .. ":" end
  return path
end

-- The sample town's records (examples/maps/NAME/records.txt), by ZEB ID:
-- {id, name, kind, lat, lon, details}, and in file order.
function maplib.read_records(path)
  local file, message = io.open(path)
  if not file then error("cannot read the records: " .. message, 0) end
  local byId, list = {}, {}
  for line in file:lines() do
    local id, name, kind, lat, lon, details = line:match("^([^\t]+)\t([^\t]*)\t([^\t]*)\t([^\t]*)\t([^\t]*)\t(.*)$")
    if id then
      local r = { id = id, name = name, kind = kind, lat = tonumber(lat), lon = tonumber(lon), details = details }
      byId[id] = r
      list[#list + 1] = r
    end
  end
  file:close()
  return byId, list
end

return maplib
