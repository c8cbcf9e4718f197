/*
 * handles.cpp: text handles (FHandle) and result passing.
 *
 * A handle's block moves only while the host runs (a size change, or any
 * service that may make room), so *h is fetched again after each service and
 * the bytes are copied before the next one, with no host code in between:
 * there nothing can move them, and no lock is asked for. A lock is for bytes
 * the host itself reads or writes through *h during a service. Every size
 * change that matters is read back; a mismatch is -108 and the handle keeps
 * the size the host gave it.
 */
#include "common/handles.h"

#include <climits>
#include <cstring>

#include "core/callblock.h"
#include "core/errors.h"
#include "platform/fmx.h"

enum {
    kNoErr = 0,
    kNullArgErr = -1,
    kLineTooLongErr = -345
};

/* The longest line MergeHandleContents accepts. */
enum { kMaxMergeLine = 510 };

/* ------------------------------------------------------------------------- */
/* The host's handle services. These wrappers are the only place that calls   */
/* them; without a call block they allocate nothing and report size 0.        */
/* ------------------------------------------------------------------------- */

static const FMX_HostServices* HostServices(void)
{
    if (gFMX_ExternCallPtr == nullptr) return nullptr;
    return gFMX_ExternCallPtr->host;
}

FHandle HostNewHandle(int32_t size)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || size < 0) return nullptr;
    return host->newHandle(host->ctx, size);
}

/* A negative size is never asked of the host; the caller's read-back then
 * reports the mismatch. */
void HostSetHandleSize(FHandle h, int32_t size)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || h == nullptr || size < 0) return;
    host->setHandleSize(host->ctx, h, size);
}

int32_t HostGetHandleSize(FHandle h)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || h == nullptr) return 0;
    return host->getHandleSize(host->ctx, h);
}

void HostDisposeHandle(FHandle h)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || h == nullptr) return;
    host->disposeHandle(host->ctx, h);
}

void HostLockHandle(FHandle h)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || h == nullptr) return;
    host->lockHandle(host->ctx, h);
}

void HostUnlockHandle(FHandle h)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || h == nullptr) return;
    host->unlockHandle(host->ctx, h);
}

void* HostNewPointer(int32_t size)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || size < 0) return nullptr;
    return host->newPointer(host->ctx, size);
}

void HostDisposePointer(void* p)
{
    const FMX_HostServices* host = HostServices();
    if (host == nullptr || p == nullptr) return;
    host->disposePointer(host->ctx, p);
}

/* ------------------------------------------------------------------------- */
/* Small helpers                                                              */
/* ------------------------------------------------------------------------- */

/* The byte at offset (0 <= offset < size). */
static char ByteAt(FHandle h, int32_t offset)
{
    return (*h)[offset];
}

/* strlen as a handle size; over 32 bits counts as too large for any handle. */
static bool TextLength(const char* text, int32_t* length)
{
    size_t n = strlen(text);
    if (n > size_t(INT32_MAX)) return false;
    *length = int32_t(n);
    return true;
}

/* ------------------------------------------------------------------------- */
/* Operations                                                                 */
/* ------------------------------------------------------------------------- */

/* Size, less one when the size is at least 1 and the last byte is NUL. */
int32_t FHandleContentLength(FHandle h)
{
    if (h == nullptr) return 0;
    int32_t size = HostGetHandleSize(h);
    if (size <= 0) return 0;
    if (ByteAt(h, size - 1) == '\0') return size - 1;
    return size;
}

/* Resizes h and reads the size back: 0, or -108 when the host gave another
 * size (the handle keeps it). -1 for a null handle. */
int16_t SetFHandleSize(FHandle h, int32_t size)
{
    if (h == nullptr) return kNullArgErr;
    HostSetHandleSize(h, size);
    if (HostGetHandleSize(h) != size) return kErrNoMemory;
    return kNoErr;
}

/* The handle's bytes become exactly the characters of text, no NUL. A null
 * text leaves the handle alone. */
int16_t SetResultsHandle(FHandle h, const char* text)
{
    if (h == nullptr) return kNullArgErr;
    if (text == nullptr) return kNoErr;
    int32_t n = 0;
    if (!TextLength(text, &n)) return kErrNoMemory;
    int16_t err = SetFHandleSize(h, n);
    if (err != kNoErr) return err;
    if (n == 0) return kNoErr;
    memcpy(*h, text, size_t(n));
    return kNoErr;
}

