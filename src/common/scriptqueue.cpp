/*
 * scriptqueue.cpp: the deferred script queue (see scriptqueue.h).
 */
#include "common/scriptqueue.h"

#include <cstring>

#include "common/strings.h"

char gDeferredScript[kNumDeferredScripts][kDeferredScriptBytes];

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
