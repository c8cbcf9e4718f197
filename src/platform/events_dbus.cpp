/*
 * events_dbus.cpp: the events seam over the D-Bus session bus (sd-bus).
 *
 * One private, trusted connection per process. sd-bus reports failures as
 * negative errno codes and never throws or aborts; every one is turned into a
 * code here. The connection is made by hand (new, address, bus client,
 * trusted, start) so that neither a per-thread default bus nor the system bus
 * is ever picked up.
 *
 * Which applications run is asked of the bus once per name and then followed
 * through NameOwnerChanged, so that sending to a running application costs no
 * extra round trip. Only owners are remembered: a name not known to be owned
 * is asked for again every time, so that an event to a name nobody owns is
 * refused instead of vanishing.
 */
#include "platform/bus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include "platform/events.h"

namespace {

const char kObjectPath[] = "/org/vesko/qern";
const char kEventInterface[] = "org.vesko.qern.AppleEvent";
const char kProcessInterface[] = "org.vesko.qern.Process";

enum {
    /* Received events wait in a ring of this many until BUS_Pump hands them
     * on; the rest stay unread in the connection, so a burst is taken at the
     * pace of delivery and nothing overflows. */
    kMaxQueued = 256,
    kMaxQueuedBytes = 16 * 1024 * 1024, /* parameter bytes (as sent) queued, beyond one event */
    kOwnerCacheSize = 64,   /* running applications remembered */
    kRetryIntervalMs = 1000, /* between attempts to reach a lost bus from the loop */
    kSendTimeoutMs = 2000    /* a send waits this long for the bus (QERN_BUS_SEND_TIMEOUT_MS) */
};

const char kAppNamespace[] = "org.vesko.qern.app";
const char kAppNamePrefix[] = "org.vesko.qern.app.S";

using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

struct BusState {
    sd_bus* bus;
    bool opened; /* between BUS_Open and BUS_Close, even while the bus is lost */
    int64_t nextRetryMs;
    SlotPtr eventSlot;
    SlotPtr processSlot;
    SlotPtr ownerSlot; /* NameOwnerChanged of every application name */
    OSType owners[kOwnerCacheSize]; /* signatures whose names have an owner */
    int32_t ownerCount;
    int32_t ownerNext; /* the slot a full cache gives up next */
    OSType signature;
    OSType front;
    char address[1024];
    char error[256];
    EV_Event* queue[kMaxQueued]; /* a ring: queued events from queueHead on */
    int32_t queueHead;
    int32_t queued;
    uint64_t queuedBytes;
    bool backlog; /* the last read stopped with the queue full */
    uint64_t dropped;
    int32_t sendTimeoutMs; /* the longest a send waits for the bus to take an event */
};

BusState sBus;


void SetError(const char* what, int r)
{
    snprintf(sBus.error, sizeof sBus.error, "%s: %s", what, strerror(r < 0 ? -r : r));
}

int64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

/* ---- the owners of application names ---- */

bool CachedOwner(OSType signature)
{
    for (int32_t i = 0; i < sBus.ownerCount; ++i)
        if (sBus.owners[i] == signature)
            return true;
    return false;
}

void RememberOwner(OSType signature)
{
    if (CachedOwner(signature))
        return;
    if (sBus.ownerCount < kOwnerCacheSize) {
        sBus.owners[sBus.ownerCount++] = signature;
        return;
    }
    /* Full: one remembered owner is forgotten and will be asked for again. */
    sBus.owners[sBus.ownerNext] = signature;
    sBus.ownerNext = (sBus.ownerNext + 1) % kOwnerCacheSize;
}

void ForgetOwner(OSType signature)
{
    for (int32_t i = 0; i < sBus.ownerCount; ++i)
        if (sBus.owners[i] == signature) {
            sBus.owners[i] = sBus.owners[--sBus.ownerCount];
            if (sBus.ownerNext >= sBus.ownerCount)
                sBus.ownerNext = 0;
            return;
        }
}

/* The signature of an application name: "org.vesko.qern.app.S" and exactly
 * eight upper-case hex digits. */
bool SignatureOfName(const char* name, OSType* out)
{
    size_t prefix = sizeof kAppNamePrefix - 1;
    if (name == nullptr || strncmp(name, kAppNamePrefix, prefix) != 0 ||
        strlen(name) != prefix + 8)
        return false;
    OSType v = 0;
    for (size_t i = prefix; i < prefix + 8; ++i) {
        char c = name[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        v = (v << 4) | OSType(d);
    }
    *out = v;
    return true;
}

int OnNameOwnerChanged(sd_bus_message* m, void*, sd_bus_error*)
{
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    OSType signature = 0;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0 ||
        !SignatureOfName(name, &signature))
        return 0;
    if (newOwner != nullptr && newOwner[0] != 0)
        RememberOwner(signature);
    else
        ForgetOwner(signature);
    return 0;
}

/* Bytes of the parameter array as the wire holds it: each (uuay) starts on an
 * 8-byte boundary and carries three 32-bit fields before its bytes. */
uint64_t ParamArrayBytes(const EV_Event* ev)
{
    uint64_t total = 0;
    int32_t n = EV_CountParams(ev);
    for (int32_t i = 1; i <= n; ++i) {
        int32_t size = 0;
        EV_GetNthParam(ev, i, nullptr, nullptr, nullptr, &size);
        total = (total + 7) & ~uint64_t(7);
        total += 12 + uint64_t(size);
    }
    return total;
}

/* Whether one more message may be read: each read may queue one event. */
bool QueueHasRoom()
{
    return sBus.queued < kMaxQueued && sBus.queuedBytes < uint64_t(kMaxQueuedBytes);
}

/* Reads and dispatches one message unless the queue is full (-ENOBUFS). */
int ProcessOne()
{
    if (!QueueHasRoom()) {
        sBus.backlog = true;
        return -ENOBUFS;
    }
    int r = sd_bus_process(sBus.bus, nullptr);
    if (r == 0)
        sBus.backlog = false;
    return r;
}

/* Reads what the bus has sent us so far, so that a name that lost its owner
 * before now is no longer remembered as owned. Received events are only
 * queued. False when the answer cannot be trusted (the connection failed,
 * or the queue filled before everything was read). */
bool ReadPending()
{
    for (;;) {
        int r = ProcessOne();
        if (r == 0)
            return true;
        if (r < 0)
            return false;
    }
}

void Enqueue(EV_Event* ev)
{
    sBus.queue[(sBus.queueHead + sBus.queued) % kMaxQueued] = ev;
    ++sBus.queued;
    sBus.queuedBytes += ParamArrayBytes(ev);
}

EV_Event* Dequeue()
{
    if (sBus.queued == 0)
        return nullptr;
    EV_Event* ev = sBus.queue[sBus.queueHead];
    sBus.queue[sBus.queueHead] = nullptr;
    sBus.queueHead = (sBus.queueHead + 1) % kMaxQueued;
    --sBus.queued;
    sBus.queuedBytes -= ParamArrayBytes(ev);
    return ev;
}

/* A four-character code as text for a note ('?' for a byte not printable). */
void CodeText(uint32_t v, char out[5])
{
    for (int i = 0; i < 4; ++i) {
        char c = char((v >> (24 - 8 * i)) & 0xFF);
        out[i] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    out[4] = 0;
}

/* Every event refused or left undelivered is noted on standard error. */
void NoteDropped(sd_bus_message* m, uint32_t evClass, uint32_t evID, const char* why)
{
    ++sBus.dropped;
    const char* sender = m != nullptr ? sd_bus_message_get_sender(m) : nullptr;
    char code[2][5];
    CodeText(evClass, code[0]);
    CodeText(evID, code[1]);
    fprintf(stderr, "%s: an event (%s %s) from %s was dropped: %s\n",
            program_invocation_short_name, code[0], code[1],
            sender != nullptr ? sender : "an unknown sender", why);
}

/* Event(u class, u id, a(uuay) params): parsed into an event object and
 * queued. An event that cannot be taken is noted and, when a reply is
 * wanted, answered with an error: it is never accepted and then lost. */
int OnEvent(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint32_t evClass = 0, evID = 0;
    int r = sd_bus_message_read(m, "uu", &evClass, &evID);
    if (r < 0) {
        NoteDropped(m, 0, 0, "its body is not (u class, u id, a(uuay) params)");
        return sd_bus_error_set_errno(error, EINVAL);
    }
    if (!QueueHasRoom()) {
        /* Only a reader outside BUS_Pump's pace gets here. */
        NoteDropped(m, evClass, evID, "the queue of received events is full");
        return sd_bus_error_set_const(error, "org.vesko.qern.Error.Busy",
                                      "the queue of received events is full");
    }
    EV_Event* ev = nullptr;
    if (EV_CreateReceived(evClass, evID, sBus.signature, 0, &ev) != 0) {
        NoteDropped(m, evClass, evID, "out of memory");
        return sd_bus_error_set_errno(error, ENOMEM);
    }
    EV_SetSenderName(ev, sd_bus_message_get_sender(m));
    const char* why = "its parameters are malformed";
    r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(uuay)");
    while (r > 0) {
        r = sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "uuay");
        if (r <= 0)
            break;
        if (EV_CountParams(ev) == kEV_MaxParams) {
            why = "it has more than 1000 parameters";
            r = -E2BIG;
            break;
        }
        uint32_t keyword = 0, type = 0;
        const void* data = nullptr;
        size_t size = 0;
        r = sd_bus_message_read(m, "uu", &keyword, &type);
        if (r >= 0)
            r = sd_bus_message_read_array(m, 'y', &data, &size);
        if (r >= 0 && EV_PutParam(ev, keyword, type, data, int32_t(size)) != 0) {
            why = "out of memory";
            r = -ENOMEM;
        }
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
    }
    if (r >= 0)
        r = sd_bus_message_exit_container(m);
    if (r < 0) {
        EV_Dispose(ev);
        NoteDropped(m, evClass, evID, why);
        if (r == -E2BIG)
            return sd_bus_error_set_const(error, "org.vesko.qern.Error.TooManyParameters",
                                          "an event carries at most 1000 parameters");
        return sd_bus_error_set_errno(error, r == -ENOMEM ? ENOMEM : EINVAL);
    }
    Enqueue(ev);
    return sd_bus_reply_method_return(m, "");
}

int OnActivate(sd_bus_message* m, void*, sd_bus_error*)
{
    sBus.front = sBus.signature;
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kEventVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Event", "uua(uuay)", "", OnEvent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kProcessVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Activate", "", "", OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

/* Whether sd-bus still holds messages to write. */
bool WriteQueued()
{
    uint64_t n = 0;
    return sd_bus_get_n_queued_write(sBus.bus, &n) >= 0 && n > 0;
}

/* Writes what is queued for the bus, waiting at most until deadlineMs:
 * -ETIMEDOUT when the bus takes no more by then (a peer that stopped
 * reading holds the daemon back, and the daemon us). What is left stays
 * queued and goes from the loop's pump. Signals are not held up: a wait
 * interrupted goes on only until the same deadline. */
int WaitWritten(int64_t deadlineMs)
{
    for (;;) {
        if (!WriteQueued())
            return 0;
        int64_t left = deadlineMs - NowMs();
        if (left <= 0)
            return -ETIMEDOUT;
        struct pollfd p = {sd_bus_get_fd(sBus.bus), POLLOUT, 0};
        int pr = poll(&p, 1, int(left));
        if (pr < 0 && errno != EINTR)
            return -errno;
        if (pr <= 0)
            continue;
        /* Writing may read one message too: only while it can be queued. */
        if (!QueueHasRoom())
            return -ETIMEDOUT;
        int r = sd_bus_process(sBus.bus, nullptr);
        if (r < 0)
            return r;
    }
}

void Disconnect()
{
    sBus.eventSlot.reset();
    sBus.processSlot.reset();
    sBus.ownerSlot.reset();
    sBus.ownerCount = 0;
    sBus.ownerNext = 0;
    if (sBus.bus == nullptr)
        return;
    /* What is queued goes out first, but a peer that does not read keeps
     * the connection no longer than one send would wait. */
    if (WaitWritten(NowMs() + sBus.sendTimeoutMs) == -ETIMEDOUT)
        fprintf(stderr, "%s: events still queued for the bus after %d ms were not sent\n",
                program_invocation_short_name, int(sBus.sendTimeoutMs));
    sBus.bus = sd_bus_close_unref(sBus.bus);
}

/* Subscribed before any owner is remembered, so no change goes unseen.
 * Without the subscription every question goes to the bus. */
int SubscribeOwners(sd_bus* bus)
{
    char rule[256];
    snprintf(rule, sizeof rule,
             "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0namespace='%s'",
             kAppNamespace);
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match(bus, &slot, rule, OnNameOwnerChanged, nullptr) >= 0)
        sBus.ownerSlot.reset(slot);
    return 0;
}

/* Makes the connection, serves the object and owns the name, in that order:
 * a sender that sees the name owned finds the object there. */
int Connect(bool reconnecting)
{
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r < 0) {
        SetError("cannot create a bus connection", r);
        return r;
    }
    sBus.bus = bus;
    r = sd_bus_set_address(bus, sBus.address);
    if (r >= 0)
        r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0)
        r = sd_bus_set_trusted(bus, 1);
    if (r >= 0)
        r = sd_bus_start(bus);
    if (r < 0) {
        SetError("cannot reach the bus", r);
        Disconnect();
        return r;
    }
    /* Signature 0 is a sender only: it serves nothing and owns no name. */
    if (sBus.signature == 0)
        return SubscribeOwners(bus);
    sd_bus_slot* slot = nullptr;
    r = sd_bus_add_object_vtable(bus, &slot, kObjectPath, kEventInterface, kEventVtable, nullptr);
    sBus.eventSlot.reset(slot);
    slot = nullptr;
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, &slot, kObjectPath, kProcessInterface, kProcessVtable,
                                     nullptr);
    sBus.processSlot.reset(slot);
    if (r < 0) {
        SetError("cannot serve the event object", r);
        Disconnect();
        return r;
    }
    char name[32];
    BUS_NameOf(sBus.signature, name, sizeof name);
    /* On a reconnection the bus may not yet have noticed that the old
     * connection is gone: wait in the queue for the name instead of failing. */
    r = sd_bus_request_name(bus, name, reconnecting ? SD_BUS_NAME_QUEUE : 0);
    if (r < 0) {
        if (r == -EEXIST)
            snprintf(sBus.error, sizeof sBus.error,
                     "another application owns the name %s on this bus", name);
        else
            SetError("cannot own the application's name", r);
        Disconnect();
        return r;
    }
    return SubscribeOwners(bus);
}

