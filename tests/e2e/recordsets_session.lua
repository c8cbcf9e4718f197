-- recordsets_session.lua: a solution that collects two sets of record IDs,
-- parks them in boolean sets, combines them with AND and with OR, keeps one
-- in the saved set and reads everything back. Fails with error() on the
-- first result that differs; prints one line per step otherwise.
--
--   qern-host run tests/e2e/recordsets_session.lua

local t = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "support.lua")
local call, expect = t.call, t.expect

local function collect(ids)
  expect("announce " .. #ids .. " IDs", call("VSKO_InitFoundSet", tostring(#ids)), "")
  for _, id in ipairs(ids) do
    call("VSKO_SetNextFoundID", id)
  end
end

local function found()
  local n = call("VSKO_GetNumFoundIDs")
  if n == "0" then
    return ""
  end
  return call("VSKO_GetFoundID", "1|" .. n)
end

local function join(list)
  return table.concat(list, "\r")
end

expect("version", call("VSKOVersion"), "VESKO plugin ver 8.0")

-- Record IDs of the kind the solution makes.
local a = {}
for i = 1, 4 do
  local id = call("VSKONewID", "CHEM")
  if #id ~= 20 or id:sub(1, 8) ~= "CHEM0000" or id:sub(9):find("[IO]") then
    error("VSKONewID gave " .. id)
  end
  a[i] = id
end
print("ok  four new IDs                              " .. join(a):gsub("\r", ","))

-- Set 1: a1 a2 a3 a2 a4 (one repeat). Set 2: a3 X a2 X.
collect({ a[1], a[2], a[3], a[2], a[4] })
expect("set 1 as collected", found(), join({ a[1], a[2], a[3], a[2], a[4] }))
call("VSKO_RemoveDuplicateFoundIDs")
expect("set 1 without repeats", found(), join({ a[1], a[2], a[3], a[4] }))
call("VSKO_TransferFoundSetToSavedSet")
call("VSKO_CopySavedSetToFoundSet")
call("VSKO_TransferFoundSetToBooleanSet", "1")
expect("found set after the move", call("VSKO_GetNumFoundIDs"), "0")

collect({ a[3], "X", a[2], "X" })
call("VSKO_TransferFoundSetToBooleanSet", "2")
expect("AND", (function()
  call("VSKO_MakeFoundSetFromBooleanSets", "AND")
  return found()
end)(), join({ a[2], a[3] }))

-- The boolean sets are empty after every combination: build them again.
call("VSKO_CopySavedSetToFoundSet")
call("VSKO_TransferFoundSetToBooleanSet", "1")
collect({ a[3], "X", a[2], "X" })
call("VSKO_TransferFoundSetToBooleanSet", "2")
call("VSKO_MakeFoundSetFromBooleanSets", "or")
expect("OR", found(), join({ a[1], a[2], a[3], a[4], "X" }))

expect("range 2|3", call("VSKO_GetFoundID", "2|3"), join({ a[2], a[3] }))
expect("range past the end", call("VSKO_GetFoundID", "9"), "")

call("VSKO_TransferSavedSetToFoundSet")
expect("saved set back", found(), join({ a[1], a[2], a[3], a[4] }))
call("VSKO_CopySavedSetToFoundSet")
expect("saved set moved away", call("VSKO_GetNumFoundIDs"), "0")

-- Records handed between scripts.
call("VSKO_SetDovaLookupInfo", "CB1|CN2|7664-93-9|Sulfuric acid|")
expect("lookup CAS number", call("VSKO_GetDovaLookupInfo", "cas_number"), "7664-93-9")
expect("lookup layout", call("VSKO_GetDovaLookupInfo", "PREFEREDLAYOUT"), "")
call("VSKO_SetDovaLinkInfo", a[1] .. "|MSDS|CB1|7664-93-9|Sulfuric acid")
expect("link record ID", call("VSKO_GetDovaLinkInfo", "RECORDID"), a[1])
call("VSKO_SetUserIsAllowedToEdit", "false")
expect("edit permission", call("VSKO_UserIsAllowedToEdit"), "FALSE")
call("VSKO_SetUserIsAllowedToEdit", "TRUE")

call("VSKO_DisposeFoundSet")
call("VSKO_DisposeSavedSet")
call("VSKO_DisposeBooleanSets")
call("VSKO_SetDovaLookupInfo", "")
call("VSKO_SetDovaLinkInfo", "")
print("record-set session complete")
