-- demo.lua: a short session of the VESKO solution with the QERN plug-in.
--
--   build/qern-host run examples/demo.lua
--
-- Results go to standard output; the host's dialogs and notes to standard
-- error. Each section shows one part of the plug-in.

local function call(name, param)
  local result, message = QERN_External(name, param or "")
  if result == nil then
    error(name .. ": " .. message)
  end
  return result
end

local function show(label, value)
  print(string.format("%-34s %s", label, (value:gsub("\r", " | "))))
end

print("== The plug-in")
show("QERN_Version()", QERN_Version())
show("the host's signature", host.signature)

print("\n== Alerts and the no-user-interface switch")
host.window{title = "Chemicals", kind = 9}
host.answer(1) -- the solution presses OK on the next dialog
show("KRT1ShowMessage (a dialog)", call("KRT1ShowMessage", "Welcome to the VESKO database."))
call("KRT1SetNoUserInterface", "true")
show("KRT1ShowMessage, silenced", call("KRT1ShowMessage", "Nobody sees this."))
call("KRT1SetNoUserInterface", "false")
local alerts = host.alerts()
show("alerts shown", #alerts .. ": " .. table.concat(alerts, ", "))

print("\n== Text crosses the boundary as Mac OS Roman")
show("line 2 of a text", call("KRT1GetNthLine", "2|Acétone\rÉthanol\rToluène"))
show("character 142", call("KRT1Ascii2Char", "142"))

print("\n== The do-script event")
-- A host script; a do-script event naming it runs it. Here another process
-- (busctl) sends the event to the host's own bus name.
local greeted = false
host.script("Greet", function(name)
  greeted = true
  show("script run by a do-script event", name)
end)
local bytes = {}
for c in ("Greet"):gmatch(".") do bytes[#bytes + 1] = tostring(c:byte()) end
local hex = ""
for c in host.signature:gmatch(".") do hex = hex .. string.format("%02X", c:byte()) end
local address = os.getenv("DBUS_SESSION_BUS_ADDRESS") or ""
local sent = os.execute(string.format(
  "busctl --address='%s' call --expect-reply=no org.vesko.qern.app.S%s /org/vesko/qern " ..
  "org.vesko.qern.AppleEvent Event 'uua(uuay)' 0x6D697363 0x646F7363 1 0x2D2D2D2D 0x54455854 %d %s",
  address, hex, #bytes, table.concat(bytes, " ")))
if sent then
  for _ = 1, 30 do
    if greeted then break end
    host.wait(0.1)
  end
end
if not greeted then print("(busctl could not send the event)") end

print("\n== Plume hazard distance")
-- 100 lb of a gas released over 10 minutes, wind 1.5 m/s, stability class F,
-- open country, level of concern 0.05: how far downwind, and the zone's outline.
local gas = "NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles"
show("downwind distance (miles)", call("VSKOCalculatePlumeDistance", gas))
show("in kilometres", call("VSKOCalculatePlumeDistance", (gas:gsub("miles$", "km"))))
local points = call("VSKOGetPlumePoints", gas)
local lines = {}
for line in points:gmatch("[^\r]+") do lines[#lines + 1] = line end
show("footprint", #lines - 1 .. " points, distance " .. lines[1] .. " m, first " .. lines[2])
-- A rejected request: the planner sees why, the calculation gets an ERROR text.
host.answer(1)
show("a negative amount", call("VSKOCalculatePlumeDistance",
  "NORMAL|0.05|gas|open|1.5|mps|-100|lbs|100|F||||||10|minutes|||miles"))
local rejected = host.alerts()
show("its alert", (rejected[#rejected] or ""):gsub("\r+", " "))

print("\n== Record-ID sets")
-- The solution announces how many IDs come, hands them over one call at a
-- time, lets the plug-in drop repeats and combines sets with AND and OR.
local ids = {}
for i = 1, 3 do ids[i] = call("VSKONewID", "SITE") end
show("three new record IDs", table.concat(ids, ", "))
local function collect(list)
  call("VSKO_InitFoundSet", tostring(#list))
  for _, id in ipairs(list) do call("VSKO_SetNextFoundID", id) end
end
collect({ ids[1], ids[2], ids[1], ids[3] })
call("VSKO_RemoveDuplicateFoundIDs")
show("found set without repeats", call("VSKO_GetFoundID", "1|" .. call("VSKO_GetNumFoundIDs")))
call("VSKO_TransferFoundSetToBooleanSet", "1")
collect({ ids[3], ids[1] })
call("VSKO_TransferFoundSetToBooleanSet", "2")
call("VSKO_MakeFoundSetFromBooleanSets", "AND")
show("set 1 AND set 2", call("VSKO_GetFoundID", "1|" .. call("VSKO_GetNumFoundIDs")))
call("VSKO_DisposeFoundSet")

print("\n== Chemical reactivity")
-- What may happen when an inorganic acid (group 1) meets an alkali metal (group 21).
local codes = call("VSKO_GetReactivityCodes", "1|21")
show("hazard codes, groups 1 and 21", (codes:gsub("\r$", "")))
for sentence in call("VSKO_ReactivityCodesToText", codes):gmatch("[^\r]+") do
  show("", sentence)
end

print("\n== Messages with a peer application")
-- scripts/demo.sh starts a stand-in for the map application (qern-peer, KRT1)
-- and names it in QERN_DEMO_PEER; without it this section only says so.
local peer = os.getenv("QERN_DEMO_PEER")
if not peer or call("KRT1IsAppRunning", "KRT1") ~= "TRUE" then
  print("(no peer application is running: scripts/demo.sh starts one)")
else
  call("KRT1SetHandledMessages", "INFO")
  call("KRT1SetMessageHandlingScriptTo", "Handle Peers")
  local heard = {}
  host.script("Handle Peers", function()
    while call("KRT1GetNextMessage") ~= "" do
      heard[#heard + 1] = call("KRT1GetParameter", "SIGN") .. " says " .. call("KRT1GetParameter", "LST2")
      call("KRT1ClearIncomingMessage")
    end
    call("KRT1ClearIncomingMessage")
  end)
  call("KRT1InitIAC")
  -- The solution composes a message and sends it to the map.
  call("KRT1ClearOutgoingMessage")
  call("KRT1SetParameter", "MSSG|SHOW")
  call("KRT1SetParameter", "LST2|Tank farm\tSITE0001\t1")
  call("KRT1SendMessageTo", "KRT1")
  -- The map answers with a message of its own; the handling script reads it.
  os.execute(peer .. " send --to " .. host.signature .. " --from KRT1 MSSG=INFO 'LST2=2 objects selected'")
  for _ = 1, 50 do
    if #heard > 0 then break end
    host.wait(0.1)
  end
  show("sent to KRT1", "SHOW with a list of one map object")
  show("heard from the peer", heard[1] or "(nothing)")
end

print("\n== A double-click on a list row")
-- The host tells the solution of single clicks only: its click script hands
-- each click to the plug-in, which recognises two quick clicks on the same
-- row and starts the handling script from the host's Scripts menu.
host.menu("Scripts", { "Row Clicked", "Open Row" })
host.script("Row Clicked", function() call("MENU_WatchForDoubleClick", "Open|SITE0001") end)
local opened
host.script("Open Row", function() opened = call("MENU_GetDoubleClickString") end)
call("MENU_SetMenuHandlingScript", "Scripts|Open Row")
host.mouse(140, 60)
host.choose("Scripts", "Row Clicked")
host.advance(12) -- a fifth of a second later, two pixels away
host.mouse(142, 61)
host.choose("Scripts", "Row Clicked")
for _ = 1, 30 do
  if opened then break end
  host.wait(0.1)
end
show("the handling script read", opened or "(no double-click)")
