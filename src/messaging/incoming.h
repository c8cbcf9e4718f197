/*
 * incoming.h: receiving messages from the peers, the handled-message table,
 * and the deferred script queue that the idle routine empties.
 *
 * A peer's event (class 'QERN', ID 'AEVT') is archived into the first free
 * one of the 20 archive slots with the keyword set of its message type, then
 * answered by the plug-in's standard behaviour or kept for the solution when
 * its type is a handled message. The solution cannot be called from the event
 * handler: at idle time the plug-in asks the host (the do-script event to the
 * signature in the global "App Signature") to run the message-handling script,
 * at most once per 600 ticks while a message waits unread or untouched.
 * Scripts attached to globals and those asked for by KRT1CallScript go through
 * the same queue of 10 names, one started per idle call.
 *
 * Codes: 0 success, -1 script name longer than 63 characters, -2 queue full,
 * -33 archive full (the message is dropped), -123 no "MSSG"; the events
 * seam's codes pass through. [main-thread]
 */
#ifndef QERN_MESSAGING_INCOMING_H
#define QERN_MESSAGING_INCOMING_H

#include <cstdint>

#include "common/datalists.h"
#include "common/handles.h"
#include "common/scriptqueue.h"
#include "messaging/peermenus.h"
#include "platform/events.h"

enum {
    kNumHandledMessages = 30,
    kMessageWaitTicks = 600     /* ten seconds */
};

/* Tick stamps: set by KRT1SetParameter, KRT1GetParameter, KRT1GetNextMessage
 * and when the message-handling script is requested. */
extern uint32_t gLastSetParameterCallTicks;
extern uint32_t gLastGetParameterCallTicks;
extern uint32_t gLastGetNextMessageCallTicks;
extern uint32_t gLastSentDoScriptTicks;

/* The message-handling script was requested and KRT1GetNextMessage has not
 * been called since. */
extern bool gHaveSendDoScriptAndWaitingForGetNextMessage;
/* The solution took a message and has not called KRT1ClearIncomingMessage. */
extern bool gHaveGottenAnIncomingMessageButNotClearedIt;
/* Set while KRT1_Plugin_Idle runs. */
extern bool gInPlugin_Idle;

/* Installs HandleQERNEvent for ('QERN', 'AEVT') through the events seam; the
 * handler stays installed for the life of the plug-in. */
int16_t InitIac(void);

/* The received event: archives it (the result is not passed on) and answers
 * the missed-parameter check (RequiredCheck). */
int16_t HandleQERNEvent(const EV_Event* event, void* refcon);

/* Reads MSSG (at most 5 characters) and SIGN, the keywords of the message's
 * type into the first free archive slot, runs HandleKnownMessage and keeps the
 * message only when it was not handled and its type is a handled message. A
 * message whose parameters cannot be stored (-108) is dropped unanswered. */
int16_t ArchiveIncomingMessage(const EV_Event* event);

/* Empties *list, then stores each of the count keywords that the event holds
 * as non-empty text, in the order given; the first storing error, or a text
 * that cannot be copied for want of memory (-108), empties the list and is
 * returned. */
int16_t ArchiveEvent_ReadParams(const OSType* keywords, int32_t count, const EV_Event* event,
                                DataNode** list);

/* The bus carries no missed-keyword attribute: always 0. */
int16_t RequiredCheck(const EV_Event* event);

/* The plug-in's own answer to a message (greetings, menu hits, selection
 * reports); *handledFlag is set when the message must not reach the solution. */
int16_t HandleKnownMessage(OSType messageType, DataNode* params, bool* handledFlag);

/* True when messageType is non-zero and in the handled-message table. */
bool HaveFilemakerScriptForMessage(OSType messageType);

/* Starts the script in slot 0, if any, and moves the others up. */
void ProcessDoScriptQueue(void);

/* The KRT1 module's idle routine (idle kinds 0 and 1). */
void KRT1_Plugin_Idle(void);

void KRT1InitIAC(int32_t funcId, FHandle param, FHandle result);
void KRT1CloseIAC(int32_t funcId, FHandle param, FHandle result);
void KRT1SetHandledMessages(int32_t funcId, FHandle param, FHandle result);
void KRT1SetMessageHandlingScriptTo(int32_t funcId, FHandle param, FHandle result);

#endif