/* After a failed send or read: one fresh connection with the same name. */
int Reconnect()
{
    Disconnect();
    return Connect(true);
}

/* A bus lost earlier (sBus.bus null while opened): one attempt to reach it. */
bool ReachLostBus()
{
    if (sBus.bus != nullptr)
        return true;
    if (!sBus.opened)
        return false;
    sBus.nextRetryMs = NowMs() + kRetryIntervalMs;
    return Connect(true) >= 0;
}

bool IsConnectionError(int r)
{
    return r == -ENOTCONN || r == -ECONNRESET || r == -EPIPE || r == -ESHUTDOWN ||
           r == -ECONNREFUSED || r == -ENOENT || r == -ENXIO;
}

int BuildEvent(sd_bus* bus, const EV_Event* ev, const char* name,
               std::unique_ptr<sd_bus_message, MessageUnref>* out)
{
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, name, kObjectPath, kEventInterface, "Event");
    std::unique_ptr<sd_bus_message, MessageUnref> held(raw);
    sd_bus_message* m = raw;
    if (r >= 0)
        r = sd_bus_message_set_expect_reply(m, 0);
    if (r >= 0)
        r = sd_bus_message_set_auto_start(m, 0);
    if (r >= 0)
        r = sd_bus_message_append(m, "uu", uint32_t(EV_Class(ev)), uint32_t(EV_ID(ev)));
    if (r >= 0)
        r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(uuay)");
    int32_t n = EV_CountParams(ev);
    for (int32_t i = 1; r >= 0 && i <= n; ++i) {
        OSType keyword = 0, type = 0;
        const void* data = nullptr;
        int32_t size = 0;
        EV_GetNthParam(ev, i, &keyword, &type, &data, &size);
        static const char kNothing = 0;
        r = sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "uuay");
        if (r >= 0)
            r = sd_bus_message_append(m, "uu", uint32_t(keyword), uint32_t(type));
        if (r >= 0)
            r = sd_bus_message_append_array(m, 'y', size > 0 ? data : &kNothing, size_t(size));
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    if (r < 0)
        return r;
    *out = std::move(held);
    return 0;
}

