-- Peers launched by the plug-in: a message to KRT1 while it does not run but
-- is installed in its default place (launched, greeted, then sent the
-- message), and KRT1GoToApp's three answers. arg[1]: a file to print the
-- results to, one a line.
local out = assert(io.open(arg[1], "w"))
local function call(name, param) return QERN_External(name, param or "") end
local function say(label, value) out:write(label, "=", value, "\n") end

call("KRT1SetNoUserInterface", "true")
say("running before", call("KRT1IsAppRunning", "KRT1"))

call("KRT1ClearOutgoingMessage")
call("KRT1SetParameter", "MSSG|SHOW")
call("KRT1SetParameter", "OPTN|ZOOM")
say("send", call("KRT1SendMessageTo", "KRT1"))
say("running after", call("KRT1IsAppRunning", "KRT1"))

say("go to KRT1", call("KRT1GoToApp", "KRT1"))
say("go to NVL5", call("KRT1GoToApp", "NVL5"))
say("go to VKCH", call("KRT1GoToApp", "VKCH"))

call("KRT1SetParameter", "MSSG|PING")
say("send to VKCH", call("KRT1SendMessageTo", "VKCH"))
-- Nothing was sent: the composed message waits and goes with the next send.
say("send again to KRT1", call("KRT1SendMessageTo", "KRT1"))
host.wait(0.2)
out:close()