/* The handle's bytes become text and its NUL; a null text gives one NUL. */
int16_t SetHandleContentsAndIncludeTerminator(FHandle h, const char* text)
{
    if (h == nullptr) return kNullArgErr;
    if (text == nullptr) text = "";
    int32_t n = 0;
    if (!TextLength(text, &n) || n == INT32_MAX) return kErrNoMemory;
    int16_t err = SetFHandleSize(h, n + 1);
    if (err != kNoErr) return err;
    memcpy(*h, text, size_t(n) + 1);
    return kNoErr;
}

/* The source's text (its content length) into result, no NUL. */
int16_t CopyFHandleToResultHandle(FHandle source, FHandle result)
{
    if (result == nullptr) return kNullArgErr;
    int32_t n = FHandleContentLength(source);
    if (source == nullptr || n <= 0) return SetFHandleSize(result, 0);
    int16_t err = SetFHandleSize(result, n);
    if (err != kNoErr) return err;
    /* Copying a handle onto itself: the resize has already dropped its NUL. */
    if (source == result) return kNoErr;
    memcpy(*result, *source, size_t(n));
    return kNoErr;
}

/* Copies the handle's text into dest, cut to destSize - 1 characters and
 * terminated; returns the full content length. With dest null it only
 * measures. */
int32_t strcpyFHandleToCStr(char* dest, int32_t destSize, FHandle h)
{
    if (dest != nullptr && destSize > 0) dest[0] = '\0';
    if (h == nullptr) return 0;
    int32_t size = HostGetHandleSize(h);
    if (size <= 0) return 0;
    const char* bytes = *h;
    int32_t length = bytes[size - 1] == '\0' ? size - 1 : size;
    int32_t room = destSize > 0 ? destSize - 1 : 0;
    int32_t n = room < length ? room : length;
    if (dest != nullptr && n > 0) {
        memcpy(dest, bytes, size_t(n));
        dest[n] = '\0';
    }
    return length;
}

/* Appends length raw bytes; no terminator is added or removed. A negative
 * length, or bytes missing when some are asked for, is -1. */
int16_t AppendStructToHandle(FHandle h, const void* data, int32_t length)
{
    if (h == nullptr || length < 0 || (data == nullptr && length > 0)) return kNullArgErr;
    int32_t size = HostGetHandleSize(h);
    if (length > INT32_MAX - size) return kErrNoMemory;
    int16_t err = SetFHandleSize(h, size + length);
    if (err != kNoErr) return err;
    if (length == 0) return kNoErr;
    memcpy(*h + size, data, size_t(length));
    return kNoErr;
}

/* A handle counts as terminated when its size is at least 2 and its last byte
 * is NUL; any other handle grows by one NUL byte. */
int16_t EnsureHandleIsNullTerminated(FHandle h)
{
    if (h == nullptr) return kNullArgErr;
    int32_t size = HostGetHandleSize(h);
    if (size >= 2 && ByteAt(h, size - 1) == '\0') return kNoErr;
    if (size == INT32_MAX) return kErrNoMemory;
    int16_t err = SetFHandleSize(h, size + 1);
    if (err != kNoErr) return err;
    (*h)[size] = '\0';
    return kNoErr;
}

/* Drops a last NUL from a handle of size 2 or more; the shrink is not
 * checked (a shrink that fails leaves the NUL, which harms nobody). */
void RemoveTrailingNullTerminator(FHandle h)
{
    if (h == nullptr) return;
    int32_t size = HostGetHandleSize(h);
    if (size <= 1) return;
    if (ByteAt(h, size - 1) == '\0') HostSetHandleSize(h, size - 1);
}

/* Compares the raw bytes as signed characters, a missing byte counting as 0:
 * -1, 0 or 1. Null handles have size 0. */
int16_t strcmpFHandles(FHandle a, FHandle b)
{
    if (a != nullptr && a == b) return 0;
    int32_t sizeA = a == nullptr ? 0 : HostGetHandleSize(a);
    int32_t sizeB = b == nullptr ? 0 : HostGetHandleSize(b);
    int32_t longer = sizeA > sizeB ? sizeA : sizeB;
    int16_t result = 0;
    for (int32_t i = 0; i < longer; ++i) {
        signed char ca = i < sizeA ? static_cast<signed char>((*a)[i]) : 0;
        signed char cb = i < sizeB ? static_cast<signed char>((*b)[i]) : 0;
        if (ca != cb) {
            result = ca < cb ? -1 : 1;
            break;
        }
    }
    return result;
}

/* Appends a terminated string: a terminated handle stays terminated, an
 * unterminated one stays unterminated, an empty one becomes text plus NUL. */
