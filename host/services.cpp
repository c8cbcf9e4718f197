/*
 * services.cpp: the host side of the plug-in interface (see services.h).
 */
#include "services.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/textconv.h"

struct FMX_Text {
    std::u32string s;
};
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

namespace {

/* A handle is the address of its block's master pointer, the first member. */
struct Block {
    char* ptr;
    int32_t size;
    bool locked;
};

std::set<Block*>& LiveBlocks()
{
    static std::set<Block*> blocks;
    return blocks;
}
std::set<void*>& LivePointerSet()
{
    static std::set<void*> pointers;
    return pointers;
}

/* New and grown bytes hold garbage, as a real memory manager leaves them. */
constexpr unsigned char kGarbage = 0xA5;

char* NewBytes(int32_t size)
{
    char* p = static_cast<char*>(malloc(size_t(size > 0 ? size : 1)));
    if (p != nullptr && size > 0)
        memset(p, kGarbage, size_t(size));
    return p;
}

Block* BlockOf(FMX_Handle h)
{
    Block* b = reinterpret_cast<Block*>(h);
    return LiveBlocks().count(b) != 0 ? b : nullptr;
}

constexpr FMX_Err kNotRegistered = 1;

/* "register QERN 1", " refused" added when the host said no. */
std::string RegistrationEntry(const char* what, FMX_QuadChar pluginId, int16_t funcId,
                              bool refused)
{
    std::string entry = what;
    entry += ' ';
    for (int shift = 24; shift >= 0; shift -= 8)
        entry += char((pluginId >> shift) & 0xFF);
    entry += ' ' + std::to_string(funcId);
    if (refused)
        entry += " refused";
    return entry;
}

} // namespace

std::u32string Utf8ToText(const std::string& utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    int32_t n = int32_t(utf8.size());
    for (int32_t i = 0; i < n;) {
        uint32_t ch;
        i += TC_DecodeUtf8(utf8.data() + i, n - i, &ch);
        out.push_back(char32_t(ch));
    }
    return out;
}

std::string TextToUtf8(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size());
    char buf[4];
    for (char32_t ch : text)
        out.append(buf, size_t(TC_EncodeUtf8(uint32_t(ch), buf)));
    return out;
}

std::u32string MacRomanToText(const std::string& bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        out.push_back(char32_t(TC_MacRomanToUnicode(b)));
    return out;
}

std::string TextToMacRoman(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text)
        out.push_back(char(TC_UnicodeToMacRoman(uint32_t(ch))));
    return out;
}

