/*
 * events.h: inter-application events. An event has a class, an ID, a target
 * application (its four-character signature) and a list of parameters, each a
 * keyword, a descriptor type and bytes. The toolbox keeps the event objects and
 * the table of installed handlers; a transport carries events between
 * processes (qern-host: the D-Bus session bus; unit tests: a recording double).
 *
 * Codes: 0 success, -50 bad parameter, -108 out of memory, -600 the target is
 * not running, -1708 no handler for the event; transports pass their own
 * codes through. [main-thread]
 */
#ifndef QERN_PLATFORM_EVENTS_H
#define QERN_PLATFORM_EVENTS_H

#include <cstdint>

extern "C" {

typedef uint32_t OSType;
typedef struct EV_Event EV_Event;

enum { kEV_NoReply = 0x01, kEV_CanInteract = 0x20, kEV_CanSwitchLayer = 0x40 };
enum { kEV_DirectObject = 0x2D2D2D2D /* '----' */, kEV_TypeText = 0x54455854 /* 'TEXT' */ };

/* Creates an event for the application with signature target. *out is owned by
 * the caller until EV_Dispose. */
int16_t EV_Create(OSType evClass, OSType evID, OSType target, EV_Event** out);
void EV_Dispose(EV_Event* ev);

/* The most parameters one event carries: a transport refuses an event with
 * more, whether sent or received. */
enum { kEV_MaxParams = 1000 };

/* Adds (or replaces, in its place) the parameter keyword with size bytes of
 * data of type. Adding n parameters takes time linear in n. */
int16_t EV_PutParam(EV_Event* ev, OSType keyword, OSType type, const void* data, int32_t size);

OSType EV_Class(const EV_Event* ev);
OSType EV_ID(const EV_Event* ev);
OSType EV_Target(const EV_Event* ev);
OSType EV_Sender(const EV_Event* ev); /* 0 when unknown */
/* The transport's name of the connection that sent a received event (a
 * unique bus name), or "" when unknown; kept by EV_SetSenderName, cut to
 * 63 bytes. */
const char* EV_SenderName(const EV_Event* ev);
void EV_SetSenderName(EV_Event* ev, const char* name);
/* Whether the sender of received event ev owns signature's name now. True
 * for a transport that cannot tell (before version 2) or an event of this
 * process's own making; false for an event without a sender's name. */
bool EV_SenderOwns(const EV_Event* ev, OSType signature);
int32_t EV_CountParams(const EV_Event* ev);
/* Parameter by keyword, or by 1-based index. The data stays owned by the event.
 * Returns -1701 when there is no such parameter. */
int16_t EV_GetParam(const EV_Event* ev, OSType keyword, OSType* type, const void** data,
                    int32_t* size);
int16_t EV_GetNthParam(const EV_Event* ev, int32_t index, OSType* keyword, OSType* type,
                       const void** data, int32_t* size);

/* Sends ev to its target without waiting for a reply; mode is a combination of
 * kEV_* flags. The event stays the caller's. */
int16_t EV_Send(const EV_Event* ev, int32_t mode);

/* Handlers for received events, one per (class, ID). A handler installed
 * for (kEV_WildCard, kEV_WildCard) takes every event that no handler of its
 * own (class, ID) takes. */
enum { kEV_WildCard = 0x2A2A2A2A /* '****' */ };
typedef int16_t (*EV_Handler)(const EV_Event* ev, void* refcon);
int16_t EV_InstallHandler(OSType evClass, OSType evID, EV_Handler handler, void* refcon);
int16_t EV_RemoveHandler(OSType evClass, OSType evID);
bool EV_HandlerInstalled(OSType evClass, OSType evID);

/* One observer sees every received event before its handler does (the
 * host's notes about them); nullptr removes it. It must not keep the event. */
typedef void (*EV_Observer)(const EV_Event* ev, void* refcon);
void EV_InstallObserver(EV_Observer observer, void* refcon);

/* Hands a received event to its installed handler; -1708 when none is installed.
 * Called by transports from the host's event loop, never inside a send. */
int16_t EV_Deliver(const EV_Event* ev);

/* Builds a received event (transports use it): as EV_Create, with the sender. */
int16_t EV_CreateReceived(OSType evClass, OSType evID, OSType target, OSType sender,
                          EV_Event** out);

#define EV_TRANSPORT_VERSION 2u

typedef struct EV_Transport {
    uint32_t version; /* EV_TRANSPORT_VERSION or later */
    void* ctx;        /* the transport's own data */
    /* Carries ev to the process of its target; 0 once it is on its way. */
    int16_t (*send)(void* ctx, const EV_Event* ev, int32_t mode);
    /* Version 2: whether the sender of the received event ev owns the bus
     * name of signature now (a greeting's claims are checked with it). */
    bool (*senderOwns)(void* ctx, const EV_Event* ev, OSType signature);
} EV_Transport;

/* Installs the transport (null: sends fail with -600). */
void EV_InstallTransport(const EV_Transport* transport);

} /* extern "C" */

/* The four-character code of s's first four characters, the first the most
 * significant byte: EV_Code("QERN") == 0x5145524E. */
constexpr OSType EV_Code(const char* s)
{
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

#endif
