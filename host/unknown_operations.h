/*
 * unknown_operations.h: a solution that calls an operation the plug-in does
 * not have gets the plug-in's answer as data, as the host gives it; the host
 * also says so on standard error, once for each name, with the nearest names.
 */
#ifndef QERN_HOST_UNKNOWN_OPERATIONS_H
#define QERN_HOST_UNKNOWN_OPERATIONS_H

#include <string>
#include <string_view>

namespace qern {

class Host;

/* After a call of name from a solution answered with result (UTF-8). */
void NoteUnknownOperation(Host* host, std::string_view name, const std::string& result);

} // namespace qern

#endif
