/*
 * incoming.cpp: received messages, the handled-message table, the deferred
 * script queue and the KRT1 idle routine (see incoming.h).
 */
#include "messaging/incoming.h"

#include <cstring>

#include "common/strings.h"

char gDeferredScript[kNumDeferredScripts][kDeferredScriptBytes];

uint32_t gLastSetParameterCallTicks = 0;
uint32_t gLastGetParameterCallTicks = 0;
uint32_t gLastGetNextMessageCallTicks = 0;
uint32_t gLastSentDoScriptTicks = 0;
bool gHaveSendDoScriptAndWaitingForGetNextMessage = false;
bool gHaveGottenAnIncomingMessageButNotClearedIt = false;
bool gInPlugin_Idle = false;

/* ---- the script queue ---- */

int16_t AddScriptToDoScriptQueue(const char* scriptName)
{
    if (scriptName == nullptr)
        return -1;
    if (strlen(scriptName) > kDeferredScriptBytes - 1)
        return -1;
    for (int32_t i = 0; i < kNumDeferredScripts; ++i) {
        if (gDeferredScript[i][0] == 0) {
            BoundedCopy(gDeferredScript[i], scriptName, kDeferredScriptBytes);
            return 0;
        }
        if (strcmp(gDeferredScript[i], scriptName) == 0)
            return 0; /* waiting already */
    }
    return -2;
}