void NoteSendTimeout(OSType target)
{
    char sign[5];
    CodeText(target, sign);
    fprintf(stderr,
            "%s: the bus took no event for %d ms (is the application %s reading?); the send "
            "failed, and what was already queued goes when the bus takes it\n",
            program_invocation_short_name, int(sBus.sendTimeoutMs), sign);
}

int SendOnce(const EV_Event* ev, const char* name)
{
    /* An event still queued from an earlier send goes first: a peer that
     * does not read holds at most one event of ours here, and a send that
     * cannot queue its event in time fails without queueing it, so every
     * event reported sent is delivered once the peer reads again, and no
     * other is. */
    int64_t deadline = NowMs() + sBus.sendTimeoutMs;
    int r = WaitWritten(deadline);
    if (r < 0)
        return r;
    std::unique_ptr<sd_bus_message, MessageUnref> m;
    r = BuildEvent(sBus.bus, ev, name, &m);
    if (r < 0)
        return r;
    r = sd_bus_send(sBus.bus, m.get(), nullptr);
    if (r < 0)
        return r;
    /* Queued, the event goes now or from the loop's pump once the bus takes
     * it: the send has succeeded, and a time-out here only ends the wait. */
    r = WaitWritten(deadline);
    return r == -ETIMEDOUT ? 0 : r;
}

