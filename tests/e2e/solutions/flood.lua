-- Counts the do-script events "Count" while the host's loop runs, until
-- arg[1] have come or arg[2] seconds passed, then prints what it saw: the
-- events, the span from the first to the last (ticks), and the idle calls the
-- host made in that span.
local expected = tonumber(arg[1])
local limit = tonumber(arg[2] or "120")
local count, firstTicks, lastTicks, firstIdles, lastIdles = 0, nil, nil, nil, nil
host.script("Count", function()
  count = count + 1
  local t = host.ticks()
  if firstTicks == nil then firstTicks, firstIdles = t, host.idles() end
  lastTicks, lastIdles = t, host.idles()
end)
print("ready")
io.stdout:flush()
local waited = 0
while count < expected and waited < limit do
  host.wait(0.25)
  waited = waited + 0.25
end
print(string.format("delivered %d ticks %d idles %d", count,
  (lastTicks or 0) - (firstTicks or 0), (lastIdles or 0) - (firstIdles or 0)))
