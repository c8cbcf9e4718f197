/*
 * private_bus.h: a dbus-daemon of qern-host's own, for a run without a
 * session bus. It listens on a socket in a fresh directory only this user can
 * enter, and is stopped, with the directory removed, when the host ends,
 * however it ends (a keeper process watches it; see private_bus.cpp).
 */
#ifndef QERN_HOST_PRIVATE_BUS_H
#define QERN_HOST_PRIVATE_BUS_H

#include <string>

namespace qern {

/* Starts the daemon; true with *address set, or false with *error (one line). */
bool StartPrivateBus(std::string* address, std::string* error);
/* Stops the daemon and removes its directory; nothing when none runs. */
void StopPrivateBus();
/* The same from a signal handler (async-signal-safe: kill, unlink, rmdir). */
void StopPrivateBusFromSignal();

} // namespace qern

#endif
