/*
 * peer.cpp: qern-peer, the stand-in for the peer applications (the map
 * application KRT1, the dispersion-model application NVL5, the datasheet
 * application VKCH, or any signature).
 *
 *   qern-peer [--signature SIGN] [--name NAME] [--log FILE] [--no-answer]
 *   qern-peer send --to SIGN [--from SIGN] KEY=VALUE ...
 *
 * Running, it owns its signature's name on the session bus, writes every event
 * it receives as one line of JSON to standard output (and appends it to the
 * log file), answers a HOLA with an OKHI, and sends what `send` lines on its
 * standard input ask for. It ends on `quit`, SIGTERM or SIGINT; the end of
 * its input does not end it, since a launched peer has no input. It talks to
 * the bus through the toolbox's adapter, as every application here does.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/bus.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/textconv.h"

namespace {

enum { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };
/* The longest line of standard input kept while its end has not come. */
constexpr size_t kMaxLineBytes = 64u * 1024 * 1024;

constexpr OSType kQERN = EV_Code("QERN");
constexpr OSType kAEVT = EV_Code("AEVT");
constexpr OSType kText = EV_Code("TEXT");
constexpr OSType kBlank = EV_Code("    ");

const char kUsage[] =
    "usage: qern-peer [--signature SIGN] [--name NAME] [--log FILE] [--no-answer]\n"
    "       qern-peer send --to SIGN [--from SIGN] KEY=VALUE ...\n"
    "\n"
    "Runs a peer application that owns SIGN (default: the setting QERN_SIGNATURE) on the\n"
    "session bus, prints every event it receives as a JSON line and answers HOLA with OKHI.\n"
    "Standard input: `send TO KEY=VALUE ...` sends an event, `quit` ends the peer.\n"
    "In a VALUE, \\r \\n \\t \\\\ and \\xNN stand for those bytes; quote with \" to hold spaces.\n";

struct Peer {
    OSType signature = 0;
    std::string name;  /* Mac OS Roman */
    std::string path;  /* the classic path of this program, Mac OS Roman */
    FILE* log = nullptr;
    bool answer = true;
};

Peer sPeer;
volatile sig_atomic_t sStop = 0;

void OnSignal(int)
{
    sStop = 1;
}

/* ---- texts ---- */

std::string Utf8ToRoman(const std::string& utf8)
{
    std::string out;
    int32_t n = int32_t(utf8.size());
    for (int32_t i = 0; i < n;) {
        uint32_t ch = 0;
        i += TC_DecodeUtf8(utf8.data() + i, n - i, &ch);
        out.push_back(char(TC_UnicodeToMacRoman(ch)));
    }
    return out;
}

/* A signature from its text: cut or padded with spaces to four characters. */
OSType CodeOf(const std::string& utf8)
{
    std::string roman = Utf8ToRoman(utf8);
    roman.resize(4, ' ');
    return EV_Code(roman.c_str());
}

std::string CodeText(OSType code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

/* Mac OS Roman bytes as the inside of a JSON string (UTF-8, escaped). */
void AppendJsonText(std::string* out, const char* roman, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = uint8_t(roman[i]);
        switch (b) {
        case '"': *out += "\\\""; continue;
        case '\\': *out += "\\\\"; continue;
        case '\r': *out += "\\r"; continue;
        case '\n': *out += "\\n"; continue;
        case '\t': *out += "\\t"; continue;
        case '\b': *out += "\\b"; continue;
        case '\f': *out += "\\f"; continue;
        default: break;
        }
        uint32_t ch = TC_MacRomanToUnicode(b);
        if (ch < 0x20 || ch == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", unsigned(ch));
            *out += esc;
        } else {
            char utf8[4];
            out->append(utf8, size_t(TC_EncodeUtf8(ch, utf8)));
        }
    }
}

void AppendJsonCode(std::string* out, OSType code)
{
    std::string text = CodeText(code);
    *out += '"';
    AppendJsonText(out, text.data(), text.size());
    *out += '"';
}

int HexDigit(char h)
{
    return h >= '0' && h <= '9'   ? h - '0'
           : h >= 'a' && h <= 'f' ? h - 'a' + 10
           : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                  : -1;
}

/* A value of a pair: UTF-8 to Mac OS Roman; \r \n \t \\ \" and \xNN stand
 * for those bytes, copied as they are. Any other backslash is kept. */
