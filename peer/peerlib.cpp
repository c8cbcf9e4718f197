/*
 * peerlib.cpp: the texts, sends, JSON lines, log and loop that qern-peer and
 * qern-map share.
 */
#include "peerlib.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include "platform/bus.h"
#include "platform/files.h"
#include "platform/textconv.h"

namespace peer {

namespace {

/* The longest line of standard input kept while its end has not come. */
constexpr size_t kMaxLineBytes = 64u * 1024 * 1024;

volatile sig_atomic_t sStop = 0;

void OnSignal(int)
{
    sStop = 1;
}

int HexDigit(char h)
{
    return h >= '0' && h <= '9'   ? h - '0'
           : h >= 'a' && h <= 'f' ? h - 'a' + 10
           : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                  : -1;
}

} // namespace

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

std::string RomanToUtf8(const std::string& roman)
{
    std::string out;
    out.reserve(roman.size());
    for (char c : roman) {
        char utf8[4];
        out.append(utf8, size_t(TC_EncodeUtf8(TC_MacRomanToUnicode(uint8_t(c)), utf8)));
    }
    return out;
}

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

std::string CodeUtf8(OSType code)
{
    return RomanToUtf8(CodeText(code));
}

std::string ShownCode(OSType code)
{
    std::string quoted = nlohmann::json(CodeUtf8(code)).dump();
    return quoted.substr(1, quoted.size() - 2);
}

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

/* A backslash keeps the next character (and itself) for the value's
 * escapes, so \" does not end a quote. */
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

void SignPairs(std::vector<Pair>* pairs, OSType signature)
{
    std::string self = CodeText(signature);
    if (!HasKeyword(*pairs, EV_Code("SIGN")))
        pairs->push_back({EV_Code("SIGN"), self});
    if (!HasKeyword(*pairs, EV_Code("PSIG")))
        pairs->push_back({EV_Code("PSIG"), self});
}

/* ---- events ---- */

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

std::string SendErrorText(const char* program, OSType target, int16_t err)
{
    std::string to = ShownCode(target);
    if (err == -600)
        return std::string(program) + ": " + to + " is not running";
    std::string text = std::string(program) + ": cannot send to " + to + " (" +
                       std::to_string(err) + ")";
    if (BUS_ErrorText()[0] != 0)
        text += std::string(": ") + BUS_ErrorText();
    return text;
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

OSType MessageOf(const EV_Event* ev)
{
    if (EV_Class(ev) != kQERN || EV_ID(ev) != kAEVT)
        return 0;
    return ParamCode(ev, EV_Code("MSSG"));
}

std::vector<Param> ParamsOf(const EV_Event* ev)
{
    std::vector<Param> params;
    int32_t n = EV_CountParams(ev);
    for (int32_t i = 1; i <= n; ++i) {
        Param p{0, 0, std::string()};
        const void* data = nullptr;
        int32_t size = 0;
        EV_GetNthParam(ev, i, &p.keyword, &p.type, &data, &size);
        p.bytes.assign(static_cast<const char*>(data), size_t(size > 0 ? size : 0));
        params.push_back(std::move(p));
    }
    return params;
}

std::string EventJson(const EV_Event* ev)
{
    nlohmann::ordered_json line;
    line["to"] = CodeUtf8(EV_Target(ev));
    line["class"] = CodeUtf8(EV_Class(ev));
    line["id"] = CodeUtf8(EV_ID(ev));
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    for (const Param& p : ParamsOf(ev))
        params.push_back({CodeUtf8(p.keyword), CodeUtf8(p.type), RomanToUtf8(p.bytes)});
    line["params"] = std::move(params);
    return line.dump();
}

LineLog::~LineLog()
{
    if (file_ != nullptr)
        fclose(file_);
}

bool LineLog::Open(const std::string& path)
{
    file_ = fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void LineLog::Write(const std::string& line)
{
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
    if (file_ != nullptr) {
        fwrite(line.data(), 1, line.size(), file_);
        fputc('\n', file_);
        fflush(file_);
    }
}

void AnswerHola(const char* program, const Identity& self, const EV_Event* hola)
{
    OSType to = ParamCode(hola, EV_Code("PSIG"));
    if (to == kBlank)
        to = ParamCode(hola, EV_Code("SIGN"));
    if (to == kBlank) {
        fprintf(stderr, "%s: a HOLA without SIGN or PSIG is not answered\n", program);
        return;
    }
    std::string sign = CodeText(self.signature);
    std::vector<Pair> okhi = {{EV_Code("MSSG"), "OKHI"}, {EV_Code("SIGN"), sign},
                              {EV_Code("PSIG"), sign},   {EV_Code("NAME"), self.name},
                              {EV_Code("PATH"), self.path}, {EV_Code("VERS"), "2"}};
    int16_t err = SendPairs(to, okhi);
    if (err != 0)
        fprintf(stderr, "%s\n", SendErrorText(program, to, err).c_str());
}

/* ---- the program ---- */

std::string ClassicPathOf(const std::string& posix)
{
    FS_Install(FS_PosixBackend(nullptr));
    char classic[kFS_PathSize];
    int16_t err = FS_PosixToClassic(posix.c_str(), false, classic, sizeof classic);
    FS_Install(nullptr);
    return err == 0 ? std::string(classic) : std::string();
}

std::string PosixPathOf(const std::string& classic)
{
    FS_Install(FS_PosixBackend(nullptr));
    char posix[kFS_PathSize];
    int16_t err = FS_ClassicToPosix(classic.c_str(), posix, sizeof posix);
    FS_Install(nullptr);
    return err == 0 ? std::string(posix) : std::string();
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

std::string BusAddress(const char* program, const std::string& given)
{
    if (!given.empty())
        return given;
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || address[0] == 0) {
        fprintf(stderr,
                "%s: no session bus (DBUS_SESSION_BUS_ADDRESS is not set; --bus ADDRESS "
                "names one)\n",
                program);
        return std::string();
    }
    return address;
}

int TakeCommonOption(int argc, char** argv, int* i, CommonOptions* options)
{
    std::string a = argv[*i];
    if (a == "--help" || a == "-h") {
        printf("%s\n%s", options->usage, options->help);
        return 2;
    }
    if (a == "--version" || a == "-V") {
        printf("%s %s\n", options->program, QERN_VERSION_TEXT);
        return 2;
    }
    if (a == "--no-answer") {
        options->answer = false;
        return 1;
    }
    std::string* value = a == "--signature" ? &options->signature
                         : a == "--log"     ? &options->log
                         : a == "--bus"     ? &options->bus
                                            : nullptr;
    if (value == nullptr)
        return 0;
    if (*i + 1 >= argc)
        return -1;
    *value = argv[++*i];
    return 1;
}

bool OpenPeerLog(const CommonOptions& options, LineLog* log)
{
    std::string path = options.log;
    if (path.empty() && getenv("QERN_PEER_LOG") != nullptr)
        path = getenv("QERN_PEER_LOG");
    if (path.empty() || log->Open(path))
        return true;
    fprintf(stderr, "%s: cannot open the log %s: %s\n", options.program, path.c_str(),
            strerror(errno));
    return false;
}

namespace {

/* A line of standard input: `send TO KEY=VALUE ...`, `quit`, or nothing.
 * False for quit. */
bool RunLine(const PeerLoop& loop, const std::string& raw)
{
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(line, &words, &error)) {
        fprintf(stderr, "%s: %s\n", loop.program, error.c_str());
        return true;
    }
    if (words.empty())
        return true;
    if (words[0] == "quit")
        return false;
    if (words[0] != "send" || words.size() < 2) {
        fprintf(stderr, "%s: unknown line (send TO KEY=VALUE ..., or quit): %s\n", loop.program,
                line.c_str());
        return true;
    }
    OSType to = CodeOf(words[1]);
    std::vector<Pair> pairs;
    for (size_t i = 2; i < words.size(); ++i) {
        Pair p{};
        if (!ParsePair(words[i], &p, &error)) {
            fprintf(stderr, "%s: %s\n", loop.program, error.c_str());
            return true;
        }
        pairs.push_back(p);
    }
    SignPairs(&pairs, loop.signature); /* the peer signs what it sends, as the real peers do */
    int16_t err = SendPairs(to, pairs);
    if (err != 0)
        fprintf(stderr, "%s\n", SendErrorText(loop.program, to, err).c_str());
    return true;
}

/* The bus was there and was closed under the peer: the session is over. */
bool BusWentAway(int r)
{
    return r == -ECONNRESET || r == -ENOTCONN || r == -EPIPE || r == -ESHUTDOWN;
}

} // namespace

int RunPeerLoop(const PeerLoop& loop)
{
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
        struct pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {BUS_Fd(), BUS_PollEvents(), 0};
        int inputAt = -1, wakeAt = -1;
        if (input) {
            inputAt = int(n);
            fds[n++] = {0, POLLIN, 0};
        }
        if (loop.wakeFd >= 0) {
            wakeAt = int(n);
            fds[n++] = {loop.wakeFd, POLLIN, 0};
        }
        if (fds[0].fd < 0)
            fds[0].events = 0; /* lost for now: the pump below tries again */
        struct timespec timeout = {BUS_Backlog() ? 0 : 1, 0};
        int r = ppoll(fds, n, &timeout, &waitMask);
        if (r < 0 && errno != EINTR)
            break;
        if (sStop)
            break;
        if (wakeAt >= 0 && (fds[wakeAt].revents & POLLIN) != 0 && loop.onWake)
            loop.onWake();
        if (inputAt >= 0 && (fds[inputAt].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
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
                    quit = !RunLine(loop, pending.substr(from, nl - from));
                    from = at = nl + 1;
                }
                pending.erase(0, from);
                if (quit)
                    break;
                if (pending.size() > kMaxLineBytes) {
                    fprintf(stderr, "%s: a line of more than %d bytes is dropped\n", loop.program,
                            int(kMaxLineBytes));
                    pending.clear();
                }
            }
        }
        int pumped = BUS_Pump(0);
        if (pumped < 0) {
            /* The host that ran this peer ends by closing its bus: no fault. */
            if (!BusWentAway(pumped)) {
                fprintf(stderr, "%s: lost the session bus: %s\n", loop.program, BUS_ErrorText());
                status = kExitFailure;
            }
            break;
        }
    }
    BUS_Close();
    return status;
}

} // namespace peer
