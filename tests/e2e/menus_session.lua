-- menus_session.lua: a solution whose click script watches for double-clicks
-- on a list row, and whose entry form behaves like a modal dialog. The
-- plug-in starts the solution's scripts with do-script events to the host's
-- own name on the bus. Fails with error() on the first result that differs;
-- prints one line per step otherwise.
--
--   qern-host run tests/e2e/menus_session.lua

local t = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "support.lua")
local call, expect = t.call, t.expect

-- Runs the event loop until cond() holds, for at most five seconds.
local function settle(cond)
  for _ = 1, 50 do
    if cond() then return true end
    host.wait(0.1)
  end
  return cond()
end

host.menu("Scripts", { "Click Row", "Handle Click", "***" })
host.window{ title = "Chemicals", kind = 9 }
host.doubleclick(30)

-- The click script: the host runs it on every click on a row of the list.
local clicks = 0
host.script("Click Row", function()
  clicks = clicks + 1
  call("MENU_WatchForDoubleClick", "Open|REC7")
end)
-- The handling script, started by the plug-in on a double-click.
local opened = {}
host.script("Handle Click", function()
  opened[#opened + 1] = call("MENU_GetDoubleClickString")
end)
local stars = 0
host.script("***", function() stars = stars + 1 end)

expect("version", call("MENU_Version"), "MENU plugin ver 8.0")
expect("handling script set", call("MENU_SetMenuHandlingScript", "SCRIPTS|handle click..."), "")

-- Two clicks 10 ticks and a few pixels apart: a double-click.
host.mouse(120, 80)
assert(host.choose("Scripts", "Click Row"))
host.advance(10)
host.mouse(125, 84)
assert(host.choose("Scripts", "Click Row"))
expect("two clicks", clicks, 2)
expect("the handling script ran", settle(function() return #opened == 1 end), true)
expect("it read the message", opened[1], "Open")
expect("the message is read once", call("MENU_GetDoubleClickString"), "")

-- Two clicks a second apart are two single clicks.
assert(host.choose("Scripts", "Click Row"))
host.advance(60)
assert(host.choose("Scripts", "Click Row"))
host.wait(0.5)
expect("a slow pair starts nothing", #opened, 1)

-- Nor are two quick clicks on different rows.
host.advance(600)
call("MENU_WatchForDoubleClick", "Open|REC7")
host.advance(5)
call("MENU_WatchForDoubleClick", "Open|REC8")
host.wait(0.5)
expect("different rows start nothing", #opened, 1)

-- The entry form behaves like a modal dialog: leaving it for two idle calls
-- runs the "***" script, once. The configured handling script would come
-- first in the search, so the solution clears it.
call("MENU_SetMenuHandlingScript", "|")
host.window{ title = "Entry Form.fp7", kind = 9 }
expect("watch set", call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form"), "")
host.idle(3)
expect("the watched window in front", stars, 0)
-- One idle call with another window in front passes, and the count starts
-- again when the entry form comes back (the waits make idle calls with the
-- entry form in front, and would show a script started before).
host.window{ title = "Contacts", kind = 9 }
host.idle(1)
assert(host.front("Entry Form.fp7"))
host.idle(1)
assert(host.front("Contacts"))
host.idle(1)
assert(host.front("Entry Form.fp7"))
host.wait(0.3)
expect("back in front in between: nothing", stars, 0)
assert(host.front("Contacts"))
host.idle(2)
expect("the *** script ran", settle(function() return stars == 1 end), true)
host.wait(0.5)
expect("once", stars, 1)
expect("intercepted item", call("MENU_GetInterceptedMenuItemString"), "")

-- With nothing configured, a double-click runs "***" too.
host.advance(600)
host.choose("Scripts", "Click Row")
host.advance(8)
host.choose("Scripts", "Click Row")
expect("a double-click with the fallback", settle(function() return stars == 2 end), true)
expect("its message", call("MENU_GetDoubleClickString"), "Open")

expect("mouse wheel", call("MENU_DisableMouseWheel", "true"), "")
expect("reset", call("MENU_ResetMenuItems"), "")
expect("no alerts", #host.alerts(), 0)