std::string UnescapeValue(const std::string& utf8)
{
    std::string out, run;
    auto put = [&](char byte) {
        out += Utf8ToRoman(run);
        run.clear();
        out.push_back(byte);
    };
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        char e = i + 1 < utf8.size() ? utf8[i + 1] : 0;
        if (c != '\\' || e == 0) {
            run.push_back(c);
        } else if (e == 'r' || e == 'n' || e == 't' || e == '\\' || e == '"') {
            put(e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e);
            ++i;
        } else if (e == 'x' && i + 3 < utf8.size() && HexDigit(utf8[i + 2]) >= 0 &&
                   HexDigit(utf8[i + 3]) >= 0) {
            put(char(HexDigit(utf8[i + 2]) * 16 + HexDigit(utf8[i + 3])));
            i += 3;
        } else {
            run.push_back(c);
        }
    }
    return out + Utf8ToRoman(run);
}

struct Pair {
    OSType keyword;
    std::string value; /* Mac OS Roman */
};

/* KEY=VALUE: the key cut or padded to four characters. */
bool ParsePair(const std::string& word, Pair* out, std::string* error)
{
    size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "not KEY=VALUE: " + word;
        return false;
    }
    out->keyword = CodeOf(word.substr(0, eq));
    out->value = UnescapeValue(word.substr(eq + 1));
    return true;
}

/* The words of a line: spaces separate them, except inside double quotes,
 * which are removed; a backslash keeps the next character (and itself) for
 * the value's escapes, so \" does not end a quote. */
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error)
{
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            word.push_back(c);
            word.push_back(line[++i]);
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words->push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quoted) {
        *error = "a quote is not closed";
        return false;
    }
    if (inWord)
        words->push_back(word);
    return true;
}

bool HasKeyword(const std::vector<Pair>& pairs, OSType keyword)
{
    for (const Pair& p : pairs)
        if (p.keyword == keyword)
            return true;
    return false;
}

/* One event of class QERN, ID AEVT, a TEXT parameter per pair in order. */
int16_t SendPairs(OSType target, const std::vector<Pair>& pairs)
{
    EV_Event* ev = nullptr;
    int16_t err = EV_Create(kQERN, kAEVT, target, &ev);
    for (size_t i = 0; err == 0 && i < pairs.size(); ++i)
        err = EV_PutParam(ev, pairs[i].keyword, kText, pairs[i].value.data(),
                          int32_t(pairs[i].value.size()));
    if (err == 0)
        err = EV_Send(ev, kEV_NoReply);
    EV_Dispose(ev);
    return err;
}

std::string SendErrorText(OSType target, int16_t err)
{
    std::string to;
    AppendJsonText(&to, CodeText(target).data(), 4);
    if (err == -600)
        return "qern-peer: " + to + " is not running";
    std::string text = "qern-peer: cannot send to " + to + " (" + std::to_string(err) + ")";
    if (BUS_ErrorText()[0] != 0)
        text += std::string(": ") + BUS_ErrorText();
    return text;
}

/* ---- running ---- */

void WriteLine(const std::string& line)
{
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
    if (sPeer.log != nullptr) {
        fwrite(line.data(), 1, line.size(), sPeer.log);
        fputc('\n', sPeer.log);
        fflush(sPeer.log);
    }
}

std::string ParamText(const EV_Event* ev, OSType keyword)
{
    OSType type = 0;
    const void* data = nullptr;
    int32_t size = 0;
    if (EV_GetParam(ev, keyword, &type, &data, &size) != 0 || size <= 0)
        return std::string();
    return std::string(static_cast<const char*>(data), size_t(size));
}

OSType ParamCode(const EV_Event* ev, OSType keyword)
{
    std::string text = ParamText(ev, keyword);
    text.resize(4, ' ');
    return EV_Code(text.c_str());
}

void AnswerHola(const EV_Event* ev)
{
    OSType to = ParamCode(ev, EV_Code("PSIG"));
    if (to == kBlank)
        to = ParamCode(ev, EV_Code("SIGN"));
    if (to == kBlank) {
        fprintf(stderr, "qern-peer: a HOLA without SIGN or PSIG is not answered\n");
        return;
    }
    std::string self = CodeText(sPeer.signature);
    std::vector<Pair> okhi = {{EV_Code("MSSG"), "OKHI"}, {EV_Code("SIGN"), self},
                              {EV_Code("PSIG"), self},   {EV_Code("NAME"), sPeer.name},
                              {EV_Code("PATH"), sPeer.path}, {EV_Code("VERS"), "2"}};
    int16_t err = SendPairs(to, okhi);
    if (err != 0)
        fprintf(stderr, "%s\n", SendErrorText(to, err).c_str());
}

