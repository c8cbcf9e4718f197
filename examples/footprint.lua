-- footprint.lua: draws the hazard zone of a chemical release as an SVG picture.
--
--   qern-host run examples/footprint.lua [OUT.svg [REQUEST]]
--
-- REQUEST is a plume request of 20 fields (see docs/operations.md); without it
-- the picture is of 100 lb of a gas released over 10 minutes in open country,
-- wind 1.5 m/s, class F, level of concern 0.05 g/m3. The picture goes to
-- OUT.svg, or to standard output without one.
--
-- VSKOGetPlumePoints gives the plume distance D and 25 points (x, y): x metres
-- downwind of the release point, y the zone's half-width across the wind
-- there. The zone is symmetric about the wind axis, so its outline is the
-- release point, the points, and the points mirrored. VSKOCalculatePlumeDistance
-- gives D in the request's own unit for the label.

local request = arg[2] or "NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles"
local output = arg[1]

local function call(name, param)
  local result, message = QERN_External(name, param)
  if result == nil then error(name .. ": " .. message, 0) end
  return result
end

-- The footprint: first line D, then "x,y" lines, each ended by a carriage return.
-- A refusal gives only "ERROR N TRUE|FALSE"; the plug-in tells the reason
-- when the same request asks for the distance alone, as an alert.
QERN_External("KRT1SetNoUserInterface", "false")
local text = call("VSKOGetPlumePoints", request)
if text:match("^ERROR") then
  host.alerts() -- forget older ones
  call("VSKOCalculatePlumeDistance", request)
  local reasons = host.alerts()
  local reason = "the plume is too large to list its points"
  if #reasons > 0 then
    reason = table.concat(reasons, " "):gsub("%s+", " "):gsub("^ ", ""):gsub(" $", "")
  end
  io.stderr:write("footprint.lua: the request was refused: ", text, ": ", reason,
    " (qern-host explain '", text, "' tells more)\n")
  os.exit(1)
