-- Messages both ways between the solution and two running peers (KRT1, NVL5):
-- a peer's greeting answered, a peer's message read by the message-handling
-- script, a menu hit starting that script, and the solution's message sent
-- to KRT1. arg[1]: qern-peer, arg[2]: the standard input of the peer NVL5.
local peer = arg[1]
local function call(name, param) return QERN_External(name, param or "") end

local function shell(command)
  local ok = os.execute(command)
  if not ok then error("failed: " .. command) end
end

local function wait_for(what, test)
  for _ = 1, 400 do
    if test() then return end
    host.wait(0.05)
  end
  error("timed out waiting for " .. what)
end

call("KRT1SetNoUserInterface", "true")
call("KRT1SetHandledMessages", "INFO|MHIT")
call("KRT1SetMessageHandlingScriptTo", "Peers")

local received = {}
host.script("Peers", function()
  local mssg = call("KRT1GetNextMessage")
  while mssg ~= "" do
    local list = call("KRT1GetParameter", "LST2")
    if #list > 1000 then list = #list .. " bytes of " .. list:sub(1, 1) end
    received[#received + 1] = table.concat({mssg, call("KRT1GetParameter", "SIGN"), list,
      call("KRT1GetParameter", "ITEM")}, "|")
    call("KRT1ClearIncomingMessage")
    mssg = call("KRT1GetNextMessage")
  end
  -- Taking from an empty archive marks a message as taken too: cleared, the
  -- next message is asked for at once instead of after ten seconds.
  call("KRT1ClearIncomingMessage")
end)
call("KRT1InitIAC")

-- A greeting from NVL5 itself (its own connection owns its name): the
-- plug-in answers it by itself; it is not a handled message.
local greeting = assert(io.open(arg[2], "w"))
greeting:write("send QHST MSSG=HOLA NAME=NUVOL PATH=Disk:NUVOL\n")
greeting:close()
-- A message for the solution, and a menu hit (item 4 has no standard action).
shell(peer .. " send --to QHST --from KRT1 MSSG=INFO 'LST2=a\\tb ü'")
shell(peer .. " send --to QHST --from KRT1 MSSG=MHIT ITEM=4")
-- The same keyword twice in one event (busctl can send that): the last wins.
local function param(keyword, text)
  local bytes = {}
  for c in text:gmatch(".") do bytes[#bytes + 1] = tostring(c:byte()) end
  local k1, k2, k3, k4 = keyword:byte(1, 4)
  return string.format("0x%02X%02X%02X%02X 0x54455854 %d %s", k1, k2, k3, k4, #text,
    table.concat(bytes, " "))
end
shell(string.format("busctl --address='%s' call --expect-reply=no org.vesko.qern.app.S51485354 " ..
  "/org/vesko/qern org.vesko.qern.AppleEvent Event 'uua(uuay)' 0x5145524E 0x41455654 4 %s %s %s %s",
  os.getenv("DBUS_SESSION_BUS_ADDRESS"), param("MSSG", "INFO"), param("SIGN", "KRT1"),
  param("LST2", "first"), param("LST2", "second")))
wait_for("three messages", function() return #received >= 3 end)
-- 16 MiB in one parameter, from NVL5's standard input (arg[2], its fifo).
local fifo = assert(io.open(arg[2], "w"))
fifo:write("send QHST MSSG=INFO LST2=", string.rep("z", 16 * 1024 * 1024), "\n")
fifo:close()
wait_for("the large message", function() return #received >= 4 end)
for _, line in ipairs(received) do print(line) end

-- The solution's message: parameters in the documented order on the wire.
call("KRT1ClearOutgoingMessage")
call("KRT1SetParameter", "MSSG|SHOW")
call("KRT1SetParameter", "LST2|" .. string.rep("x", 20))
call("KRT1SetParameter", "OPTN|DRAW")
call("KRT1SetParameter", "XTRA|e")
call("KRT1SendMessageTo", "KRT1")
host.wait(0.3)
print("done")