int16_t TransportSend(void*, const EV_Event* ev, int32_t)
{
    if (ev == nullptr)
        return -50;
    if (sBus.bus == nullptr && !ReachLostBus())
        return -609;
    if (EV_CountParams(ev) > kEV_MaxParams) {
        snprintf(sBus.error, sizeof sBus.error, "the event has more than %d parameters",
                 int(kEV_MaxParams));
        return -50;
    }
    if (ParamArrayBytes(ev) > uint64_t(kBUS_MaxEventBytes)) {
        snprintf(sBus.error, sizeof sBus.error, "the event is larger than %d bytes",
                 int(kBUS_MaxEventBytes));
        return -50;
    }
    OSType target = EV_Target(ev);
    if (!BUS_NameHasOwner(target))
        return sBus.bus != nullptr ? -600 : -609;
    char name[32];
    BUS_NameOf(target, name, sizeof name);
    int r = SendOnce(ev, name);
    if (r < 0 && IsConnectionError(r) && Reconnect() >= 0)
        r = SendOnce(ev, name);
    if (r == -ENOMEM)
        return -108;
    if (r == -ETIMEDOUT) {
        NoteSendTimeout(target);
        SetError("cannot send the event", r);
        return -609;
    }
    if (r < 0) {
        SetError("cannot send the event", r);
        return -609;
    }
    return 0;
}

