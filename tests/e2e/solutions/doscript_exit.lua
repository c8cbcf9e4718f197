-- Waits for the do-script event "Quit", whose script ends the host with 6.
host.script("Quit", function() os.exit(6) end)
print("ready")
io.stdout:flush()
host.wait(15)
error("no do-script event arrived")
