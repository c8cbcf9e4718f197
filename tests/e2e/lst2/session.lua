-- LST2 lists over the bus: KRT1 (a running qern-peer) sends an INFO message
-- with a list; the solution reads it in two formats and by line, copies it
-- to its outgoing message, cleans it and sends it back. arg[1]: qern-peer,
-- arg[2]: KRT1's log, arg[3]: a file for the solution's results.
local peer, krt1_log = arg[1], arg[2]
local out = assert(io.open(arg[3], "w"))
local t = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "../support.lua")
local call, wait_lines = t.call, t.wait_lines
local function say(label, value) out:write(label, "=", (value:gsub("\r", "<CR>"):gsub("\t", "<TAB>")), "\n") end


call("KRT1SetNoUserInterface", "true")
call("KRT1SetHandledMessages", "INFO")
call("KRT1SetMessageHandlingScriptTo", "Peers")
local done = false
host.script("Peers", function()
  while call("KRT1GetNextMessage") ~= "" do
    say("ids", call("KRT1GetParameterLST2", "kartovoid return"))
    say("layers", call("KRT1GetParameterLST2", "MAPNAME TAB LAYERNAME SPACE KARTOVOID RETURN"))
    say("line1", call("KRT1GetParameterLST2Line", "1"))
    call("KRT1ClearOutgoingMessage")
    call("KRT1SetParameter", "MSSG|SHOW")
    call("KRT1CopyIncomingLST2ToOutgoingLST2")
    call("KRT1ProcessLST2ParameterForKartovo")
    say("send", call("KRT1SendMessageTo", "KRT1"))
    call("KRT1ClearIncomingMessage")
    done = true
  end
end)
call("KRT1SetKnownFriend", "KRT1|")
call("KRT1InitIAC")
wait_lines(krt1_log, 1) -- the greeting

-- A list with a repeat in other letter case, a lower-case ID and a blank line.
local list = "1104561230100007\\tBIRDS\\tBay\\r1104561230200009\\tFISH\\tBay\\r"
  .. "1104561230100007\\tbirds\\tBAY\\r0123456789abcdef\\tFISH\\tBay\\r\\r1104561231000007\\tSOCECON\\tBay\\r"
local ok = os.execute(peer .. " send --to " .. host.signature .. " --from KRT1 MSSG=INFO 'LST2=" .. list .. "'")
if not ok then error("the peer could not send") end
for _ = 1, 200 do
  if done then break end
  host.wait(0.05)
end
wait_lines(krt1_log, 2)
out:close()
