-- Forged greetings: a sender that owns no name greets as KRT1 with a launch
-- path of its choice, and another claims the host's own signature as its
-- PSIG. arg[1]: qern-peer, arg[2]: the forged launch path (classic).
local peer, forged = arg[1], arg[2]
local function call(name, param) return QERN_External(name, param or "") end
call("KRT1SetNoUserInterface", "true")
call("KRT1SetHandledMessages", "HOLA")
call("KRT1SetMessageHandlingScriptTo", "Peers")
local got = {}
host.script("Peers", function()
  while call("KRT1GetNextMessage") ~= "" do
    got[#got + 1] = call("KRT1GetParameter", "SIGN") .. ":" .. call("KRT1GetParameter", "PATH")
    call("KRT1ClearIncomingMessage")
  end
  call("KRT1ClearIncomingMessage")
end)
call("KRT1InitIAC")
local me = host.signature
assert(os.execute(peer .. " send --to " .. me .. " --from KRT1 MSSG=HOLA 'PATH=" .. forged .. "'"))
assert(os.execute(peer .. " send --to " .. me .. " --from ABCD MSSG=HOLA PSIG=" .. me))
for _ = 1, 200 do
  if #got >= 2 then break end
  host.wait(0.05)
end
print("received " .. table.concat(got, ","))
call("KRT1ClearOutgoingMessage")
call("KRT1SetParameter", "MSSG|INFO")
print("send " .. call("KRT1SendMessageTo", "KRT1"))
print("self " .. call("KRT1IsAppRunning", me))
