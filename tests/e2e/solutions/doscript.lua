-- Waits for do-script events sent from another process: "Boom" fails, an
-- unknown name is logged, "Hello" runs and ends the wait.
local done = false
host.script("Boom", function() error("boom in a script") end)
host.script("Hello", function(name)
  print("ran " .. name)
  io.stdout:flush()
  done = true
end)
print("ready")
io.stdout:flush()
local waited = 0
while not done and waited < 15 do
  host.wait(0.1)
  waited = waited + 0.1
end
if not done then error("no do-script event arrived") end