int16_t OnEvent(const EV_Event* ev, void*)
{
    std::string line = "{\"to\":";
    AppendJsonCode(&line, EV_Target(ev));
    line += ",\"class\":";
    AppendJsonCode(&line, EV_Class(ev));
    line += ",\"id\":";
    AppendJsonCode(&line, EV_ID(ev));
    line += ",\"params\":[";
    int32_t n = EV_CountParams(ev);
    for (int32_t i = 1; i <= n; ++i) {
        OSType keyword = 0, type = 0;
        const void* data = nullptr;
        int32_t size = 0;
        EV_GetNthParam(ev, i, &keyword, &type, &data, &size);
        line += i > 1 ? ",[" : "[";
        AppendJsonCode(&line, keyword);
        line += ',';
        AppendJsonCode(&line, type);
        line += ",\"";
        AppendJsonText(&line, static_cast<const char*>(data), size_t(size > 0 ? size : 0));
        line += "\"]";
    }
    line += "]}";
    WriteLine(line);
    if (sPeer.answer && EV_Class(ev) == kQERN && EV_ID(ev) == kAEVT &&
        ParamCode(ev, EV_Code("MSSG")) == EV_Code("HOLA"))
        AnswerHola(ev);
    return 0;
}

/* A line of standard input: `send TO KEY=VALUE ...`, `quit`, or nothing. */
bool RunLine(const std::string& raw)
{
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(line, &words, &error)) {
        fprintf(stderr, "qern-peer: %s\n", error.c_str());
        return true;
    }
    if (words.empty())
        return true;
    if (words[0] == "quit")
        return false;
    if (words[0] != "send" || words.size() < 2) {
        fprintf(stderr, "qern-peer: unknown line (send TO KEY=VALUE ..., or quit): %s\n",
                line.c_str());
        return true;
    }
    OSType to = CodeOf(words[1]);
    std::vector<Pair> pairs;
    for (size_t i = 2; i < words.size(); ++i) {
        Pair p{};
        if (!ParsePair(words[i], &p, &error)) {
            fprintf(stderr, "qern-peer: %s\n", error.c_str());
            return true;
        }
        pairs.push_back(p);
    }
    /* The peer signs what it sends, as the real peers do. */
    std::string self = CodeText(sPeer.signature);
    if (!HasKeyword(pairs, EV_Code("SIGN")))
        pairs.push_back({EV_Code("SIGN"), self});
    if (!HasKeyword(pairs, EV_Code("PSIG")))
        pairs.push_back({EV_Code("PSIG"), self});
    int16_t err = SendPairs(to, pairs);
    if (err != 0)
        fprintf(stderr, "%s\n", SendErrorText(to, err).c_str());
    return true;
}

/* The classic path of a file, through the toolbox's volume table (the same
 * settings as the plug-in's: QERN_VOLUMES, QERN_STARTUP_VOLUME). */
std::string ClassicPathOf(const std::string& posix)
{
    FS_Install(FS_PosixBackend(nullptr));
    char classic[1024];
    int16_t err = FS_PosixToClassic(posix.c_str(), false, classic, sizeof classic);
    FS_Install(nullptr);
    return err == 0 ? std::string(classic) : std::string();
}

std::string OwnExecutable(const char* argv0)
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        return std::string(buf, size_t(n));
    char* real = realpath(argv0, nullptr);
    std::string path = real != nullptr ? real : argv0;
    free(real);
    return path;
}

const char* BusAddress()
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || address[0] == 0) {
        fprintf(stderr, "qern-peer: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)\n");
        return nullptr;
    }
    return address;
}

