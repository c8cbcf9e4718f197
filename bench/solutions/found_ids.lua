-- Collects the record IDs of a file (one a line) in the found set, removes
-- the repeats and writes the IDs left, in their order of arrival, one a line:
--   qern-host run found_ids.lua IDS.txt > UNIQUE.txt
local path = arg[1]
local n = 0
for _ in io.lines(path) do n = n + 1 end
QERN_External("VSKO_InitFoundSet", tostring(n))
for id in io.lines(path) do QERN_External("VSKO_SetNextFoundID", id) end
QERN_External("VSKO_RemoveDuplicateFoundIDs", "")
local count = tonumber(QERN_External("VSKO_GetNumFoundIDs", "")) or 0
local out = io.stdout
for first = 1, count, 10000 do
  local last = math.min(first + 9999, count)
  local page = QERN_External("VSKO_GetFoundID", first .. "|" .. last)
  out:write((page:gsub("\r", "\n")), "\n")
end
