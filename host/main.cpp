/*
 * main.cpp: the qern-host command line. Loads the plug-in bundle, connects to
 * the session bus (or starts a private one), initialises the plug-in like the
 * host application does, runs one command or a session, and shuts it all
 * down again.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "files_setup.h"
#include "host.h"
#include "host_bus.h"
#include "lua_solution.h"
#include "platform/bus.h"
#include "platform/processes.h"
#include "private_bus.h"

using namespace qern;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int16_t kDefaultInterfaceVersion = 52;
constexpr const char* kDefaultSignature = "QHST";

const char kUsage[] =
    "usage: qern-host [OPTIONS] [call [--raw] NAME [PARAM] | version | run FILE.lua [ARG...]]";

const char kHelp[] =
    "qern-host: the host application for the QERN plug-in. It loads the plug-in\n"
    "bundle, calls it as the host does, and runs database solutions written in Lua.\n"
    "\n"
    "Commands:\n"
    "  call NAME [PARAM]       one QERN_External(NAME; PARAM) call; prints the result\n"
    "                          as UTF-8 and a newline\n"
    "  call --raw NAME [PARAM] the same, printing the result's bytes exactly as the\n"
    "                          plug-in made them (Mac OS Roman), nothing added\n"
    "  version                 prints QERN_Version's result\n"
    "  run FILE.lua [ARG...]   runs a solution file (its scripts, windows, menus and\n"
    "                          calls); the global arg holds FILE.lua at 0, ARGs from 1\n"
    "  (none)                  a session: each line NAME|PARAM or NAME PARAM calls\n"
    "                          QERN_External; lines starting with ':' are commands\n"
    "                          (:help). Interactive with line editing and history\n"
    "                          when standard input is a terminal.\n"
    "\n"
    "Options:\n"
    "  --plugin PATH           the plug-in bundle (a .fmplugin folder, or the module\n"
    "                          file inside one); default: the QERN_PLUGIN setting,\n"
    "                          else QERN.fmplugin next to qern-host\n"
    "  --signature SIGN        the host's four-character signature; default: the\n"
    "                          QERN_SIGNATURE setting, else QHST\n"
    "  --interface-version N   the interface version the host reports at\n"
    "                          initialisation (default 52; --version-number N is\n"
    "                          the same)\n"
    "  --fail-alloc N          fail the Nth handle allocation or size change, counted\n"
    "                          from the first call after start-up (watch the\n"
    "                          out-of-memory paths); at exit standard error tells\n"
    "                          whether it was reached and what was left live\n"
    "  --fail-alloc-persistent N\n"
    "                          the same, failing the Nth and every later one\n"
    "  --strict                strict handle services: every size change moves the\n"
    "                          block and fills new bytes with garbage, every handle\n"
    "                          is checked against the live ones (also QERN_STRICT=1)\n"
    "  --app-folder DIR        the host application's folder (relative paths start\n"
    "                          there); default: the QERN_APP_FOLDER setting, else\n"
    "                          the folder of qern-host\n"
    "  --applications DIR      the Applications folder where peers are installed;\n"
    "                          default: the QERN_APPLICATIONS setting, else\n"
    "                          /Applications\n"
    "  --fail-io N             fail the Nth file open, read, write, flush or rename,\n"
    "                          counted from the first call after start-up\n"
    "  --help                  this text\n"
    "\n"
    "Alerts go to standard error; results to standard output. The exit status is 0\n"
    "unless the host itself failed (1) or the command line is wrong (2).\n"
    "The bus is DBUS_SESSION_BUS_ADDRESS when set; otherwise qern-host starts a\n"
    "private dbus-daemon for its run (call and version only once the plug-in\n"
    "first sends an event or asks after an application). See host/README.md for\n"
    "the Lua API.\n";

struct Options {
    std::string plugin;
    std::string signature;
    int16_t interfaceVersion = kDefaultInterfaceVersion;
    int64_t failAlloc = 0;
    bool failAllocPersistent = false;
    bool strict = false;
    int64_t failIO = 0;
    FilesSettings files;
    std::string command; /* "call", "version", "run" or "" */
    bool raw = false;
    std::vector<std::string> args; /* the command's arguments */
};

void Fail(const std::string& message)
{
    fprintf(stderr, "qern-host: %s\n", message.c_str());
}

int UsageError(const std::string& message)
{
    Fail(message);
    fprintf(stderr, "%s\n(qern-host --help tells more)\n", kUsage);
    return kExitUsage;
}

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != 0 || v < low || v > high)
        return false;
    *out = v;
    return true;
}

