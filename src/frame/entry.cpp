/*
 * entry.cpp: the plug-in's exported entry and its lifecycle: initialise,
 * idle, shutdown and string requests; registration of QERN_Version and
 * QERN_External; the bundle's localized strings.
 */
#include <cstdio>
#include <cstring>

#include "core/hostcalls.h"
#include "frame/dispatch.h"
#include "frame/families.h"
#include "frame/plugin.h"
#include "platform/resources.h"

/* The options text handed to the host: the plug-in ID and seven option letters. */
static const char kOptionsString[] = "QERN1nnYYnn";
enum { kOptionsLength = 11 };

/*
 * The text is copied only when it is strictly shorter than capacity - 1 units:
 * a longer one is not cut, it is left out. Returns the units copied.
 */
static int32_t LoadStringInto(uint32_t number, uint16_t* buffer, int64_t capacity)
{
    char key[32];
    snprintf(key, sizeof key, "String%u", number);
    int32_t length = RES_CopyLocalizedString(GetPluginBundle(), "Localizable", key, nullptr, 0);
    if (length < 0 || int64_t(length) >= capacity - 1)
        return 0;
    /* The table is read again for the copy; a text that changed length in
     * between is not copied, and the buffer stays empty. */
    if (RES_CopyLocalizedString(GetPluginBundle(), "Localizable", key, buffer, length) != length) {
        buffer[0] = 0;
        return 0;
    }
    buffer[length] = 0;
    return length;
}

void ReadString(uint16_t* buffer, uint32_t capacity, int32_t number)
{
    /* A buffer without room even for the terminator is left untouched. */
    if (buffer == nullptr || capacity < 1)
        return;
    buffer[0] = 0;
    LoadStringInto(uint32_t(number), buffer, capacity);
}

int32_t Sub_OSXLoadString(uint32_t number, uint16_t* buffer, int32_t capacity)
{
    if (buffer == nullptr || capacity < 2)
        return 0;
    return LoadStringInto(number, buffer, capacity);
}

static int32_t Do_GetString(uint32_t number, uint32_t /*language*/, int32_t capacity,
                            uint16_t* buffer)
{
    return Sub_OSXLoadString(number, buffer, capacity);
}

/* text := string number; with strip, cut at its first "(". The buffer keeps
 * its last unit as a spare zero, so a text of 1022 units or more is left out. */
static void Do_GetString(uint32_t number, FMX_Text* text, bool strip)
{
    enum { kBufferUnits = 1024 };
    uint16_t buffer[kBufferUnits];
    memset(buffer, 0, sizeof buffer);
    int32_t units = Do_GetString(number, 0, kBufferUnits - 1, buffer);
    if (strip)
        for (int32_t i = 0; i < units; ++i)
            if (buffer[i] == '(') {
                units = i;
                break;
            }
    FMX_TextAssignUnicode(text, buffer, uint32_t(units));
}

static FMX_Err RegisterExternalFunction(int16_t functionId, int16_t minArgs, int16_t maxArgs,
                                        uint32_t flags, FMX_ExternFunc callback)
{
    const FMX_HostServices* host = CurrentHost();
    if (host == nullptr)
        return -1;
    FMX_Text* name = FMX_TextNew();
    FMX_Text* prototype = FMX_TextNew();
    Do_GetString(uint32_t(100 + functionId), name, true);
    Do_GetString(uint32_t(100 + functionId), prototype, false);
    FMX_Err err = host->registerFunction(host->ctx, kQernPluginID, functionId, name, prototype,
                                         minArgs, maxArgs, flags, callback);
    FMX_TextDispose(prototype);
    FMX_TextDispose(name);
    return err;
}

static FMX_Err UnRegisterExternalFunction(int16_t functionId)
{
    const FMX_HostServices* host = CurrentHost();
    if (host == nullptr)
        return -1;
    return host->unregisterFunction(host->ctx, kQernPluginID, functionId);
}

bool RegisterExternalFunctions(void)
{
    if (RegisterExternalFunction(kQernVersionFuncID, 0, 1, kQernRegistrationFlags,
                                 QERN_Version) != 0)
        return false;
    if (RegisterExternalFunction(kQernExternalFuncID, 2, 2, kQernRegistrationFlags,
                                 QERN_External) != 0) {
        UnRegisterExternalFunction(kQernVersionFuncID);
        return false;
    }
    return true;
}

