/*
 * submitids.cpp: finding and changing the years of submission IDs, in
 * memory and through files in chunks.
 */
#include "fileutils/submitids.h"

#include <cstdio>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "common/dialogs.h"
#include "common/files.h"
#include "common/guards.h"
#include "common/strings.h"
#include "core/errors.h"
#include "fileutils/fileparams.h"
#include "platform/files.h"

namespace {

enum {
    kIDLength = 8,
    kCarried = 8,
    kChunkSize = 300000,
    kChunkStep = 20000,
    kSmallestChunk = 20000,
    kSmallestScanned = 20, /* files of 19 bytes or less are left alone */
    kPathChars = 255,
    kMessageSize = 256
};

const char kUnchanged[] =
    "Error: Unable to change the submission IDs; the file was left as it was.";

bool IsKind(char a, char b)
{
    a = char(a & ~0x20); /* letters only: the other bytes fail below anyway */
    b = char(b & ~0x20);
    switch (a) {
    case 'C': return b == 'K' || b == 'L' || b == 'M' || b == 'T' || b == 'V';
    case 'F': return b == 'A' || b == 'D';
    case 'P': return b == 'H';
    default: return false;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* The year of the ID at s, or 0; BrindleSubmitYearFromID's tests in its order. */
inline int16_t YearAt(const char* s)
{
    if ((s[2] != 'B' && s[2] != 'b') || (s[3] != 'D' && s[3] != 'd') || s[4] != '2' || s[5] != '0')
        return 0;
    if (!IsDigit(s[6]) || !IsDigit(s[7]))
        return 0;
    if (!IsKind(s[0], s[1]))
        return 0;
    return int16_t(2000 + 10 * (s[6] - '0') + (s[7] - '0'));
}

/* Bits of the second letters allowed after a first letter (C, F, P in
 * either case), and the bit of each letter, for a test without branches. */
struct KindTables {
    uint32_t allowedAfter[256];
    uint32_t letterBit[256];
};

constexpr KindTables MakeKindTables()
{
    KindTables t{};
    for (int c = 0; c < 256; ++c) {
        int u = c & 0xDF;
        if (u >= 'A' && u <= 'Z' && (c == u || c == (u | 0x20)))
            t.letterBit[c] = 1u << (u - 'A');
    }
    const uint32_t afterC = 1u << ('K' - 'A') | 1u << ('L' - 'A') | 1u << ('M' - 'A') |
                            1u << ('T' - 'A') | 1u << ('V' - 'A');
    t.allowedAfter['C'] = t.allowedAfter['c'] = afterC;
    t.allowedAfter['F'] = t.allowedAfter['f'] = 1u << ('A' - 'A') | 1u << ('D' - 'A');
    t.allowedAfter['P'] = t.allowedAfter['p'] = 1u << ('H' - 'A');
    return t;
}

constexpr KindTables kKinds = MakeKindTables();

/* For a position whose "BD20" is known: the index of a recorded year (0 for
 * 2000 .. 19 for 2019), else 20. */
inline uint32_t RecordedYearIndexAt(const char* s)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    uint32_t kind = kKinds.allowedAfter[u[0]] & kKinds.letterBit[u[1]];
    uint32_t tens = uint32_t(u[6]) - '0', ones = uint32_t(u[7]) - '0';
    uint32_t index = tens * 10 + ones;
    uint32_t ok = uint32_t(kind != 0) & uint32_t(tens < 10u) & uint32_t(ones < 10u) &
                  uint32_t(index < 20u);
    uint32_t keep = 0u - ok;
    return (index & keep) | (20u & ~keep);
}

/*
 * Visits every start position 0 .. length - 8 that may hold an ID, in order:
 * blocks of start positions are tested at once for the "BD20" at their third
 * to sixth characters, which almost no other text has, and only the positions
 * that have it are visited. The visitor tests the rest of the position.
 */
inline uint32_t CandidateMaskScalar(const char* p, int32_t n)
{
    uint32_t m = 0;
    for (int32_t i = 0; i < n; ++i)
        if ((p[i + 2] | 0x20) == 'b' && (p[i + 3] | 0x20) == 'd' && p[i + 4] == '2' && p[i + 5] == '0')
            m |= 1u << i;
    return m;
}

template <typename Visit>
inline void VisitTail(const char* text, int32_t p, int32_t last, Visit& visit)
{
    for (; p <= last; ++p)
        if (CandidateMaskScalar(text + p, 1) != 0)
            visit(p);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline uint32_t CandidateMask32(const char* p)
{
    const __m256i lower = _mm256_set1_epi8(0x20);
    __m256i mb = _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256((const __m256i*)(p + 2)), lower),
                                   _mm256_set1_epi8('b'));
    __m256i md = _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256((const __m256i*)(p + 3)), lower),
                                   _mm256_set1_epi8('d'));
    __m256i m2 = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(p + 4)), _mm256_set1_epi8('2'));
    __m256i m0 = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(p + 5)), _mm256_set1_epi8('0'));
    return uint32_t(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(mb, md), _mm256_and_si256(m2, m0))));
}

