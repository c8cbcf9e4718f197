/*
 * host.h: qern-host, the host application: the plug-in's services, the
 * terminal, the clock, the bus, and the event loop that ties them together.
 *
 * The event loop reads the bus (events go to their installed handlers), makes
 * idle calls of kind 0 several times a second and at once after it has
 * delivered events, and runs the host scripts that
 * do-script events asked for. A do-script event that arrives while a script
 * runs waits until that script has finished, as the host runs one script at
 * a time.
 */
#ifndef QERN_HOST_HOST_H
#define QERN_HOST_HOST_H

#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "services.h"
#include "terminal_ui.h"

namespace qern {

/* The host's tick count: the system's, until a solution sets it; from then on
 * it moves only when the solution advances it or waits. */
class HostClock {
public:
    HostClock();
    void Install() { CLK_Install(&table_); }
    uint32_t Ticks() const;
    void Advance(uint32_t ticks);
    bool settable() const { return settable_; }
    /* Around a call: a call that sleeps on the system clock for more than
     * two seconds shows, on a terminal, a line that counts the seconds,
     * cleared when the call ends. */
    void BeginCall(std::string_view name);
    void EndCall();

private:
    void NoteWait(uint32_t ticks);
    static uint32_t TicksOf(void* ctx) { return static_cast<HostClock*>(ctx)->Ticks(); }
    static time_t NowOf(void*) { return time(nullptr); }
    /* A set clock moves on at once; the system's is slept on. */
    static void SleepOf(void* ctx, uint32_t ticks);
    CLK_Backend table_{};
    bool settable_ = false;
    uint32_t ticks_ = 0;
    std::string calling_;     /* the operation being called, "" between calls */
    uint32_t waited_ = 0;     /* ticks slept in it */
    bool waitLineOpen_ = false;
};

/* What runs a host script by name; false when the solution has no such script. */
using ScriptRunner = std::function<bool(const std::string& name)>;

class Host {
public:
    Host(OSType signature, bool interactive, ServicesMode mode);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HostServices services;
    TerminalUi ui;
    HostClock clock;
    OSType signature;

    /* Installs the terminal, the clock and the do-script handler in the toolbox. */
    void InstallSeams();
    void SetScriptRunner(ScriptRunner runner) { runner_ = std::move(runner); }

    /* QERN_External(name; param) and QERN_Version() with UTF-8 texts; the
     * host's error code of the call (1: the function is not registered). */
    FMX_Err CallExternal(std::string_view name, std::string_view param, std::u32string* result);
    FMX_Err CallVersion(std::u32string* result);

    /* n idle calls of kind 0, each after a look at the bus. */
    void Idle(int64_t n);
    /* The idle calls made so far (by Idle and by the event loop). */
    int64_t idleCalls() const { return idleCalls_; }
    /* Runs the event loop for seconds (idle calls, bus, scripts). extraFd, when
     * not -1, is watched too and onExtra called when it is readable; stop, when
     * given, ends the loop early once it is true. */
    void Wait(double seconds, int extraFd = -1, const std::function<void()>& onExtra = {},
              const bool* stop = nullptr);
    /* Runs what the bus already holds for the host (events on their way before
     * now, and those the scripts they run cause in turn), without waiting for
     * more. */
    void Settle();
    /* Runs a host script now (a menu pick); false when there is none. */
    bool RunScript(const std::string& name);

    /* Set by the signal handler; ends waits and the session. */
    static volatile sig_atomic_t interrupted;

    /* A solution's os.exit: waits end, no further script runs, and the host
     * exits with status once the solution's code has unwound. */
    void RequestExit(int status) { exitRequested_ = true, exitStatus_ = status; }
    bool exitRequested() const { return exitRequested_; }
    int exitStatus() const { return exitStatus_; }

private:
    static int16_t DoScriptEvent(const EV_Event* ev, void* refcon);
    int PumpBus(int32_t timeoutMs);
    void RunPendingScripts();
    void IdleOnce();

    ScriptRunner runner_;
    std::vector<std::u32string> args_; /* the arguments of a call, storage kept */
    std::deque<std::string> pendingScripts_;
    int32_t scriptDepth_ = 0;
    int64_t idleCalls_ = 0;
    bool busLostReported_ = false;
    bool exitRequested_ = false;
    int exitStatus_ = 0;
};

/* A name as the host's notes show it (a script's, a command's): at most
 * kLoggedNameChars characters of UTF-8, a longer one cut and marked "...",
 * so that no sender can fill standard error with one name. */
constexpr size_t kLoggedNameChars = 200;
std::string LoggedName(const std::string& name);

/* The signature's four characters (a byte outside printable ASCII as '?'). */
std::string SignatureText(OSType signature);

} // namespace qern

#endif
