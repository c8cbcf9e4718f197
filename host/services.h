/*
 * services.h: the host side of the plug-in interface. One implementation,
 * used by qern-host and by the unit tests' host, in one of two modes.
 *
 * Fast (qern-host's default): handles come from a pool, one block each with
 * room for small contents inside it; a size change stays in place while the
 * block's capacity allows and grows it by doubling; a handle is known to be
 * live by a tag in its header; argument, result and text values keep their
 * storage from call to call; one locale serves the whole run.
 *
 * Strict (the unit tests' host, the fuzz target, qern-host --strict): handles
 * live on the heap and move on every size change; new and grown bytes are
 * filled with garbage, as a real memory manager leaves them, and the bytes
 * left behind are overwritten, so a pointer kept across a size change shows.
 * Every handle and pointer is checked against the set of live ones.
 *
 * In both modes fault injection fails the Nth allocation or size change (new
 * handle, set handle size, new pointer), counted from when it was armed. Texts
 * are held as Unicode characters; Mac OS Roman bytes are converted at this
 * boundary, a character Mac OS Roman cannot hold becoming '?'.
 *
 * The services also validate the plug-in's lifecycle: the first call made out
 * of order (an idle before initialise, a handle service outside any call, a
 * call after shutdown, a shutdown before initialise or a second one, an
 * unknown handle) is recorded.
 */
#ifndef QERN_HOST_SERVICES_H
#define QERN_HOST_SERVICES_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fmx.h"

namespace qern {

/* Text conversions at the host boundary. */
std::u32string Utf8ToText(const std::string& utf8);
void Utf8ToText(const char* utf8, size_t n, std::u32string* out); /* reuses out's storage */
std::string TextToUtf8(const std::u32string& text);
void TextToUtf8(const std::u32string& text, std::string* out); /* reuses out's storage */
std::u32string MacRomanToText(const std::string& bytes);
std::string TextToMacRoman(const std::u32string& text); /* '?' where Mac OS Roman has no byte */

enum class ServicesMode { Fast, Strict };

/* The mode the setting QERN_STRICT asks for ("1" strict, "0" fast), else
 * fallback. */
ServicesMode ServicesModeFromSetting(ServicesMode fallback);

class HostServices {
public:
    struct Function {
        std::u32string name;
        std::u32string prototype;
        int16_t minArgs = 0;
        int16_t maxArgs = 0;
        uint32_t flags = 0;
        FMX_ExternFunc fn = nullptr;
        FMX_QuadChar pluginId = 0;
    };
    enum class State { Loaded, Initialised, ShutDown };
    struct Block; /* what a handle points to */

    explicit HostServices(ServicesMode mode = ServicesMode::Strict);
    ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    const FMX_HostServices* table() const { return &table_; }
    ServicesMode mode() const { return mode_; }

    /* The plug-in bundle folder handed to the plug-in as instanceID. The call
     * block the plug-in kept is updated too, so that it never holds the old path. */
    void SetBundle(const std::string& path);
    const std::string& Bundle() const { return bundle_; }

    /* The lifecycle, through the plug-in's entry. */
    void SetEntry(FMX_ExternCallProcPtr entry) { entry_ = entry; }
    intptr_t Initialise(int16_t version);       /* call kind 0; returns the result slot */
    void Idle(uint8_t idleKind);                /* call kind 1 */
    void Shutdown();                            /* call kind 4; again, or before
                                                 * initialise, is recorded */
        /* Received events handed to the plug-in's handlers between Begin and End
     * may use the handle services as during a call (the handlers run on the
     * host's thread, from its event loop). Nested pairs are allowed. */
    void BeginEventDelivery() { ++depth_; }
    void EndEventDelivery()
    {
        if (--depth_ == 0)
            CheckRetired();
    }
    /* Call kind 7: the string of that kind in a buffer of capacity units, which
     * starts filled with sentinel; returns the units up to the first zero, or all
     * of them when none is zero. */
    std::u16string GetString(uint8_t kind, intptr_t capacity, char16_t sentinel = u'\x2A');
    State state() const { return state_; }