/* Returns -1 to go on, else the exit status. */
int ParseCommandLine(int argc, char** argv, Options* o)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a.empty() || a[0] != '-')
            break;
        auto value = [&](std::string* out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            fputs(kHelp, stdout);
            return kExitOk;
        } else if (a == "--plugin") {
            if (!value(&o->plugin))
                return UsageError("--plugin needs a path");
        } else if (a == "--signature") {
            if (!value(&o->signature))
                return UsageError("--signature needs a four-character signature");
        } else if (a == "--interface-version" || a == "--version-number") {
            int64_t n = 0;
            if (!value(&v) || !ParseInteger(v, -32768, 32767, &n))
                return UsageError(a + " needs a whole number from -32768 to 32767");
            o->interfaceVersion = int16_t(n);
        } else if (a == "--strict") {
            o->strict = true;
        } else if (a == "--fail-alloc" || a == "--fail-alloc-persistent") {
            int64_t n = 0;
            if (!value(&v) || !ParseInteger(v, 1, INT64_MAX / 2, &n))
                return UsageError(a + " needs a whole number of 1 or more");
            o->failAlloc = n;
            o->failAllocPersistent = a == "--fail-alloc-persistent";
        } else if (a == "--fail-io") {
            int64_t n = 0;
            if (!value(&v) || !ParseInteger(v, 1, INT32_MAX, &n))
                return UsageError("--fail-io needs a whole number of 1 or more");
            o->failIO = n;
        } else if (a == "--app-folder") {
            if (!value(&o->files.appFolder) || o->files.appFolder.empty())
                return UsageError("--app-folder needs a folder");
        } else if (a == "--applications") {
            if (!value(&o->files.applications) || o->files.applications.empty())
                return UsageError("--applications needs a folder");
        } else {
            return UsageError("unknown option " + a);
        }
    }
    if (i >= argc)
        return -1;
    o->command = argv[i++];
    for (; i < argc; ++i)
        o->args.push_back(argv[i]);
    if (o->command == "call") {
        if (!o->args.empty() && o->args[0] == "--raw") {
            o->raw = true;
            o->args.erase(o->args.begin());
        }
        if (o->args.empty())
            return UsageError("call needs the name of an operation");
        if (o->args.size() > 2)
            return UsageError("call takes a name and one parameter; quote a parameter with spaces");
    } else if (o->command == "version") {
        if (!o->args.empty())
            return UsageError("version takes no arguments");
    } else if (o->command == "run") {
        if (o->args.empty())
            return UsageError("run needs a solution file");
    } else {
        return UsageError("unknown command " + o->command);
    }
    return -1;
}

/* A closed standard descriptor would be taken by the next file opened (the
 * bus, a pipe to the daemon) and written to by mistake: give it /dev/null. */
void EnsureStandardDescriptors()
{
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (n >= 0 && n != fd) {
                dup2(n, fd);
                close(n);
            }
        }
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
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
    size_t slash = path.rfind('/');
    *bundle = slash == std::string::npos ? "." : path.substr(0, slash);
    return true;
}

std::string Utf16ToUtf8(const std::u16string& units)
{
    std::u32string text;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        }
        text.push_back(c);
    }
    return TextToUtf8(text);
}

bool ParseSignature(const std::string& text, OSType* out)
{
    if (text.empty() || text.size() > 4)
        return false;
    std::string s = text;
    s.resize(4, ' ');
    *out = FMX_MakeQuadChar(s[0], s[1], s[2], s[3]);
    return true;
}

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
        _exit(130);
    }
    Host::interrupted = 1;
    Solution::Interrupt();
}

void InstallSignalHandlers()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

/* ---- the session ----------------------------------------------------- */

struct Session {
    Host* host;
    Solution* solution;
    bool interactive;
    bool quit = false;
    std::string partial; /* a line being read without readline */
    size_t scanned = 0;  /* bytes of partial known to hold no line break */
};

Session* sSession = nullptr;

/* Writes a result; false when standard output would not take it (a closed
 * pipe, a full disk), which the caller reports. */
bool WriteResult(const std::string& bytes)
{
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    return fflush(stdout) == 0 && ferror(stdout) == 0;
}

bool sOutputFailed = false;

void PrintResult(const std::string& text)
{
    if (!WriteResult(text + "\n") && !sOutputFailed) {
        sOutputFailed = true;
        fprintf(stderr, "qern-host: cannot write to standard output: %s\n", strerror(errno));
    }
}

void SessionHelp()
{
    fputs("NAME|PARAM or NAME PARAM   calls QERN_External(NAME; PARAM)\n"
          ":version                   QERN_Version()\n"
          ":idle [N]                  N idle calls (default 1)\n"
          ":run FILE.lua [ARG...]     runs a solution file in this session\n"
          ":windows                   the window list, front first\n"
          ":help                      this text\n"
          ":quit                      ends the session (so does end of input)\n",
          stdout);
    fflush(stdout);
}

std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

