-- A message the solution does not take: its handling script is asked for at
-- once, then again only after 600 ticks (the settable clock moves only by
-- host.advance here). arg[1]: qern-peer.
local peer = arg[1]
local function call(name, param) return QERN_External(name, param or "") end
call("KRT1SetNoUserInterface", "true")
call("KRT1SetHandledMessages", "INFO")
local runs = 0
host.script("KARTOVO", function() runs = runs + 1 end)
call("KRT1InitIAC")
host.advance(0)
os.execute(peer .. " send --to QHST --from KRT1 MSSG=INFO")
-- Idle calls read the bus and leave the clock where it is, so the script is
-- asked for at the tick start.
-- Idles until the script has run, for ten seconds at most (the clock stands).
local function idle_until(test)
  for _ = 1, 500 do
    for _ = 1, 50 do
      host.idle(1)
      if test() then return end
    end
    os.execute("sleep 0.02")
  end
end
idle_until(function() return runs > 0 end)
-- A do-script event travels the bus: give one asked for time to arrive.
local function settle()
  os.execute("sleep 0.3")
  host.idle(5)
end
settle()
local before = runs
host.advance(599)
host.idle(1)
settle()
local justBefore = runs
host.advance(1)
idle_until(function() return runs > justBefore end)
print(string.format("runs %d %d %d", before, justBefore, runs))
