/*
 * plugin.h: the frame around the plug-in: the entry's lifecycle, the
 * registration of the two calculation functions and the bundle's strings.
 */
#ifndef QERN_FRAME_PLUGIN_H
#define QERN_FRAME_PLUGIN_H

#include <cstdint>

#include "core/callblock.h"
#include "platform/fmx.h"

/* The plug-in ID, 'QERN'. */
constexpr FMX_QuadChar kQernPluginID = FMX_MakeQuadChar('Q', 'E', 'R', 'N');
enum { kQernVersionFuncID = 1, kQernExternalFuncID = 2 };
enum { kQernRegistrationFlags = 0xFF01 };
/* The interface version this plug-in implements, reported at initialise. */
enum { kQernInterfaceVersion = 52 };

int32_t Do_PluginInit(int16_t version);
void Do_PluginIdle(uint8_t idleKind);
void Do_PluginShutdown(void);
void Do_PluginGetString(void);

bool Startup(void);
void DoQernIdleTasks(void);
void Shutdown(void);

/* Localized string `number` ("String<number>") into buffer; the buffer always
 * ends up terminated, empty when the text is missing or has capacity - 1 units
 * or more. */
void ReadString(uint16_t* buffer, uint32_t capacity, int32_t number);
int32_t Sub_OSXLoadString(uint32_t number, uint16_t* buffer, int32_t capacity);

bool RegisterExternalFunctions(void);
void UnRegisterExternalFunctions(void);

#endif