    /* Calls registered function id with text arguments. Returns the function's
     * code; *result receives the text it stored (empty when none). A function
     * that is not registered gives 1 ("not registered"). */
    FMX_Err Call(int16_t id, const std::vector<std::u32string>& args, std::u32string* result);
    /* Call with two arguments given as UTF-8, converted once on the way in. */
    FMX_Err CallUtf8(int16_t id, std::string_view first, std::string_view second,
                     std::u32string* result);
    /* QERN_External(name; param) with Mac OS Roman bytes in and out. */
    std::string CallExternalMacRoman(const std::string& name, const std::string& param);

    /* Registration. */
    const Function* FunctionById(int16_t id) const;
    const Function* FunctionByName(const std::u32string& name) const;
    const std::map<int16_t, Function>& Functions() const { return functions_; }
    void FailRegistrationOf(int16_t funcId) { failRegistration_ = funcId; }
    /* Every registration and unregistration asked for, in order: "register QERN 1",
     * "unregister QERN 2", with " refused" when the host said no. */
    const std::vector<std::string>& RegistrationLog() const { return registrationLog_; }

    /* Fault injection: the nth allocation or size change from now fails (n >= 1);
     * 0 disarms. With persistent, it and every later one fail. */
    void FailAllocation(int64_t n, bool persistent = false);
    /* Allocations and size changes counted since armed. */
    int64_t AllocationsSinceArmed() const { return allocCount_; }
    /* Blocks larger than bytes cannot be had (0: no limit), as on a machine with
     * that much free memory. */
    void SetAllocationLimit(int64_t bytes) { allocLimit_ = bytes; }
    bool AllocationFailed() const { return allocFailed_; } /* the armed one was reached */

    int32_t LiveHandles() const { return int32_t(handles_); }
    int32_t LivePointers() const { return int32_t(pointers_); }
    int32_t LiveTexts() const { return int32_t(texts_); }
    /* Locales made and not yet given back (the fast mode's shared one not
     * counted). */
    int32_t LiveLocales() const { return int32_t(locales_); }
    /* Handle, pointer, registration, text, vector and result services called
     * since the services were made. */
    int64_t ServiceCalls() const { return serviceCalls_; }

    /* The first out-of-order call, empty when none. */
    const std::string& FirstViolation() const { return violation_; }

private:
    static HostServices* From(void* ctx) { return static_cast<HostServices*>(ctx); }
    /* Counts an allocation or size change while fault injection is armed. */
    bool NextAllocationFails() { return failAt_ > 0 && CountedAllocationFails(); }
    bool CountedAllocationFails();
    bool TooLarge(int32_t size) const { return allocLimit_ > 0 && size > allocLimit_; }
    void Violation(const char* what);
    /* Strict mode: frees the bytes blocks left behind, and records a write
     * found in them. */
    void CheckRetired();
    /* Calls the entry with the call block, which lives as long as the host: the
     * plug-in keeps its address between calls. */
    void Enter();

