-- The sharing menus, maps and first view reaching the peers, over the bus.
-- NVL5 runs and is a known friend; KRT1 is installed in its default place and
-- launched by the first message the solution sends it. arg[1]: qern-peer,
-- arg[2]: KRT1's log, arg[3]: NVL5's log, arg[4]: the map folders' parent
-- (classic, ending in ":"), arg[5]: a file for the solution's results.
local peer, krt1_log, nvl5_log, maps = arg[1], arg[2], arg[3], arg[4]
local out = assert(io.open(arg[5], "w"))
local t = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "../support.lua")
local call, wait_lines = t.call, t.wait_lines
local function say(label, value) out:write(label, "=", value, "\n") end

local function from_krt1(pairs)
  local ok = os.execute(peer .. " send --to " .. host.signature .. " --from KRT1 " .. pairs)
  if not ok then error("the peer could not send " .. pairs) end
end

call("KRT1SetNoUserInterface", "true")
call("KRT1SetHandledMessages", "MHIT|INFO")
call("KRT1SetMessageHandlingScriptTo", "Peers")
local received = {}
host.script("Peers", function()
  while call("KRT1GetNextMessage") ~= "" do
    local m = { mssg = call("KRT1GetParameter", "MSSG"), item = call("KRT1GetParameter", "ITEM"),
      lst2 = call("KRT1GetParameter", "LST2") }
    received[#received + 1] = m
    if m.mssg == "INFO" then
      -- The map's objects go back to be shown: the usable lines, rewritten...
      call("KRT1ClearOutgoingMessage")
      call("KRT1ShowOnMap", call("KRT1GetParameterLST2", "KARTOVOID TAB LAYERNAME TAB MAPNAME RETURN"))
      -- ...and the list cleaned of invalid lines and repeats, in a message of the solution's own.
      call("KRT1ClearOutgoingMessage")
      call("KRT1SetParameter", "MSSG|SHOW")
      call("KRT1CopyIncomingLST2ToOutgoingLST2")
      call("KRT1ProcessLST2ParameterForKartovo")
      call("KRT1SendMessageTo", "KRT1")
    end
    call("KRT1ClearIncomingMessage")
  end
  call("KRT1ClearIncomingMessage")
end)

call("KRT1SetKartovoSharingMenu", "Map tools|Get info;Link;Show list")
call("KRT1SetKartovoSharingMenuActions", "GETINFO||LINK")
call("KRT1SetKartovoMoreThanOneSelectedLinkAlert", "Pick only one object")
call("KRT1SetKartovoMapInfo", maps .. "A:|DRAGNO")
call("KRT1SetKartovoMapInfo", maps .. "B:") -- no Name.map there: never sent
call("KRT1SetKartovoFirstView", "-74.1, 40.9, -73.7, 40.5")
call("KRT1SetNuvolSharingMenu", "Plume|Get chemical")
call("KRT1SetKnownFriend", "NVL5|")

-- Messaging starts: the running friend is greeted and gets its menu.
call("KRT1InitIAC")
wait_lines(nvl5_log, 2)

-- The first message to KRT1 launches it: greeting, first view, menu, map,
-- then the message. The last message, a map's objects, is answered twice:
-- KRT1ShowOnMap with its usable lines and a SHOW with the list cleaned.
call("KRT1ClearOutgoingMessage")
call("KRT1SetParameter", "MSSG|INFO")
call("KRT1SetParameter", "TEXT|hello")
say("send", call("KRT1SendMessageTo", "KRT1"))
wait_lines(krt1_log, 5)

-- Menu hits: item 2 (LINK) is answered by the plug-in, item 3 reaches the solution.
from_krt1("MSSG=MHIT ITEM=2")
wait_lines(krt1_log, 6)
from_krt1("MSSG=MHIT ITEM=3")
-- Two objects selected for LINK: the alert.
from_krt1("MSSG=YROD 'NUM =2' XTRA=LINK")
wait_lines(krt1_log, 7)
-- KRT1 restarts and says HOLA again, from its own connection: answered with
-- OKHI, menu and map, no view.
local pidfile = krt1_log:gsub("krt1%.log$", "krt1.pid")
os.execute("kill $(cat '" .. pidfile .. "')")
for _ = 1, 200 do
  if call("KRT1IsAppRunning", "KRT1") == "FALSE" then break end
  host.wait(0.05)
end
local fifo = krt1_log:gsub("krt1%.log$", "krt1.in")
os.execute("mkfifo '" .. fifo .. "'")
-- (a peer reads on past the end of its input; the test's end stops it by its pid)
os.execute("sh -c 'echo $$ >\"" .. pidfile .. "\"; exec \"" .. peer .. "\" --signature KRT1 --log \"" ..
  krt1_log .. "\" <\"" .. fifo .. "\" >/dev/null 2>&1' &")
local restarted = assert(io.open(fifo, "w"))
for _ = 1, 200 do
  if call("KRT1IsAppRunning", "KRT1") == "TRUE" then break end
  host.wait(0.05)
end
restarted:write("send " .. host.signature .. " MSSG=HOLA PATH=Disk:KARTOVO\n")
restarted:close()
wait_lines(krt1_log, 10)

-- The map reports its objects (a repeat differing in case, a bad line, a blank
-- one); the handling script sends them back to be shown.
from_krt1("MSSG=INFO 'LST2=0123456789ABCDEF\\tRoads\\tCity\\r0123456789ABCDEF\\troads\\tcity\\r" ..
  "bad line\\r\\rFEDCBA9876543210\\tRivers\\tCounty\\r'")
wait_lines(krt1_log, 12)
for _, m in ipairs(received) do say("received", m.mssg .. " " .. m.item .. " " .. #m.lst2) end
out:close()
