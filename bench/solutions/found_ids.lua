-- Collects the record IDs of a file (one a line) in the found set, removes
-- the repeats and writes the IDs left, in their order of arrival, one a line:
--   qern-host run found_ids.lua IDS.txt > UNIQUE.txt
-- The file is read line by line, so that each ID's string is used while it
-- is fresh; the pages of IDs come back with CR between them and are written
-- through host.lines.
local path = arg[1]
local n = 0
for _ in io.lines(path) do n = n + 1 end
QERN_External("VSKO_InitFoundSet", tostring(n))
for id in io.lines(path) do QERN_External("VSKO_SetNextFoundID", id) end
QERN_External("VSKO_RemoveDuplicateFoundIDs", "")
local count = tonumber(QERN_External("VSKO_GetNumFoundIDs", "")) or 0
local out = io.stdout
local lines = {}
for first = 1, count, 10000 do
  local last = math.min(first + 9999, count)
  local k = 0
  for id in host.lines(QERN_External("VSKO_GetFoundID", first .. "|" .. last)) do
    k = k + 1
    lines[k] = id
  end
  lines[k + 1] = ""
  out:write(table.concat(lines, "\n", 1, k + 1))
end
