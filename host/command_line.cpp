/*
 * command_line.cpp: the qern-host command line: options read as getopt_long
 * reads them, the help, and the one-shot commands.
 */
#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <getopt.h>

#include "host.h"
#include "lua_solution.h"
#include "operation_names.h"
#include "session.h"
#include "session_text.h"

namespace qern {

namespace {

const char kUsage[] =
    "usage: qern-host [OPTIONS] [call [--raw] NAME [PARAM] | version | names [PREFIX] |\n"
    "                            run FILE.lua [ARG...] | explain CODE]";

const char kHelp[] =
    "Usage: qern-host [OPTIONS] call [--raw] NAME [PARAM]\n"
    "  or:  qern-host [OPTIONS] version | names [PREFIX] | run FILE.lua [ARG...]\n"
    "  or:  qern-host explain CODE\n"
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
    "                          those that hold it; exit status 1 when none holds it)\n"
    "  explain CODE            what an error code or error text of the plug-in\n"
    "                          means and what to do about it\n"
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
    "Options (--opt VALUE or --opt=VALUE) go anywhere on the line, before or after\n"
    "the command, until --; what follows -- is never an option (call -- NAME -5),\n"
    "nor what follows the solution's file of run (run FILE.lua --its-own-option):\n"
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
    "  --raw                   with call: the result's bytes exactly\n"
    "  --bus ADDRESS           the bus to join instead of DBUS_SESSION_BUS_ADDRESS\n"
    "  --print-bus             run and a session: the bus address as the first line\n"
    "                          of standard output, for peers started by hand\n"
    "                          (qern-peer --bus ADDRESS)\n"
    "  --warn-dropped          a note on standard error for each parameter of an\n"
    "                          incoming message that the plug-in does not keep for\n"
    "                          the solution (messages.md tells which it keeps)\n"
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
    "The documents: host.md (the Lua API), operations.md (the operations), messages.md\n"
    "(messages with peers, sharing a bus), errors.md (what codes mean), and the\n"
    "examples/ folder, in share/doc/qern of the install (host/, docs/ and examples/\n"
    "of the sources).\n";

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
    kOptRaw,
    kOptPrintBus,
    kOptBus,
    kOptWarnDropped,
};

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
    {"raw", no_argument, nullptr, kOptRaw},
    {"print-bus", no_argument, nullptr, kOptPrintBus},
    {"bus", required_argument, nullptr, kOptBus},
    {"warn-dropped", no_argument, nullptr, kOptWarnDropped},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

/* " (did you mean NAME?)" for a word one or two letters off a command, or
 * the start of one; "" otherwise. */
std::string NearestCommand(const std::string& word)
{
    static const char* const kCommands[] = {"call", "version", "names", "run", "explain"};
    const char* best = nullptr;
    size_t bestDistance = 3;
    for (const char* c : kCommands) {
        std::string command = c;
        size_t d = EditDistance(word, command);
        if (word.size() >= 2 && command.compare(0, word.size(), word) == 0)
            d = 0;
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best == nullptr ? "" : std::string(" (did you mean ") + best + "?)";
}

std::string OptionName(int code)
{
    for (const struct option* o = kLongOptions; o->name != nullptr; ++o)
        if (o->val == code)
            return std::string("--") + o->name;
    return std::string("-") + char(code);
}


} // namespace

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

/* A negative number ("-222", "-5.5") is a code or a parameter, never an
 * option: it is marked so that getopt_long passes it by, and unmarked after. */
static const char kNumberMark = '\x1f';

static bool IsNegativeNumber(const char* word)
{
    if (word[0] != '-' || !(isdigit((unsigned char)word[1]) || word[1] == '.'))
        return false;
    for (const char* p = word + 1; *p != 0; ++p)
        if (!isdigit((unsigned char)*p) && *p != '.')
            return false;
    return true;
}

static std::string Unmarked(const char* word)
{
    return word[0] == kNumberMark ? std::string(word + 1) : std::string(word);
}

static int ParseMarked(int argc, char** argv, Options* o);
static int ParseHostWords(int argc, char** argv, Options* o);

/* Whether word is a long option that takes its value from the next word
 * (--plugin PATH, or a unique abbreviation of one, without "=VALUE"). */
static bool TakesNextWord(const char* word)
{
    if (strncmp(word, "--", 2) != 0 || strchr(word, '=') != nullptr)
        return false;
    size_t n = strlen(word + 2);
    const struct option* match = nullptr;
    for (const struct option* opt = kLongOptions; opt->name != nullptr; ++opt)
        if (strncmp(opt->name, word + 2, n) == 0) {
            if (strlen(opt->name) == n)
                return opt->has_arg == required_argument;
            if (match != nullptr)
                return false; /* ambiguous: getopt_long refuses it */
            match = opt;
        }
    return match != nullptr && match->has_arg == required_argument;
}

/* The words after a solution's file belong to the solution: "run FILE ARG…"
 * ends the host's options at FILE, so that a solution takes options of its
 * own (threatzone.lua --geojson F). The index of the first such word, or
 * argc. */
static int SolutionWordsStart(int argc, char** argv)
{
    int positional = 0;
    bool run = false;
    bool afterEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (!afterEnd && strcmp(w, "--") == 0) {
            afterEnd = true;
            continue;
        }
        if (!afterEnd && w[0] == '-' && w[1] != 0 && !IsNegativeNumber(w)) {
            if (TakesNextWord(w))
                ++i;
            continue;
        }
        if (positional == 0)
            run = strcmp(w, "run") == 0;
        if (++positional == 2 && run)
            return i + 1;
    }
    return argc;
}

