/*
 * dropped_parameters.h: qern-host --warn-dropped. The plug-in keeps, of an
 * incoming message, only the parameters its type carries (docs/messages.md);
 * the host notes on standard error, once for each sender, type and keyword,
 * a parameter a peer sent that the solution will not see.
 */
#ifndef QERN_HOST_DROPPED_PARAMETERS_H
#define QERN_HOST_DROPPED_PARAMETERS_H

#include <string>
#include <vector>

namespace qern {

class Host;

/* The keywords the plug-in keeps of a message of type mssg (four characters,
 * padded with spaces), in the order it reads them. */
std::vector<std::string> KeptKeywords(const std::string& mssg);

/* Starts noting (host != nullptr) or stops. */
void WatchDroppedParameters(Host* host);

} // namespace qern

#endif
