/*
 * functions.h: the KRT1 operations with which the solution uses messaging:
 * globals and the scripts attached to them, composing and sending a message,
 * reading received messages, and a few services (version, script calls, the
 * start-up document, waiting a second).
 *
 * Parameters are Mac OS Roman text; most are read from their first 255
 * characters. "name|value" takes the name before the first "|" and the value,
 * not limited in length, from everything after it. A failure is shown with
 * ReportErrorToUser and the result stays empty, unless an operation says
 * otherwise. Codes: -222 a parameter without its "|", and those of the data
 * lists, the script queue and sending. [main-thread]
 */
#ifndef QERN_MESSAGING_FUNCTIONS_H
#define QERN_MESSAGING_FUNCTIONS_H

#include <cstdint>

#include "common/handles.h"

/* False exactly for "App Signature": the solution cannot change it. */
bool AllowUserToChangeGlobal(const char* name);

void KRT1SetGlobal(int32_t funcId, FHandle param, FHandle result);
void KRT1AppendToGlobal(int32_t funcId, FHandle param, FHandle result);
void KRT1UnsetGlobal(int32_t funcId, FHandle param, FHandle result);
void KRT1GetGlobal(int32_t funcId, FHandle param, FHandle result);
void KRT1GetGlobalList(int32_t funcId, FHandle param, FHandle result);
void KRT1AttachScriptToGlobal(int32_t funcId, FHandle param, FHandle result);
void KRT1EnableGlobalScript(int32_t funcId, FHandle param, FHandle result);
void KRT1DisableGlobalScript(int32_t funcId, FHandle param, FHandle result);
void KRT1GetNameOfGlobalThatTriggeredScript(int32_t funcId, FHandle param, FHandle result);

void KRT1ClearOutgoingMessage(int32_t funcId, FHandle param, FHandle result);
void KRT1SetParameter(int32_t funcId, FHandle param, FHandle result);
void KRT1AppendToParameter(int32_t funcId, FHandle param, FHandle result);
/* Result "AskUserToLaunch" when the peer is neither running nor launchable. */
void KRT1SendMessageTo(int32_t funcId, FHandle param, FHandle result);

void KRT1GetNextMessage(int32_t funcId, FHandle param, FHandle result);
void KRT1GetParameter(int32_t funcId, FHandle param, FHandle result);
void KRT1GetParameterLatLong(int32_t funcId, FHandle param, FHandle result);
void KRT1ClearIncomingMessage(int32_t funcId, FHandle param, FHandle result);

void KRT1Version(int32_t funcId, FHandle param, FHandle result);
/* "FALSE" or "0" (any case) shows alerts again; anything else silences them. */
void KRT1SetNoUserInterface(int32_t funcId, FHandle param, FHandle result);
void KRT1SetScriptMenuName(int32_t funcId, FHandle param, FHandle result);
void KRT1SetSIGNPSIG(int32_t funcId, FHandle param, FHandle result);
void KRT1SetStartupDocument(int32_t funcId, FHandle param, FHandle result);
void KRT1CallScript(int32_t funcId, FHandle param, FHandle result);
void KRT1WaitOneSecond(int32_t funcId, FHandle param, FHandle result);

#endif
