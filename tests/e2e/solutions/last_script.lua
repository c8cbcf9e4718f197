-- Asks for a script through the plug-in as its very last act: the do-script
-- event leaves at the idle call and the run ends at once; the script still
-- runs before the host goes.
host.script("Last", function(name)
  print("ran " .. name)
  io.stdout:flush()
end)
QERN_External("KRT1CallScript", "Last")
host.idle(1)
print("ended")
io.stdout:flush()
