/*
 * host_bus.h: qern-host's place on the session bus. The commands that wait
 * for events (run, a session) open it at start-up; the others (call,
 * version) open it at the first use of the events or processes seams, so a
 * command that sends nothing and asks after no application connects to no
 * bus and starts no private one.
 *
 * The bus is DBUS_SESSION_BUS_ADDRESS when set, else a private dbus-daemon
 * started for the run (its address is then set in the environment for what
 * the host launches). [main-thread]
 */
#ifndef QERN_HOST_HOST_BUS_H
#define QERN_HOST_HOST_BUS_H

#include <string>

#include "platform/events.h"
#include "platform/processes.h"

namespace qern {

/* Connects now: true, or false with *error (one line). Once connected it
 * stays so until HostBusClose. */
bool HostBusOpen(OSType signature, std::string* error);
/* Installs seams that connect at their first use, for the one-shot command
 * named (call, version, names). When the session bus cannot be used (it is
 * gone, or another application owns the signature there) the command says so
 * on standard error and goes on with a private bus of its own, where no other
 * application is reachable. A failure even then is logged once, and sends
 * fail with -609. */
void HostBusOpenOnFirstUse(OSType signature, const std::string& command);
/* Whether a connection made at first use failed (a host failure). */
bool HostBusFailed();
/* Removes the seams, closes the connection and stops a private daemon. */
void HostBusClose();

} // namespace qern

#endif
