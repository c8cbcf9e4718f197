/*
 * strings.cpp: small text routines on caller-owned buffers: length-prefixed
 * strings, four-character codes, upper-casing with accent folding in Mac OS
 * Roman, truth words, lines, decimal numbers and menu item texts.
 */
#include "common/strings.h"

#include <climits>
#include <cstring>

/* ------------------------------------------------------------------------- */
/* Length-prefixed and terminated strings                                     */
/* ------------------------------------------------------------------------- */

/* Length-prefixed to terminated, in place; returns the length. */
int32_t my_p2cstr(char* s)
{
    if (s == nullptr) return 0;
    int32_t length = static_cast<unsigned char>(s[0]);
    memmove(s, s + 1, size_t(length));
    s[length] = '\0';
    return length;
}

/* Terminated to length-prefixed, in place; more than 255 characters are cut
 * to 255. Returns the length stored. */
int32_t my_c2pstr(char* s)
{
    if (s == nullptr) return 0;
    size_t length = strnlen(s, 255);
    memmove(s + 1, s, length);
    s[0] = static_cast<char>(static_cast<unsigned char>(length));
    return int32_t(length);
}

unsigned char* pstrcpy(unsigned char* dst, const unsigned char* src)
{
    if (dst == nullptr || src == nullptr) return dst;
    memmove(dst, src, size_t(src[0]) + 1);
    return dst;
}

/* The longest text pstrcat leaves. */
enum { kMaxPStrCat = 250 };

/* Appends src, the result cut to 250 characters; a dst already longer than
 * that is cut to 250 and gets nothing. */
unsigned char* pstrcat(unsigned char* dst, const unsigned char* src)
{
    if (dst == nullptr || src == nullptr) return dst;
    int32_t have = dst[0];
    if (have >= kMaxPStrCat) {
        dst[0] = kMaxPStrCat;
        return dst;
    }
    int32_t add = src[0];
    if (have + add > kMaxPStrCat) add = kMaxPStrCat - have;
    memmove(dst + 1 + have, src + 1, size_t(add));
    dst[0] = static_cast<unsigned char>(have + add);
    return dst;
}

/* Overlap-safe byte move; a count of 0 or less moves nothing. */
void BlockMove(const void* src, void* dst, int32_t count)
{
    if (count <= 0 || src == nullptr || dst == nullptr) return;
    memmove(dst, src, size_t(count));
}

void BlockMoveData(const void* src, void* dst, int32_t count)
{
    BlockMove(src, dst, count);
}

/* ------------------------------------------------------------------------- */
/* Four-character codes                                                       */
/* ------------------------------------------------------------------------- */

/* True when 32-bit values are stored least significant byte first. */
bool NeedToReverseOSTypes(void)
{
    const uint32_t probe = 1;
    unsigned char first = 0;
    memcpy(&first, &probe, 1);
    return first == 1;
}

