/*
 * services.cpp: the host side of the plug-in interface (see services.h).
 */
#include "services.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/textconv.h"

// Plays the host to a plug-in: it offers a table of callbacks for memory, texts, values and
// registration, calls the plug-in's entry point for each lifecycle step, and calls the functions
// it registered. The lifecycle methods fill one shared parameter block and pass it through Enter;
// initialise precedes idle, calculation and shutdown, and a wrong order is recorded as a violation
// while the call still goes ahead. Fast mode draws handles from a process-wide pool and reuses
// texts and results. Strict mode allocates separately, moves a block on each resize and checks the
// bytes left behind when the outermost call returns.
struct FMX_Text {
    std::u32string s;
};
// Borrows its texts: whoever fills the vector owns and deletes them, as Call and CallReusing do in
// their different ways.
struct FMX_DataVect {
    std::vector<FMX_Text*> items;
};
struct FMX_Data {
    std::u32string text;
    bool isSet = false;
};
struct FMX_Locale {
    int32_t type;
};
struct FMX_ExprEnv {
    int32_t unused;
};

namespace qern {

/* A handle is the address of its block's master pointer, the first member.
 * Fast blocks come from a pool and hold small contents inside themselves;
 * strict blocks are allocated one by one and their bytes live on their own. */
struct HostServices::Block {
    char* ptr;
    int32_t size;
    int32_t capacity; /* bytes at ptr */
    uint32_t tag;     /* kLiveTag while the handle lives */
    bool locked;
    bool strict;
    Block* nextFree;
    char* spare;           /* fast blocks: bytes kept from an earlier handle, or null */
    int32_t spareCapacity; /* bytes at spare */
    char inlineBytes[32];
};

namespace {

using Block = HostServices::Block;

constexpr uint32_t kLiveTag = 0x51484E44; /* 'QHND' */
constexpr uint32_t kDeadTag = 0x64656164; /* 'dead' */
constexpr int32_t kInlineBytes = int32_t(sizeof(Block::inlineBytes));
constexpr size_t kBlocksPerChunk = 256;
/* A block this large that shrinks to under a quarter gives the rest back. */
constexpr int32_t kShrinkAbove = 64 * 1024;

// Strict mode's record of live handles. A lookup compares addresses only, so an unknown handle is
// turned down without reading through it.
std::set<Block*>& LiveBlocks()
{
    static std::set<Block*> blocks;
    return blocks;
}
// The same record for pointers. It holds the address given to the plug-in, not that of the header
// before it.
std::set<void*>& LivePointerSet()
{
    static std::set<void*> pointers;
    return pointers;
}

/* The pool of fast blocks, for the whole process: a handle may outlive the
 * services that made it (the plug-in's state between test hosts). Chunks are
 * never given back. */
struct BlockPool {
    Block* free = nullptr;
    std::vector<Block*> chunks;
};
BlockPool sPool; /* constant-initialised: no guard on the way in */
BlockPool& Pool()
{
    return sPool;
}

Block* TakeBlock()
{
    // Null comes back only when a new chunk cannot be allocated. The caller sets ptr, capacity,
    // size and tag itself, as a block from the pool may still hold old values.
    BlockPool& pool = Pool();
    if (pool.free == nullptr) {
        Block* chunk = static_cast<Block*>(calloc(kBlocksPerChunk, sizeof(Block)));
        if (chunk == nullptr)
            return nullptr;
        pool.chunks.push_back(chunk);
        // Runs from the last block down, so chunk[0] ends at the head and blocks are handed out in
        // address order. Testing before the decrement keeps the unsigned index from wrapping.
        for (size_t i = kBlocksPerChunk; i-- > 0;) {
            chunk[i].tag = kDeadTag;
            chunk[i].nextFree = pool.free;
            pool.free = &chunk[i];
        }
    }
    Block* b = pool.free;
    pool.free = b->nextFree;
    return b;
}

/* A pooled block keeps the bytes of the handle it held, up to kSpareBytes,
 * for the next handle made from it: the handles of one call after another
 * then allocate nothing. All the blocks together keep at most kSpareTotal. */
constexpr int32_t kSpareBytes = 64 * 1024;
constexpr int64_t kSpareTotal = 4 << 20;
int64_t sSpareTotal = 0;

void KeepSpare(Block* b, char* bytes, int32_t capacity)
{
    int64_t after = sSpareTotal - b->spareCapacity + capacity;
    if (capacity > kSpareBytes || after > kSpareTotal) {
        free(bytes);
        return;
    }
    free(b->spare);
    b->spare = bytes;
    b->spareCapacity = capacity;
    sSpareTotal = after;
}

/* The block's spare bytes, now its own, when they hold size. */
bool UseSpare(Block* b, int32_t size)
{
    if (b->spare == nullptr || size > b->spareCapacity)
        return false;
    b->ptr = b->spare;
    b->capacity = b->spareCapacity;
    sSpareTotal -= b->spareCapacity;
    b->spare = nullptr;
    b->spareCapacity = 0;
    return true;
}

void ReturnBlock(Block* b)
{
    if (b->ptr != b->inlineBytes)
        KeepSpare(b, b->ptr, b->capacity);
    b->ptr = nullptr;
    b->tag = kDeadTag;
    b->nextFree = Pool().free;
    Pool().free = b;
}

/* A pointer's header, before its bytes: the tag tells a live pointer in
 * both modes. */
struct PointerHeader {
    uint32_t tag;
    bool strict;
    // Fills the header to 16 bytes, so that the bytes after it keep a 16-byte alignment wherever
    // malloc gives one.
    char pad[16 - sizeof(uint32_t) - sizeof(bool)];
};
static_assert(sizeof(PointerHeader) == 16);

PointerHeader* HeaderOf(void* p)
{
    // The reverse of header + 1 in NewPointer, and meaningful only for an address that came from
    // there.
    return reinterpret_cast<PointerHeader*>(static_cast<char*>(p) - sizeof(PointerHeader));
}

/* New and grown bytes hold garbage, as a real memory manager leaves them. */
constexpr unsigned char kGarbage = 0xA5;
/* Strict mode: the bytes a block leaves behind when it moves or is disposed
 * of are overwritten with this and kept until the end of the calculation
 * call, so that a write through a pointer kept across the move is seen. */
constexpr unsigned char kLeftBehind = 0xDD;
// The limit, 4 MiB, is on all kept bytes together, not on one block.
constexpr size_t kMaxRetiredBytes = 4 << 20;

struct Retired {
    char* bytes;
    size_t size;
};
struct RetiredBlocks {
    std::vector<Retired> blocks;
    size_t bytes = 0;
};
RetiredBlocks& Retirement()
{
    static RetiredBlocks retired;
    return retired;
}

/* Frees what was kept; false when any of it was written to meanwhile. */
bool ReleaseRetired()
{
    RetiredBlocks& r = Retirement();
    // Once a changed byte is found the comparing stops, but the loop goes on to free the blocks
    // that remain.
    bool untouched = true;
    for (const Retired& b : r.blocks) {
        for (size_t i = 0; i < b.size && untouched; ++i)
            untouched = static_cast<unsigned char>(b.bytes[i]) == kLeftBehind;
        free(b.bytes);
    }
    r.blocks.clear();
    r.bytes = 0;
    return untouched;
}

void Retire(char* bytes, int32_t size)
{
    // Takes over the bytes, so the caller must not use or free them afterwards. Only size bytes
    // are overwritten and later compared.
    size_t n = size_t(size > 0 ? size : 0);
    memset(bytes, kLeftBehind, n);
    RetiredBlocks& r = Retirement();
    // With 3 MiB kept, a further 1 MiB still fits exactly, while a block of 2 MiB is freed at once
    // and escapes the later check.
    if (r.bytes + n > kMaxRetiredBytes) {
        free(bytes); /* too much to keep: overwritten, at least */
        return;
    }
    r.blocks.push_back(Retired{bytes, n});
    r.bytes += n;
}

char* NewBytes(int32_t size)
{
    // Asks for at least one byte, so that null means failure and not merely an empty block.
    char* p = static_cast<char*>(malloc(size_t(size > 0 ? size : 1)));
    if (p != nullptr && size > 0)
        memset(p, kGarbage, size_t(size));
    return p;
}

constexpr FMX_Err kNotRegistered = 1;

/* "register QERN 1", " refused" added when the host said no. */
std::string RegistrationEntry(const char* what, FMX_QuadChar pluginId, int16_t funcId,
                              bool refused)
{
    std::string entry = what;
    entry += ' ';
    // High byte first: 0x5145524E gives the letters Q, E, R, N.
    for (int shift = 24; shift >= 0; shift -= 8)
        entry += char((pluginId >> shift) & 0xFF);
    entry += ' ' + std::to_string(funcId);
    if (refused)
        entry += " refused";
    return entry;
}

} // namespace

namespace {

/* How many bytes at the start of s are ASCII (at most n). */
size_t AsciiBytes(const unsigned char* s, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        // One bit for each byte's top bit, lowest address in the lowest bit. A mask of 0x0020
        // means byte 5 is the first that is not ASCII.
        int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        if (high != 0)
            return i + size_t(__builtin_ctz(unsigned(high)));
    }
#endif
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

/* How many characters at the start of s are ASCII (at most n). */
size_t AsciiChars(const char32_t* s, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The bits an ASCII character leaves clear; a character is ASCII exactly when this mask leaves
    // zero of it.
    const __m128i high = _mm_set1_epi32(~0x7F);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Each character gives four mask bits, so 0xFFFF means all four are ASCII. Otherwise the
        // plain loop below finds the exact place.
        int ascii = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, high), zero));
        if (ascii != 0xFFFF)
            break;
    }
