/*
 * main.cpp: the qern-host command line. Loads the plug-in bundle, connects to
 * the session bus (or starts a private one), initialises the plug-in like the
 * host application does, runs one command or a session, and shuts it all
 * down again.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "dropped_parameters.h"
#include "explain.h"
#include "files_setup.h"
#include "host.h"
#include "host_bus.h"
#include "lua_solution.h"
#include "operation_names.h"
#include "platform/bus.h"
#include "platform/processes.h"
#include "private_bus.h"
#include "session.h"

using namespace qern;

namespace {

constexpr const char* kDefaultSignature = "QHST";

/* The plug-in module, closed when the host is done with it on every path. */
struct CloseModule {
    void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, CloseModule>;

/* A closed standard descriptor would be taken by the next file opened (the
 * bus, a pipe to the daemon) and written to by mistake: give it /dev/null. */
void EnsureStandardDescriptors()
{
    // Descriptors are filled from 0 upwards because open returns the lowest free one: once 0 is in
    // use, a closed 1 is what the next open gives. dup2 covers the case where another number comes
    // back.
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (n >= 0 && n != fd) {
                dup2(n, fd);
                close(n);
            }
        }
}

// The folder of the running program, read from the kernel's link rather than argv[0], which may be
// a bare name found through PATH. Falls back to the current folder when the link cannot be read. A
// program directly under / gives an empty string, which still works where a caller adds "/NAME".
std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    // readlink does not end its result with a zero byte; the place kept free here is for the one
    // written below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string path = buf;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

/* The bundle folder and its module: BUNDLE/NAME.so for BUNDLE = .../NAME.fmplugin. */
bool LocateBundle(const std::string& given, std::string* bundle, std::string* module,
                  std::string* error)
{
    // Trailing slashes go first, or the part after the last slash would be empty.
    // /opt/QERN.fmplugin/ becomes /opt/QERN.fmplugin, its stem is QERN and its module
    // /opt/QERN.fmplugin/QERN.so. The size check keeps a lone / whole.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = "no plug-in bundle at " + path;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        size_t dot = base.rfind(".fmplugin");
        // A folder without the .fmplugin ending is accepted too; its full name is then the stem.
        std::string stem = dot != std::string::npos ? base.substr(0, dot) : base;
        *bundle = path;
        *module = path + "/" + stem + ".so";
        if (stat(module->c_str(), &st) != 0) {
            *error = "the plug-in bundle " + path + " holds no module " + stem + ".so";
            return false;
        }
        return true;
    }
    *module = path;
    // A path that is not a folder is taken as the module itself, and the folder that holds it
    // becomes the bundle; a bare name gives the current folder.
    size_t slash = path.rfind('/');
    *bundle = slash == std::string::npos ? "." : path.substr(0, slash);
    return true;
}

// Packs one to four bytes into a four-character code, padding short ones with spaces: "AB" becomes
// 'A', 'B', ' ', ' '. The length is checked here although --signature has checked it, because a
// value from the environment arrives untested. *out is left alone on failure.
bool ParseSignature(const std::string& text, OSType* out)
{
    if (text.empty() || text.size() > 4)
        return false;
    std::string s = text;
    s.resize(4, ' ');
    *out = FMX_MakeQuadChar(s[0], s[1], s[2], s[3]);
    return true;
}

// Signals seen so far. Written by the handler and reset by the prompt loop, hence a type that can
// be read and written whole while a signal comes in.
volatile sig_atomic_t sSignals = 0;

/* A signal stops the running solution for good; the host then shuts the
 * plug-in down, closes the bus and stops a private one. A second signal
 * while that happens changes nothing; only a third, for a host that is
 * stuck, ends the process at once (the private bus still goes). */
void OnSignal(int)
{
    sSignals = sSignals + 1;
    if (sSignals >= 3) {
        StopPrivateBusFromSignal();
        // _exit skips exit handlers and the flushing of stdio, neither of which may run inside a
        // signal handler. 130 is what shells report for a program ended by SIGINT, used here for
        // all three signals.
        _exit(130);
    }
    // Only sets a flag: RunSession and RunCommand look at it once control is back with them. The
    // call below is what stops Lua code in the middle of its run.
    Host::interrupted = 1;
    Solution::Interrupt();
}

void InstallSignalHandlers()
{
    struct sigaction sa;
    // Clearing the structure leaves SA_RESTART off, so a blocking system call comes back with
    // EINTR and the loops get to see Host::interrupted.
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a closed pipe would otherwise end the process before the plug-in is shut down;
    // ignored, it comes back as an error that WriteResult passes on.
    signal(SIGPIPE, SIG_IGN);
}

/* The bundle next to qern-host (the build tree), else where an install puts
 * it: PREFIX/lib/qern beside PREFIX/bin. */
std::string DefaultBundle()
{
    std::string here = ExecutableFolder() + "/QERN.fmplugin";
    std::string installed = ExecutableFolder() + "/../lib/qern/QERN.fmplugin";
    struct stat st;
    // The installed path is chosen only when it exists and the near one does not. When both are
    // missing the near one is returned, and LocateBundle's message names it.
    if (stat(here.c_str(), &st) != 0 && stat(installed.c_str(), &st) == 0)
        return installed;
    return here;
}

/* Dialog answers a solution queued and no dialog took: a sign that the run
 * went otherwise than its author expected. */
void ReportUnusedAnswers(Host* host)
{
    std::vector<std::string> unused = host->ui.UnusedAnswers();
    if (unused.empty())
        return;
    std::string line = "qern-host: " + std::to_string(unused.size()) +
                       (unused.size() == 1 ? " queued answer was" : " queued answers were") +
                       " left unused:";
    for (const std::string& u : unused)
        line += " " + u;
    host->ui.Log(line);
}

