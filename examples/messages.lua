-- messages.lua: a solution that takes messages from peers and answers them.
--
--   qern-host --print-bus run examples/messages.lua [SECONDS]
--
-- It takes the types CPT! (a point clicked on the map) and NOTE (a type of
-- its own, which keeps TEXT), prints each one, and answers its sender with a
-- SHOW. A NOTE whose TEXT is "bye" ends it; so does SECONDS (default 300)
-- without one. Send it messages from another terminal (docs/messages.md):
--
--   qern-peer --bus ADDRESS --signature KRT1 &
--   qern-peer --bus ADDRESS send --to QHST --from KRT1 MSSG=NOTE TEXT=hello

local seconds = tonumber(arg[1]) or 300

local function call(name, param)
  local result, message = QERN_External(name, param or "")
  if result == nil then error(name .. ": " .. message, 0) end
  return result
end

-- What the plug-in reported since the last look, as one line: its alerts
-- name the problem ("Error: -123" comes with the operation's name).
local function reported()
  local texts = host.alerts()
  return (table.concat(texts, " / "):gsub("%s+", " "))
end

call("KRT1SetNoUserInterface", "false")
call("KRT1SetHandledMessages", "CPT!|NOTE")
call("KRT1SetMessageHandlingScriptTo", "Peers")

local done = false
host.script("Peers", function()
  local mssg = call("KRT1GetNextMessage")
  while mssg ~= "" do
    local from = call("KRT1GetParameter", "SIGN")
    local text = call("KRT1GetParameter", "TEXT")
    if mssg == "CPT!" then
      print(from .. " clicked at " .. call("KRT1GetParameterLatLong"))
    else
      print(from .. " says " .. text)
      done = done or text == "bye"
    end
    call("KRT1ClearIncomingMessage")
    -- The answer: a SHOW for the sender.
    call("KRT1SetParameter", "MSSG|SHOW")
    call("KRT1SetParameter", "OPTN|ZOOM")
    local sent = call("KRT1SendMessageTo", from)
    if sent == "AskUserToLaunch" then
      print("  (" .. from .. " is not running: no answer sent)")
    elseif sent ~= "" then
      print("  (the answer was not sent: " .. sent .. " " .. reported() .. ")")
    end
    mssg = call("KRT1GetNextMessage")
  end
  call("KRT1ClearIncomingMessage")
end)
call("KRT1InitIAC")
local problem = reported()
if problem ~= "" then io.stderr:write("messages.lua: ", problem, "\n") end

print("ready: send CPT! or NOTE to " .. host.signature .. "; a NOTE with TEXT=bye ends")
io.stdout:flush()
local waited = 0
while not done and waited < seconds do
  host.wait(0.1)
  waited = waited + 0.1
end