int RunPeer()
{
    const char* address = BusAddress();
    if (address == nullptr)
        return kExitFailure;
    EV_InstallHandler(kEV_WildCard, kEV_WildCard, OnEvent, nullptr); /* every event is logged */
    std::string sigText;
    AppendJsonText(&sigText, CodeText(sPeer.signature).data(), 4);
    if (BUS_Open(sPeer.signature, address) < 0) {
        fprintf(stderr, "qern-peer: %s cannot run: %s\n", sigText.c_str(), BUS_ErrorText());
        return kExitFailure;
    }
    fprintf(stderr, "qern-peer: %s is running\n", sigText.c_str());

    /* The signals are let through only while waiting, so none is missed. */
    sigset_t block, waitMask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &waitMask);
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int status = kExitOk;
    bool input = true;
    std::string pending;
    while (!sStop) {
        struct pollfd fds[2];
        nfds_t n = 0;
        fds[n++] = {BUS_Fd(), BUS_PollEvents(), 0};
        if (input)
            fds[n++] = {0, POLLIN, 0};
        struct timespec timeout = {1, 0};
        int r = ppoll(fds, fds[0].fd >= 0 ? n : 0, &timeout, &waitMask);
        if (r < 0 && errno != EINTR)
            break;
        if (sStop)
            break;
        if (input && n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buf[65536];
            ssize_t got = read(0, buf, sizeof buf);
            if (got <= 0) {
                input = false; /* the end of input does not end the peer */
            } else {
                /* What came before holds no line end: only the new bytes are
                 * searched, and the lines taken are removed at once. */
                size_t at = pending.size(), from = 0, nl;
                pending.append(buf, size_t(got));
                bool quit = false;
                while (!quit && (nl = pending.find('\n', at)) != std::string::npos) {
                    quit = !RunLine(pending.substr(from, nl - from));
                    from = at = nl + 1;
                }
                pending.erase(0, from);
                if (quit)
                    break;
                if (pending.size() > kMaxLineBytes) {
                    fprintf(stderr, "qern-peer: a line of more than %d bytes is dropped\n",
                            int(kMaxLineBytes));
                    pending.clear();
                }
            }
        }
        if (BUS_Pump(0) < 0) {
            fprintf(stderr, "qern-peer: lost the session bus: %s\n", BUS_ErrorText());
            status = kExitFailure;
            break;
        }
    }
    BUS_Close();
    return status;
}

/* qern-peer send --to SIGN [--from SIGN] KEY=VALUE ... */
int SendOnce(int argc, char** argv)
{
    OSType to = 0, from = 0;
    std::vector<Pair> pairs;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--to" || a == "--from") && i + 1 < argc) {
            (a == "--to" ? to : from) = CodeOf(argv[++i]);
        } else if (a.rfind("--", 0) == 0) {
            fprintf(stderr, "qern-peer: unknown option %s\n%s", a.c_str(), kUsage);
            return kExitUsage;
        } else {
            Pair p{};
            std::string error;
            if (!ParsePair(a, &p, &error)) {
                fprintf(stderr, "qern-peer: %s\n", error.c_str());
                return kExitUsage;
            }
            pairs.push_back(p);
        }
    }
    if (to == 0) {
        fprintf(stderr, "qern-peer: send needs --to SIGN\n%s", kUsage);
        return kExitUsage;
    }
    if (from != 0) {
        if (!HasKeyword(pairs, EV_Code("SIGN")))
            pairs.push_back({EV_Code("SIGN"), CodeText(from)});
        if (!HasKeyword(pairs, EV_Code("PSIG")))
            pairs.push_back({EV_Code("PSIG"), CodeText(from)});
    }
    const char* address = BusAddress();
    if (address == nullptr)
        return kExitFailure;
    if (BUS_Open(0, address) < 0) {
        fprintf(stderr, "qern-peer: cannot use the session bus: %s\n", BUS_ErrorText());
        return kExitFailure;
    }
    int16_t err = SendPairs(to, pairs);
    BUS_Close();
    if (err != 0) {
        fprintf(stderr, "%s\n", SendErrorText(to, err).c_str());
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "send") == 0)
        return SendOnce(argc, argv);
    std::string signature, logPath;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            return kExitOk;
        } else if (a == "--no-answer") {
            sPeer.answer = false;
        } else if ((a == "--signature" || a == "--name" || a == "--log") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--signature")
                signature = v;
            else if (a == "--log")
                logPath = v;
            else
                sPeer.name = Utf8ToRoman(v), named = true;
        } else {
            fprintf(stderr, "qern-peer: unknown argument %s\n%s", a.c_str(), kUsage);
            return kExitUsage;
        }
    }
    if (signature.empty()) {
        const char* env = getenv("QERN_SIGNATURE");
        if (env != nullptr)
            signature = env;
    }
    if (signature.empty()) {
        fprintf(stderr, "qern-peer: no signature (--signature SIGN or QERN_SIGNATURE)\n%s",
                kUsage);
        return kExitUsage;
    }
    sPeer.signature = CodeOf(signature);
    if (!named)
        sPeer.name = CodeText(sPeer.signature);
    if (logPath.empty()) {
        const char* env = getenv("QERN_PEER_LOG");
        if (env != nullptr)
            logPath = env;
    }
    if (!logPath.empty()) {
        sPeer.log = fopen(logPath.c_str(), "a");
        if (sPeer.log == nullptr) {
            fprintf(stderr, "qern-peer: cannot open the log %s: %s\n", logPath.c_str(),
                    strerror(errno));
            return kExitFailure;
        }
    }
    sPeer.path = ClassicPathOf(OwnExecutable(argv[0]));
    int status = RunPeer();
    if (sPeer.log != nullptr)
        fclose(sPeer.log);
    return status;
}