int16_t CatHandleContents(FHandle h, const char* text)
{
    if (h == nullptr || text == nullptr) return kNullArgErr;
    int32_t size = HostGetHandleSize(h);
    bool endsInNul = true;
    if (size <= 0) {
        size = 1;
    } else {
        endsInNul = ByteAt(h, size - 1) == '\0';
    }
    int32_t n = 0;
    if (!TextLength(text, &n) || n > INT32_MAX - size) return kErrNoMemory;
    int16_t err = SetFHandleSize(h, size + n);
    if (err != kNoErr) return err;
    int32_t offset = endsInNul ? size - 1 : size;
    memcpy(*h + offset, text, size_t(n));
    if (endsInNul) (*h)[size + n - 1] = '\0';
    return kNoErr;
}

/* Whether the handle's text (up to its first NUL or its end) contains needle. */
static bool HandleContains(FHandle h, const char* needle, int32_t needleLength)
{
    int32_t size = HostGetHandleSize(h);
    if (size <= 0) return false;
    const char* text = *h;
    const char* nul = static_cast<const char*>(memchr(text, '\0', size_t(size)));
    int32_t length = nul != nullptr ? int32_t(nul - text) : size;
    bool found = false;
    for (int32_t i = 0; i <= length - needleLength; ++i) {
        if (memcmp(text + i, needle, size_t(needleLength)) == 0) {
            found = true;
            break;
        }
    }
    return found;
}

/* Appends each CR-separated line of lines (split in place) whose text plus CR
 * the handle does not already contain. A line over 510 characters stops the
 * merge with -345; lines merged before it stay. */
int16_t MergeHandleContents(FHandle h, char* lines)
{
    if (h == nullptr || lines == nullptr) return kNullArgErr;
    char* p = lines;
    for (;;) {
        while (*p == '\r') ++p; /* empty lines are skipped */
        if (*p == '\0') return kNoErr;
        char* line = p;
        while (*p != '\0' && *p != '\r') ++p;
        if (*p == '\r') *p++ = '\0';
        size_t length = strlen(line);
        if (length > kMaxMergeLine) return kLineTooLongErr;
        char entry[kMaxMergeLine + 2];
        memcpy(entry, line, length);
        entry[length] = '\r';
        entry[length + 1] = '\0';
        if (!HandleContains(h, entry, int32_t(length) + 1)) {
            int16_t err = CatHandleContents(h, entry);
            if (err != kNoErr) return err;
        }
    }
}

/* Splits name|rest or name|NODUPES|rest: the name (at most 255 characters)
 * into name, the option into *noDupes, and only the rest stays in h. */
int16_t GetAndStripNameAndDupes(FHandle h, char* name, unsigned char* noDupes)
{
    if (h == nullptr || name == nullptr || noDupes == nullptr) return kNullArgErr;
    char work[256];
    strcpyFHandleToCStr(work, int32_t(sizeof work), h);
    name[0] = '\0';

    /* Bars separate tokens; a run of bars is one separator and bars before
     * the first token are skipped. */
    char* p = work;
    while (*p == '|') ++p;
    const char* token = p;
    while (*p != '\0' && *p != '|') ++p;
    int32_t nameLength = int32_t(p - token);
    bool hasName = nameLength > 0;
    if (*p == '|') *p++ = '\0';
    while (*p == '|') ++p;
    const char* option = p;
    while (*p != '\0' && *p != '|') ++p;
    *p = '\0';
    bool flag = strcmp(option, "NODUPES") == 0;

    int32_t prefix = nameLength + (flag ? 9 : 1);
    int32_t rest = HostGetHandleSize(h) - prefix;
    if (rest > 0 && ByteAt(h, prefix) != '\0') {
        memmove(*h, *h + prefix, size_t(rest));
        (*h)[rest - 1] = '\0';
        HostSetHandleSize(h, rest);
    } else {
        int16_t err = SetFHandleSize(h, 1);
        if (err != kNoErr) return err;
        (*h)[0] = '\0';
    }

    if (hasName) {
        memcpy(name, token, size_t(nameLength));
        name[nameLength] = '\0';
    }
    *noDupes = flag ? 1 : 0;
    return kNoErr;
}

/* The line-end strings; each buffer is rewritten on every call. */
const char* ReturnString(void)
{
    static char s[2];
    s[0] = '\r';
    s[1] = '\0';
    return s;
}

const char* MacReturnString(void)
{
    static char s[2];
    s[0] = '\r';
    s[1] = '\0';
    return s;
}

const char* IbmReturnString(void)
{
    static char s[3];
    s[0] = '\r';
    s[1] = '\n';
    s[2] = '\0';
    return s;
}
