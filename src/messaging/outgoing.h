/*
 * outgoing.h: sending a composed message to a peer, and reading the text
 * parameters of a received event.
 *
 * A message is an event of class 'QERN', ID 'AEVT' addressed to the peer's
 * signature, with one 'TEXT' parameter per node of an outgoing list: the
 * keyword is the node name's first four characters (missing ones as spaces),
 * the data the value's bytes without the terminator. Before it leaves it is
 * completed (SIGN from the global "App Signature", PSIG from "App PSIG" or
 * else SIGN, an empty XTRA) and ordered MSSG, SIGN, PSIG, XTRA, then the other
 * parameters from the smallest value to the largest. It is sent without
 * waiting for a reply, after the peer has been found or launched. The list is
 * consumed by the send: emptied whether the send succeeded or not, except when
 * the message could not be built at all (see SendMessageFromOutgoingMessageParameters).
 *
 * Codes: 0 success, -1 text longer than the buffer, -2 bad list selector or
 * no sender signature, -108 out of memory, -123 no "MSSG", -1700 the parameter
 * is not text, -1701 no such parameter; the errors of finding or launching the
 * peer (4321, -600) and of the events seam pass through. [main-thread]
 */
#ifndef QERN_MESSAGING_OUTGOING_H
#define QERN_MESSAGING_OUTGOING_H

#include <cstdint>

#include "platform/events.h"

typedef uint32_t OSType;

/* One parameter of an event being built: keyword, type, the bytes (borrowed
 * from a locked value handle, or null to leave the parameter out) and their
 * count. */
typedef struct AEdata {
    OSType keyword;
    OSType type;
    const char* data;
    int32_t length;
} AEdata;

enum {
    kQERNEventClass = 0x5145524E, /* 'QERN' */
    kQERNEventID = 0x41455654,    /* 'AEVT' */
    kAETextType = 0x54455854,     /* 'TEXT' */
    kAEWildType = 0x2A2A2A2A,     /* '****': any type, as it is */
    kAEParamNotFoundErr = -1701,
    kAECoercionFailErr = -1700,
    kNoMSSGErr = -123
};

/* Completes, orders and sends outgoing list which (1 or 2) to signature, then
 * empties the list. -2 for another selector and -2 when neither the list nor
 * the global "App Signature" gives a sender, both with the list unchanged;
 * -108 when the descriptors cannot be made (list unchanged apart from the
 * SIGN, PSIG and XTRA added); -123 without "MSSG" (list emptied); otherwise
 * the send's result (list emptied). */
int16_t SendMessageFromOutgoingMessageParameters(OSType signature, int16_t which);
int16_t SendMessageToApp(OSType signature, int16_t which);

/* Makes sure the receiver runs (launching it when it does not), then sends one
 * event with the count descriptors whose data is set, in order. */
int16_t myAESend(const AEdata* params, int32_t count, OSType signature);

/* Adds "VERS" (the global "VERS", "2" when empty), "PATH" (the global "App
 * Path") and, when the global "App DOC" is not empty, "DOC " to outgoing list
 * which; the first failing set ends it with its error. */
int16_t SetDocVersPathOutgoingMessageParameters(int16_t which);

/* Sends greeting ("HOLA", "OKHI") on outgoing list 2: MSSG, NAME (the global
 * "App Name"), VERS, PATH, DOC. A failure empties list 2; nothing is reported. */
void SendStdGreetingTo(OSType signature, const char* greeting);

/* The parameter keyword of event as desiredType ('TEXT' accepts only text,
 * '****' any type): at most size bytes into buffer, *actualSize the whole
 * size. -1701 when missing, -1700 when it is not of the desired type. */
int16_t myAEGetParamPtr(const EV_Event* event, OSType keyword, OSType desiredType,
                        OSType* actualType, void* buffer, int32_t size, int32_t* actualSize);
/* The parameter as text into buffer (size + 1 bytes), terminated; -1 when it
 * is longer than size bytes (buffer then empty), or myAEGetParamPtr's error. */
int16_t MyAEGetStrParam(const EV_Event* event, OSType keyword, char* buffer, int32_t size);
/* A new block from the host's pointer service holding the parameter's text and
 * a NUL, or null when it is missing, empty, not text, or memory is short. The
 * caller frees it with HostDisposePointer. */
char* AllocateAndGetAEStrParam(const EV_Event* event, OSType keyword);

#endif
