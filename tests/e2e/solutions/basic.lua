-- A small solution: the version, calls with accented text, dialogs answered
-- by the solution, the window list, menus and the settable clock.
local function check(cond, what, got)
  if not cond then error(what .. " (got " .. tostring(got) .. ")", 2) end
end

check(QERN_Version() == "QERN plugin ver 8.0", "version", QERN_Version())

-- Text crosses the boundary as Mac OS Roman and comes back as UTF-8.
local line = QERN_External("KRT1GetNthLine", "2|première\rdeuxième ligne")
check(line == "deuxième ligne", "accented line", line)
check(QERN_External("KRT1GetNthLine", "1|中") == "?", "a character Mac OS Roman lacks")
check(QERN_External("NoSuchOperation", "") ==
      "Function name does not match a supported function.", "unknown name")

-- host.lines: a line ends at CR, LF or CR LF; the last end gives no empty line.
for _, c in ipairs({
    {"", {}}, {"a", {"a"}}, {"a\r", {"a"}}, {"\n", {""}}, {"a\rb", {"a", "b"}},
    {"a\nb\n", {"a", "b"}}, {"a\r\nb\r\n", {"a", "b"}}, {"a\n\rb", {"a", "", "b"}},
    {"\r\r", {"", ""}}, {"a\0b\rc", {"a\0b", "c"}}, {"é\r\n\r\nx", {"é", "", "x"}}}) do
  local got = {}
  for l in host.lines(c[1]) do got[#got + 1] = l end
  check(#got == #c[2], "host.lines count of " .. string.format("%q", c[1]), #got)
  for i = 1, #got do check(got[i] == c[2][i], "host.lines line " .. i, got[i]) end
end
local pageLines = {}
for l in host.lines(QERN_External("KRT1GetNthLine", "1|x") .. "\r" .. "y") do
  pageLines[#pageLines + 1] = l
end
check(#pageLines == 2 and pageLines[1] == "x" and pageLines[2] == "y", "lines of a result")
check(not pcall(host.lines, 5), "host.lines wants a string")

-- Dialogs: the queued answer, then the default button; both are recorded.
host.answer(1)
check(QERN_External("KRT1ShowMessage", "first") == "1", "answered dialog")
check(QERN_External("KRT1ShowMessage", "second") == "1", "default button")
local alerts = host.alerts()
check(#alerts == 2 and alerts[1] == "first" and alerts[2] == "second", "alerts", #alerts)
check(#host.alerts() == 0, "alerts are cleared")

-- Silenced: no dialog at all.
check(QERN_External("KRT1SetNoUserInterface", "true") == "", "switch result")
QERN_External("KRT1ShowMessage", "hidden")
check(#host.alerts() == 0, "no alert without user interface")
QERN_External("KRT1SetNoUserInterface", "false")

-- Windows, front first.
host.window{title = "Contacts"}
host.window{title = "Entry Form", kind = 9}
check(host.windows()[1] == "Entry Form", "new window in front", host.windows()[1])
check(host.front("Contacts") == true, "front")
check(host.windows()[1] == "Contacts", "front window", host.windows()[1])
local ok, msg = host.front("Nowhere")
check(ok == nil and msg:find("Nowhere"), "unknown window", msg)

-- Menus run scripts.
local ran = {}
host.script("Handle Click", function(name) ran[#ran + 1] = name end)
host.menu("Scripts", {"Handle Click", "Unknown"})
check(host.choose("Scripts", "Handle Click") == true, "menu pick")
check(ran[1] == "Handle Click", "script ran by menu", ran[1])
check(host.choose("Scripts", "Missing") == nil, "item not in menu")

-- The settable clock moves only when told.
local t = host.advance(0)
host.idle(3)
check(host.ticks() == t, "ticks stay", host.ticks() - t)
host.advance(600)
check(host.ticks() == t + 600, "advance", host.ticks() - t)
host.wait(0.25)
check(host.ticks() == t + 615, "wait moves the clock", host.ticks() - t)

host.mouse(12, 34)
local x, y = host.mouse()
check(x == 12 and y == 34, "mouse", x)
check(host.doubleclick() == 30, "default double-click time", host.doubleclick())
check(host.doubleclick(18) == 18, "double-click time", host.doubleclick())

-- The menu bar as the plug-in reads it: IDs from 1, texts through Mac OS Roman.
host.menu("Édition", {"Copier…", "Coller", "中"})
local bar = host.menus()
check(#bar == 2, "menus in the bar", #bar)
check(bar[1].id == 1 and bar[1].title == "Scripts" and #bar[1].items == 2, "first menu", bar[1].title)
check(bar[2].id == 2 and bar[2].title == "Édition", "second menu", bar[2].title)
check(bar[2].items[1] == "Copier…" and bar[2].items[3] == "?", "menu items", bar[2].items[3])
host.menu("Scripts", {"Handle Click"})
check(#host.menus()[1].items == 1 and host.menus()[1].id == 1, "a replaced menu keeps its ID")

-- Extra arguments do not move the window's fields.
host.window({title = "Report"}, "extra", 3)
check(host.windows()[1] == "Report", "window with extra arguments", host.windows()[1])

check(arg[1] == "alpha" and arg[2] == "beta", "arguments", arg[1])
print("basic solution ok")
