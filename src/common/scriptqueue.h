/*
 * scriptqueue.h: the queue of host scripts waiting to be started. Scripts
 * attached to globals, those asked for by KRT1CallScript and the
 * message-handling script wait here, ten names at most, until the idle
 * routine starts the first. [main-thread]
 */
#ifndef QERN_COMMON_SCRIPTQUEUE_H
#define QERN_COMMON_SCRIPTQUEUE_H

#include <cstdint>

enum {
    kNumDeferredScripts = 10,
    kDeferredScriptBytes = 64 /* a name of at most 63 characters and its NUL */
};

/* The queue of host scripts to start, packed from slot 0; "" is empty. */
extern char gDeferredScript[kNumDeferredScripts][kDeferredScriptBytes];

/* Appends scriptName unless it waits already: 0, -1 (null or longer than 63
 * characters) or -2 (the queue is full). */
int16_t AddScriptToDoScriptQueue(const char* scriptName);

#endif