int Main(int argc, char** argv)
{
    EnsureStandardDescriptors();
    Options o;
    int early = ParseCommandLine(argc, argv, &o);
    if (early >= 0)
        return early;

    if (o.command == "explain") {
        std::string what;
        for (const std::string& a : o.args)
            what += (what.empty() ? "" : " ") + a;
        return ExplainCommand(what);
    }
    if (o.showVersion)
        PrintLines(std::string("qern-host ") + QERN_HOST_VERSION + "\n");

    std::string sigText = o.signatureGiven ? o.signature
                          : getenv("QERN_SIGNATURE") != nullptr && getenv("QERN_SIGNATURE")[0] != 0
                              ? getenv("QERN_SIGNATURE")
                              : kDefaultSignature;
    OSType signature = 0;
    if (!ParseSignature(sigText, &signature))
        return UsageError("a signature has one to four characters, not \"" + sigText + "\"");

    /* The plug-in first: a missing bundle fails before any bus is started. */
    std::string given = !o.plugin.empty() ? o.plugin
                        : getenv("QERN_PLUGIN") != nullptr && getenv("QERN_PLUGIN")[0] != 0
                            ? getenv("QERN_PLUGIN")
                            : DefaultBundle();
    std::string bundle, module, error;
    if (!LocateBundle(given, &bundle, &module, &error)) {
        Fail(error);
        return kExitFailure;
    }
    ModuleHandle lib(dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (lib == nullptr) {
        const char* why = dlerror();
        Fail("cannot load the plug-in module " + module + ": " + (why != nullptr ? why : "unknown error"));
        return kExitFailure;
    }
    auto entry = reinterpret_cast<FMX_ExternCallProcPtr>(dlsym(lib.get(), "FMExternCallProc"));
    if (entry == nullptr) {
        Fail("the plug-in module " + module + " has no entry FMExternCallProc");
        return kExitFailure;
    }

    if (!InstallFiles(o.files, &error)) {
        Fail(error);
        return kExitUsage;
    }

    if (!o.bus.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", o.bus.c_str(), 1);
    if (o.printBus && !o.command.empty() && o.command != "run")
        return UsageError("--print-bus goes with run or a session");
    InstallSignalHandlers();
    /* A run or a session waits for events, so it is on the bus from the start;
     * a call, the version or the names connect only when the plug-in first
     * needs the bus, and then go on with a private bus of their own when the
     * session bus is gone or another application owns the signature there. */
    if (o.command == "run" || o.command.empty()) {
        if (!HostBusOpen(signature, &error)) {
            Fail(error);
            return kExitFailure;
        }
        /* For peers started by hand in another terminal: qern-peer --bus. */
        if (o.printBus)
            PrintLines(std::string(BUS_Address()) + "\n");
    } else {
        HostBusOpenOnFirstUse(signature, o.command);
    }

    bool interactive = o.command.empty() ? isatty(0) != 0 : isatty(0) != 0 && isatty(2) != 0;
    int status = kExitFailure;
    {
        auto host = std::make_unique<Host>(signature, interactive,
                                           o.strict ? ServicesMode::Strict
                                                    : ServicesModeFromSetting(ServicesMode::Fast));
        host->InstallSeams();
        if (o.warnDropped)
            WatchDroppedParameters(host.get());
        host->services.SetBundle(bundle);
        sNames.Load(bundle);
        host->services.SetEntry(entry);
        auto solution = std::make_unique<Solution>(host.get());
        Solution* sol = solution.get();
        host->SetScriptRunner([sol](const std::string& name) {
            BackgroundOutput(true);
            bool ran = sol->RunScript(name);
            BackgroundOutput(false);
            return ran;
        });
        intptr_t init = host->services.Initialise(o.interfaceVersion);
        if (!solution->ok()) {
            Fail("cannot create the Lua state");
        } else if (init < 0) {
            Fail("the plug-in refused to start with interface version " +
                 std::to_string(o.interfaceVersion) + " (it answered " + std::to_string(init) + ")");
        } else {
            if (o.failAlloc > 0)
                host->services.FailAllocation(o.failAlloc, o.failAllocPersistent);
            ArmFileFailure(o.failIO);
            status = RunCommand(o, host.get(), sol, interactive);
            if (o.failIO > 0)
                host->ui.Log(FileFailureReport(o.failIO));
        }
        bool failureReached = host->services.AllocationFailed();
        int64_t counted = host->services.AllocationsSinceArmed();
        host->services.FailAllocation(0);
        if (host->services.state() == HostServices::State::Initialised)
            host->services.Shutdown();
        if (o.failAlloc > 0)
            ReportAllocationSweep(o, host->services, failureReached, counted);
        ReportUnusedAnswers(host.get());
        if (!host->services.FirstViolation().empty())
            host->ui.Log("qern-host: the plug-in broke the host's rules: " +
                         host->services.FirstViolation());
        EV_RemoveHandler(FMX_MakeQuadChar('m', 'i', 's', 'c'), FMX_MakeQuadChar('d', 'o', 's', 'c'));
        WatchDroppedParameters(nullptr);
        UI_Install(nullptr);
        CLK_Install(nullptr);
        RemoveFiles();
        HostBusClose();
        solution.reset();
    }
    if (status == kExitOk && HostBusFailed())
        status = kExitFailure;
    return status;
}

} // namespace

void qern::ForgetSignals()
{
    sSignals = 0;
}

int main(int argc, char** argv)
{
    // An exception skips the HostBusClose in Main, so the private daemon is stopped here, or it
    // would outlive the host.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        StopPrivateBus();
        fprintf(stderr, "qern-host: %s\n", e.what());
        return kExitFailure;
    }
}