#endif
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

} // namespace

/* ASCII is the same in UTF-8 and Mac OS Roman: its runs go through the bulk
 * conversions, the other characters one by one. */
void Utf8ToText(const char* utf8, size_t n, std::u32string* out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
    size_t ascii = AsciiBytes(bytes, n);
    if (ascii == n) { /* the common case: one size, one conversion */
        out->resize(n);
        TC_MacRomanToUnicodeN(utf8, n, out->data());
        return;
    }
    out->resize(n); /* never more characters than bytes */
    char32_t* o = out->data();
    const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8);
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        size_t run = AsciiBytes(u + i, n - i);
        TC_MacRomanToUnicodeN(utf8 + i, run, o + k);
        i += run;
        k += run;
        if (i == n)
            break;
        uint32_t ch;
        int32_t room = n - i > size_t(INT32_MAX) ? INT32_MAX : int32_t(n - i);
        i += size_t(TC_DecodeUtf8(utf8 + i, room, &ch));
        o[k++] = char32_t(ch);
    }
    out->resize(k);
}

std::u32string Utf8ToText(const std::string& utf8)
{
    std::u32string out;
    Utf8ToText(utf8.data(), utf8.size(), &out);
    return out;
}

void TextToUtf8(const std::u32string& text, std::string* out)
{
    size_t n = text.size();
    if (AsciiChars(text.data(), n) == n) { /* the common case: one size, one conversion */
        out->resize(n);
        TC_UnicodeToMacRomanN(text.data(), n, out->data());
        return;
    }
    out->resize(n * 4); /* never more than four bytes a character */
    char* o = out->data();
    const char32_t* t = text.data();
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        size_t run = AsciiChars(t + i, n - i);
        TC_UnicodeToMacRomanN(t + i, run, o + k);
        i += run;
        k += run;
        if (i == n)
            break;
        k += size_t(TC_EncodeUtf8(uint32_t(t[i++]), o + k));
    }
    out->resize(k);
}

