/*
 * host.cpp: qern-host's event loop, idle calls, clock and do-script handling
 * (see host.h).
 */
#include "host.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include "platform/bus.h"

namespace qern {

namespace {

constexpr int64_t kIdleIntervalMs = 100; /* idle calls ten times a second */
constexpr OSType kMisc = FMX_MakeQuadChar('m', 'i', 's', 'c');
constexpr OSType kDoScript = FMX_MakeQuadChar('d', 'o', 's', 'c');

int64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint32_t SystemTicks()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ticks = uint64_t(ts.tv_sec) * 60u + uint64_t(ts.tv_nsec) / (1000000000u / 60u);
    return uint32_t(ticks);
}

} // namespace

volatile sig_atomic_t Host::interrupted = 0;

std::string SignatureText(OSType signature)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = char((signature >> (24 - 8 * i)) & 0xFF);
        s.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return s;
}

std::string LoggedName(const std::string& name)
{
    size_t chars = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        /* A character starts at every byte that is not a continuation byte. */
        if ((uint8_t(name[i]) & 0xC0) != 0x80 && chars++ == kLoggedNameChars)
            return name.substr(0, i) + "...";
    }
    return name;
}

HostClock::HostClock()
{
    table_.version = CLK_BACKEND_VERSION;
    table_.ctx = this;
    table_.ticks = TicksOf;
    table_.now = NowOf;
    table_.sleepTicks = SleepOf;
}

void HostClock::SleepOf(void* ctx, uint32_t ticks)
{
    HostClock* clock = static_cast<HostClock*>(ctx);
    if (clock->settable_)
        clock->Advance(ticks);
    else {
        clock->NoteWait(ticks);
        CLK_SystemSleepTicks(ticks);
    }
}

void HostClock::BeginCall(std::string_view name)
{
    calling_.assign(name.data(), name.size());
    waited_ = 0;
}

void HostClock::NoteWait(uint32_t ticks)
{
    uint32_t before = waited_;
    waited_ += ticks;
    /* From the third second on, once a second: "qern-host: NAME waits: 3 s". */
    if (calling_.empty() || waited_ < 120 || waited_ / 60 == before / 60 || isatty(2) == 0)
        return;
    std::string line = "\r\033[Kqern-host: " + LoggedName(calling_) + " waits: " +
                       std::to_string(waited_ / 60) + " s";
    if (write(2, line.data(), line.size()) > 0)
        waitLineOpen_ = true;
}

void HostClock::EndCall()
{
    if (waitLineOpen_ && write(2, "\r\033[K", 4) > 0)
        waitLineOpen_ = false;
    waitLineOpen_ = false;
    calling_.clear();
}

uint32_t HostClock::Ticks() const
{
    return settable_ ? ticks_ : SystemTicks();
}

void HostClock::Advance(uint32_t ticks)
{
    if (!settable_) {
        ticks_ = SystemTicks();
        settable_ = true;
    }
    ticks_ += ticks; /* wraps at 32 bits, as the tick count does */
}

Host::Host(OSType sig, bool interactive, ServicesMode mode)
    : services(mode), ui(interactive), signature(sig)
{
}

void Host::InstallSeams()
{
    UI_Install(ui.backend());
    clock.Install();
    EV_InstallHandler(kMisc, kDoScript, DoScriptEvent, this);
}

FMX_Err Host::CallExternal(std::string_view name, std::string_view param,
                           std::u32string* result)
{
    clock.BeginCall(name);
    FMX_Err err = services.CallUtf8(2, name, param, result);
    clock.EndCall();
    ui.FlushProgress();
    return err;
}

FMX_Err Host::CallVersion(std::u32string* result)
{
    args_.clear();
    return services.Call(1, args_, result);
}

/* The do-script event: the direct parameter names the script. It is queued
 * and run from the loop, never inside the delivery. */
int16_t Host::DoScriptEvent(const EV_Event* ev, void* refcon)
{
    Host* host = static_cast<Host*>(refcon);
    OSType type = 0;
    const void* data = nullptr;
    int32_t size = 0;
    if (EV_GetParam(ev, kEV_DirectObject, &type, &data, &size) != 0) {
        host->ui.Log("qern-host: a do-script event without a script name is ignored");
        return -1701;
    }
    std::string roman(static_cast<const char*>(data), size_t(size > 0 ? size : 0));
    if (type != kEV_TypeText) {
        host->ui.Log("qern-host: a do-script event whose script name is not text is ignored");
        return -1703;
    }
    host->pendingScripts_.push_back(TextToUtf8(MacRomanToText(roman)));
    return 0;
}

/* Also while the bus is lost: the pump tries to reach it again. Returns the
 * number of events delivered. */
