/*
 * bus.h: the process's one connection to the session bus, the D-Bus transport
 * of the events seam.
 *
 * Every application owns the well-known name org.vesko.qern.app.S<8 hex
 * digits of its signature> and serves the object /org/vesko/qern. An event is
 * a method call Event(u class, u id, a(uuay) params) of the interface
 * org.vesko.qern.AppleEvent, sent with no reply expected; a call that asks
 * for a reply (busctl, gdbus by hand) gets an empty return. Bringing an
 * application to the front is the call Activate() of org.vesko.qern.Process.
 *
 * Received events are queued when the bus is read and handed to EV_Deliver
 * only by BUS_Pump, so a handler never runs inside a send or a launch. The
 * queue holds a bounded batch; while it is full nothing more is read, and
 * what was sent waits in the connection. An event that cannot be taken (no
 * memory, a malformed body, more than kEV_MaxParams parameters) is noted on
 * standard error and, when the sender asked for a reply, answered with an
 * error: none is accepted and then lost.
 *
 * A connection that fails is replaced by a fresh one with the same name at
 * once; a bus that cannot be reached then is tried again by every send and
 * owner question, and by BUS_Pump at most once a second, until BUS_Close.
 *
 * Codes: 0 success; BUS_Open returns a negative errno (-EEXIST: another
 * application owns the name) with BUS_ErrorText() in words; the transport
 * returns -50 for an event too large for one message, -108 out of memory,
 * -600 when nobody owns the target's name and -609 when the bus cannot be
 * reached even after reconnecting. [main-thread]
 */
#ifndef QERN_PLATFORM_BUS_H
#define QERN_PLATFORM_BUS_H

#include <cstdint>

struct sd_bus;

extern "C" {

typedef uint32_t OSType;

/* The largest event the bus carries: the parameter array of one message may
 * hold 64 MiB, so the parameters' bytes together stay below that. */
enum { kBUS_MaxEventBytes = 64 * 1024 * 1024 - 64 * 1024 };

/* Connects to the bus at address (a D-Bus address, e.g. the value of
 * DBUS_SESSION_BUS_ADDRESS), serves the object, owns the signature's name and
 * installs the events transport. Signature 0 opens a sender only: it serves
 * nothing, owns no name and receives no events. Once only; BUS_Close before
 * opening again. */
int BUS_Open(OSType signature, const char* address);

/* Reads the bus until the queue is full or nothing more has come, without
 * blocking longer than timeoutMs (0: not at all), then hands the queued
 * events to their handlers. Returns the number of events delivered, or a
 * negative errno when the bus is lost and cannot be reached again. Nested
 * calls (a handler that pumps) read the bus and deliver too. */
int BUS_Pump(int32_t timeoutMs);

/* Whether events may be waiting that the descriptor will not show: the last
 * read stopped at a full queue, or messages were read during a round trip.
 * The host's loop then pumps again without polling. */
bool BUS_Backlog(void);

/* For loops that wait on the connection themselves (a launch waiting for a
 * name): reads and dispatches one message, as sd_bus_process does, unless
 * the event queue is full (-ENOBUFS: then nothing is read). */
int BUS_ProcessOne(void);

/* Writes what is queued for the bus, waiting at most the send timeout (2 s,
 * or QERN_BUS_SEND_TIMEOUT_MS milliseconds): 0, or -ETIMEDOUT when the bus
 * took nothing more meanwhile (the rest stays queued and goes later). */
int BUS_WaitWritten(void);

/* For the host's poll loop: the connection's descriptor and the poll events it
 * waits for; -1 and 0 when closed. */
int BUS_Fd(void);
short BUS_PollEvents(void);

/* Flushes what is queued, drops undelivered events (noting how many on
 * standard error), removes the transport and closes the connection. Safe to
 * call when closed. */
void BUS_Close(void);

bool BUS_IsOpen(void);         /* connected now (false while the bus is lost) */
OSType BUS_Signature(void);    /* the signature given to BUS_Open, 0 when closed */
const char* BUS_Address(void); /* the address connected to, "" when closed */
/* The well-known name of an application: out holds at least 32 bytes. */
void BUS_NameOf(OSType signature, char* out, int32_t size);
/* Whether the name of signature has an owner now. A name known to be owned is
 * answered from what NameOwnerChanged has told this connection, after reading
 * what the bus has sent so far; any other name costs one round trip. */
bool BUS_NameHasOwner(OSType signature);
/* The last failure of BUS_Open or the transport in words, "" when none. */
const char* BUS_ErrorText(void);
/* Events received and not delivered: refused (memory, a malformed body, too
 * many parameters) or still queued at BUS_Close. Each was noted. */
uint64_t BUS_Dropped(void);

/* The connection itself, for the processes adapter; null when closed. */
sd_bus* BUS_Connection(void);

/* The signature in front as far as this process knows: set by Activate calls
 * received and by the processes adapter; 0 when unknown. */
OSType BUS_FrontSignature(void);
void BUS_SetFrontSignature(OSType signature);

} /* extern "C" */

#include <memory>
#include <systemd/sd-bus.h>

/* sd-bus objects held by unique_ptr: released on every path. */
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};

#endif