std::string TextToUtf8(const std::u32string& text)
{
    std::string out;
    TextToUtf8(text, &out);
    return out;
}

std::u32string MacRomanToText(const std::string& bytes)
{
    // Mac OS Roman has one byte a character, so the length is known beforehand and position i of
    // the bytes is position i of the text.
    std::u32string out(bytes.size(), U'\0');
    TC_MacRomanToUnicodeN(bytes.data(), bytes.size(), out.data());
    return out;
}

std::string TextToMacRoman(const std::u32string& text)
{
    std::string out(text.size(), '\0');
    TC_UnicodeToMacRomanN(text.data(), text.size(), out.data());
    return out;
}

ServicesMode ServicesModeFromSetting(ServicesMode fallback)
{
    // Unset or empty leaves the caller's choice. "0" means Fast and any other value Strict, so
    // even "false" turns Strict on.
    const char* v = getenv("QERN_STRICT");
    if (v == nullptr || v[0] == 0)
        return fallback;
    return strcmp(v, "0") == 0 ? ServicesMode::Fast : ServicesMode::Strict;
}

HostServices::HostServices(ServicesMode mode) : mode_(mode)
{
    table_.version = FMX_HOST_SERVICES_VERSION;
    // Ties the table to this object's address: the callbacks find their object through ctx, so the
    // object must stay in place while the plug-in holds the table.
    table_.ctx = this;
    table_.newHandle = NewHandle;
    table_.setHandleSize = SetHandleSize;
    table_.getHandleSize = GetHandleSize;
    table_.disposeHandle = DisposeHandle;
    table_.lockHandle = LockHandle;
    table_.unlockHandle = UnlockHandle;
    table_.newPointer = NewPointer;
    table_.disposePointer = DisposePointer;
    table_.registerFunction = RegisterFunction;
    table_.unregisterFunction = UnregisterFunction;
    table_.textNew = TextNew;
    table_.textDispose = TextDispose;
    table_.textAssign = TextAssign;
    table_.textAssignUnicode = TextAssignUnicode;
    table_.textGetSize = TextGetSize;
    table_.textGetBytes = TextGetBytes;
    table_.textEqual = TextEqual;
    table_.dataVectSize = DataVectSize;
    table_.dataVectAtAsText = DataVectAtAsText;
    table_.localeNew = LocaleNew;
    table_.localeDispose = LocaleDispose;
    table_.dataSetAsText = DataSetAsText;
}

HostServices::~HostServices()
{
    // Frees what is still retired and records a late write. Handles that are still live stay
    // untouched, because blocks belong to the process and may outlast this object.
    CheckRetired();
    for (FMX_Text* t : argTexts_)
        delete t;
    for (FMX_Text* t : freeTexts_)
        delete t;
    // The vector only borrows the texts deleted above, so deleting it frees none of them twice.
    delete argVect_;
    delete resultData_;
    delete locale_;
}

void HostServices::CheckRetired()
{
    if (!ReleaseRetired())
        Violation("a write through a pointer kept across a size change or dispose");
}

