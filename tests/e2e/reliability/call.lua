-- One call with a parameter built here: arg[1] the operation, arg[2] the
-- parameter's start, arg[3] (optional) a count of "n" characters that follow.
local param = arg[2] .. string.rep("n", tonumber(arg[3] or "0"))
print(QERN_External(arg[1], param))
