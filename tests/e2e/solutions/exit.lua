-- os.exit ends the run with its status, even from inside pcall and from a
-- script run by a menu pick; nothing after it runs.
local how = arg[1]
host.script("Quit", function() os.exit(5) end)
host.menu("Scripts", {"Quit"})
print("before")
io.stdout:flush()
if how == "plain" then
  os.exit(3)
elseif how == "pcall" then
  pcall(os.exit, 4)
  print("after pcall")
elseif how == "menu" then
  host.choose("Scripts", "Quit")
elseif how == "false" then
  os.exit(false)
elseif how == "true" then
  os.exit(true)
end
print("not reached")
