/*
 * unknown_operations.cpp: the note after a solution's first call of a name
 * the plug-in does not answer.
 */
#include "unknown_operations.h"

#include <set>

#include "host.h"
#include "operation_names.h"
#include "session.h"

namespace qern {

void NoteUnknownOperation(Host* host, std::string_view name, const std::string& result)
{
    if (result != kUnknownOperationText) /* the common case: one comparison */
        return;
    static std::set<std::string, std::less<>> noted;
    std::string n(name);
    if (!sNames.IsUnknown(n, result) || !noted.insert(n).second)
        return;
    host->ui.Log(UnknownNameHint(sNames, n, "qern-host names"));
}

} // namespace qern
