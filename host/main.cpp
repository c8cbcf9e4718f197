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
#include <getopt.h>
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
#include "operation_names.h"
#include "platform/bus.h"
#include "platform/processes.h"
#include "private_bus.h"
#include "session_text.h"

using namespace qern;

namespace {

// Main ends the run at once when ParseCommandLine returns 0 or more and goes on at -1, so an exit
// status here must stay non-negative.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnknownName = 3;
// kHelp spells out this number and the default signature as plain text, so a change here has to be
// made there too.
constexpr int16_t kDefaultInterfaceVersion = 52;
constexpr const char* kDefaultSignature = "QHST";

const char kUsage[] =
    "usage: qern-host [OPTIONS] [call [--raw] NAME [PARAM] | version | names [PREFIX] |\n"
    "                            run FILE.lua [ARG...]]";

const char kHelp[] =
    "Usage: qern-host [OPTIONS] call [--raw] NAME [PARAM]\n"
    "  or:  qern-host [OPTIONS] version | names [PREFIX] | run FILE.lua [ARG...]\n"
    "  or:  qern-host [OPTIONS]\n"
    "qern-host is the host application for the QERN plug-in. It loads the plug-in\n"
    "bundle, calls it as the host does, and runs database solutions written in Lua.\n"
    "\n"
    "Commands:\n"
    "  call NAME [PARAM]       one QERN_External(NAME; PARAM) call; prints the result\n"
    "                          as UTF-8, its carriage returns as line ends, and a\n"
    "                          newline unless the result ends with a line end\n"
    "  call --raw NAME [PARAM]\n"
    "                          the same, printing the result's bytes exactly as the\n"
    "                          plug-in made them (Mac OS Roman), nothing added\n"
    "  version                 prints QERN_Version's result\n"
    "  names [PREFIX]          lists the operations the plug-in answers: those that\n"
    "                          begin with PREFIX, letter case aside (when none does,\n"
    "                          those that hold it)\n"
    "  run FILE.lua [ARG...]   runs a solution file (its scripts, windows, menus and\n"
    "                          calls); the global arg holds FILE.lua at 0, ARGs from 1\n"
    "  (none)                  a session: each line NAME|PARAM or NAME PARAM calls\n"
    "                          QERN_External; in PARAM \\r, \\n, \\t, \\\\ and \\xNN (a\n"
    "                          Mac OS Roman code) stand for those characters; lines\n"
    "                          starting with ':' are commands (:help, :names). On a\n"
    "                          terminal: line editing, Tab completes operation names,\n"
    "                          history kept in $XDG_DATA_HOME/qern/history (else\n"
    "                          ~/.local/share/qern/history), an empty result shown\n"
    "                          as (empty).\n"
    "\n"
    "Options (--opt VALUE or --opt=VALUE):\n"
    "  --plugin PATH           the plug-in bundle (a .fmplugin folder, or the module\n"
    "                          file inside one); default: the QERN_PLUGIN setting,\n"
    "                          else QERN.fmplugin next to qern-host, else\n"
    "                          ../lib/qern/QERN.fmplugin from it (an installed tree)\n"
    "  --signature SIGN        the host's signature, one to four characters; default:\n"
    "                          the QERN_SIGNATURE setting, else QHST\n"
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
    "  -h, --help              this text\n"
    "  -V, --version           the versions of qern-host and of the plug-in\n"
    "\n"
    "Results go to standard output; dialogs and the host's notes to standard error.\n"
    "Exit status: 0, unless the host itself failed (1: no bundle, a module that cannot\n"
    "be loaded, a plug-in that refuses to start, no bus, a solution that fails), the\n"
    "command line is wrong (2), or call named an operation the plug-in does not\n"
    "have (3: its answer on standard output, the nearest names on standard error).\n"
    "Dialog answers a solution queued and left unused are reported at the end.\n"
    "\n"
    "The bus is DBUS_SESSION_BUS_ADDRESS when set; otherwise qern-host starts a\n"
    "private dbus-daemon for its run; call, version and names connect only once the\n"
    "plug-in first sends an event or asks after an application. The host owns its\n"
    "signature's name there; a second host with the same signature is refused (give\n"
    "it another --signature), except that call, version and names then go on with a\n"
    "private bus of their own, and so they do when DBUS_SESSION_BUS_ADDRESS names a\n"
    "bus that is gone.\n"
    "See host/README.md for the Lua API and docs/operations.md for the operations.\n";

// What the command line asked for, before settings are looked at. An empty plugin or an unset
// signatureGiven makes Main turn to the environment and then to the built-in default. A count of 0
// in failAlloc or failIO means no failure was asked for; the parser accepts only 1 and up, so 0
// cannot come from the user.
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
    std::vector<std::string> args; /* the command's arguments */
};