void SessionLine(Session* s, std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return;
    line.erase(0, first);
    if (line[0] == ':') {
        std::vector<std::string> w = Words(line.substr(1));
        std::string cmd = w.empty() ? "" : w[0];
        if (cmd == "quit" || cmd == "exit" || cmd == "q") {
            s->quit = true;
        } else if (cmd == "help" || cmd == "?") {
            SessionHelp();
        } else if (cmd == "version") {
            std::u32string r;
            if (s->host->CallVersion(&r) == 0)
                PrintResult(TextToUtf8(r));
            else
                s->host->ui.Log("qern-host: QERN_Version is not registered");
        } else if (cmd == "idle") {
            int64_t n = 1;
            if (w.size() > 1 && !ParseInteger(w[1], 0, 10000000, &n))
                s->host->ui.Log("qern-host: :idle takes a number of idle calls (0 to 10000000)");
            else
                s->host->Idle(n);
        } else if (cmd == "run") {
            if (w.size() < 2) {
                s->host->ui.Log("qern-host: :run needs a solution file");
            } else {
                std::string error;
                if (!s->solution->RunFile(w[1], std::vector<std::string>(w.begin() + 2, w.end()),
                                          &error))
                    s->host->ui.Log("qern-host: " + error);
            }
        } else if (cmd == "windows") {
            for (const std::string& t : s->host->ui.WindowTitles())
                PrintResult(t);
        } else {
            s->host->ui.Log("qern-host: unknown session command :" + LoggedName(cmd) +
                            " (:help lists them)");
        }
        return;
    }
    size_t cut = line.find_first_of(" |");
    std::string name = line.substr(0, cut);
    std::string param = cut == std::string::npos ? "" : line.substr(cut + 1);
    std::u32string result;
    FMX_Err err = s->host->CallExternal(name, param, &result);
    if (err == 1)
        s->host->ui.Log("qern-host: QERN_External is not registered");
    else
        PrintResult(TextToUtf8(result));
}

void OnReadlineLine(char* line)
{
    if (line == nullptr) {
        sSession->quit = true;
        rl_callback_handler_remove();
        fputc('\n', stdout);
        return;
    }
    if (line[0] != 0)
        add_history(line);
    std::string text = line;
    free(line);
    SessionLine(sSession, text);
    if (sSession->host->exitRequested())
        sSession->quit = true;
    if (sSession->quit)
        rl_callback_handler_remove(); /* no prompt after the last line */
}

void OnStdinReadable()
{
    if (sSession->interactive) {
        rl_callback_read_char();
        return;
    }
    char buf[4096];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        if (!sSession->partial.empty())
            SessionLine(sSession, sSession->partial);
        sSession->partial.clear();
        sSession->quit = true;
        return;
    }
    sSession->partial.append(buf, size_t(n));
    /* Each byte is looked at once however long the line: the search goes on
     * where the last one ended, and the lines taken are erased in one go. */
    std::string& partial = sSession->partial;
    size_t start = 0, nl;
    while (!sSession->quit && (nl = partial.find('\n', std::max(start, sSession->scanned))) !=
                                  std::string::npos) {
        std::string line = partial.substr(start, nl - start);
        start = nl + 1;
        SessionLine(sSession, line);
        if (sSession->host->exitRequested())
            sSession->quit = true;
    }
    partial.erase(0, start);
    sSession->scanned = partial.size();
}

int RunSession(Host* host, Solution* solution, bool interactive)
{
    Session s{host, solution, interactive, false, std::string(), 0};
    sSession = &s;
    if (interactive) {
        std::u16string name = host->services.GetString(128, 256, u'\0');
        fprintf(stdout, "%s in qern-host (signature %s, bus %s). Type :help for help.\n",
                Utf16ToUtf8(name).c_str(), SignatureText(host->signature).c_str(), BUS_Address());
        fflush(stdout);
        rl_catch_signals = 0;
        rl_callback_handler_install("qern> ", OnReadlineLine);
    }
    while (!s.quit && !host->exitRequested()) {
        host->Wait(INFINITY, 0, OnStdinReadable, &s.quit);
        if (Host::interrupted) {
            if (!interactive)
                break;
            /* Ctrl-C at the prompt forgets the line being typed. */
            Host::interrupted = 0;
            sSignals = 0;
            rl_free_line_state();
            rl_replace_line("", 0);
            fputc('\n', stdout);
            rl_on_new_line();
            rl_redisplay();
        }
    }
    if (interactive && !s.quit)
        rl_callback_handler_remove();
    sSession = nullptr;
    if (host->exitRequested())
        return host->exitStatus();
    return Host::interrupted || sOutputFailed ? kExitFailure : kExitOk;
}

/* ---- the commands ---------------------------------------------------- */

/* For --fail-alloc: whether the armed allocation was reached, and what the
 * plug-in left live after its shutdown. */