void SwapOSType(OSType* code)
{
    if (code == nullptr) return;
    uint32_t v = *code;
    *code = (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

/* The first four characters, first most significant; missing ones are spaces. */
OSType StringToOSType(const char* s)
{
    OSType code = 0;
    bool ended = s == nullptr;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = ' ';
        if (!ended) {
            if (s[i] == '\0')
                ended = true;
            else
                c = static_cast<unsigned char>(s[i]);
        }
        code = (code << 8) | c;
    }
    return code;
}

void OSTypeToString(OSType code, char* out)
{
    if (out == nullptr) return;
    out[0] = static_cast<char>((code >> 24) & 0xFF);
    out[1] = static_cast<char>((code >> 16) & 0xFF);
    out[2] = static_cast<char>((code >> 8) & 0xFF);
    out[3] = static_cast<char>(code & 0xFF);
    out[4] = '\0';
}

bool IsAllSpacesOSType(OSType code)
{
    return code == 0x20202020u;
}

/* ------------------------------------------------------------------------- */
/* Case and truth                                                             */
/* ------------------------------------------------------------------------- */

struct UpperTable {
    unsigned char map[256];
};

/* Mac OS Roman: a to z to A to Z, accented letters to their plain capital,
 * the few letters without one to their own capital, the non-breaking space
 * to a space. */
static constexpr UpperTable MakeUpperTable()
{
    UpperTable t{};
    for (int i = 0; i < 256; ++i) t.map[i] = static_cast<unsigned char>(i);
    for (int i = 'a'; i <= 'z'; ++i) t.map[i] = static_cast<unsigned char>(i - 32);

    struct Fold {
        unsigned char to;
        unsigned char from[12];
        int count;
    };
    const Fold folds[] = {
        {'A', {128, 129, 135, 136, 137, 138, 139, 140, 203, 204, 229, 231}, 12},
        {'E', {131, 142, 143, 144, 145, 230, 232, 233}, 8},
        {'I', {146, 147, 148, 149, 234, 235, 236, 237}, 8},
        {'O', {133, 151, 152, 153, 154, 155, 175, 191, 205, 238, 239, 241}, 12},
        {'U', {134, 156, 157, 158, 159, 242, 243, 244}, 8},
        {'Y', {216, 217}, 2},
        {130, {141}, 1}, /* ç to Ç */
        {132, {150}, 1}, /* ñ to Ñ */
        {184, {185}, 1}, /* π to ∏ */
        {174, {190}, 1}, /* æ to Æ */
        {206, {207}, 1}, /* œ to Œ */
        {' ', {202}, 1}, /* non-breaking space */
    };
    for (const Fold& f : folds)
        for (int k = 0; k < f.count; ++k) t.map[f.from[k]] = f.to;
    return t;
}

static constexpr UpperTable kUpper = MakeUpperTable();

char UpperCaseChar(char c)
{
    return static_cast<char>(kUpper.map[static_cast<unsigned char>(c)]);
}

char mytoupper(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 0 || (u >= 32 && u <= 90)) return c;
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    return UpperCaseChar(c);
}

char* StrToUpper(char* s)
{
    if (s == nullptr) return s;
    for (char* p = s; *p != '\0'; ++p) *p = mytoupper(*p);
    return s;
}

/* Upper-cases s in place; true exactly when it then reads "TRUE". */
bool StringToBoolean(char* s)
{
    if (s == nullptr) return false;
    StrToUpper(s);
    return strcmp(s, "TRUE") == 0;
}

/* ------------------------------------------------------------------------- */
/* Lines                                                                      */
/* ------------------------------------------------------------------------- */

/* Steps p over one line break (CR, LF or CR LF) if it stands there; returns
 * whether it did. */
static bool SkipBreak(const char** p)
{
    const char* q = *p;
    if (*q == '\r') {
        ++q;
        if (*q == '\n') ++q;
    } else if (*q == '\n') {
        ++q;
    } else {
        return false;
    }
    *p = q;
    return true;
}

/* Lines are ended by CR, LF or CR LF; a break at the very end starts no
 * further line, so the empty text has one line. */
int32_t NumLinesInText(const char* text)
{
    if (text == nullptr) return 1;
    int32_t count = 1;
    const char* p = text;
    while (*p != '\0') {
        if (SkipBreak(&p)) {
            if (*p != '\0' && count < INT32_MAX) ++count;
        } else {
            ++p;
        }
    }
    return count;
}

char* NthLineInTextNonOptimized(const char* text, int32_t n, char* out, int32_t outSize)
{
    return NthLineInTextHelper(text, n, out, 0, outSize);
}

char* NthLineInTextOptimizedForUseInLoop(const char* text, int32_t n, char* out, int32_t outSize)
{
    return NthLineInTextHelper(text, n, out, 1, outSize);
}

/* Copies line n (from 0) of text into out, at most outSize - 1 characters,
 * terminated; an absent line is the empty string.
 *
 * The loop form keeps where the previous call stopped (t, the start of the
 * next unread line, and linesRead, that line's number) so that a loop over
 * n = 0, 1, 2, ... costs one line per call. The caller keeps the text
 * unmoved and unchanged from the call with n = 0 to the last call. A call
 * with n = 0, a text other than the one the walk began on, or a line
 * before the saved one starts the walk again at the start of the text. */
