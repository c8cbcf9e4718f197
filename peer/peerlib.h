/*
 * peerlib.h: what every peer program here shares: the texts of events
 * (Mac OS Roman on the bus, UTF-8 for people), sending KEY=VALUE pairs as one
 * event, the JSON line of a received event, the log those lines go to, the
 * answer to a HOLA, and the loop that pumps the bus and reads standard input.
 *
 * The bus is used from one thread only: the loop's. Another thread that has
 * something to send hands it to that thread (see PeerLoop's wake descriptor).
 */
#ifndef QERN_PEER_PEERLIB_H
#define QERN_PEER_PEERLIB_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/events.h"

namespace peer {

enum { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

constexpr OSType kQERN = EV_Code("QERN");
constexpr OSType kAEVT = EV_Code("AEVT");
constexpr OSType kText = EV_Code("TEXT");
constexpr OSType kBlank = EV_Code("    ");

/* ---- texts ---- */

std::string Utf8ToRoman(const std::string& utf8);
std::string RomanToUtf8(const std::string& roman);
/* A four-character code from its text: cut or padded with spaces. */
OSType CodeOf(const std::string& utf8);
/* A code's four bytes (Mac OS Roman), and the same as UTF-8. */
std::string CodeText(OSType code);
std::string CodeUtf8(OSType code);
/* A code as people read it in a line: UTF-8, control characters escaped. */
std::string ShownCode(OSType code);

/* A value of a pair: UTF-8 to Mac OS Roman; \r \n \t \\ \" and \xNN stand
 * for those bytes. */
std::string UnescapeValue(const std::string& utf8);

struct Pair {
    OSType keyword;
    std::string value; /* Mac OS Roman */
};

/* KEY=VALUE: the key cut or padded to four characters. */
bool ParsePair(const std::string& word, Pair* out, std::string* error);
/* The words of a line: spaces separate them except inside double quotes. */
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);
bool HasKeyword(const std::vector<Pair>& pairs, OSType keyword);
/* Adds SIGN and PSIG = signature after the pairs when the pairs lack them. */
void SignPairs(std::vector<Pair>* pairs, OSType signature);

/* ---- events ---- */

/* One event of class QERN, ID AEVT, a TEXT parameter per pair in order. */
int16_t SendPairs(OSType target, const std::vector<Pair>& pairs);
std::string SendErrorText(const char* program, OSType target, int16_t err);

/* A parameter's bytes (Mac OS Roman), "" when missing; and as a code. */
std::string ParamText(const EV_Event* ev, OSType keyword);
OSType ParamCode(const EV_Event* ev, OSType keyword);
/* The message type: the MSSG of a QERN/AEVT event, 0 for any other event. */
OSType MessageOf(const EV_Event* ev);

/* The parameters of an event in the order received. */
struct Param {
    OSType keyword, type;
    std::string bytes;
};
std::vector<Param> ParamsOf(const EV_Event* ev);

/* The event as one line of JSON:
 * {"to":"KRT1","class":"QERN","id":"AEVT","params":[["MSSG","TEXT","HOLA"],...]} */
std::string EventJson(const EV_Event* ev);

/* Standard output and, when opened, a log file: one line each, flushed. */
class LineLog {
public:
    LineLog() = default;
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;
    ~LineLog();
    /* Opens path for appending; false with errno set when it cannot. */
    bool Open(const std::string& path);
    void Write(const std::string& line);

private:
    FILE* file_ = nullptr;
};

/* Who this peer is, for its answers. */
struct Identity {
    OSType signature = 0;
    std::string name; /* Mac OS Roman */
    std::string path; /* the classic path of the program, Mac OS Roman */
};

/* Answers a HOLA at its PSIG (its SIGN when PSIG is blank) with an OKHI. */
void AnswerHola(const char* program, const Identity& self, const EV_Event* hola);

/* ---- the program ---- */

/* The classic path of a POSIX path through the toolbox's volume table
 * (QERN_VOLUMES, QERN_STARTUP_VOLUME); "" when it has none. */
std::string ClassicPathOf(const std::string& posix);
/* The POSIX path of a classic path, "" when it has none. */
std::string PosixPathOf(const std::string& classic);
std::string OwnExecutable(const char* argv0);

/* The bus to use: the given address, else DBUS_SESSION_BUS_ADDRESS; "" (with a
 * line on standard error) when there is neither. */
std::string BusAddress(const char* program, const std::string& given);

/* The options every running peer takes: --signature, --log, --bus,
 * --no-answer, and --help and --version, which print the program's texts. */
struct CommonOptions {
    const char* program = "qern-peer";
    const char* usage = "";
    const char* help = "";
    std::string signature, log, bus;
    bool answer = true;
};
/* Returns 1 when argv[*i] was a common option (and moves *i past its value),
 * 0 when not, -1 when it needs a value that is missing, 2 when it was --help
 * or --version, answered on standard output (the program then ends, 0). */
int TakeCommonOption(int argc, char** argv, int* i, CommonOptions* options);
/* Opens the log that --log or the setting QERN_PEER_LOG names, if any; false
 * with a line on standard error when it cannot. */
bool OpenPeerLog(const CommonOptions& options, LineLog* log);

/* The loop of a running peer, after BUS_Open: pumps the bus, reads standard
 * input lines (`send TO KEY=VALUE ...`, `quit`) and, when wakeFd is readable,
 * calls onWake on this thread. Ends on quit, SIGTERM or SIGINT (exit 0), or
 * when the bus goes away (exit 0 when it was closed under the peer, as when the
 * host that ran it ends; 1 with a line for any other failure). */
struct PeerLoop {
    const char* program = "qern-peer";
    OSType signature = 0;
    int wakeFd = -1;
    std::function<void()> onWake;
};
int RunPeerLoop(const PeerLoop& loop);

} // namespace peer

#endif