__attribute__((noinline)) void HostServices::Violation(const char* what)
{
    // Keeps the first message, since later ones may only follow from it.
    if (violation_.empty())
        violation_ = what;
}

bool HostServices::CountedAllocationFails()
{
    // Counted before the comparison, so the first allocation is number 1. With failAt_ at 3, the
    // third alone fails, or the third and all after it when the fault is persistent.
    ++allocCount_;
    if (allocCount_ == failAt_ || (failPersistent_ && allocCount_ > failAt_)) {
        allocFailed_ = true;
        return true;
    }
    return false;
}

void HostServices::FailAllocation(int64_t n, bool persistent)
{
    // Zero or less is stored as 0, which the fast paths of the handle services read as no fault
    // armed.
    failAt_ = n > 0 ? n : 0;
    failPersistent_ = persistent;
    // Starts again from zero, so that n counts from this call and not from the beginning of the
    // run.
    allocCount_ = 0;
    allocFailed_ = false;
}

/* ---- lifecycle ---- */

void HostServices::SetBundle(const std::string& path)
{
    bundle_ = path;
    // The assignment may have moved the characters the block points to, so a pointer already set
    // is renewed.
    if (block_.instanceID != nullptr)
        block_.instanceID = const_cast<char*>(bundle_.c_str());
}

void HostServices::Enter()
{
    // Callers clear the whole block before each call, so the host table and the bundle path are
    // put back here for all of them.
    block_.host = &table_;
    block_.instanceID = const_cast<char*>(bundle_.c_str());
    ++depth_;
    entry_(&block_);
    --depth_;
    // Only the outermost return checks. An inner call that returns must not end the watch on bytes
    // the outer call may still write to.
    if (depth_ == 0)
        CheckRetired();
}

intptr_t HostServices::Initialise(int16_t version)
{
    if (entry_ == nullptr)
        return -1;
    if (state_ == State::Initialised)
        Violation("initialise while already initialised");
    block_ = FMX_ExternCallStruct{};
    block_.extnVersion = version;
    block_.whichCall = kFMXT_Init;
    Enter();
    // Zero or less is a failure: state_ and version_ stay as they were, and the caller gets the
    // plug-in's own number.
    if (block_.result > 0) {
        state_ = State::Initialised;
        version_ = version;
    }
    return block_.result;
}

void HostServices::Idle(uint8_t idleKind)
{
    if (entry_ == nullptr)
        return;
    if (state_ != State::Initialised)
        Violation(state_ == State::Loaded ? "idle before initialise" : "idle after shutdown");
    // Idle and shutdown pass on version_, which is the version of the last initialise that
    // succeeded.
    block_ = FMX_ExternCallStruct{};
    block_.extnVersion = version_;
    block_.whichCall = kFMXT_Idle;
    block_.parm1 = idleKind;
    Enter();
}

void HostServices::Shutdown()
{
    if (entry_ == nullptr)
        return;
    if (state_ != State::Initialised)
        Violation(state_ == State::Loaded ? "shutdown before initialise" : "second shutdown");
    block_ = FMX_ExternCallStruct{};
    block_.extnVersion = version_;
    block_.whichCall = kFMXT_Shutdown;
    Enter();
    // Set whatever the plug-in answered. Initialise objects only to the Initialised state, so a
    // new start after this is no violation.
    state_ = State::ShutDown;
}

std::u16string HostServices::GetString(uint8_t kind, intptr_t capacity, char16_t sentinel)
{
    if (entry_ == nullptr)
        return u"";
    // Filled with the sentinel, so that the caller can see which places the plug-in left alone.
    std::vector<char16_t> buffer(size_t(capacity > 0 ? capacity : 0), sentinel);
    block_ = FMX_ExternCallStruct{};
    block_.extnVersion = version_;
    block_.whichCall = kFMXT_GetString;
    block_.parm1 = kind;
    block_.parm3 = capacity;
    // Here result carries the buffer's address in. A capacity of zero or less goes to the plug-in
    // as it is, with a null buffer.
    block_.result = reinterpret_cast<intptr_t>(buffer.empty() ? nullptr : buffer.data());
    Enter();
    block_.result = 0; /* the buffer ends here */
    std::u16string out;
    // Ends at the first zero unit. With capacity 4, a plug-in that writes A and a zero yields "A";
    // one that writes nothing yields four sentinels, provided the sentinel is not zero.
    for (char16_t u : buffer) {
        if (u == 0)
            break;
        out.push_back(u);
    }
    return out;
}

/* ---- calling registered functions ---- */

/* The last function found is kept until a registration changes the set. */
const HostServices::Function* HostServices::FunctionById(int16_t id) const
{
    if (lastFunction_ != nullptr && lastFunctionId_ == id)
        return lastFunction_;
    auto it = functions_.find(id);
    if (it == functions_.end())
        return nullptr;
    lastFunctionId_ = id;
    lastFunction_ = &it->second;
    return lastFunction_;
}

