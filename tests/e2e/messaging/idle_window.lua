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
for _ = 1, 200000 do
  if runs > 0 then break end
  host.idle(1)
end
host.idle(20)
local before = runs
host.advance(599)
host.idle(5)
local justBefore = runs
host.advance(1)
host.idle(5)
print(string.format("runs %d %d %d", before, justBefore, runs))