/* Returns -1 to go on, else the exit status. */
int ParseCommandLine(int argc, char** argv, Options* o)
{
    int solutionWords = SolutionWordsStart(argc, argv);
    int status = ParseHostWords(solutionWords, argv, o);
    if (status == -1)
        for (int i = solutionWords; i < argc; ++i)
            o->args.push_back(argv[i]);
    return status;
}

/* The command line up to a solution's own words. */
static int ParseHostWords(int argc, char** argv, Options* o)
{
    std::vector<std::string> marked;
    marked.reserve(size_t(argc));
    for (int i = 0; i < argc; ++i) {
        bool afterEnd = false;
        for (int j = 1; j < i; ++j)
            afterEnd = afterEnd || strcmp(argv[j], "--") == 0;
        marked.push_back(i > 0 && !afterEnd && IsNegativeNumber(argv[i]) ? kNumberMark + std::string(argv[i])
                                                                         : std::string(argv[i]));
    }
    std::vector<char*> words;
    for (std::string& m : marked)
        words.push_back(m.data());
    words.push_back(nullptr);
    return ParseMarked(argc, words.data(), o);
}

static int ParseMarked(int argc, char** argv, Options* o)
{
    /* Options may come anywhere, before and after the command, until "--";
     * a parameter that begins with '-' goes after "--". ':': a missing value
     * is told apart from an unknown option. */
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":hV", kLongOptions, nullptr)) != -1) {
        int64_t n = 0;
        std::string value = optarg != nullptr ? Unmarked(optarg) : "";
        if (optarg != nullptr)
            optarg = value.data();
        switch (c) {
        case 'h':
            fputs(kHelp, stdout);
            return fflush(stdout) == 0 ? kExitOk : kExitFailure;
        case 'V':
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
            o->interfaceVersion = int16_t(n);
            break;
        case kOptStrict:
            o->strict = true;
            break;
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
        case kOptRaw:
            o->raw = true;
            break;
        case kOptWarnDropped:
            o->warnDropped = true;
            break;
        case kOptPrintBus:
            o->printBus = true;
            break;
        case kOptBus:
            if (optarg[0] == 0)
                return UsageError("--bus needs an address");
            o->bus = optarg;
            break;
        case ':':
            return UsageError(OptionName(optopt) + " needs a value");
        default: {
            /* optind has moved past the word that was not understood. */
            std::string word = argv[optind - 1];
            if (word.rfind("--", 0) != 0 && optopt != 0)
                word = std::string("-") + char(optopt);
            size_t eq = word.find('=');
            if (word.rfind("--", 0) == 0 && eq != std::string::npos) {
                std::string name = word.substr(0, eq);
                for (const struct option* opt = kLongOptions; opt->name != nullptr; ++opt)
                    if (name == std::string("--") + opt->name)
                        return UsageError(name + " takes no value");
            }
            if (word.size() > 1 && (isdigit((unsigned char)word[1]) || word[1] == '.'))
                return UsageError("unknown option " + word +
                                  "; a parameter that begins with '-' goes after --, as in "
                                  "qern-host call -- NAME " + word);
            return UsageError("unknown option " + word);
        }
        }
    }
    int i = optind;
    if (o->showVersion) {
        if (i < argc)
            return UsageError("--version takes no command");
        o->command = "version";
        return -1;
    }
    if (i >= argc)
        return -1;
    o->command = Unmarked(argv[i++]);
    for (; i < argc; ++i)
        o->args.push_back(Unmarked(argv[i]));
    if (o->raw && o->command != "call")
        return UsageError("--raw goes with call");
    if (o->command == "call") {
        if (!o->args.empty() && o->args[0] == "--raw") {
            o->raw = true;
            o->args.erase(o->args.begin());
        }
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
    } else if (o->command == "explain") {
        if (o->args.empty())
            return UsageError("explain needs an error code or an error text");
    } else {
        return UsageError("unknown command " + o->command + NearestCommand(o->command));
    }
    return -1;
}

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
        std::string text = TextToUtf8(result);
        std::string out = o.raw ? TextToMacRoman(result) : ResultAsLines(text);
        if (!WriteResult(out)) {
            Fail(std::string("cannot write the result to standard output: ") + strerror(errno));
            return kExitFailure;
        }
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
        return OutputFailed() ? kExitFailure : kExitOk;
    }
    if (o.command == "names") {
        if (!ListNames(host, o.args.empty() ? "" : o.args[0]))
            return kExitFailure;
        return OutputFailed() ? kExitFailure : kExitOk;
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

} // namespace qern