const HostServices::Function* HostServices::FunctionByName(const std::u32string& name) const
{
    // Compares exactly, letter case included, and visits the functions in the container's order,
    // which decides between two ids with the same name.
    for (const auto& [id, f] : functions_)
        if (f.name == name)
            return &f;
    return nullptr;
}

FMX_Err HostServices::Call(int16_t id, const std::vector<std::u32string>& args,
                           std::u32string* result)
{
    const Function* f = FunctionById(id);
    // An unknown id is not a violation: the caller gets an error and an emptied result, so no
    // earlier answer can be mistaken for this one.
    if (f == nullptr || f->fn == nullptr) {
        if (result != nullptr)
            result->clear();
        return kNotRegistered;
    }
    if (state_ != State::Initialised)
        Violation("calculation call while not initialised");
    /* A calculation inside a calculation gets values of its own. */
    if (mode_ == ServicesMode::Fast && calculating_ == 0)
        return CallReusing(*f, id, args, result);
    if (result != nullptr)
        result->clear();
    FMX_DataVect vect;
    for (const auto& a : args)
        vect.items.push_back(new FMX_Text{a});
    FMX_ExprEnv env{0};
    FMX_Data data;
    // depth_ tells the handle services that a call is running. calculating_ sends a calculation
    // started from inside this one to fresh objects.
    ++depth_;
    ++calculating_;
    FMX_Err err = f->fn(id, &env, &vect, &data);
    --calculating_;
    --depth_;
    if (calculating_ == 0)
        CheckRetired();
    // The texts live only as long as the call, so a pointer the plug-in keeps to one is stale from
    // here on.
    for (FMX_Text* t : vect.items)
        delete t;
    if (result != nullptr)
        *result = data.text;
    return err;
}

/* The argument texts, their vector and the result value are the same objects
 * from call to call, and keep their storage; the result's characters change
 * places with the caller's string. */
void HostServices::ReuseArguments(size_t count)
{
    if (argVect_ == nullptr)
        argVect_ = new FMX_DataVect;
    if (resultData_ == nullptr)
        resultData_ = new FMX_Data;
    while (argTexts_.size() < count)
        argTexts_.push_back(new FMX_Text);
    if (argVect_->items.size() != count)
        argVect_->items.assign(argTexts_.begin(), argTexts_.begin() + ptrdiff_t(count));
}

FMX_Err HostServices::CallReused(const Function& f, int16_t id, std::u32string* result)
{
    resultData_->text.clear();
    resultData_->isSet = false;
    FMX_ExprEnv env{0};
    ++depth_;
    ++calculating_;
    FMX_Err err = f.fn(id, &env, argVect_, resultData_);
    --calculating_;
    --depth_;
    if (result != nullptr)
        result->swap(resultData_->text);
    return err;
}

FMX_Err HostServices::CallReusing(const Function& f, int16_t id,
                                  const std::vector<std::u32string>& args, std::u32string* result)
{
    ReuseArguments(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        argTexts_[i]->s.assign(args[i]);
    firstUtf8Held_ = false;
    return CallReused(f, id, result);
}

FMX_Err HostServices::CallUtf8(int16_t id, std::string_view first, std::string_view second,
                               std::u32string* result)
{
    const Function* f = FunctionById(id);
    if (mode_ != ServicesMode::Fast || calculating_ != 0 || f == nullptr || f->fn == nullptr ||
        state_ != State::Initialised) {
        utf8Args_.resize(2);
        Utf8ToText(first.data(), first.size(), &utf8Args_[0]);
        Utf8ToText(second.data(), second.size(), &utf8Args_[1]);
        return Call(id, utf8Args_, result);
    }
    /* Converted once, straight into the argument texts; a first argument
     * equal to the last one's bytes (a solution calling one function over
     * and over) is already there. */
    ReuseArguments(2);
    if (!firstUtf8Held_ || first != std::string_view(firstUtf8_)) {
        Utf8ToText(first.data(), first.size(), &argTexts_[0]->s);
        firstUtf8_.assign(first);
        firstUtf8Held_ = true;
    }
    Utf8ToText(second.data(), second.size(), &argTexts_[1]->s);
    return CallReused(*f, id, result);
}

std::string HostServices::CallExternalMacRoman(const std::string& name, const std::string& param)
{
    /* Found by name once, then by its ID until a registration changes. */
    if (externalId_ < 0) {
        for (const auto& [fid, fn] : functions_)
            if (fn.name == U"QERN_External" && externalId_ < 0)
                externalId_ = fid;
        if (externalId_ < 0)
            return "";
    }
    std::u32string& result = externalResult_;
    int16_t id = int16_t(externalId_);
    externalArgs_.resize(2);
    externalArgs_[0].resize(name.size());
    TC_MacRomanToUnicodeN(name.data(), name.size(), externalArgs_[0].data());
    externalArgs_[1].resize(param.size());
    TC_MacRomanToUnicodeN(param.data(), param.size(), externalArgs_[1].data());
    Call(id, externalArgs_, &result);
    return TextToMacRoman(result);
}

/* ---- handle services ---- */

inline HostServices::Block* HostServices::LiveBlock(FMX_Handle h, const char* what)
{
    Block* b = reinterpret_cast<Block*>(h);
    // Fast mode trusts the tag in the block; Strict mode looks the address up before anything is
    // read through it. A live strict block therefore passes in both modes, a pool block only in
    // Fast mode. Null fails in both and is recorded.
    if (mode_ == ServicesMode::Fast) [[likely]] {
        if (b != nullptr && b->tag == kLiveTag) [[likely]]
            return b;
    } else if (LiveBlocks().count(b) != 0) {
        return b;
    }
    Violation(what);
    return nullptr;
}

/* The common case first, with nothing to call: a small handle from the pool
 * during a call, no fault armed. */
FMX_Handle HostServices::NewHandle(void* ctx, int32_t size)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    Block* b = sPool.free;
    if (self->mode_ == ServicesMode::Fast && self->depth_ > 0 && self->failAt_ == 0 &&
        size >= 0 && b != nullptr &&
        (size <= kInlineBytes || (size <= b->spareCapacity && !self->TooLarge(size))))
        [[likely]] {
        sPool.free = b->nextFree;
        if (size <= kInlineBytes) {
            b->ptr = b->inlineBytes;
            b->capacity = kInlineBytes;
        } else {
            UseSpare(b, size);
        }
        b->strict = false;
        b->size = size;
        b->tag = kLiveTag;
        b->locked = false;
        ++self->handles_;
        return &b->ptr;
    }
    return self->NewHandleAnyhow(size);
}