int Host::PumpBus(int32_t timeoutMs)
{
    services.BeginEventDelivery();
    int r = BUS_Pump(timeoutMs);
    services.EndEventDelivery();
    if (r < 0 && !busLostReported_) {
        busLostReported_ = true;
        ui.Log(std::string("qern-host: lost the session bus: ") + BUS_ErrorText());
    } else if (r >= 0 && busLostReported_) {
        busLostReported_ = false;
        ui.Log("qern-host: the session bus is back");
    }
    return r > 0 ? r : 0;
}

void Host::RunPendingScripts()
{
    while (scriptDepth_ == 0 && !pendingScripts_.empty() && !interrupted && !exitRequested_) {
        std::string name = pendingScripts_.front();
        pendingScripts_.pop_front();
        RunScript(name);
    }
}

bool Host::RunScript(const std::string& name)
{
    ++scriptDepth_;
    bool found = runner_ ? runner_(name) : false;
    --scriptDepth_;
    if (!found)
        ui.Log("qern-host: there is no script named \"" + LoggedName(name) + "\"");
    return found;
}

void Host::IdleOnce()
{
    ++idleCalls_;
    services.Idle(0);
    ui.FlushProgress();
}

void Host::Idle(int64_t n)
{
    for (int64_t i = 0; i < n && !interrupted && !exitRequested_; ++i) {
        PumpBus(0);
        RunPendingScripts();
        IdleOnce();
    }
}

void Host::Wait(double seconds, int extraFd, const std::function<void()>& onExtra,
                const bool* stop)
{
    int64_t start = NowMs();
    bool forever = !std::isfinite(seconds) || seconds > 1e9;
    int64_t deadline = forever ? INT64_MAX : start + int64_t(seconds * 1000.0);
    int64_t nextIdle = start;
    uint32_t advanced = 0;
    const int64_t totalTicks = forever ? INT64_MAX : std::llround(seconds * 60.0);
    for (;;) {
        if (interrupted || exitRequested_ || (stop != nullptr && *stop))
            break;
        int64_t now = NowMs();
        if (clock.settable() && !forever) {
            /* The settable clock follows the wait. */
            /* ...but never past the wait's own length, however late the loop wakes. */
            uint32_t due = uint32_t(std::min<int64_t>((now - start) * 60 / 1000, totalTicks));
            if (due > advanced) {
                clock.Advance(due - advanced);
                advanced = due;
            }
        }
        if (now >= nextIdle) {
            IdleOnce();
            nextIdle = now + kIdleIntervalMs;
        }
        if (now >= deadline)
            break;
        /* Events left waiting by the last pump are taken at once; idle calls
         * still come at their pace between the batches. */
        int64_t timeout = BUS_Backlog() ? 0 : std::min(nextIdle, deadline) - now;
        struct pollfd fds[2];
        int n = 0;
        int busFd = BUS_Fd();
        if (busFd >= 0)
            fds[n++] = {busFd, BUS_PollEvents(), 0};
        int extraIndex = -1;
        if (extraFd >= 0) {
            extraIndex = n;
            fds[n++] = {extraFd, POLLIN, 0};
        }
        int r = poll(fds, nfds_t(n), int(std::max<int64_t>(timeout, 0)));
        if (r < 0 && errno != EINTR)
            break;
        /* A descriptor in error is handed on too: its reader sees the end. */
        if (r > 0 && extraIndex >= 0 &&
            (fds[extraIndex].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0 && onExtra)
            onExtra();
        /* As a host's event loop turns after it has handled events: the
         * plug-in sees what arrived at once, not at the next timed idle. */
        if (PumpBus(0) > 0 && !interrupted && !exitRequested_) {
            IdleOnce();
            nextIdle = NowMs() + kIdleIntervalMs;
        }
        RunPendingScripts();
    }
    if (clock.settable() && !forever && !interrupted) {
        if (uint32_t(totalTicks) > advanced)
            clock.Advance(uint32_t(totalTicks) - advanced);
    }
}

namespace {

/* A round trip to the bus daemon: once its answer is here, every message the
 * daemon had for this connection before it (an event this host sent to
 * itself, say) is here too, read and waiting. */
bool BusRoundTrip()
{
    sd_bus* bus = BUS_Connection();
    /* Behind events a peer does not read, the ping would wait with them. */
    if (bus == nullptr || BUS_WaitWritten() < 0)
        return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.Peer", "Ping", &error, nullptr, "");
    sd_bus_error_free(&error);
    return r >= 0;
}

} // namespace

void Host::Settle()
{
    int64_t giveUp = NowMs() + 5000;
    while (BUS_IsOpen() && !interrupted && !exitRequested_ && NowMs() < giveUp) {
        if (!BusRoundTrip())
            break;
        services.BeginEventDelivery();
        int r = BUS_Pump(0);
        services.EndEventDelivery();
        bool ran = !pendingScripts_.empty();
        RunPendingScripts();
        if (r <= 0 && !ran)
            break;
    }
}

} // namespace qern
