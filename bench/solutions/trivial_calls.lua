-- Makes n calls of one kind, for the side-by-side timing of a call from Lua:
--   qern-host run trivial_calls.lua external|format N
-- "external" calls QERN_External("KRT1TabChar", ""), "format" calls
-- string.format("%s", ""); with N = 0 only the run itself is left.
local what, n = arg[1], tonumber(arg[2]) or 0
if what == "external" then
  local call = QERN_External
  for _ = 1, n do call("KRT1TabChar", "") end
elseif what == "format" then
  local format = string.format
  for _ = 1, n do format("%s", "") end
else
  error("external or format, then a count")
end