FMX_Handle HostServices::NewHandleAnyhow(int32_t size)
{
    HostServices* self = this;
    if (self->depth_ == 0)
        self->Violation("handle service outside a call");
    if (size < 0 || self->NextAllocationFails() || self->TooLarge(size))
        return nullptr;
    Block* b;
    if (self->mode_ == ServicesMode::Strict) {
        char* bytes = NewBytes(size);
        if (bytes == nullptr)
            return nullptr;
        b = new Block{};
        b->ptr = bytes;
        b->capacity = size;
        b->strict = true;
        LiveBlocks().insert(b);
    } else {
        b = TakeBlock();
        if (b == nullptr)
            return nullptr;
        if (size <= kInlineBytes) {
            b->ptr = b->inlineBytes;
            b->capacity = kInlineBytes;
        } else if (UseSpare(b, size)) {
        } else if ((b->ptr = static_cast<char*>(malloc(size_t(size)))) != nullptr) {
            b->capacity = size;
        } else {
            ReturnBlock(b);
            return nullptr;
        }
        b->strict = false;
    }
    b->size = size;
    b->tag = kLiveTag;
    b->locked = false;
    ++self->handles_;
    return &b->ptr;
}

void HostServices::SetHandleSize(void* ctx, FMX_Handle h, int32_t size)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    Block* fast = reinterpret_cast<Block*>(h);
    /* In place, within the block's room, no fault armed. */
    if (self->mode_ == ServicesMode::Fast && fast != nullptr && fast->tag == kLiveTag &&
        !fast->strict && self->failAt_ == 0 && size >= 0 && size <= fast->capacity &&
        (fast->capacity <= kShrinkAbove || size >= fast->capacity / 4) &&
        !self->TooLarge(size)) [[likely]] {
        fast->size = size;
        return;
    }
    self->SetHandleSizeAnyhow(h, size);
}

void HostServices::SetHandleSizeAnyhow(FMX_Handle h, int32_t size)
{
    HostServices* self = this;
    Block* b = self->LiveBlock(h, "set size of an unknown handle");
    if (b == nullptr)
        return;
    if (size < 0 || self->NextAllocationFails() || self->TooLarge(size))
        return;
    if (self->mode_ == ServicesMode::Strict || b->strict) {
        /* The block moves on every size change, so a stale pointer shows. */
        char* bytes = NewBytes(size);
        if (bytes == nullptr)
            return;
        int32_t keep = b->size < size ? b->size : size;
        if (keep > 0)
            memcpy(bytes, b->ptr, size_t(keep));
        Retire(b->ptr, b->size);
        b->ptr = bytes;
        b->size = size;
        b->capacity = size;
        return;
    }
    if (size <= b->capacity) {
        if (b->ptr != b->inlineBytes && b->capacity > kShrinkAbove && size < b->capacity / 4) {
            char* p = static_cast<char*>(realloc(b->ptr, size_t(size > 0 ? size : 1)));
            if (p != nullptr) {
                b->ptr = p;
                b->capacity = size > 0 ? size : 1;
            }
        }
        b->size = size;
        return;
    }
    /* Grown by doubling, so that growing step by step stays cheap. */
    int64_t want = std::max<int64_t>(size, int64_t(b->capacity) * 2);
    want = std::min<int64_t>(want, INT32_MAX);
    if (self->allocLimit_ > 0)
        want = std::max<int64_t>(size, std::min<int64_t>(want, self->allocLimit_));
    char* p = nullptr;
    for (int64_t capacity : {want, int64_t(size)}) {
        if (b->ptr == b->inlineBytes) {
            char* spare = b->spare;
            int32_t spareCapacity = b->spareCapacity;
            if (spare != nullptr && size <= spareCapacity) {
                b->spare = nullptr;
                b->spareCapacity = 0;
                sSpareTotal -= spareCapacity;
                capacity = spareCapacity;
                p = spare;
            } else {
                p = static_cast<char*>(malloc(size_t(capacity)));
            }
            if (p != nullptr)
                memcpy(p, b->inlineBytes, size_t(b->size));
        } else {
            p = static_cast<char*>(realloc(b->ptr, size_t(capacity)));
        }
        if (p != nullptr) {
            b->capacity = int32_t(capacity);
            break;
        }
    }
    if (p == nullptr)
        return;
    b->ptr = p;
    b->size = size;
}