template <typename Visit>
__attribute__((target("avx2"))) void ForEachCandidateAvx2(const char* text, int32_t length,
                                                          Visit& visit)
{
    int32_t last = length - kIDLength, p = 0;
    /* A block of 128 start positions reads up to text[p + 132]: few blocks
     * keep the processor's guesses about the visits few. */
    for (; p + 133 <= length && p + 127 <= last; p += 128) {
        uint64_t m0 = uint64_t(CandidateMask32(text + p)) |
                      uint64_t(CandidateMask32(text + p + 32)) << 32;
        uint64_t m1 = uint64_t(CandidateMask32(text + p + 64)) |
                      uint64_t(CandidateMask32(text + p + 96)) << 32;
        for (; m0 != 0; m0 &= m0 - 1)
            visit(p + __builtin_ctzll(m0));
        for (; m1 != 0; m1 &= m1 - 1)
            visit(p + 64 + __builtin_ctzll(m1));
    }
    VisitTail(text, p, last, visit);
}
#endif

template <typename Visit>
void ForEachCandidateSse2(const char* text, int32_t length, Visit& visit)
{
    int32_t last = length - kIDLength, p = 0;
    for (; p + 21 <= length && p + 15 <= last; p += 16) {
#if defined(__SSE2__)
        const __m128i lower = _mm_set1_epi8(0x20);
        __m128i mb = _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128((const __m128i*)(text + p + 2)), lower),
                                    _mm_set1_epi8('b'));
        __m128i md = _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128((const __m128i*)(text + p + 3)), lower),
                                    _mm_set1_epi8('d'));
        __m128i m2 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(text + p + 4)), _mm_set1_epi8('2'));
        __m128i m0 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(text + p + 5)), _mm_set1_epi8('0'));
        uint32_t m = uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(mb, md), _mm_and_si128(m2, m0))));
#else
        uint32_t m = CandidateMaskScalar(text + p, 16);
#endif
        for (; m != 0; m &= m - 1)
            visit(p + __builtin_ctz(m));
    }
    VisitTail(text, p, last, visit);
}

template <typename Visit>
void ForEachCandidate(const char* text, int32_t length, Visit visit)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool sAvx2 = __builtin_cpu_supports("avx2");
    if (sAvx2) {
        ForEachCandidateAvx2(text, length, visit);
        return;
    }
#endif
    ForEachCandidateSse2(text, length, visit);
}

/* The work buffer: chunk size + 9 bytes for a chunk of 300000, 280000, ... 20000 bytes. */
OwnedPointer<char> NewWorkBuffer(int32_t* chunk)
{
    for (int32_t n = kChunkSize; n >= kSmallestChunk; n -= kChunkStep) {
        OwnedPointer<char> p(static_cast<char*>(HostNewPointer(n + kCarried + 1)));
        if (p != nullptr) {
            *chunk = n;
            return p;
        }
    }
    *chunk = 0;
    return nullptr;
}

/* Opens the file at the classic path for reading; message and code on failure. */
int16_t OpenForScan(const char* path, char* message, FS_File* f, int64_t* length, char* posix)
{
    OSType type = 0, creator = 0;
    FS_ItemRef ref;
    int16_t err = GetFSSpecFromFullPath(path, &ref);
    if (err == 0)
        err = FS_ItemRefToPosix(&ref, posix, kFS_PathSize);
    if (err == 0)
        err = FS_GetFinderInfo(posix, &type, &creator);
    if (err != 0) {
        BoundedCopy(message, "Error: hgetfinfo failed.", kMessageSize);
        return err;
    }
    err = FS_Open(posix, kFS_Read, 0, f);
    if (err != 0) {
        BoundedCopy(message, "Error: hopendf failed.", kMessageSize);
        return err;
    }
    err = FS_GetSize(*f, length);
    if (err != 0) {
        BoundedCopy(message, "Error: GetEOF failed.", kMessageSize);
        FS_Close(*f);
        *f = -1;
    }
    return err;
}