void UnRegisterExternalFunctions(void)
{
    UnRegisterExternalFunction(kQernExternalFuncID);
    UnRegisterExternalFunction(kQernVersionFuncID);
}

bool Startup(void)
{
    StartFamilies();
    return true;
}

void DoQernIdleTasks(void)
{
    IdleFamilies();
}

void Shutdown(void)
{
    ShutDownFamilies();
}

int32_t Do_PluginInit(int16_t version)
{
    if (version < 50 || version > 255)
        return -1;
    if (!Startup())
        return -2;
    if (!RegisterExternalFunctions()) {
        Shutdown();
        return -2;
    }
    gPlugInInitialized = true;
    return kQernInterfaceVersion;
}

static void SafeIdle(void)
{
    DoQernIdleTasks();
}

static void SemiSafeIdle(uint8_t idleKind)
{
    if (idleKind == 1)
        DoQernIdleTasks();
}

static void UnsafeIdle(void)
{
}

void Do_PluginIdle(uint8_t idleKind)
{
    if (!gPlugInInitialized)
        return;
    if (idleKind == 0)
        SafeIdle();
    else if (idleKind == 4)
        UnsafeIdle();
    else
        SemiSafeIdle(idleKind);
}

void Do_PluginShutdown(void)
{
    gPlugInInitialized = false;
    UnRegisterExternalFunctions();
    Shutdown();
    FMX_DisposeKeptLocale();
}

/*
 * The options text needs 12 units with its terminator; a smaller buffer gets
 * the empty string (or nothing at all when it has no room for that).
 */
static void ProvideConfigString(uint16_t* buffer, intptr_t capacity)
{
    if (buffer == nullptr || capacity < 1)
        return;
    if (capacity < kOptionsLength + 1) {
        buffer[0] = 0;
        return;
    }
    for (int32_t i = 0; i < kOptionsLength; ++i)
        buffer[i] = uint16_t(kOptionsString[i]);
    buffer[kOptionsLength] = 0;
}

void Do_PluginGetString(void)
{
    uint16_t* buffer = reinterpret_cast<uint16_t*>(gFMX_ExternCallPtr->result);
    intptr_t capacity = gFMX_ExternCallPtr->parm3;
    uint32_t bounded = capacity < 0 ? 0 : capacity > INT32_MAX ? INT32_MAX : uint32_t(capacity);
    switch (gFMX_ExternCallPtr->parm1) {
    case 128: /* the plug-in's name */
        ReadString(buffer, bounded, 1);
        break;
    case 129: /* the preferences text */
        ReadString(buffer, bounded, 2);
        break;
    case 131: /* the options text */
        ProvideConfigString(buffer, capacity);
        break;
    default:
        break;
    }
}

FMX_Err QERN_Version(int16_t /*funcId*/, const FMX_ExprEnv* /*env*/,
                     const FMX_DataVect* /*args*/, FMX_Data* result)
{
    enum { kVersionUnits = 256 };
    uint16_t buffer[kVersionUnits];
    ReadString(buffer, kVersionUnits, 3);
    uint32_t units = 0;
    while (units < kVersionUnits && buffer[units] != 0)
        ++units;
    FMX_Text* text = FMX_TextNew();
    FMX_TextAssignUnicode(text, buffer, units);
    FMX_Err err = FMX_DataSetAsText(result, text);
    FMX_TextDispose(text);
    return err;
}

extern "C" __attribute__((visibility("default"))) void FMExternCallProc(FMX_ExternCallStruct* pb)
{
    gFMX_ExternCallPtr = pb;
    if (pb == nullptr)
        return;
    switch (pb->whichCall) {
    case kFMXT_Init:
        pb->result = Do_PluginInit(pb->extnVersion);
        break;
    case kFMXT_Idle:
        Do_PluginIdle(pb->parm1);
        break;
    case kFMXT_Shutdown:
        Do_PluginShutdown();
        break;
    case kFMXT_GetString:
        Do_PluginGetString();
        break;
    default:
        break;
    }
}