int32_t HostServices::GetHandleSize(void* ctx, FMX_Handle h)
{
    ++From(ctx)->serviceCalls_;
    Block* b = From(ctx)->LiveBlock(h, "size of an unknown handle");
    return b != nullptr ? b->size : 0;
}

void HostServices::DisposeHandle(void* ctx, FMX_Handle h)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    Block* fast = reinterpret_cast<Block*>(h);
    if (self->mode_ == ServicesMode::Fast && fast != nullptr && fast->tag == kLiveTag &&
        !fast->strict && fast->ptr == fast->inlineBytes) [[likely]] {
        fast->tag = kDeadTag;
        fast->nextFree = sPool.free;
        sPool.free = fast;
        --self->handles_;
        return;
    }
    self->DisposeHandleAnyhow(h);
}

void HostServices::DisposeHandleAnyhow(FMX_Handle h)
{
    HostServices* self = this;
    // Disposing of null is quietly accepted, while the size and lock services record null as an
    // unknown handle.
    if (h == nullptr)
        return;
    Block* b = self->LiveBlock(h, "dispose of an unknown handle");
    if (b == nullptr)
        return;
    // Asks the block and not the mode, so that a strict block disposed of in Fast mode still
    // leaves the live set and does not end up in the pool.
    if (b->strict) {
        LiveBlocks().erase(b);
        Retire(b->ptr, b->size);
        delete b;
    } else {
        ReturnBlock(b);
    }
    --self->handles_;
}

void HostServices::LockHandle(void* ctx, FMX_Handle h)
{
    ++From(ctx)->serviceCalls_;
    Block* b = From(ctx)->LiveBlock(h, "lock of an unknown handle");
    if (b != nullptr)
        b->locked = true;
}

void HostServices::UnlockHandle(void* ctx, FMX_Handle h)
{
    ++From(ctx)->serviceCalls_;
    Block* b = From(ctx)->LiveBlock(h, "unlock of an unknown handle");
    if (b != nullptr)
        b->locked = false;
}

void* HostServices::NewPointer(void* ctx, int32_t size)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    if (size < 0 || self->NextAllocationFails() || self->TooLarge(size))
        return nullptr;
    bool strict = self->mode_ == ServicesMode::Strict;
    size_t total = sizeof(PointerHeader) + size_t(size);
    auto* header = static_cast<PointerHeader*>(malloc(total));
    if (header == nullptr)
        return nullptr;
    header->tag = kLiveTag;
    header->strict = strict;
    void* p = header + 1;
    if (strict) {
        if (size > 0)
            memset(p, kGarbage, size_t(size));
        LivePointerSet().insert(p);
    }
    ++self->pointers_;
    return p;
}

void HostServices::DisposePointer(void* ctx, void* p)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    if (p == nullptr)
        return;
    bool live = self->mode_ == ServicesMode::Strict ? LivePointerSet().count(p) != 0
                                                    : HeaderOf(p)->tag == kLiveTag;
    if (!live) {
        self->Violation("dispose of an unknown pointer");
        return;
    }
    PointerHeader* header = HeaderOf(p);
    if (header->strict)
        LivePointerSet().erase(p);
    header->tag = kDeadTag;
    free(header);
    --self->pointers_;
}

/* ---- registration ---- */

FMX_Err HostServices::RegisterFunction(void* ctx, FMX_QuadChar pluginId, int16_t funcId,
                                       const FMX_Text* name, const FMX_Text* prototype,
                                       int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                       FMX_ExternFunc fn)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    bool refused = self->failRegistration_ == funcId || name == nullptr || prototype == nullptr ||
                   fn == nullptr || name->s.empty();
    self->registrationLog_.push_back(RegistrationEntry("register", pluginId, funcId, refused));
    if (refused)
        return kNotRegistered;
    Function f;
    f.pluginId = pluginId;
    f.name = name->s;
    f.prototype = prototype->s;
    f.minArgs = minArgs;
    f.maxArgs = maxArgs;
    f.flags = flags;
    f.fn = fn;
    self->functions_[funcId] = f;
    self->lastFunction_ = nullptr;
    self->externalId_ = -1;
    return 0;
}

