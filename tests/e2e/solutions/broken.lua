-- A solution with an error on line 3.
local x = 1
local y = x + nil