// Only writes the message; the caller still has to return a status of its own.
void Fail(const std::string& message)
{
    fprintf(stderr, "qern-host: %s\n", message.c_str());
}

// Returns the usage status, so that a check can report and leave in a single return statement.
int UsageError(const std::string& message)
{
    Fail(message);
    fprintf(stderr, "%s\n(qern-host --help tells more)\n", kUsage);
    return kExitUsage;
}

// Accepts a decimal number only when the whole text is used up and it lies within low and high,
// both included. On failure *out keeps its old value, which lets a caller set a default first, as
// :idle does with 1.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out)
{
    if (text.empty())
        return false;
    // strtoll tells of overflow only through errno and does not clear it on success, so an old
    // error would otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    // With "12x" end stops at the x, so *end is not 0 and the text is refused; with "abc" no digit
    // is read and end stays at the start.
    if (errno != 0 || end == text.c_str() || *end != 0 || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// The codes start at 256, above every character value, so that a long option cannot be mistaken
// for 'h', 'V' or the ':' and '?' that getopt_long itself returns.
enum {
    kOptPlugin = 256,
    kOptSignature,
    kOptInterfaceVersion,
    kOptVersionNumber,
    kOptStrict,
    kOptFailAlloc,
    kOptFailAllocPersistent,
    kOptFailIO,
    kOptAppFolder,
    kOptApplications,
};

// The entry with a null name ends the table, both for getopt_long and for the loops here that walk
// it. Codes must be unique, since OptionName takes the first entry that matches.
const struct option kLongOptions[] = {
    {"plugin", required_argument, nullptr, kOptPlugin},
    {"signature", required_argument, nullptr, kOptSignature},
    {"interface-version", required_argument, nullptr, kOptInterfaceVersion},
    {"version-number", required_argument, nullptr, kOptVersionNumber},
    {"strict", no_argument, nullptr, kOptStrict},
    {"fail-alloc", required_argument, nullptr, kOptFailAlloc},
    {"fail-alloc-persistent", required_argument, nullptr, kOptFailAllocPersistent},
    {"fail-io", required_argument, nullptr, kOptFailIO},
    {"app-folder", required_argument, nullptr, kOptAppFolder},
    {"applications", required_argument, nullptr, kOptApplications},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Turns a code back into the spelling the user typed: kOptVersionNumber gives --version-number
// although it shares a case with --interface-version. A code that is not in the table is taken as
// a letter, so 'x' gives -x.
std::string OptionName(int code)
{
    for (const struct option* o = kLongOptions; o->name != nullptr; ++o)
        if (o->val == code)
            return std::string("--") + o->name;
    return std::string("-") + char(code);
}

/* Returns -1 to go on, else the exit status. */
int ParseCommandLine(int argc, char** argv, Options* o)
{
    /* '+': options end at the command, whose own arguments may begin with '-';
     * ':': a missing value is told apart from an unknown option. */
    opterr = 0;
    // getopt keeps its position in this global; together with opterr at 0, which silences its own
    // messages, it is set before the first call.
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, "+:hV", kLongOptions, nullptr)) != -1) {
        int64_t n = 0;
        switch (c) {
        case 'h':
            fputs(kHelp, stdout);
            // Help is acted on as soon as it is met, so options after it are not looked at.
            // Flushing here makes a full disk or a closed pipe show in the exit status.
            return fflush(stdout) == 0 ? kExitOk : kExitFailure;
        case 'V':
            // Only noted, so that a --plugin or --signature further along the line still counts
            // for the plug-in's version.
            o->showVersion = true;
            break;
        case kOptPlugin:
            if (optarg[0] == 0)
                return UsageError("--plugin needs a path");
            o->plugin = optarg;
            break;
        case kOptSignature:
            if (optarg[0] == 0 || strlen(optarg) > 4)
                return UsageError(std::string("--signature needs one to four characters, not \"") +
                                  optarg + "\"");
            o->signature = optarg;
            o->signatureGiven = true;
            break;
        case kOptInterfaceVersion:
        case kOptVersionNumber:
            if (!ParseInteger(optarg, -32768, 32767, &n))
                return UsageError(OptionName(c) + " needs a whole number from -32768 to 32767");
            // The range check above makes this narrowing lossless.
            o->interfaceVersion = int16_t(n);
            break;
        case kOptStrict:
            o->strict = true;
            break;
        // Both options fill the same count, so the last one given wins along with its kind:
        // --fail-alloc 3 followed by --fail-alloc-persistent 5 fails the 5th and every later one.
        case kOptFailAlloc:
        case kOptFailAllocPersistent:
            if (!ParseInteger(optarg, 1, INT64_MAX / 2, &n))
                return UsageError(OptionName(c) + " needs a whole number of 1 or more");
            o->failAlloc = n;
            o->failAllocPersistent = c == kOptFailAllocPersistent;
            break;
        case kOptFailIO:
            if (!ParseInteger(optarg, 1, INT32_MAX, &n))
                return UsageError("--fail-io needs a whole number of 1 or more");
            o->failIO = n;
            break;
        case kOptAppFolder:
            if (optarg[0] == 0)
                return UsageError("--app-folder needs a folder");
            o->files.appFolder = optarg;
            break;
        case kOptApplications:
            if (optarg[0] == 0)
                return UsageError("--applications needs a folder");
            o->files.applications = optarg;
            break;
        case ':':
            // For a missing value getopt_long leaves the option's code in optopt, which OptionName
            // turns into its long name.
            return UsageError(OptionName(optopt) + " needs a value");
        default: {
            /* optind has moved past the word that was not understood. */
            std::string word = argv[optind - 1];
            // For an unknown short option optopt holds the letter, so -Vx is reported as -x. An
            // unknown long option leaves optopt at 0 and keeps its whole word.
            if (word.rfind("--", 0) != 0 && optopt != 0)
                word = std::string("-") + char(optopt);
            // A known option that takes no value also ends up here when it is given one:
            // --strict=1 is cut at the '=' to --strict, found in the table, and gets its own
            // message. A name that is not in the table, as in --bogus=1, falls through to the
            // unknown option message.
            size_t eq = word.find('=');
            if (word.rfind("--", 0) == 0 && eq != std::string::npos) {
                std::string name = word.substr(0, eq);
                for (const struct option* opt = kLongOptions; opt->name != nullptr; ++opt)
                    if (name == std::string("--") + opt->name)
                        return UsageError(name + " takes no value");
            }
            return UsageError("unknown option " + word);
        }
        }
    }
    int i = optind;
    if (o->showVersion) {
        if (i < argc)
            return UsageError("--version takes no command");
        // From here on --version is the version command; showVersion stays set, so that Main
        // prints the host's own version first.
        o->command = "version";
        return -1;
    }
    // No command leaves the string empty, which the rest of the program takes as a request for a
    // session.
    if (i >= argc)
        return -1;
    o->command = argv[i++];
    for (; i < argc; ++i)
        o->args.push_back(argv[i]);
    if (o->command == "call") {
        // getopt_long stopped at the command word, so --raw is still an ordinary argument and is
        // taken off by hand. It counts only before the name: in call Foo --raw it is the
        // parameter.
        if (!o->args.empty() && o->args[0] == "--raw") {
            o->raw = true;
            o->args.erase(o->args.begin());
        }
        // A -- ends the options of call, so that an operation whose name is --raw can be reached
        // with call -- --raw.
        if (!o->args.empty() && o->args[0] == "--")
            o->args.erase(o->args.begin());
        if (o->args.empty())
            return UsageError("call needs the name of an operation");
        if (o->args.size() > 2)
            return UsageError("call takes a name and one parameter; quote a parameter with spaces");
    } else if (o->command == "version") {
        if (!o->args.empty())
            return UsageError("version takes no arguments");
    } else if (o->command == "names") {
        if (o->args.size() > 1)
            return UsageError("names takes at most one prefix");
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

// Joins surrogate pairs into single code points before the conversion. D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600, and the second unit is skipped. A surrogate without its partner
// is passed on as it is.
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

/* ---- the session ----------------------------------------------------- */

struct Session {
    Host* host;
    Solution* solution;
    bool interactive;
    // Set by :quit, by end of input or after an exit request. The loop in RunSession stops on it,
    // and once it is set OnStdinReadable runs no further lines.
    bool quit = false;
    std::string partial; /* a line being read without readline */
    size_t scanned = 0;  /* bytes of partial known to hold no line break */
};

// Readline's callbacks carry no argument of ours, so they find the session here. It points at a
// local of RunSession and is null outside that call.
Session* sSession = nullptr;
/* The names the loaded plug-in answers: for :names, completion and hints. */
OperationNames sNames;

/* Writes a result; false when standard output would not take it (a closed
 * pipe, a full disk), which the caller reports. */
bool WriteResult(const std::string& bytes)
{
    // The length is given, so zero bytes in a result are written like others. Flushing at once
    // brings a failure to light here and keeps the output in step with the unbuffered notes on
    // standard error.
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    return fflush(stdout) == 0 && ferror(stdout) == 0;
}

// Keeps PrintLines to a single complaint however many writes fail, and turns a session, version or
// names run that would have ended well into status 1.
bool sOutputFailed = false;

void PrintLines(const std::string& lines)
{
    if (!WriteResult(lines) && !sOutputFailed) {
        sOutputFailed = true;
        fprintf(stderr, "qern-host: cannot write to standard output: %s\n", strerror(errno));
    }
}

void PrintResult(const std::string& text)
{
    PrintLines(ResultAsLines(text));
}

// Serves Tab completion only. SessionLine compares the words on its own and SessionHelp lists them
// as text, so a new command needs all three. The null ends the list for NextCompletion.
const char* const kSessionCommands[] = {":version", ":names", ":idle", ":run", ":windows",
                                        ":help", ":quit", nullptr};

void SessionHelp()
{
    fputs("NAME|PARAM or NAME PARAM   calls QERN_External(NAME; PARAM); in PARAM \\r, \\n,\n"
          "                           \\t and \\\\ stand for CR, LF, tab and a backslash,\n"
          "                           \\xNN for the Mac OS Roman character of code NN\n"
          ":version                   QERN_Version()\n"
          ":names [PREFIX]            the operations the plug-in answers (Tab completes)\n"
          ":idle [N]                  N idle calls (default 1)\n"
          ":run FILE.lua [ARG...]     runs a solution file in this session\n"
          ":windows                   the window list, front first\n"
          ":help                      this text\n"
          ":quit                      ends the session (so does end of input)\n"
          "A result's lines are shown as lines; an empty result as (empty) on a terminal.\n",
          stdout);
    fflush(stdout);
}

void ListNames(Host* host, const std::string& prefix)
{
    // Without a list from the bundle there is nothing to search. RunCommand asks known() again
    // afterwards to turn this case into a failure; a prefix that matches nothing is only noted and
    // leaves the status at 0.
    if (!sNames.known()) {
        host->ui.Log("qern-host: the plug-in bundle " + host->services.Bundle() +
                     " lists no operations (Resources/Operations.txt)");
        return;
    }
    /* Those that begin so; when none does, those that hold the text. */
    std::vector<std::string> names = sNames.Matching(prefix);
    if (names.empty())
        names = sNames.Containing(prefix);
    if (names.empty())
        host->ui.Log("qern-host: no operation name holds \"" + prefix + "\"");
    std::string text;
    for (const std::string& n : names)
        text += n + "\n";
    if (!text.empty())
        PrintLines(text);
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

// Runs one line of a session, from readline or from piped input. The copy is taken by value
// because it is trimmed in place. Failures are logged and the session goes on; only :quit sets
// quit here.
void SessionLine(Session* s, std::string line)
{
    // Input with CR LF line ends still carries its CR, since the reader cuts at LF alone; left in
    // place it would become part of the parameter.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return;
    line.erase(0, first);
    if (line[0] == ':') {
        std::vector<std::string> w = Words(line.substr(1));
        // A lone ':' gives no words; it then goes on as an empty command and gets the message for
        // unknown ones.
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
        } else if (cmd == "names") {
            ListNames(s->host, w.size() > 1 ? w[1] : "");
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
    // The first space or bar ends the name and everything after it belongs to the parameter: "Op|a
    // b" passes "a b" and "Op a|b" passes "a|b". With neither, the whole line is the name and the
    // parameter is empty. Escapes are decoded after the cut, so an escaped bar or space in the
    // parameter cannot move it.
    size_t cut = line.find_first_of(" |");
    std::string name = line.substr(0, cut);
    std::string param = cut == std::string::npos ? "" : DecodeEscapes(line.substr(cut + 1));
    std::u32string result;
    FMX_Err err = s->host->CallExternal(name, param, &result);
    // Only 1 means that there is no such function to call. With another code the plug-in's result
    // is still shown.
    if (err == 1) {
        s->host->ui.Log("qern-host: QERN_External is not registered");
        return;
    }
    std::string text = TextToUtf8(result);
    // The marker and its terminal colour codes appear only when standard output is a terminal, so
    // that they do not end up in a file or pipe.
    if (text.empty() && isatty(1))
        PrintLines("\x1b[2m(empty)\x1b[0m\n");
    else
        PrintResult(text);
    // The test needs the plug-in's answer as well as the name, so the hint comes after the result
    // has been printed.
    if (sNames.IsUnknown(name, text))
        s->host->ui.Log(UnknownNameHint(sNames, name, ":names"));
}

/* Tab completion: operation names and session commands as the first word,
 * file names after :run, nothing inside a parameter. */
std::vector<std::string> sCompletions;

// Readline calls this with state 0 to start a word and then again until it gets null. The matches
// are therefore gathered once, and the list and position are kept between calls.
char* NextCompletion(const char* text, int state)
{
    static size_t next = 0;
    if (state == 0) {
        next = 0;
        sCompletions.clear();
        std::string t = text;
        if (!t.empty() && t[0] == ':') {
            // Session commands match by exact prefix, so ":n" offers :names. The text keeps its
            // colon because readline does not break words there by default.
            for (const char* const* c = kSessionCommands; *c != nullptr; ++c)
                if (std::string(*c).compare(0, t.size(), t) == 0)
                    sCompletions.push_back(*c);
        } else {
            sCompletions = sNames.Matching(t);
        }
    }
    if (next >= sCompletions.size())
        return nullptr;
    // Readline frees each match it is given, so it must get a malloc copy and not a pointer into
    // sCompletions.
    return strdup(sCompletions[next++].c_str());
}

char** CompleteSessionLine(const char* text, int start, int)
{
    // Stops readline from falling back to file names when nothing matches; this has to be set
    // again at each attempt, and only :run lifts it below.
    rl_attempted_completion_over = 1;
    std::string before(rl_line_buffer, size_t(start));
    // Nothing but blanks before the word means that it is the first one, the only place where
    // names and commands are offered.
    if (before.find_first_not_of(" \t") == std::string::npos)
        return rl_completion_matches(text, NextCompletion);
    std::vector<std::string> w = Words(before);
    if (!w.empty() && w[0] == ":run")
        rl_attempted_completion_over = 0; /* readline's own file names */
    return nullptr;
}

void OnReadlineLine(char* line)
{
    // Null is end of input, Ctrl-D on an empty line. The newline leaves the shell's prompt on a
    // line of its own.
    if (line == nullptr) {
        sSession->quit = true;
        rl_callback_handler_remove();
        fputc('\n', stdout);
        return;
    }
    if (line[0] != 0) {
        /* A line typed again moves to the end: each is kept once. */
        for (int i = history_length - 1; i >= 0; --i) {
            // history_get counts from history_base while remove_history counts from 0, hence the
            // two forms of the index. Going from the end down keeps the entries still to be
            // visited at their places after a removal.
            HIST_ENTRY* old = history_get(history_base + i);
            if (old != nullptr && strcmp(old->line, line) == 0)
                free_history_entry(remove_history(i));
        }
        add_history(line);
    }
    // Readline hands over a malloc buffer. It is copied and freed before the line runs, so that an
    // exception from the command does not leak it.
    std::string text = line;
    free(line);
    SessionLine(sSession, text);
    if (sSession->host->exitRequested())
        sSession->quit = true;
    // Readline shows the next prompt as soon as this callback returns, unless the handler is gone
    // by then.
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
    // Reads the descriptor directly: stdio could take in several lines at once and keep them in
    // its buffer, where waiting on the descriptor would not see them.
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
        return;
    // End of input and a read error both end the session. A last line without a line end is still
    // run first.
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
        // With "A|1\nB|2\nC" two lines run and start ends at 8. Erasing up to there leaves "C"
        // with scanned at 1, so the next search begins after it. When a line sets quit, the lines
        // behind it are not run.
        std::string line = partial.substr(start, nl - start);
        start = nl + 1;
        SessionLine(sSession, line);
        if (sSession->host->exitRequested())
            sSession->quit = true;
    }
    partial.erase(0, start);
    sSession->scanned = partial.size();
}

/* The history of interactive sessions, kept between them in the user's data
 * folder (created for this user only). */
const int kHistoryLines = 1000;

// Returns the path for SaveHistory to use at the end, or an empty string, with which both do
// nothing. The limit is set before reading, so that it also holds for what the file brings in.
std::string LoadHistory()
{
    std::string file = HistoryFile();
    if (file.empty())
        return "";
    stifle_history(kHistoryLines);
    read_history(file.c_str()); /* none yet is fine */
    return file;
}

void SaveHistory(Host* host, const std::string& file)
{
    if (file.empty())
        return;
    /* Make the folders on the way, as mkdir -p does. */
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        mkdir(file.substr(0, slash).c_str(), 0700);
    // write_history returns 0 or an errno value, so strerror is given the result and not errno.
    int err = write_history(file.c_str());
    if (err != 0) {
        host->ui.Log("qern-host: cannot keep the session history in " + file + ": " + strerror(err));
        return;
    }
    chmod(file.c_str(), 0600); /* what this user typed is for this user */
    history_truncate_file(file.c_str(), kHistoryLines);
}

int RunSession(Host* host, Solution* solution, bool interactive)
{
    // Filled by position, so the values must follow the order of the fields in Session.
    Session s{host, solution, interactive, false, std::string(), 0};
    sSession = &s;
    std::string historyFile;
    if (interactive) {
        std::u16string name = host->services.GetString(128, 256, u'\0');
        fprintf(stdout, "%s in qern-host (signature %s, bus %s). Type :help for help.\n",
                Utf16ToUtf8(name).c_str(), SignatureText(host->signature).c_str(), BUS_Address());
        fflush(stdout);
        historyFile = LoadHistory();
        // Keeps readline from putting its own signal handlers over OnSignal, which has to see
        // Ctrl-C. Like the completion hook, it is set before the handler is installed and the
        // first prompt appears.
        rl_catch_signals = 0;
        rl_attempted_completion_function = CompleteSessionLine;
        rl_callback_handler_install("qern> ", OnReadlineLine);
    }
    while (!s.quit && !host->exitRequested()) {
        host->Wait(INFINITY, 0, OnStdinReadable, &s.quit);
        // A signal ends a piped session, with the flag left set so that the status below becomes
        // 1. At a prompt it is used up here.
        if (Host::interrupted) {
            if (!interactive)
                break;
            /* Ctrl-C at the prompt forgets the line being typed. */
            Host::interrupted = 0;
            // Without this reset the third Ctrl-C of a long session would reach the limit in
            // OnSignal and end the process.
            sSignals = 0;
            // The unfinished line is dropped first, then the cursor moves down. rl_on_new_line
            // tells readline about that move, or it would redraw the prompt at the wrong place.
            rl_free_line_state();
            rl_replace_line("", 0);
            fputc('\n', stdout);
            rl_on_new_line();
            rl_redisplay();
        }
    }
    // When quit is set OnReadlineLine has removed the handler already. This covers an exit
    // requested from elsewhere while the prompt was up, and gives the terminal its normal mode
    // back.
    if (interactive && !s.quit)
        rl_callback_handler_remove();
    if (interactive)
        SaveHistory(host, historyFile);
    sSession = nullptr;
    // A status the solution asked for goes before the host's own view of how the session went.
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

// Runs the one command and returns the exit status. Main calls it between the plug-in's
// initialisation and its shutdown, so it must return and not exit, whatever happens.
int RunCommand(const Options& o, Host* host, Solution* solution, bool interactive)
{
    if (o.command == "call") {
        std::u32string result;
        FMX_Err err = host->CallExternal(o.args[0], o.args.size() > 1 ? o.args[1] : "", &result);
        if (err == 1) {
            Fail("the plug-in did not register QERN_External");
            return kExitFailure;
        }
        std::string text = TextToUtf8(result);
        // The text form is made in both cases because the test for an unknown name further down
        // needs it, even when the raw bytes are what is printed.
        std::string out = o.raw ? TextToMacRoman(result) : ResultAsLines(text);
        if (!WriteResult(out)) {
            Fail(std::string("cannot write the result to standard output: ") + strerror(errno));
            return kExitFailure;
        }
        // The answer is already on standard output at this point; status 3 lets a calling script
        // tell a wrong name from a failing host.
        if (sNames.IsUnknown(o.args[0], text)) {
            host->ui.Log(UnknownNameHint(sNames, o.args[0], "qern-host names"));
            return kExitUnknownName;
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
    if (o.command == "names") {
        ListNames(host, o.args.empty() ? "" : o.args[0]);
        if (!sNames.known())
            return kExitFailure;
        return sOutputFailed ? kExitFailure : kExitOk;
    }
    if (o.command == "run") {
        std::string error;
        bool ok = solution->RunFile(o.args[0], std::vector<std::string>(o.args.begin() + 1, o.args.end()),
                                    &error);
        // Looked at before ok, so that an exit the solution asked for decides the status even when
        // an error ended the file.
        if (host->exitRequested())
            return host->exitStatus();
        if (!ok) {
            Fail(error);
            return kExitFailure;
        }
        /* Events already on their way to us (a script the solution asked
         * for just before it ended) still run. */
        host->Settle();
        // Asked a second time because a script that ran during Settle may have requested the exit.
        if (host->exitRequested())
            return host->exitStatus();
        return Host::interrupted ? kExitFailure : kExitOk;
    }
    return RunSession(host, solution, interactive);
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

// The order matters: options, module, files, signals and bus, then host and plug-in. Before the
// host exists each failure undoes what was opened and returns; after that all paths run through
// one shutdown.
int Main(int argc, char** argv)
{
    EnsureStandardDescriptors();
    Options o;
    int early = ParseCommandLine(argc, argv, &o);
    if (early >= 0)
        return early;

    // Printed before the bundle is looked for, so the host's version comes out even when the
    // plug-in is missing.
    if (o.showVersion)
        PrintLines(std::string("qern-host ") + QERN_HOST_VERSION + "\n");

    // The option goes first, then the setting, then the default. A setting that is present but
    // empty counts as absent.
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
    // RTLD_NOW makes a missing symbol fail here with a message and not in the middle of a later
    // call; RTLD_LOCAL keeps the module's symbols from being used to resolve those of other
    // libraries.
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
     * a call, the version or the names connect only when the plug-in first
     * needs the bus, and then go on with a private bus of their own when the
     * session bus is gone or another application owns the signature there. */
    if (o.command == "run" || o.command.empty()) {
        if (!HostBusOpen(signature, &error)) {
            Fail(error);
            dlclose(lib);
            return kExitFailure;
        }
    } else {
        HostBusOpenOnFirstUse(signature, o.command);
    }

    // A session is interactive when its input is a terminal. The other commands also need a
    // terminal on standard error, because that is where dialogs are shown, while the answers are
    // typed on standard input.
    bool interactive = o.command.empty() ? isatty(0) != 0 : isatty(0) != 0 && isatty(2) != 0;
    int status = kExitFailure;
    {
        // The inner block ends the host's life before dlclose below, so its destructor still finds
        // the module's code in place.
        auto host = std::make_unique<Host>(signature, interactive,
                                           o.strict ? ServicesMode::Strict
                                                    : ServicesModeFromSetting(ServicesMode::Fast));
        host->InstallSeams();
        host->services.SetBundle(bundle);
        sNames.Load(bundle);
        host->services.SetEntry(entry);
        // The solution keeps a plain pointer to the host, so the host is made first and the
        // solution is released first.
        auto solution = std::make_unique<Solution>(host.get());
        Solution* sol = solution.get();
        // The bundle, the entry and this runner are set before Initialise, so they are in place
        // should the plug-in use them while starting.
        host->SetScriptRunner([sol](const std::string& name) { return sol->RunScript(name); });
        intptr_t init = host->services.Initialise(o.interfaceVersion);
        // Checked only after Initialise, so either failure goes through the same shutdown below;
        // status is still 1 then.
        if (!solution->ok()) {
            Fail("cannot create the Lua state");
        } else if (init < 0) {
            Fail("the plug-in refused to start with interface version " +
                 std::to_string(o.interfaceVersion) + " (it answered " + std::to_string(init) + ")");
        } else {
            // Armed after start-up, so that the count begins with the command and N means the same
            // step from run to run.
            if (o.failAlloc > 0)
                host->services.FailAllocation(o.failAlloc, o.failAllocPersistent);
            ArmFileFailure(o.failIO);
            status = RunCommand(o, host.get(), sol, interactive);
            if (o.failIO > 0)
                host->ui.Log(FileFailureReport(o.failIO));
        }
        // Both figures are taken before the failure is disarmed, and disarming comes before
        // Shutdown: a persistent failure would otherwise hit the shutdown and blur what is left
        // live.
        bool failureReached = host->services.AllocationFailed();
        int64_t counted = host->services.AllocationsSinceArmed();
        host->services.FailAllocation(0);
        // A plug-in that refused to start is not in this state and gets no shutdown call.
        if (host->services.state() == HostServices::State::Initialised)
            host->services.Shutdown();
        if (o.failAlloc > 0)
            ReportAllocationSweep(o, host->services, failureReached, counted);
        ReportUnusedAnswers(host.get());
        if (!host->services.FirstViolation().empty())
            host->ui.Log("qern-host: the plug-in broke the host's rules: " +
                         host->services.FirstViolation());
        // The event handler and the two hooks are taken out while the host still exists, so none
        // of them is left behind when it is destroyed at the end of the block.
        EV_RemoveHandler(FMX_MakeQuadChar('m', 'i', 's', 'c'), FMX_MakeQuadChar('d', 'o', 's', 'c'));
        UI_Install(nullptr);
        CLK_Install(nullptr);
        RemoveFiles();
        HostBusClose();
        solution.reset();
    }
    // A bus opened on first use can fail after the command has begun. That turns only a success
    // into 1; a more telling status such as 3 is kept.
    if (status == kExitOk && HostBusFailed())
        status = kExitFailure;
    dlclose(lib);
    return status;
}

} // namespace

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