FMX_Err HostServices::UnregisterFunction(void* ctx, FMX_QuadChar pluginId, int16_t funcId)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    bool known = self->functions_.erase(funcId) != 0;
    self->lastFunction_ = nullptr;
    self->externalId_ = -1;
    self->registrationLog_.push_back(RegistrationEntry("unregister", pluginId, funcId, !known));
    return known ? 0 : kNotRegistered;
}

/* ---- texts, vectors, results ---- */

FMX_Text* HostServices::TextNew(void* ctx)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    ++self->texts_;
    if (self->mode_ == ServicesMode::Fast && !self->freeTexts_.empty()) {
        FMX_Text* t = self->freeTexts_.back();
        self->freeTexts_.pop_back();
        return t;
    }
    return new FMX_Text{};
}

void HostServices::TextDispose(void* ctx, FMX_Text* t)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    if (t == nullptr)
        return;
    --self->texts_;
    if (self->mode_ == ServicesMode::Fast) {
        t->s.clear(); /* its storage serves the next text */
        self->freeTexts_.push_back(t);
        return;
    }
    delete t;
}

void HostServices::TextAssign(void* ctx, FMX_Text* t, const char* s, int32_t /*encoding*/)
{
    ++From(ctx)->serviceCalls_;
    if (t == nullptr)
        return;
    size_t n = s != nullptr ? strlen(s) : 0;
    t->s.resize(n);
    TC_MacRomanToUnicodeN(s, n, t->s.data());
}

void HostServices::TextAssignUnicode(void* ctx, FMX_Text* t, const uint16_t* units, uint32_t count)
{
    ++From(ctx)->serviceCalls_;
    if (t == nullptr)
        return;
    t->s.clear();
    for (uint32_t i = 0; units != nullptr && i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        t->s.push_back(char32_t(u));
    }
}

uint32_t HostServices::TextGetSize(void* ctx, const FMX_Text* t)
{
    ++From(ctx)->serviceCalls_;
    return t != nullptr ? uint32_t(t->s.size()) : 0;
}

void HostServices::TextGetBytes(void* ctx, const FMX_Text* t, char* buffer, uint32_t bufferSize,
                                uint32_t position, uint32_t size, int32_t /*encoding*/)
{
    ++From(ctx)->serviceCalls_;
    if (t == nullptr || buffer == nullptr || position >= t->s.size())
        return;
    uint64_t n = std::min<uint64_t>(size, t->s.size() - position);
    n = std::min<uint64_t>(n, bufferSize);
    TC_UnicodeToMacRomanN(t->s.data() + position, size_t(n), buffer);
}

bool HostServices::TextEqual(void* ctx, const FMX_Text* a, const FMX_Text* b)
{
    ++From(ctx)->serviceCalls_;
    return a != nullptr && b != nullptr && a->s == b->s;
}

uint32_t HostServices::DataVectSize(void* ctx, const FMX_DataVect* v)
{
    ++From(ctx)->serviceCalls_;
    return v != nullptr ? uint32_t(v->items.size()) : 0;
}

const FMX_Text* HostServices::DataVectAtAsText(void* ctx, const FMX_DataVect* v, uint32_t index)
{
    ++From(ctx)->serviceCalls_;
    if (v == nullptr || index >= v->items.size())
        return nullptr;
    return v->items[index];
}

/* Fast mode: one locale for the run. */
FMX_Locale* HostServices::LocaleNew(void* ctx, int32_t type)
{
    ++From(ctx)->serviceCalls_;
    HostServices* self = From(ctx);
    if (self->mode_ == ServicesMode::Fast && type == kFMX_LocaleSystem) {
        if (self->locale_ == nullptr)
            self->locale_ = new FMX_Locale{type};
        return self->locale_;
    }
    ++self->locales_;
    return new FMX_Locale{type};
}

void HostServices::LocaleDispose(void* ctx, FMX_Locale* l)
{
    ++From(ctx)->serviceCalls_;
    if (l != nullptr && l != From(ctx)->locale_) {
        --From(ctx)->locales_;
        delete l;
    }
}

FMX_Err HostServices::DataSetAsText(void* ctx, FMX_Data* d, const FMX_Text* t, const FMX_Locale*,
                                    int32_t dataType)
{
    ++From(ctx)->serviceCalls_;
    if (d == nullptr || t == nullptr || dataType != kFMX_DataTypeText)
        return 960; /* parameter error */
    d->text = t->s;
    d->isSet = true;
    return 0;
}

} // namespace qern