    static FMX_Handle NewHandle(void* ctx, int32_t size);
    static void SetHandleSize(void* ctx, FMX_Handle h, int32_t size);
    static int32_t GetHandleSize(void* ctx, FMX_Handle h);
    static void DisposeHandle(void* ctx, FMX_Handle h);
    static void LockHandle(void* ctx, FMX_Handle h);
    static void UnlockHandle(void* ctx, FMX_Handle h);
    static void* NewPointer(void* ctx, int32_t size);
    static void DisposePointer(void* ctx, void* p);
    static FMX_Err RegisterFunction(void* ctx, FMX_QuadChar pluginId, int16_t funcId,
                                    const FMX_Text* name, const FMX_Text* prototype,
                                    int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                    FMX_ExternFunc fn);
    static FMX_Err UnregisterFunction(void* ctx, FMX_QuadChar pluginId, int16_t funcId);
    static FMX_Text* TextNew(void* ctx);
    static void TextDispose(void* ctx, FMX_Text* t);
    static void TextAssign(void* ctx, FMX_Text* t, const char* s, int32_t encoding);
    static void TextAssignUnicode(void* ctx, FMX_Text* t, const uint16_t* units, uint32_t count);
    static uint32_t TextGetSize(void* ctx, const FMX_Text* t);
    static void TextGetBytes(void* ctx, const FMX_Text* t, char* buffer, uint32_t bufferSize,
                             uint32_t position, uint32_t size, int32_t encoding);
    static bool TextEqual(void* ctx, const FMX_Text* a, const FMX_Text* b);
    static uint32_t DataVectSize(void* ctx, const FMX_DataVect* v);
    static const FMX_Text* DataVectAtAsText(void* ctx, const FMX_DataVect* v, uint32_t index);
    static FMX_Locale* LocaleNew(void* ctx, int32_t type);
    static void LocaleDispose(void* ctx, FMX_Locale* l);
    static FMX_Err DataSetAsText(void* ctx, FMX_Data* d, const FMX_Text* t, const FMX_Locale* l,
                                 int32_t dataType);
    /* The handle services beyond their common case. */
    FMX_Handle NewHandleAnyhow(int32_t size);
    void DisposeHandleAnyhow(FMX_Handle h);
    void SetHandleSizeAnyhow(FMX_Handle h, int32_t size);
    /* The live block of h, or null (and the violation recorded as what). */
    Block* LiveBlock(FMX_Handle h, const char* what);
    FMX_Err CallReusing(const Function& f, int16_t id, const std::vector<std::u32string>& args,
                        std::u32string* result);
    void ReuseArguments(size_t count);
    FMX_Err CallReused(const Function& f, int16_t id, std::u32string* result);

    FMX_HostServices table_{};
    FMX_ExternCallStruct block_{};
    FMX_ExternCallProcPtr entry_ = nullptr;
    std::string bundle_;
    State state_ = State::Loaded;
    int16_t version_ = 52; /* the interface version given at initialise */
    int32_t depth_ = 0; /* nesting of calls into the plug-in */
    std::map<int16_t, Function> functions_;
    std::vector<std::string> registrationLog_;
    ServicesMode mode_;
    int32_t calculating_ = 0; /* nesting of calculation calls */
    /* Fast mode: what calculation calls reuse. */
    std::vector<FMX_Text*> argTexts_;
    FMX_DataVect* argVect_ = nullptr;
    FMX_Data* resultData_ = nullptr;
    FMX_Locale* locale_ = nullptr;
    int16_t failRegistration_ = 0;
    int64_t failAt_ = 0;
    bool failPersistent_ = false;
    int64_t allocCount_ = 0;
    int64_t allocLimit_ = 0;
    bool allocFailed_ = false;
    int64_t handles_ = 0, pointers_ = 0, texts_ = 0, locales_ = 0;
    int64_t serviceCalls_ = 0;
    std::string violation_;
    std::vector<FMX_Text*> freeTexts_;           /* fast mode: disposed texts to hand out again */
    std::vector<std::u32string> externalArgs_;   /* CallExternalMacRoman's arguments */
    std::u32string externalResult_;              /* and its result */
    std::vector<std::u32string> utf8Args_;       /* CallUtf8's, off the fast path */
    std::string firstUtf8_;      /* the bytes argTexts_[0] was converted from, */
    bool firstUtf8Held_ = false; /* while nothing else has written it */
    mutable int16_t lastFunctionId_ = 0;         /* FunctionById's last answer */
    mutable const Function* lastFunction_ = nullptr;
    int32_t externalId_ = -1; /* QERN_External's ID, -1 until looked up again */
};

} // namespace qern

#endif
