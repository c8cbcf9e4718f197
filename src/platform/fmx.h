/*
 * fmx.h: the host application's plug-in interface, as the plug-in sees it.
 *
 * The host loads the plug-in module and calls its one exported entry,
 * FMExternCallProc, with a call block. The block carries the call's kind and
 * arguments and a pointer to the host's services: handle memory, function
 * registration, text values, data vectors and results. Every service takes
 * the services' own ctx first.
 *
 * Ownership: everything reached through the call block belongs to the host.
 * The call block and the services are valid for the duration of the call that
 * passed them; the services table itself stays valid while the module is
 * loaded. Texts created with textNew belong to the caller until textDispose.
 *
 * Threading: the host calls the entry and the registered functions on its
 * main thread, one call at a time. [main-thread]
 */
#ifndef QERN_PLATFORM_FMX_H
#define QERN_PLATFORM_FMX_H

#include <cstdint>

extern "C" {

typedef uint32_t FMX_QuadChar; /* four characters, first most significant */
typedef int16_t FMX_Err;       /* 0 = no error */
typedef char** FMX_Handle;     /* pointer to a master pointer of a relocatable block */

typedef struct FMX_Text FMX_Text;         /* a host text value (Unicode characters) */
typedef struct FMX_Data FMX_Data;         /* a calculation value (the function result) */
typedef struct FMX_DataVect FMX_DataVect; /* the arguments of a calculation call */
typedef struct FMX_ExprEnv FMX_ExprEnv;   /* the calculation's environment */
typedef struct FMX_Locale FMX_Locale;     /* a locale for value conversion */

/* Call kinds (FMX_ExternCallStruct.whichCall). */
enum {
    kFMXT_Init = 0,      /* initialise: result := the interface version implemented, or < 0 */
    kFMXT_Idle = 1,      /* idle time; parm1 is the idle kind */
    kFMXT_Shutdown = 4,  /* shut down before unload */
    kFMXT_GetString = 7  /* string request; parm1 kind, parm3 capacity, result buffer address */
};

/* Text encodings understood by textAssign and textGetBytes. The host keeps text as
 * Unicode; both encodings mean Mac OS Roman bytes, the plug-in's own character set. */
enum {
    kFMX_EncodingNative = 0,
    kFMX_EncodingMacRoman = 4
};

enum { kFMX_LocaleSystem = 1 }; /* the host's system locale */
enum { kFMX_DataTypeText = 1 }; /* dataSetAsText: the result is a text */

/* A registered calculation function. Called by the host's calculation engine with
 * the ID it was registered under, its environment and its arguments; writes the
 * value into result and returns an error code. */
typedef FMX_Err (*FMX_ExternFunc)(int16_t funcId, const FMX_ExprEnv* env,
                                  const FMX_DataVect* args, FMX_Data* result);

#define FMX_HOST_SERVICES_VERSION 1u

/* The host's services. New slots are only appended; a caller checks version
 * before using a slot added later. */
typedef struct FMX_HostServices {
    uint32_t version; /* FMX_HOST_SERVICES_VERSION or later */
    void* ctx;        /* the host's own data, passed back to every service */

    /* Handle memory. newHandle returns null when memory is short. setHandleSize
     * reports nothing: success is learnt by reading the size back. The block may
     * move on every size change and at any time it is unlocked. */
    FMX_Handle (*newHandle)(void* ctx, int32_t size);
    void (*setHandleSize)(void* ctx, FMX_Handle h, int32_t size);
    int32_t (*getHandleSize)(void* ctx, FMX_Handle h);
    void (*disposeHandle)(void* ctx, FMX_Handle h);
    void (*lockHandle)(void* ctx, FMX_Handle h);
    void (*unlockHandle)(void* ctx, FMX_Handle h);
    void* (*newPointer)(void* ctx, int32_t size); /* null when memory is short */
    void (*disposePointer)(void* ctx, void* p);

    /* Registration of calculation functions by plug-in ID and function ID. name is
     * the name users type; prototype is shown to them. 0 = registered. */
    FMX_Err (*registerFunction)(void* ctx, FMX_QuadChar pluginId, int16_t funcId,
                                const FMX_Text* name, const FMX_Text* prototype,
                                int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                FMX_ExternFunc fn);
    FMX_Err (*unregisterFunction)(void* ctx, FMX_QuadChar pluginId, int16_t funcId);

    /* Texts. Sizes and positions count characters. */
    FMX_Text* (*textNew)(void* ctx);
    void (*textDispose)(void* ctx, FMX_Text* t);
    /* t := the NUL-terminated bytes s in the given encoding. */
    void (*textAssign)(void* ctx, FMX_Text* t, const char* s, int32_t encoding);
    /* t := count UTF-16 units. */
    void (*textAssignUnicode)(void* ctx, FMX_Text* t, const uint16_t* units, uint32_t count);
    uint32_t (*textGetSize)(void* ctx, const FMX_Text* t);
    /* Writes characters [position, position + size) of t as bytes of the encoding into
     * buffer, at most bufferSize bytes; characters the encoding cannot hold become '?'.
     * Nothing is terminated. */
    void (*textGetBytes)(void* ctx, const FMX_Text* t, char* buffer, uint32_t bufferSize,
                         uint32_t position, uint32_t size, int32_t encoding);
    bool (*textEqual)(void* ctx, const FMX_Text* a, const FMX_Text* b);

    /* Arguments and results. */
    uint32_t (*dataVectSize)(void* ctx, const FMX_DataVect* v);
    /* The argument at index as text, owned by the vector; null past its end. */
    const FMX_Text* (*dataVectAtAsText)(void* ctx, const FMX_DataVect* v, uint32_t index);
    FMX_Locale* (*localeNew)(void* ctx, int32_t type);
    void (*localeDispose)(void* ctx, FMX_Locale* l);
    FMX_Err (*dataSetAsText)(void* ctx, FMX_Data* d, const FMX_Text* t, const FMX_Locale* l,
                             int32_t dataType);
} FMX_HostServices;

/* The call block, passed to every call of the entry. */
typedef struct FMX_ExternCallStruct {
    int16_t extnVersion;   /* the host's interface version */
    uint8_t whichCall;     /* call kind, see kFMXT_* */
    uint8_t parm1;         /* idle kind (idle), string kind (string request) */
    intptr_t parm2;        /* language code (string request) */
    intptr_t parm3;        /* buffer capacity in UTF-16 units (string request) */
    void* instanceID;      /* the plug-in bundle: NUL-terminated UTF-8 path of its folder */
    intptr_t result;       /* out: init result; in: UTF-16 buffer address (string request) */
    const FMX_HostServices* host; /* the host's services */
} FMX_ExternCallStruct;

typedef void (*FMX_ExternCallProcPtr)(FMX_ExternCallStruct* pb);

/* The plug-in's one exported symbol. */
__attribute__((visibility("default"))) void FMExternCallProc(FMX_ExternCallStruct* pb);

} /* extern "C" */

/* Four-character code from four characters, first most significant. */
constexpr FMX_QuadChar FMX_MakeQuadChar(char a, char b, char c, char d)
{
    return (FMX_QuadChar(uint8_t(a)) << 24) | (FMX_QuadChar(uint8_t(b)) << 16) |
           (FMX_QuadChar(uint8_t(c)) << 8) | FMX_QuadChar(uint8_t(d));
}

#endif
