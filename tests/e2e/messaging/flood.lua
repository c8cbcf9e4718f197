-- A flood of events while the solution does nothing: afterwards the archive
-- holds 20 messages, and the host answered all along. arg[1]: the file that
-- tells when the flood has been sent.
local flag = arg[1]
local function call(name, param) return QERN_External(name, param or "") end
call("KRT1SetNoUserInterface", "true")
call("KRT1SetHandledMessages", "INFO")
call("KRT1InitIAC")
print("ready")
io.stdout:flush()

local slowest = 0
local function flooded()
  local f = io.open(flag, "r")
  if f then f:close() return true end
  return false
end
for _ = 1, 1200 do
  local t = host.ticks()
  host.wait(0.05)
  call("KRT1TabChar")
  slowest = math.max(slowest, (host.ticks() - t) / 60)
  if flooded() then break end
end
host.wait(1)
local count = 0
while call("KRT1GetNextMessage") ~= "" do count = count + 1 end
print("archived " .. count)
print(string.format("slowest turn %.3f", slowest))
