/*
 * callblock.h: the host's call block of the most recent entry call. Every
 * host service the plug-in uses is reached through it; the entry sets it on
 * each call and nothing else writes it. [main-thread]
 */
#ifndef QERN_CORE_CALLBLOCK_H
#define QERN_CORE_CALLBLOCK_H

#include "platform/fmx.h"

/* The current call block; null before the first entry call. */
extern FMX_ExternCallStruct* gFMX_ExternCallPtr;
/* True between a successful initialise and the next shutdown. */
extern bool gPlugInInitialized;

/* The bundle folder of the current call block; "" without one. */
const char* GetPluginBundle(void);

#endif