/* Exactly count bytes, or -39 at an early end of the file. */
int16_t ReadExactly(FS_File f, char* buffer, int64_t count)
{
    int64_t got = 0;
    int16_t err = FS_ReadFully(f, buffer, count, &got);
    return err != 0 ? err : got != count ? int16_t(-39) : int16_t(0);
}

/* The message, then the code, each when there is one. */
void Report(int32_t funcId, const char* message, int16_t err)
{
    if (message[0] != 0)
        ReportErrorMsgToUser(message);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

} // namespace

int16_t BrindleSubmitYearFromID(const char* s)
{
    return YearAt(s);
}

void InitBrindleSubmitYearInfo(BrindleSubmitYearInfo* info)
{
    std::memset(info->year, 0, sizeof info->year);
}

void MergeBrindleSubmitYearInfo(BrindleSubmitYearInfo* out, const BrindleSubmitYearInfo* a,
                                const BrindleSubmitYearInfo* b)
{
    for (size_t i = 0; i < sizeof out->year; ++i)
        out->year[i] = (a->year[i] != 0 || b->year[i] != 0) ? 1 : 0;
}

void GetBrindleSubmitYearsFromText(BrindleSubmitYearInfo* info, const char* text, int32_t length)
{
    InitBrindleSubmitYearInfo(info);
    /* One more flag than years: any other year lands there, with no branch. */
    unsigned char found[21] = {};
    ForEachCandidate(text, length, [text, &found](int32_t at) {
        found[RecordedYearIndexAt(text + at)] = 1;
    });
    std::memcpy(info->year, found, sizeof info->year);
}

void ChangeAllBrindleIDs(char* text, int32_t length, int16_t year)
{
    if (year < kFirstBrindleYear || year > kLastBrindleYear)
        return;
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04d", int(year));
    uint32_t stamp;
    std::memcpy(&stamp, digits, 4);
    /* The four characters of the year are written back either way: the new
     * ones for an ID of a recorded year, else the old ones. */
    ForEachCandidate(text, length, [text, stamp](int32_t at) {
        uint32_t old;
        std::memcpy(&old, text + at + 4, 4);
        uint32_t keep = 0u - uint32_t(RecordedYearIndexAt(text + at) < 20u);
        uint32_t now = (stamp & keep) | (old & ~keep);
        std::memcpy(text + at + 4, &now, 4);
    });
}

BrindleSubmitYearInfo GetBrindleSubmitYearsFromIDs(const char* path, char* message, int16_t* err)
{
    BrindleSubmitYearInfo years;
    InitBrindleSubmitYearInfo(&years);
    message[0] = 0;
    *err = 0;
    int32_t chunk = 0;
    OwnedPointer<char> block = NewWorkBuffer(&chunk);
    if (block == nullptr) {
        BoundedCopy(message, "Error: Unable to allocate buffer. (Out of memory)", kMessageSize);
        *err = kErrNoMemory;
        return years;
    }
    char* buffer = block.get();
    FS_File f = -1;
    int64_t length = 0;
    char posix[kFS_PathSize];
    *err = OpenForScan(path, message, &f, &length, posix);
    if (*err == 0 && length >= kSmallestScanned) {
        *err = ReadExactly(f, buffer, kCarried);
        int64_t remaining = length - kCarried;
        while (*err == 0 && remaining > 0) {
            int32_t n = remaining < chunk ? int32_t(remaining) : chunk;
            *err = ReadExactly(f, buffer + kCarried, n);
            if (*err != 0)
                break;
            BrindleSubmitYearInfo window;
            GetBrindleSubmitYearsFromText(&window, buffer, kCarried + n);
            MergeBrindleSubmitYearInfo(&years, &years, &window);
            std::memmove(buffer, buffer + n, kCarried);
            remaining -= n;
        }
    }
    if (f >= 0)
        FS_Close(f);
    return years;
}

