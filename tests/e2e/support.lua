-- support.lua: what the end-to-end solutions share. A solution loads it from
-- the folder of this file:
--   local t = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "support.lua")

local support = {}

-- One QERN_External call; a call the host refuses (not a plug-in error text,
-- which is a result like any other) stops the solution.
function support.call(name, param)
  local result, message = QERN_External(name, param or "")
  if result == nil then
    error(name .. ": " .. tostring(message))
  end
  return result
end

-- Stops the solution on the first result that differs; prints one line a step.
function support.expect(what, got, want)
  if got ~= want then
    error(string.format("%s: got %q, expected %q", what, tostring(got), tostring(want)))
  end
  print(string.format("ok  %-50s %s", what, (tostring(got):gsub("\r", ","))))
end

-- The number of lines in the file at path (0 when there is none yet).
function support.lines_of(path)
  local f = io.open(path)
  if not f then return 0 end
  local n = 0
  for _ in f:lines() do n = n + 1 end
  f:close()
  return n
end

-- Runs the host's event loop until the file at path holds n lines, for at
-- most ten seconds.
function support.wait_lines(path, n)
  for _ = 1, 200 do
    if support.lines_of(path) >= n then return end
    host.wait(0.05)
  end
  error(path .. " did not reach " .. n .. " lines")
end

return support