HostServices::HostServices()
{
    table_.version = FMX_HOST_SERVICES_VERSION;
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

HostServices::~HostServices() = default;

void HostServices::Violation(const char* what)
{
    if (violation_.empty())
        violation_ = what;
}

bool HostServices::NextAllocationFails()
{
    if (failAt_ <= 0)
        return false;
    ++allocCount_;
    if (allocCount_ == failAt_ || (failPersistent_ && allocCount_ > failAt_)) {
        allocFailed_ = true;
        return true;
    }
    return false;
}

void HostServices::FailAllocation(int64_t n, bool persistent)
{
    failAt_ = n > 0 ? n : 0;
    failPersistent_ = persistent;
    allocCount_ = 0;
    allocFailed_ = false;
}

/* ---- lifecycle ---- */

void HostServices::SetBundle(const std::string& path)
{
    bundle_ = path;
    if (block_.instanceID != nullptr)
        block_.instanceID = const_cast<char*>(bundle_.c_str());
}

void HostServices::Enter()
{
    block_.host = &table_;
    block_.instanceID = const_cast<char*>(bundle_.c_str());
    ++depth_;
    entry_(&block_);
    --depth_;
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
    block_ = FMX_ExternCallStruct{};
    block_.extnVersion = version_;
    block_.whichCall = kFMXT_Shutdown;
    Enter();
    state_ = State::ShutDown;
}

std::u16string HostServices::GetString(uint8_t kind, intptr_t capacity, char16_t sentinel)
{
    if (entry_ == nullptr)
        return u"";
    std::vector<char16_t> buffer(size_t(capacity > 0 ? capacity : 0), sentinel);
    block_ = FMX_ExternCallStruct{};
    block_.extnVersion = version_;
    block_.whichCall = kFMXT_GetString;
    block_.parm1 = kind;
    block_.parm3 = capacity;
    block_.result = reinterpret_cast<intptr_t>(buffer.empty() ? nullptr : buffer.data());
    Enter();
    block_.result = 0; /* the buffer ends here */
    std::u16string out;
    for (char16_t u : buffer) {
        if (u == 0)
            break;
        out.push_back(u);
    }
    return out;
}

/* ---- calling registered functions ---- */

const HostServices::Function* HostServices::FunctionById(int16_t id) const
{
    auto it = functions_.find(id);
    return it != functions_.end() ? &it->second : nullptr;
}

const HostServices::Function* HostServices::FunctionByName(const std::u32string& name) const
{
    for (const auto& [id, f] : functions_)
        if (f.name == name)
            return &f;
    return nullptr;
}

FMX_Err HostServices::Call(int16_t id, const std::vector<std::u32string>& args,
                           std::u32string* result)
{
    if (result != nullptr)
        result->clear();
    const Function* f = FunctionById(id);
    if (f == nullptr || f->fn == nullptr)
        return kNotRegistered;
    if (state_ != State::Initialised)
        Violation("calculation call while not initialised");
    FMX_DataVect vect;
    for (const auto& a : args)
        vect.items.push_back(new FMX_Text{a});
    FMX_ExprEnv env{0};
    FMX_Data data;
    ++depth_;
    FMX_Err err = f->fn(id, &env, &vect, &data);
    --depth_;
    for (FMX_Text* t : vect.items)
        delete t;
    if (result != nullptr)
        *result = data.text;
    return err;
}

std::string HostServices::CallExternalMacRoman(const std::string& name, const std::string& param)
{
    const Function* f = FunctionByName(U"QERN_External");
    if (f == nullptr)
        return "";
    std::u32string result;
    int16_t id = 0;
    for (const auto& [fid, fn] : functions_)
        if (&fn == f)
            id = fid;
    Call(id, {MacRomanToText(name), MacRomanToText(param)}, &result);
    return TextToMacRoman(result);
}

/* ---- handle services ---- */

FMX_Handle HostServices::NewHandle(void* ctx, int32_t size)
{
    HostServices* self = From(ctx);
    if (self->depth_ == 0)
        self->Violation("handle service outside a call");
    if (size < 0 || self->NextAllocationFails() || self->TooLarge(size))
        return nullptr;
    char* bytes = NewBytes(size);
    if (bytes == nullptr)
        return nullptr;
    Block* b = new Block{bytes, size, false};
    LiveBlocks().insert(b);
    ++self->handles_;
    return &b->ptr;
}

void HostServices::SetHandleSize(void* ctx, FMX_Handle h, int32_t size)
{
    HostServices* self = From(ctx);
    Block* b = BlockOf(h);
    if (b == nullptr) {
        self->Violation("set size of an unknown handle");
        return;
    }
    if (size < 0 || self->NextAllocationFails() || self->TooLarge(size))
        return;
    /* The block moves on every size change, so a stale pointer shows. */
    char* bytes = NewBytes(size);
    if (bytes == nullptr)
        return;
    int32_t keep = b->size < size ? b->size : size;
    if (keep > 0)
        memcpy(bytes, b->ptr, size_t(keep));
    memset(b->ptr, 0xDD, size_t(b->size > 0 ? b->size : 0));
    free(b->ptr);
    b->ptr = bytes;
    b->size = size;
}

int32_t HostServices::GetHandleSize(void* ctx, FMX_Handle h)
{
    Block* b = BlockOf(h);
    if (b == nullptr) {
        From(ctx)->Violation("size of an unknown handle");
        return 0;
    }
    return b->size;
}

void HostServices::DisposeHandle(void* ctx, FMX_Handle h)
{
    HostServices* self = From(ctx);
    Block* b = BlockOf(h);
    if (b == nullptr) {
        if (h != nullptr)
            self->Violation("dispose of an unknown handle");
        return;
    }
    LiveBlocks().erase(b);
    free(b->ptr);
    delete b;
    --self->handles_;
}

void HostServices::LockHandle(void* ctx, FMX_Handle h)
{
    Block* b = BlockOf(h);
    if (b == nullptr) {
        From(ctx)->Violation("lock of an unknown handle");
        return;
    }
    b->locked = true;
}

void HostServices::UnlockHandle(void* ctx, FMX_Handle h)
{
    Block* b = BlockOf(h);
    if (b == nullptr) {
        From(ctx)->Violation("unlock of an unknown handle");
        return;
    }
    b->locked = false;
}

void* HostServices::NewPointer(void* ctx, int32_t size)
{
    HostServices* self = From(ctx);
    if (size < 0 || self->NextAllocationFails() || self->TooLarge(size))
        return nullptr;
    char* p = NewBytes(size);
    if (p == nullptr)
        return nullptr;
    LivePointerSet().insert(p);
    ++self->pointers_;
    return p;
}

void HostServices::DisposePointer(void* ctx, void* p)
{
    HostServices* self = From(ctx);
    if (p == nullptr)
        return;
    if (LivePointerSet().erase(p) == 0) {
        self->Violation("dispose of an unknown pointer");
        return;
    }
    free(p);
    --self->pointers_;
}

/* ---- registration ---- */

FMX_Err HostServices::RegisterFunction(void* ctx, FMX_QuadChar pluginId, int16_t funcId,
                                       const FMX_Text* name, const FMX_Text* prototype,
                                       int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                       FMX_ExternFunc fn)
{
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
    return 0;
}

FMX_Err HostServices::UnregisterFunction(void* ctx, FMX_QuadChar pluginId, int16_t funcId)
{
    HostServices* self = From(ctx);
    bool known = self->functions_.erase(funcId) != 0;
    self->registrationLog_.push_back(RegistrationEntry("unregister", pluginId, funcId, !known));
    return known ? 0 : kNotRegistered;
}

/* ---- texts, vectors, results ---- */

FMX_Text* HostServices::TextNew(void* ctx)
{
    ++From(ctx)->texts_;
    return new FMX_Text{};
}

void HostServices::TextDispose(void* ctx, FMX_Text* t)
{
    if (t == nullptr)
        return;
    --From(ctx)->texts_;
    delete t;
}

void HostServices::TextAssign(void*, FMX_Text* t, const char* s, int32_t /*encoding*/)
{
    if (t == nullptr)
        return;
    t->s.clear();
    if (s == nullptr)
        return;
    size_t n = strlen(s);
    t->s.reserve(n);
    for (size_t i = 0; i < n; ++i)
        t->s.push_back(char32_t(TC_MacRomanToUnicode(uint8_t(s[i]))));
}

void HostServices::TextAssignUnicode(void*, FMX_Text* t, const uint16_t* units, uint32_t count)
{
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

uint32_t HostServices::TextGetSize(void*, const FMX_Text* t)
{
    return t != nullptr ? uint32_t(t->s.size()) : 0;
}

void HostServices::TextGetBytes(void*, const FMX_Text* t, char* buffer, uint32_t bufferSize,
                                uint32_t position, uint32_t size, int32_t /*encoding*/)
{
    if (t == nullptr || buffer == nullptr)
        return;
    uint64_t end = uint64_t(position) + size;
    if (end > t->s.size())
        end = t->s.size();
    uint32_t k = 0;
    for (uint64_t i = position; i < end && k < bufferSize; ++i)
        buffer[k++] = char(TC_UnicodeToMacRoman(uint32_t(t->s[size_t(i)])));
}

bool HostServices::TextEqual(void*, const FMX_Text* a, const FMX_Text* b)
{
    return a != nullptr && b != nullptr && a->s == b->s;
}

uint32_t HostServices::DataVectSize(void*, const FMX_DataVect* v)
{
    return v != nullptr ? uint32_t(v->items.size()) : 0;
}

const FMX_Text* HostServices::DataVectAtAsText(void*, const FMX_DataVect* v, uint32_t index)
{
    if (v == nullptr || index >= v->items.size())
        return nullptr;
    return v->items[index];
}

FMX_Locale* HostServices::LocaleNew(void*, int32_t type)
{
    return new FMX_Locale{type};
}

void HostServices::LocaleDispose(void*, FMX_Locale* l)
{
    delete l;
}

FMX_Err HostServices::DataSetAsText(void*, FMX_Data* d, const FMX_Text* t, const FMX_Locale*,
                                    int32_t dataType)
{
    if (d == nullptr || t == nullptr || dataType != kFMX_DataTypeText)
        return 960; /* parameter error */
    d->text = t->s;
    d->isSet = true;
    return 0;
}

} // namespace qern
