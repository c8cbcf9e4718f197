-- A solution that catches every error and goes on: only a stop that no pcall
-- can keep ends it. arg[1]: "busy" loops in Lua, "wait" in host.wait.
local mode = arg[1] or "busy"
print("ready")
io.stdout:flush()
local n = 0
while true do
  if mode == "wait" then
    pcall(host.wait, 1)
  else
    pcall(function()
      for _ = 1, 1000 do n = n + 1 end
    end)
  end
end
