/*
 * peer.cpp: qern-peer, the stand-in for the peer applications (the map
 * application KRT1, the dispersion-model application NVL5, the datasheet
 * application VKCH, or any signature).
 *
 * Running, it owns its signature's name on the session bus, writes every event
 * it receives as one line of JSON to standard output (and appends it to the
 * log file), answers a HOLA with an OKHI, and sends what `send` lines on its
 * standard input ask for. It ends on `quit`, SIGTERM or SIGINT; the end of
 * its input does not end it, since a launched peer has no input. It talks to
 * the bus through the toolbox's adapter, as every application here does.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "peerlib.h"
#include "platform/bus.h"

using namespace peer;

namespace {

const char kProgram[] = "qern-peer";

const char kUsage[] =
    "Usage: qern-peer [--signature SIGN] [--name NAME] [--log FILE] [--bus ADDRESS] [--no-answer]\n"
    "  or:  qern-peer send --to SIGN [--from SIGN] [--bus ADDRESS] KEY=VALUE ...\n";

const char kHelp[] =
    "Stands in for a peer application of the QERN plug-in (the map application KRT1,\n"
    "the dispersion-model application NVL5, the datasheet application VKCH, or any\n"
    "signature) on the session bus.\n"
    "\n"
    "Running, the peer owns the bus name of SIGN, prints every event it receives as one\n"
    "line of JSON on standard output and answers a HOLA with an OKHI. It ends on a\n"
    "`quit` line, SIGTERM or SIGINT, and quietly when its bus goes away (as when the\n"
    "qern-host that started the bus ends). Lines on standard input:\n"
    "  send TO KEY=VALUE ...     sends one event (class QERN, ID AEVT) to TO, signed\n"
    "                            with SIGN and PSIG unless the pairs give them\n"
    "  quit                      ends the peer\n"
    "\n"
    "The command `send` sends one event and exits; it owns no bus name.\n"
    "\n"
    "Options:\n"
    "  --signature SIGN   the four-character signature to own (default: the setting\n"
    "                     QERN_SIGNATURE, which the plug-in sets when it launches a peer)\n"
    "  --name NAME        the NAME of its OKHI answers (default: the signature)\n"
    "  --log FILE         also append the JSON lines to FILE (default: the setting\n"
    "                     QERN_PEER_LOG)\n"
    "  --bus ADDRESS      the D-Bus address to use (default: DBUS_SESSION_BUS_ADDRESS;\n"
    "                     `qern-host run` starts a private bus and can print its address)\n"
    "  --no-answer        do not answer HOLA\n"
    "  --to SIGN          (send) the signature to send to\n"
    "  --from SIGN        (send) adds SIGN and PSIG = SIGN when the pairs lack them\n"
    "  -h, --help         prints this text and exits\n"
    "  -V, --version      prints the version and exits\n"
    "\n"
    "KEY is cut or padded to four characters (DOC becomes \"DOC \"). VALUE is UTF-8, sent\n"
    "as Mac OS Roman; in it \\r \\n \\t \\\\ \\\" and \\xNN stand for those bytes; on standard\n"
    "input a value may be quoted with \" to hold spaces.\n"
    "\n"
    "Exit status: 0 when it ends well, 1 when the bus or the log cannot be used or the\n"
    "target of a send is not running, 2 for a usage error.\n"
    "\n"
    "Example:\n"
    "  qern-peer --signature KRT1 --log /tmp/krt1.log\n"
    "  qern-peer send --to QHST --from KRT1 MSSG=MHIT ITEM=1\n";

Identity sSelf;
LineLog sLog;
bool sAnswer = true;

int16_t OnEvent(const EV_Event* ev, void*)
{
    sLog.Write(EventJson(ev));
    if (sAnswer && MessageOf(ev) == EV_Code("HOLA"))
        AnswerHola(kProgram, sSelf, ev);
    return 0;
}

int RunPeer(const std::string& busGiven)
{
    std::string address = BusAddress(kProgram, busGiven);
    if (address.empty())
        return kExitFailure;
    EV_InstallHandler(kEV_WildCard, kEV_WildCard, OnEvent, nullptr); /* every event is logged */
    std::string shown = ShownCode(sSelf.signature);
    if (BUS_Open(sSelf.signature, address.c_str()) < 0) {
        fprintf(stderr, "qern-peer: %s cannot run: %s\n", shown.c_str(), BUS_ErrorText());
        return kExitFailure;
    }
    fprintf(stderr, "qern-peer: %s is running\n", shown.c_str());
    PeerLoop loop;
    loop.program = kProgram;
    loop.signature = sSelf.signature;
    return RunPeerLoop(loop);
}

/* qern-peer send --to SIGN [--from SIGN] [--bus ADDRESS] KEY=VALUE ... */
int SendOnce(int argc, char** argv)
{
    OSType to = 0, from = 0;
    std::string bus;
    std::vector<Pair> pairs;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--to" || a == "--from" || a == "--bus") && i + 1 < argc) {
            if (a == "--bus")
                bus = argv[++i];
            else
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
    if (pairs.empty()) {
        fprintf(stderr, "qern-peer: send needs at least one KEY=VALUE pair (MSSG=... names the "
                        "message)\n%s",
                kUsage);
        return kExitUsage;
    }
    if (from != 0)
        SignPairs(&pairs, from);
    std::string address = BusAddress(kProgram, bus);
    if (address.empty())
        return kExitFailure;
    if (BUS_Open(0, address.c_str()) < 0) {
        fprintf(stderr, "qern-peer: cannot use the session bus: %s\n", BUS_ErrorText());
        return kExitFailure;
    }
    int16_t err = SendPairs(to, pairs);
    BUS_Close();
    if (err != 0) {
        fprintf(stderr, "%s\n", SendErrorText(kProgram, to, err).c_str());
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "send") == 0)
        return SendOnce(argc, argv);
    CommonOptions options;
    options.program = kProgram;
    options.usage = kUsage;
    options.help = kHelp;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        int taken = TakeCommonOption(argc, argv, &i, &options);
        if (taken == 2)
            return kExitOk;
        if (taken == 1)
            continue;
        if (a == "--name" && i + 1 < argc) {
            sSelf.name = Utf8ToRoman(argv[++i]);
            named = true;
        } else {
            fprintf(stderr, "qern-peer: %s %s\n%s", taken < 0 ? "a value is missing after" : "unknown argument",
                    a.c_str(), kUsage);
            return kExitUsage;
        }
    }
    sAnswer = options.answer;
    std::string signature = options.signature;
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
    sSelf.signature = CodeOf(signature);
    if (!named)
        sSelf.name = CodeText(sSelf.signature);
    if (!OpenPeerLog(options, &sLog))
        return kExitFailure;
    sSelf.path = ClassicPathOf(OwnExecutable(argv[0]));
    return RunPeer(options.bus);
}
