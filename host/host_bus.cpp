/*
 * host_bus.cpp: qern-host's place on the session bus (see host_bus.h).
 */
#include "host_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/bus.h"
#include "private_bus.h"

namespace qern {

namespace {

// State shared by both ways of opening the bus. A non-empty oneShot also decides what Connect does
// when the session bus refuses: fall back to a private bus instead of failing.
struct HostBusState {
    OSType signature = 0;
    bool open = false;
    bool privateBus = false;
    bool failed = false; /* a first-use connection failed: not tried again */
    std::string oneShot; /* the one-shot command connecting at first use, or "" */
};
HostBusState sState;

// Takes the bytes from the highest down, so 0x51485332 gives "QHS2". Trailing spaces are padding
// and are dropped: 'AB' followed by two spaces gives "AB".
std::string SignatureWord(OSType s)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((s >> shift) & 0xFF);
        out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Tries the address in the environment first, then a private daemon. On true, open is set and the
// D-Bus process backend is installed; on false, open stays false and the caller has the reason in
// *error. Calling it again once open does nothing.
bool Connect(std::string* error)
{
    if (sState.open)
        return true;
    std::string address;
    const char* env = getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable counts as unset and leads straight to the private bus.
    if (env != nullptr && env[0] != 0) {
        address = env;
        int r = BUS_Open(sState.signature, address.c_str());
        if (r >= 0) {
            PROC_Install(PROC_DBusBackend());
            sState.open = true;
            return true;
        }
        std::string sign = SignatureWord(sState.signature);
        // Without a one-shot command the caller is HostBusOpen, whose command waits for events
        // from others, so a private bus is no substitute and the call fails.
        if (sState.oneShot.empty()) {
            *error = "cannot use the session bus at " + address + ": " + BUS_ErrorText();
            if (r == -EEXIST)
                *error += " (another qern-host with the signature " + sign +
                          "?); give this one another with --signature, e.g. --signature " +
                          (sign == "QHS2" ? "QHS3" : "QHS2");
            return false;
        }
        /* A one-shot command serves nobody on that bus: it goes on without it. */
        if (r == -EEXIST)
            fprintf(stderr,
                    "qern-host: note: another application owns the signature %s on the session "
                    "bus; this %s uses a private bus of its own (--signature shares that bus)\n",
                    sign.c_str(), sState.oneShot.c_str());
        else
            fprintf(stderr,
                    "qern-host: note: the session bus at %s cannot be used (%s); this %s uses a "
                    "private bus of its own\n",
                    address.c_str(), BUS_ErrorText(), sState.oneShot.c_str());
    }
    /* No session bus, or a one-shot command going on without it. */
    if (!StartPrivateBus(&address, error))
        return false;
    sState.privateBus = true;
    /* Whatever ends the process (the plug-in or a library calling exit),
     * the daemon goes with it; stopping it twice does nothing. */
    atexit(StopPrivateBus);
    // Overwrites an address that was set but could not be used, so launched programs inherit the
    // private one.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (BUS_Open(sState.signature, address.c_str()) < 0) {
        *error = "cannot use the private bus at " + address + ": " + BUS_ErrorText();
        // Undoes the steps above, so that no child inherits the address of a stopped daemon.
        if (sState.privateBus) {
            StopPrivateBus();
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            sState.privateBus = false;
        }
        return false;
    }
    PROC_Install(PROC_DBusBackend());
    sState.open = true;
    return true;
}

/* The first use: connect once; a failure is told once. */
bool ConnectOnUse()
{
    if (sState.open)
        return true;
    if (sState.failed)
        return false;
    std::string error;
    if (Connect(&error))
        return true;
    sState.failed = true;
    fprintf(stderr, "qern-host: %s\n", error.c_str());
    return false;
}

int16_t SendOnFirstUse(void*, const EV_Event* ev, int32_t mode)
{
    if (!ConnectOnUse())
        return -609;
    return EV_Send(ev, mode); /* through the bus's own transport now */
}

bool IsRunningOnFirstUse(void*, OSType signature)
{
    // A failed connection reads as "not running".
    return ConnectOnUse() && PROC_IsRunning(signature);
}

int16_t LaunchOnFirstUse(void*, const char* posixPath, OSType signature, int32_t flags)
{
    if (!ConnectOnUse())
        return -600;
    // Connect has replaced the first-use backend by now, so this call reaches the D-Bus one;
    // otherwise it would come back here without end.
    return PROC_Launch(posixPath, signature, flags);
}

int16_t BringToFrontOnFirstUse(void*, OSType signature)
{
    if (!ConnectOnUse())
        return -600;
    return PROC_BringToFront(signature);
}

OSType CurrentSignatureOf(void*)
{
    // Answered from sState, so asking for it opens no connection.
    return sState.signature;
}

OSType FrontSignatureOf(void*)
{
    return BUS_FrontSignature();
}

const EV_Transport kFirstUseTransport = {EV_TRANSPORT_VERSION, nullptr, SendOnFirstUse, nullptr};
const PROC_Backend kFirstUseBackend = {PROC_BACKEND_VERSION, nullptr,          IsRunningOnFirstUse,
                                       LaunchOnFirstUse,     BringToFrontOnFirstUse,
                                       CurrentSignatureOf,   FrontSignatureOf};

} // namespace

bool HostBusOpen(OSType signature, std::string* error)
{
    // Must be set before Connect, which registers on the bus under it.
    sState.signature = signature;
    BUS_SetFrontSignature(signature); /* the host starts in front */
    return Connect(error);
}

void HostBusOpenOnFirstUse(OSType signature, const std::string& command)
{
    sState.signature = signature;
    sState.oneShot = command;
    BUS_SetFrontSignature(signature);
    EV_InstallTransport(&kFirstUseTransport);
    PROC_Install(&kFirstUseBackend);
}

bool HostBusFailed()
{
    return sState.failed;
}

void HostBusClose()
{
    PROC_Install(nullptr);
    // When no connection was made, a first-use transport may still be installed and is taken out
    // here instead.
    if (sState.open)
        BUS_Close();
    else
        EV_InstallTransport(nullptr);
    sState.open = false;
    // Comes after BUS_Close, so the connection ends before its daemon does.
    if (sState.privateBus)
        StopPrivateBus();
    sState.privateBus = false;
}

} // namespace qern