void ReportAllocationSweep(const Options& o, const HostServices& services, bool reached,
                           int64_t counted)
{
    fprintf(stderr, "qern-host: fail-alloc %lld %s (%lld allocations counted)\n",
            (long long)o.failAlloc, reached ? "reached" : "not reached", (long long)counted);
    fprintf(stderr, "qern-host: live at exit: %d handles, %d pointers, %d texts\n",
            int(services.LiveHandles()), int(services.LivePointers()), int(services.LiveTexts()));
}

int RunCommand(const Options& o, Host* host, Solution* solution, bool interactive)
{
    if (o.command == "call") {
        std::u32string result;
        FMX_Err err = host->CallExternal(o.args[0], o.args.size() > 1 ? o.args[1] : "", &result);
        if (err == 1) {
            Fail("the plug-in did not register QERN_External");
            return kExitFailure;
        }
        std::string out = o.raw ? TextToMacRoman(result) : TextToUtf8(result) + "\n";
        if (!WriteResult(out)) {
            Fail(std::string("cannot write the result to standard output: ") + strerror(errno));
            return kExitFailure;
        }
        return kExitOk;
    }
    if (o.command == "version") {
        std::u32string result;
        if (host->CallVersion(&result) == 1) {
            Fail("the plug-in did not register QERN_Version");
            return kExitFailure;
        }
        PrintResult(TextToUtf8(result));
        return sOutputFailed ? kExitFailure : kExitOk;
    }
    if (o.command == "run") {
        std::string error;
        bool ok = solution->RunFile(o.args[0], std::vector<std::string>(o.args.begin() + 1, o.args.end()),
                                    &error);
        if (host->exitRequested())
            return host->exitStatus();
        if (!ok) {
            Fail(error);
            return kExitFailure;
        }
        /* Events already on their way to us (a script the solution asked
         * for just before it ended) still run. */
        host->Settle();
        if (host->exitRequested())
            return host->exitStatus();
        return Host::interrupted ? kExitFailure : kExitOk;
    }
    return RunSession(host, solution, interactive);
}

int Main(int argc, char** argv)
{
    EnsureStandardDescriptors();
    Options o;
    int early = ParseCommandLine(argc, argv, &o);
    if (early >= 0)
        return early;

    std::string sigText = !o.signature.empty() ? o.signature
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
                            : ExecutableFolder() + "/QERN.fmplugin";
    std::string bundle, module, error;
    if (!LocateBundle(given, &bundle, &module, &error)) {
        Fail(error);
        return kExitFailure;
    }
    void* lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char* why = dlerror();
        Fail("cannot load the plug-in module " + module + ": " + (why != nullptr ? why : "unknown error"));
        return kExitFailure;
    }
    auto entry = reinterpret_cast<FMX_ExternCallProcPtr>(dlsym(lib, "FMExternCallProc"));
    if (entry == nullptr) {
        Fail("the plug-in module " + module + " has no entry FMExternCallProc");
        dlclose(lib);
        return kExitFailure;
    }

    if (!InstallFiles(o.files, &error)) {
        Fail(error);
        dlclose(lib);
        return kExitUsage;
    }

    InstallSignalHandlers();
    /* A run or a session waits for events, so it is on the bus from the start;
     * a call or the version connects only when the plug-in first needs it. */
    if (o.command == "run" || o.command.empty()) {
        if (!HostBusOpen(signature, &error)) {
            Fail(error);
            dlclose(lib);
            return kExitFailure;
        }
    } else {
        HostBusOpenOnFirstUse(signature);
    }

    bool interactive = o.command.empty() ? isatty(0) != 0 : isatty(0) != 0 && isatty(2) != 0;
    int status = kExitFailure;
    {
        auto host = std::make_unique<Host>(signature, interactive,
                                           o.strict ? ServicesMode::Strict
                                                    : ServicesModeFromSetting(ServicesMode::Fast));
        host->InstallSeams();
        host->services.SetBundle(bundle);
        host->services.SetEntry(entry);
        auto solution = std::make_unique<Solution>(host.get());
        Solution* sol = solution.get();
        host->SetScriptRunner([sol](const std::string& name) { return sol->RunScript(name); });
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
        if (!host->services.FirstViolation().empty())
            host->ui.Log("qern-host: the plug-in broke the host's rules: " +
                         host->services.FirstViolation());
        EV_RemoveHandler(FMX_MakeQuadChar('m', 'i', 's', 'c'), FMX_MakeQuadChar('d', 'o', 's', 'c'));
        UI_Install(nullptr);
        CLK_Install(nullptr);
        RemoveFiles();
        HostBusClose();
        solution.reset();
    }
    if (status == kExitOk && HostBusFailed())
        status = kExitFailure;
    dlclose(lib);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        StopPrivateBus();
        fprintf(stderr, "qern-host: %s\n", e.what());
        return kExitFailure;
    }
}
