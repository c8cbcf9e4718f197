-- files_dialogs.lua: the file dialogs answered by the solution and cancelled,
-- then a file written, copied, read and re-stamped. Run by files_e2e.sh with
-- the volume Disk at arg[1] (a POSIX folder) and fails with error() on the
-- first result that differs.

local root = arg[1]

local t = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "support.lua")
local call, expect = t.call, t.expect

host.answer_file(root .. "/Reports/in.txt", false, root .. "/Reports/new.BRN", false)
expect("choose a file", call("KRT1AskUserForFileNameToRead"), "Disk:Reports:in.txt")
expect("choose cancelled", call("KRT1AskUserForFileNameToRead"), "")
local target = call("KRT1AskUserForFileNameToWrite")
expect("save as", target, "Disk:Reports:new.BRN")
expect("save cancelled", call("KRT1AskUserForFileNameToWrite"), "")
expect("no answer left: cancelled", call("KRT1AskUserForFileNameToRead"), "")

expect("write", call("KRT1WriteTextToFile", target .. "|FDBD2005 and PHBD2011 in a file"), "")
expect("years", call("KRT1GetBrindleSubmitYearsFromIDs", target), "2005 2011")
expect("re-stamp", call("KRT1ChangeBrindleSubmitIDsInFile", "2019|" .. target), "")
expect("copy", call("KRT1CopyFile", target .. "|Disk:Reports:copy.BRN"), "")
expect("read back", call("KRT1GetCharsFromFile", "1|200|Disk:Reports:copy.BRN"),
       "FDBD2019 and PHBD2019 in a file")
expect("listing", call("KRT1GetListOfFilesInFolder", "Disk:Reports:copy.BRN"),
       "Disk:Reports:copy.BRN\rDisk:Reports:new.BRN\r")