/* Whether the connection that sent ev owns the name of signature now: the
 * bus is asked who owns it (a question bounded like a send). */
bool TransportSenderOwns(void*, const EV_Event* ev, OSType signature)
{
    const char* sender = EV_SenderName(ev);
    if (sBus.bus == nullptr || sender[0] == 0 || WaitWritten(NowMs() + sBus.sendTimeoutMs) < 0)
        return false;
    char name[32];
    BUS_NameOf(signature, name, sizeof name);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    int r = sd_bus_call_method(sBus.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner", &error, &raw, "s", name);
    std::unique_ptr<sd_bus_message, MessageUnref> reply(raw);
    sd_bus_error_free(&error);
    const char* owner = nullptr;
    if (r >= 0)
        r = sd_bus_message_read(reply.get(), "s", &owner);
    return r >= 0 && owner != nullptr && strcmp(owner, sender) == 0;
}

const EV_Transport kTransport = {EV_TRANSPORT_VERSION, nullptr, TransportSend, TransportSenderOwns};

bool sDelivering = false;

} // namespace

extern "C" {

void BUS_NameOf(OSType signature, char* out, int32_t size)
{
    if (out == nullptr || size <= 0)
        return;
    snprintf(out, size_t(size), "org.vesko.qern.app.S%08X", unsigned(signature));
}

int BUS_Open(OSType signature, const char* address)
{
    sBus.error[0] = 0;
    if (sBus.bus != nullptr) {
        snprintf(sBus.error, sizeof sBus.error, "the bus is already open");
        return -EALREADY;
    }
    if (address == nullptr || address[0] == 0) {
        snprintf(sBus.error, sizeof sBus.error, "no bus address");
        return -EINVAL;
    }
    if (strlen(address) >= sizeof sBus.address) {
        snprintf(sBus.error, sizeof sBus.error, "the bus address is too long");
        return -ENAMETOOLONG;
    }
    snprintf(sBus.address, sizeof sBus.address, "%s", address);
    sBus.signature = signature;
    sBus.sendTimeoutMs = kSendTimeoutMs;
    const char* timeout = getenv("QERN_BUS_SEND_TIMEOUT_MS");
    if (timeout != nullptr && atoi(timeout) > 0)
        sBus.sendTimeoutMs = int32_t(atoi(timeout) < 600000 ? atoi(timeout) : 600000);
    int r = Connect(false);
    if (r < 0) {
        sBus.address[0] = 0;
        sBus.signature = 0;
        return r;
    }
    sBus.opened = true;
    EV_InstallTransport(&kTransport);
    return 0;
}

int BUS_Pump(int32_t timeoutMs)
{
    if (sBus.bus == nullptr) {
        /* Lost: tried again now and then, never more than once a second. */
        if (!sBus.opened || NowMs() < sBus.nextRetryMs || !ReachLostBus())
            return -ENOTCONN;
    }
    int r = 0;
    bool waited = false, reconnected = false;
    for (;;) {
        r = ProcessOne();
        if (r == -ENOBUFS)
            break; /* a full queue: the rest waits in the connection */
        if (r < 0) {
            /* One fresh connection per pump; a bus that stays away is reported. */
            if (reconnected || Reconnect() < 0) {
                SetError("the bus connection was lost", r);
                return r;
            }
            reconnected = true;
            continue;
        }
        if (r > 0)
            continue;
        if (waited || timeoutMs <= 0 || sBus.queued > 0)
            break;
        r = sd_bus_wait(sBus.bus, uint64_t(timeoutMs) * 1000u);
        waited = true;
        if (r < 0 && r != -EINTR) {
            if (reconnected || Reconnect() < 0) {
                SetError("the bus connection was lost", r);
                return r;
            }
            reconnected = true;
        }
    }
    int delivered = 0;
    bool outer = !sDelivering;
    sDelivering = true;
    /* At most one queue's worth: what a handler's own reading adds waits
     * for the next pump, so one pump stays short however fast events come. */
    for (int32_t n = sBus.queued; n > 0; --n) {
        EV_Event* ev = Dequeue();
        if (ev == nullptr)
            break;
        EV_Deliver(ev); /* an event nobody handles is dropped, as the platform did */
        EV_Dispose(ev);
        ++delivered;
    }
    if (outer)
        sDelivering = false;
    return delivered;
}

bool BUS_Backlog(void)
{
    if (sBus.bus == nullptr)
        return false;
    if (sBus.queued > 0 || sBus.backlog)
        return true;
    /* Messages read while waiting for a reply sit in the connection, where
     * the descriptor no longer shows them. */
    uint64_t usec = UINT64_MAX;
    return sd_bus_get_timeout(sBus.bus, &usec) > 0 && usec == 0;
}

int BUS_WaitWritten(void)
{
    if (sBus.bus == nullptr)
        return -ENOTCONN;
    return WaitWritten(NowMs() + sBus.sendTimeoutMs);
}

int BUS_ProcessOne(void)
{
    if (sBus.bus == nullptr)
        return -ENOTCONN;
    return ProcessOne();
}

int BUS_Fd(void)
{
    return sBus.bus != nullptr ? sd_bus_get_fd(sBus.bus) : -1;
}

short BUS_PollEvents(void)
{
    if (sBus.bus == nullptr)
        return 0;
    int e = sd_bus_get_events(sBus.bus);
    return e > 0 ? short(e) : short(POLLIN);
}

void BUS_Close(void)
{
    if (!sBus.opened)
        return;
    EV_InstallTransport(nullptr);
    int32_t undelivered = 0;
    while (EV_Event* ev = Dequeue()) {
        EV_Dispose(ev);
        ++undelivered;
    }
    if (undelivered > 0) {
        sBus.dropped += uint64_t(undelivered);
        fprintf(stderr, "%s: %d received events were not delivered before the bus closed\n",
                program_invocation_short_name, int(undelivered));
    }
    sBus.backlog = false;
    Disconnect();
    sBus.opened = false;
    sBus.nextRetryMs = 0;
    sBus.signature = 0;
    sBus.front = 0;
    sBus.address[0] = 0;
}

bool BUS_IsOpen(void) { return sBus.bus != nullptr; }
OSType BUS_Signature(void) { return sBus.signature; }
const char* BUS_Address(void) { return sBus.address; }
const char* BUS_ErrorText(void) { return sBus.error; }
uint64_t BUS_Dropped(void) { return sBus.dropped; }
sd_bus* BUS_Connection(void) { return sBus.bus; }
OSType BUS_FrontSignature(void) { return sBus.front; }
void BUS_SetFrontSignature(OSType signature) { sBus.front = signature; }

bool BUS_NameHasOwner(OSType signature)
{
    if (sBus.bus == nullptr && !ReachLostBus())
        return false;
    /* A remembered owner holds unless the bus has told us otherwise by now. */
    if (sBus.ownerSlot != nullptr && ReadPending() && CachedOwner(signature))
        return true;
    /* The question would wait behind events a peer does not read: the
     * last word the bus gave stands. */
    if (WaitWritten(NowMs() + sBus.sendTimeoutMs) < 0)
        return CachedOwner(signature);
    char name[32];
    BUS_NameOf(signature, name, sizeof name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* raw = nullptr;
        int r = sd_bus_call_method(sBus.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", &error, &raw, "s",
                                   name);
        std::unique_ptr<sd_bus_message, MessageUnref> reply(raw);
        int owned = 0;
        if (r >= 0)
            r = sd_bus_message_read(reply.get(), "b", &owned);
        sd_bus_error_free(&error);
        if (r >= 0) {
            /* Changes after this answer arrive as signals, in order. */
            if (owned != 0 && sBus.ownerSlot != nullptr)
                RememberOwner(signature);
            return owned != 0;
        }
        if (!IsConnectionError(r) || Reconnect() < 0)
            return false;
    }
    return false;
}

} /* extern "C" */
