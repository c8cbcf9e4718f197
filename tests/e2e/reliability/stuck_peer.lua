-- Sends arg[1] events of 1 MB to KRT1, one line per send: its number and
-- the result; the caller times the lines. A send that fails shows an alert.
local function call(name, param) return QERN_External(name, param or "") end
local body = string.rep("x", 1000000)
for i = 1, tonumber(arg[1]) do
  call("KRT1ClearOutgoingMessage")
  call("KRT1SetParameter", "MSSG|INFO")
  call("KRT1SetParameter", "LST2|" .. body)
  print(i .. " [" .. call("KRT1SendMessageTo", "KRT1") .. "]")
  io.stdout:flush()
end