int16_t ChangeBrindleSubmitIDsInFile(const char* path, int16_t year, char* message)
{
    message[0] = 0;
    int32_t chunk = 0;
    OwnedPointer<char> block = NewWorkBuffer(&chunk);
    if (block == nullptr)
        return -1;
    char* buffer = block.get();
    FS_File f = -1;
    int64_t length = 0;
    char posix[kFS_PathSize];
    int16_t err = OpenForScan(path, message, &f, &length, posix);
    if (err == 0 && length >= kSmallestScanned) {
        FS_Replace r;
        err = FS_BeginReplace(posix, &r);
        if (err == 0)
            err = ReadExactly(f, buffer, kCarried);
        int64_t remaining = length - kCarried;
        while (err == 0 && remaining > 0) {
            int32_t n = remaining < chunk ? int32_t(remaining) : chunk;
            err = ReadExactly(f, buffer + kCarried, n);
            if (err != 0)
                break;
            ChangeAllBrindleIDs(buffer, kCarried + n, year);
            remaining -= n;
            /* Every byte is written once, after each ID over it has been
             * changed; a run of zeros (a hole of a sparse file) is passed
             * over and reads as zeros again. */
            int32_t out = remaining > 0 ? n : n + kCarried;
            if (buffer[0] == 0 && std::memcmp(buffer, buffer + 1, size_t(out - 1)) == 0)
                err = FS_Seek(r.file, out, kFS_FromMark, nullptr);
            else
                err = FS_Write(r.file, buffer, out);
            std::memmove(buffer, buffer + n, kCarried);
        }
        if (err == 0)
            err = FS_SetSize(r.file, length);
        if (err == 0)
            err = FS_CommitReplace(&r);
        else
            FS_AbortReplace(&r);
        if (err != 0)
            BoundedCopy(message, kUnchanged, kMessageSize);
    }
    if (f >= 0)
        FS_Close(f);
    return err;
}

void KRT1GetBrindleSubmitYearsFromIDs(int32_t funcId, FHandle param, FHandle result)
{
    char work[512], path[kPathChars + 1], reference[kPathChars + 1], resolved[kPathChars + 1];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    ParamField(work, 0, false, path);
    ParamField(work, 1, true, reference);
    if (ResolveFileParam(funcId, path, reference, resolved, result) != kFileThere)
        return;
    char message[kMessageSize];
    int16_t err = 0;
    BrindleSubmitYearInfo years = GetBrindleSubmitYearsFromIDs(resolved, message, &err);
    if (err == 0) {
        char text[20 * 5 + 1];
        text[0] = 0;
        for (int32_t i = 0; i < 20; ++i)
            if (years.year[i] != 0) {
                char one[6];
                std::snprintf(one, sizeof one, text[0] != 0 ? " %d" : "%d", int(kFirstBrindleYear + i));
                std::strcat(text, one);
            }
        err = SetResultsHandle(result, text);
    }
    Report(funcId, message, err);
}

void KRT1ChangeBrindleSubmitIDsInFile(int32_t funcId, FHandle param, FHandle result)
{
    char work[512];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    if (std::strchr(work, '|') == nullptr) {
        SetFileResult(funcId, result,
                          "Error: KRT1ChangeBrindleSubmitIDsInFile requires two parameters "
                          "(vertical bar not found)");
        return;
    }
    char yearText[kPathChars + 1], path[kPathChars + 1], reference[kPathChars + 1];
    ParamField(work, 0, false, yearText);
    ParamField(work, 1, false, path);
    ParamField(work, 2, true, reference);
    /* The year is read as an unsigned 16-bit number: -1 is 65535. */
    uint16_t year = uint16_t(qern_atol(yearText));
    if (year < kFirstBrindleYear || year > kLastBrindleYear) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Programmer Error: KRT1ChangeBrindleSubmitIDsInFile year must be between "
                      "2000 and %d",
                      int(kLastBrindleYear));
        SetFileResult(funcId, result, text);
        return;
    }
    char resolved[kPathChars + 1];
    if (ResolveFileParam(funcId, path, reference, resolved, result) != kFileThere)
        return;
    char message[kMessageSize];
    int16_t err = ChangeBrindleSubmitIDsInFile(resolved, int16_t(year), message);
    Report(funcId, message, err);
}