static const char* t = nullptr;         /* start of the next unread line */
static const char* sLoopText = nullptr; /* the text the walk began on */
static int32_t linesRead = 0;           /* the number of the line at t */

void StringsResetForTests(void)
{
    t = nullptr;
    sLoopText = nullptr;
    linesRead = 0;
}

char* NthLineInTextHelper(const char* text, int32_t n, char* out, unsigned char optimized,
                          int32_t outSize)
{

    if (outSize < 0) outSize = 0;
    if (out != nullptr && outSize >= 1) out[0] = '\0';
    if (text == nullptr || n < 0) return out;

    const char* p = text;
    int32_t skip = n;
    if (optimized) {
        if (n == 0 || t == nullptr || text != sLoopText || n < linesRead) {
            t = text;
            sLoopText = text;
            linesRead = 0;
        }
        p = t;
        skip = n - linesRead;
    }

    /* Walk to the start of the line. */
    bool found = true;
    while (skip > 0) {
        if (*p == '\0') {
            found = false;
            break;
        }
        if (SkipBreak(&p))
            --skip;
        else
            ++p;
    }

    if (found) {
        const char* start = p;
        while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
        if (out != nullptr && outSize >= 1) {
            size_t length = size_t(p - start);
            if (length > size_t(outSize - 1)) length = size_t(outSize - 1);
            memcpy(out, start, length);
            out[length] = '\0';
        }
        SkipBreak(&p);
    }

    if (optimized) {
        t = p;
        linesRead = n < INT32_MAX ? n + 1 : n;
    }
    return out;
}

/* ------------------------------------------------------------------------- */
/* Numbers                                                                    */
/* ------------------------------------------------------------------------- */

/* Signed decimal, exact for every 32-bit value; out holds 12 bytes. */
void mylong2str(int32_t value, char* out)
{
    if (out == nullptr) return;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char* p = out;
    if (value < 0) *p++ = '-';
    while (count > 0) *p++ = digits[--count];
    *p = '\0';
}

static bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* White space, an optional sign, digits; stops at the 32-bit limits. */
int32_t qern_atol(const char* s)
{
    if (s == nullptr) return 0;
    while (IsCSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    const int64_t limit = negative ? -int64_t(INT32_MIN) : int64_t(INT32_MAX);
    int64_t value = 0;
    while (*s >= '0' && *s <= '9') {
        value = value * 10 + (*s - '0');
        if (value >= limit) {
            value = limit;
            break;
        }
        ++s;
    }
    return int32_t(negative ? -value : value);
}

char* BoundedCopy(char* dst, const char* src, int32_t dstSize)
{
    if (dst == nullptr || dstSize < 1) return dst;
    if (src == nullptr) {
        dst[0] = '\0';
        return dst;
    }
    size_t length = strnlen(src, size_t(dstSize - 1));
    memmove(dst, src, length);
    dst[length] = '\0';
    return dst;
}

/* ------------------------------------------------------------------------- */
/* Menu item texts                                                            */
/* ------------------------------------------------------------------------- */

/* Upper case, a trailing "..." dropped, every "&" dropped; at most 255
 * characters. */
void strcpyCleanedUpMenuItemStr(char* dst, const char* src)
{
    if (dst == nullptr) return;
    char work[256];
    BoundedCopy(work, src, int32_t(sizeof work));
    StrToUpper(work);
    size_t length = strlen(work);
    if (length > 2 && strcmp(work + length - 3, "...") == 0) work[length - 3] = '\0';
    char* d = dst;
    for (const char* p = work; *p != '\0'; ++p)
        if (*p != '&') *d++ = *p;
    *d = '\0';
}

/* True when both texts normalise to the same bytes; a missing text matches
 * nothing. */
bool MenuStrMatches(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) return false;
    char ca[256];
    char cb[256];
    strcpyCleanedUpMenuItemStr(ca, a);
    strcpyCleanedUpMenuItemStr(cb, b);
    StrToUpper(ca);
    StrToUpper(cb);
    return strcmp(ca, cb) == 0;
}
