/*
 * command_line.h: the qern-host command line: its options, its help, and the
 * one-shot commands (call, version, names, run) it runs.
 */
#ifndef QERN_HOST_COMMAND_LINE_H
#define QERN_HOST_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "files_setup.h"

namespace qern {

class Host;
class Solution;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnknownName = 3;
constexpr int16_t kDefaultInterfaceVersion = 52;

struct Options {
    std::string plugin;
    std::string signature;
    bool signatureGiven = false;
    bool showVersion = false; /* --version: the host's version before the plug-in's */
    int16_t interfaceVersion = kDefaultInterfaceVersion;
    int64_t failAlloc = 0;
    bool failAllocPersistent = false;
    bool strict = false;
    int64_t failIO = 0;
    FilesSettings files;
    std::string command; /* "call", "version", "names", "run" or "" */
    bool raw = false;
    bool printBus = false; /* --print-bus: the bus address, first on standard output */
    bool warnDropped = false; /* --warn-dropped: note the parameters the plug-in drops */
    std::string bus;       /* --bus ADDRESS: the bus instead of DBUS_SESSION_BUS_ADDRESS */
    std::vector<std::string> args; /* the command's arguments */
};

/* "qern-host: MESSAGE" on standard error. */
void Fail(const std::string& message);
/* The message and the usage on standard error; returns the exit status 2. */
int UsageError(const std::string& message);
/* A whole number from low to high, all of text. */
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out);
/* Returns -1 to go on, else the exit status (--help, a wrong command line). */
int ParseCommandLine(int argc, char** argv, Options* o);

/* Runs o.command (a session when there is none); returns the exit status. */
int RunCommand(const Options& o, Host* host, Solution* solution, bool interactive);
/* For --fail-alloc, at the end. */
class HostServices;
void ReportAllocationSweep(const Options& o, const HostServices& services, bool reached,
                           int64_t counted);

} // namespace qern

#endif