end
local lines = {}
for line in text:gmatch("([^\r]*)\r") do lines[#lines + 1] = line end
local distanceText = lines[1]
local D = tonumber(distanceText)
local points = {}
for i = 2, #lines do
  local x, y = lines[i]:match("^(%-?[%d.]+),(%-?[%d.]+)$")
  if not x then error("footprint.lua: not a point: " .. lines[i], 0) end
  points[#points + 1] = { x = x, y = y, xv = tonumber(x), yv = tonumber(y) }
end
if not D or D <= 0 or #points == 0 then
  error("footprint.lua: no footprint in the plug-in's answer: " .. text, 0)
end

-- The distance in the request's unit (field 20), as the plug-in words it.
local fields = {}
for field in (request .. "|"):gmatch("([^|]*)|") do fields[#fields + 1] = field end
local unitWord = ({ MI = "miles", MILES = "miles", KM = "km", KILOMETERS = "km" })[
  (fields[20] or ""):upper()]
-- The footprint was accepted, so the same request's distance shows no alert.
local inUnit = unitWord and call("VSKOCalculatePlumeDistance", request) or ""
local label
if unitWord and inUnit ~= "" and not inUnit:match("^ERROR") then
  label = string.format("downwind distance %s %s (%s m)", inUnit, unitWord, distanceText)
else
  label = string.format("downwind distance %s m", distanceText)
end

-- The picture: the wind blows left to right along the x axis.
local width, height = 800, 420
local left, right, top, bottom = 80, 40, 80, 70
local plotW, plotH = width - left - right, height - top - bottom
local maxY = 0
for _, p in ipairs(points) do if p.yv > maxY then maxY = p.yv end end
local sx = plotW / D
local sy = maxY > 0 and (plotH / 2) / (maxY * 1.15) or sx
local originX, originY = left, top + plotH / 2
local function px(x) return originX + x * sx end
local function py(y) return originY - y * sy end

-- A tick step of 1, 2 or 5 times a power of ten, giving four to ten ticks.
local function tickStep(span)
  local raw = span / 6
  local power = 10 ^ math.floor(math.log(raw, 10))
  for _, m in ipairs({ 1, 2, 5, 10 }) do
    if m * power >= raw then return m * power end
  end
  return 10 * power
end
local function num(v)
  if v == math.floor(v) then return string.format("%d", v) end
  return (string.format("%.2f", v):gsub("0+$", ""))
end
local function esc(s)
  return (s:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"):gsub('"', "&quot;"))
end
local function f(v) return string.format("%.2f", v) end

local out = {}
local function put(...) out[#out + 1] = table.concat({ ... }) end

put('<?xml version="1.0" encoding="UTF-8"?>')
put('<svg xmlns="http://www.w3.org/2000/svg" width="', width, '" height="', height,
  '" viewBox="0 0 ', width, " ", height, '" font-family="sans-serif" font-size="12">')
put("<title>Plume footprint: ", esc(label), "</title>")
put("<desc>VSKOGetPlumePoints of the request ", esc(request), "</desc>")
put('<rect width="100%" height="100%" fill="white"/>')

-- Axes in metres, with a grid.
put('<g id="axes" stroke="#bbbbbb" stroke-width="1">')
local step = tickStep(D)
local x = 0
while x <= D + step * 1e-9 do
  put('<line x1="', f(px(x)), '" y1="', top, '" x2="', f(px(x)), '" y2="', top + plotH, '"/>')
  x = x + step
end
local ystep = tickStep(2 * maxY * 1.15)
local y = 0
while maxY > 0 and y <= maxY * 1.15 do
  put('<line x1="', left, '" y1="', f(py(y)), '" x2="', left + plotW, '" y2="', f(py(y)), '"/>')
  if y > 0 then
    put('<line x1="', left, '" y1="', f(py(-y)), '" x2="', left + plotW, '" y2="', f(py(-y)), '"/>')
  end
  y = y + ystep
end
put("</g>")
put('<g id="labels" fill="black">')
x = 0
while x <= D + step * 1e-9 do
  put('<text x="', f(px(x)), '" y="', top + plotH + 16, '" text-anchor="middle">', num(x), "</text>")
  x = x + step
end
y = 0
while maxY > 0 and y <= maxY * 1.15 do
  put('<text x="', left - 6, '" y="', f(py(y) + 4), '" text-anchor="end">', num(y), "</text>")
  if y > 0 then
    put('<text x="', left - 6, '" y="', f(py(-y) + 4), '" text-anchor="end">-', num(y), "</text>")
  end
  y = y + ystep
end
put('<text x="', left + plotW / 2, '" y="', height - 24, '" text-anchor="middle">',
  "downwind of the release point (m)</text>")
put('<text transform="translate(18 ', f(originY), ') rotate(-90)" text-anchor="middle">',
  "across the wind (m)</text>")
if math.abs(sy / sx - 1) > 0.01 then
  put('<text x="', left + plotW, '" y="', height - 8, '" text-anchor="end" fill="#555555">',
    string.format("across the wind drawn %s times larger", num(tonumber(string.format("%.1f", sy / sx)))),
    "</text>")
end
put("</g>")

-- The zone, its points scaled into the plot here, so that the outline's
-- stroke is the same two pixels in every renderer.
local outline = { f(px(0)) .. "," .. f(py(0)) }
for _, p in ipairs(points) do outline[#outline + 1] = f(px(p.xv)) .. "," .. f(py(p.yv)) end
for i = #points, 1, -1 do
  local p = points[i]
  outline[#outline + 1] = f(px(p.xv)) .. "," .. f(py(-p.yv))
end
put('<polygon id="zone" points="', table.concat(outline, " "),
  '" fill="#f4a259" fill-opacity="0.6" stroke="#c0392b" stroke-width="2" stroke-linejoin="round"/>')
put('<line id="wind-axis" x1="', f(originX), '" y1="', f(originY), '" x2="', f(px(D)), '" y2="',
  f(originY), '" stroke="#555555" stroke-dasharray="4 3"/>')

-- The release point.
put('<circle id="release" cx="', f(originX), '" cy="', f(originY),
  '" r="5" fill="#c0392b" stroke="black"/>')
-- Its label below the plot, clear of the zone, with a leader to the point.
local labelY = top + plotH + 34
put('<line id="release-leader" x1="', f(originX), '" y1="', f(originY + 6), '" x2="', f(originX),
  '" y2="', labelY - 12, '" stroke="#c0392b" stroke-dasharray="2 2"/>')
put('<text id="release-label" x="', f(originX - 4), '" y="', labelY, '" fill="#c0392b">release point</text>')

-- The downwind distance, above the plot.
local dimY = top - 18
put('<g id="distance" stroke="black">')
put('<line x1="', f(originX), '" y1="', dimY, '" x2="', f(px(D)), '" y2="', dimY, '"/>')
put('<line x1="', f(originX), '" y1="', dimY - 6, '" x2="', f(originX), '" y2="', dimY + 6, '"/>')
put('<line x1="', f(px(D)), '" y1="', dimY - 6, '" x2="', f(px(D)), '" y2="', dimY + 6, '"/>')
put("</g>")
put('<text id="distance-label" x="', f((originX + px(D)) / 2), '" y="', dimY - 8,
  '" text-anchor="middle">', esc(label), "</text>")

-- The wind direction.
put('<g id="wind">')
put('<line x1="', left, '" y1="24" x2="', left + 60, '" y2="24" stroke="#1f77b4" stroke-width="3"/>')
put('<polygon points="', left + 60, ',17 ', left + 74, ',24 ', left + 60,
  ',31" fill="#1f77b4"/>')
put('<text x="', left + 82, '" y="28" fill="#1f77b4">wind</text>')
put("</g>")
put("</svg>")

local svg = table.concat(out, "\n") .. "\n"
if output and output ~= "-" then
  local file, message = io.open(output, "w")
  if not file then
    io.stderr:write("footprint.lua: ", message, "\n")
    os.exit(1)
  end
  file:write(svg)
  file:close()
  print("footprint.lua: " .. label .. "; the picture is in " .. output)
else
  io.write(svg)
end
