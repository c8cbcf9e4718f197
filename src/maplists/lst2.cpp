/*
 * lst2.cpp: reformatting the incoming LST2 list, reading one of its lines,
 * cleaning the outgoing list before it is sent, and copying and renaming the
 * parameter.
 *
 * Cleaning drops the invalid lines and, of lines equal without regard to
 * case, keeps the first; the rest keep their order and their bytes. It is one
 * pass over the text with a hash table of the lines kept so far: each kept
 * line moves down over the dropped ones, and the table remembers where it now
 * stands, which no later line overwrites. Lines end at CR, LF or CR LF, as
 * everywhere else, and a dropped line takes its break with it.
 */
#include "maplists/lst2.h"

#include <climits>
#include <cstring>

#include "common/datalists.h"
#include "common/dialogs.h"
#include "common/guards.h"
#include "common/strings.h"
#include "core/errors.h"
#include "maplists/lines.h"

static const int16_t kUnsupportedFormatErr = -3;
static const char kLst2[] = "LST2";

enum {
    kFormatBytes = 256,     /* the format words: 255 characters read */
    kListLineBytes = 256,   /* a list line is read up to 255 characters */
    kOutputLineBytes = 1024,
    kIDFieldChars = 16,
    kNameFieldBytes = 64,   /* layer and map names have fewer characters */
    kLineNumberBytes = 64,
    kNthLineBytes = 1024
};

CodeWord gCodeWords[7];
int16_t gOutputCodes[kNumOutputCodes];

static void FillCodeWords(void)
{
    static const CodeWord kWords[7] = {
        {kCodeKartovoID, "KARTOVOID"}, {kCodeLayerName, "LAYERNAME"}, {kCodeMapName, "MAPNAME"},
        {kCodeSpace, "SPACE"},         {kCodeTab, "TAB"},             {kCodeReturn, "RETURN"},
        {kCodeNone, nullptr},
    };
    memcpy(gCodeWords, kWords, sizeof gCodeWords);
}

int16_t StrToCode(const char* word)
{
    if (word == nullptr) return kCodeNone;
    for (const CodeWord* w = gCodeWords; w->code != kCodeNone && w->word != nullptr; ++w)
        if (strcmp(w->word, word) == 0) return w->code;
    return kCodeNone;
}

void ClearOutputCodes(void)
{
    memset(gOutputCodes, 0, sizeof gOutputCodes);
}

void SetOutputCode(int32_t slot, int16_t code)
{
    if (slot >= 0 && slot < kNumOutputCodes) gOutputCodes[slot] = code;
}

int32_t StrcpyOutputLine(char* out, int32_t outSize, const char* id, const char* layer,
                         const char* map)
{
    if (out == nullptr || outSize < 1) return 0;
    out[0] = '\0';
    int32_t used = 0;
    for (int32_t slot = 0; slot < kNumOutputCodes; ++slot) {
        const char* piece;
        switch (gOutputCodes[slot]) {
        case kCodeKartovoID: piece = id; break;
        case kCodeLayerName: piece = layer; break;
        case kCodeMapName: piece = map; break;
        case kCodeSpace: piece = " "; break;
        case kCodeTab: piece = "\t"; break;
        case kCodeReturn: piece = "\r"; break;
        default: return used;
        }
        size_t n = piece != nullptr ? strlen(piece) : 0;
        if (n > size_t(outSize - 1 - used)) n = size_t(outSize - 1 - used);
        memcpy(out + used, piece, n);
        used += int32_t(n);
        out[used] = '\0';
    }
    return used;
}

static bool IsUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool ValidLST2Line(const char* line)
{
    if (line == nullptr) return false;
    for (int32_t i = 0; i < kIDFieldChars; ++i)
        if (!IsUpperHexDigit(line[i])) return false;
    return line[kIDFieldChars] == '\t';
}

/* mytoupper of every byte, made once. */
static const unsigned char* UpperTable(void)
{
    static unsigned char table[256];
    static bool made = false;
    if (!made) {
        for (int32_t c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(mytoupper(char(c)));
        made = true;
    }
    return table;
}

static bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

bool LinesMatchNoCase(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) return false;
    const unsigned char* up = UpperTable();
    for (;; ++a, ++b) {
        bool endA = IsLineEnd(*a), endB = IsLineEnd(*b);
        if (endA || endB) return endA && endB;
        if (up[static_cast<unsigned char>(*a)] != up[static_cast<unsigned char>(*b)]) return false;
    }
}

/* ---- Reformatting the incoming list ----------------------------------- */

/* Splits s in place at runs of the separator characters, as strtok does:
 * separators before the first piece are skipped. Returns the number of
 * pieces stored in pieces (at most max). */
static int32_t SplitPieces(char* s, const char* separators, char** pieces, int32_t max)
{
    int32_t count = 0;
    char* p = s;
    while (count < max) {
        p += strspn(p, separators);
        if (*p == '\0') break;
        pieces[count++] = p;
        p += strcspn(p, separators);
        if (*p == '\0') break;
        *p++ = '\0';
    }
    return count;
}

/* A result that grows by doubling its room; used counts its bytes. */
typedef struct GrowingResult {
    FHandle h;
    int32_t used;
} GrowingResult;

static int16_t AppendToResult(GrowingResult* r, const char* text, int32_t length)
{
    if (length <= 0) return 0;
    if (length > INT32_MAX - r->used) return kErrNoMemory;
    int32_t room = HostGetHandleSize(r->h);
    if (r->used + length > room) {
        int32_t want = room < 256 ? 256 : (room > INT32_MAX / 2 ? INT32_MAX : room * 2);
        if (want < r->used + length) want = r->used + length;
        int16_t err = SetFHandleSize(r->h, want);
        if (err != 0) return err;
    }
    {
        HandleLock lock(r->h);
        memcpy(*r->h + r->used, text, size_t(length));
    }
    r->used += length;
    return 0;
}

/* The format words, upper-cased, into gOutputCodes; true when "FILE" is one
 * of the first ten. */
static bool ReadFormatWords(FHandle param)
{
    char words[kFormatBytes];
    strcpyFHandleToCStr(words, int32_t(sizeof words), param);
    StrToUpper(words);
    char* pieces[kNumOutputCodes];
    int32_t n = SplitPieces(words, " \t", pieces, kNumOutputCodes);
    bool file = false;
    for (int32_t i = 0; i < n; ++i) {
        if (strcmp(pieces[i], "FILE") == 0)
            file = true;
        else
            SetOutputCode(i, StrToCode(pieces[i]));
    }
    return file;
}

/* The pieces of a usable list line: an ID of exactly 16 characters and two
 * names under 64 characters, tabs between (runs of tabs count as one). */
static bool UsableLine(char* line, char** id, char** layer, char** map)
{
    char* pieces[3];
    if (SplitPieces(line, "\t", pieces, 3) < 3) return false;
    if (strlen(pieces[0]) != kIDFieldChars || strlen(pieces[1]) >= kNameFieldBytes ||
        strlen(pieces[2]) >= kNameFieldBytes)
        return false;
    *id = pieces[0];
    *layer = pieces[1];
    *map = pieces[2];
    return true;
}

/* The incoming list, each usable line rewritten by the format words; no
 * separator between lines but those the words give. */
void KRT1GetParameterLST2(int32_t funcId, FHandle param, FHandle result)
{
    FillCodeWords();
    ClearOutputCodes();
    int16_t err = SetResultsHandle(result, "");
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    bool file = ReadFormatWords(param);
    FHandle list = GetTheIncomingMessageParameterDataHandleFromList_NotACopy(kLst2);
    if (list == nullptr) return;

    GrowingResult out = {result, 0};
    char line[kListLineBytes];
    char output[kOutputLineBytes];
    {
        HandleLock lock(list);
        const char* p = *list;
        int32_t n = CountLines(p);
        for (int32_t i = 0; i < n && err == 0; ++i) {
            NextLine(&p, line, int32_t(sizeof line));
            char *id, *layer, *map;
            if (!UsableLine(line, &id, &layer, &map)) continue;
            if (file) {
                err = kUnsupportedFormatErr;
                break;
            }
            int32_t length = StrcpyOutputLine(output, int32_t(sizeof output), id, layer, map);
            err = AppendToResult(&out, output, length);
        }
    }

    if (err == 0) err = SetFHandleSize(result, out.used); /* drops the room left */
    if (err != 0) {
        SetResultsHandle(result, "");
        ReportErrorToUser(funcId, err);
        return;
    }
    RemoveTrailingNullTerminator(result);
}

/* Line n (from 0) of the incoming list, up to 1023 characters. */
void KRT1GetParameterLST2Line(int32_t funcId, FHandle param, FHandle result)
{
    char number[kLineNumberBytes];
    strcpyFHandleToCStr(number, int32_t(sizeof number), param);
    int32_t n = qern_atol(number);
    FHandle list = GetTheIncomingMessageParameterDataHandleFromList_NotACopy(kLst2);
    if (list == nullptr || n < 0) return;
    char line[kNthLineBytes];
    {
        HandleLock lock(list);
        NthLineInTextNonOptimized(*list, n, line, int32_t(sizeof line));
    }
    int16_t err = SetResultsHandle(result, line);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    RemoveTrailingNullTerminator(result);
}

/* ---- Cleaning the outgoing list --------------------------------------- */

/* The kept lines are known by a table of 64-bit slots: the high half is a
 * hash of the line, the low half its place in the text now plus one (0 is a
 * free slot). Equal lines without regard to case have the same hash: a
 * valid line's ID is upper case already, and the rest is hashed upper-cased. */
static uint64_t LineHashNoCase(const char* line, int32_t length)
{
    const unsigned char* up = UpperTable();
    uint64_t a, b;
    memcpy(&a, line, 8);
    memcpy(&b, line + 8, 8); /* a valid line has its 16 ID characters and a tab */
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(length);
    int32_t i = kIDFieldChars + 1;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        memcpy(&w, line + i, 8);
        if ((w & 0x8080808080808080ull) == 0) {
            /* seven-bit bytes: only a to z change, by 32 */
            uint64_t lower = (w + 0x1F1F1F1F1F1F1F1Full) & ~(w + 0x0505050505050505ull) & 0x8080808080808080ull;
            w -= lower >> 2;
        } else {
            w = 0;
            for (int32_t k = 0; k < 8; ++k) w |= uint64_t(up[static_cast<unsigned char>(line[i + k])]) << (8 * k);
        }
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    for (int32_t k = 0; i + k < length; ++k) w |= uint64_t(up[static_cast<unsigned char>(line[i + k])]) << (8 * k);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 32);
}

/* A table for n lines, at most half full, all slots free; null when it
 * cannot be had. *mask receives its size less one. */
static uint64_t* NewKeptLines(int32_t n, uint32_t* mask)
{
    uint32_t size = 16;
    while (size < uint32_t(n) * 2u && size < (1u << 28)) size <<= 1;
    if (size > uint32_t(INT32_MAX) / sizeof(uint64_t)) return nullptr;
    uint64_t* t = static_cast<uint64_t*>(HostNewPointer(int32_t(size * sizeof(uint64_t))));
    if (t == nullptr) return nullptr;
    memset(t, 0, size * sizeof(uint64_t));
    *mask = size - 1;
    return t;
}

/* One line of the text as the cleaning sees it. */
typedef struct CleanLine {
    const char* at;
    int32_t length, breakLength;
    bool valid;
    uint64_t hash; /* in the high half; valid lines only */
} CleanLine;

static void LookAtLine(const char* at, uint32_t mask, const uint64_t* table, CleanLine* l)
{
    l->at = at;
    LineSpan(at, &l->length, &l->breakLength);
    l->valid = ValidLST2Line(at);
    l->hash = 0;
    if (l->valid) {
        l->hash = LineHashNoCase(at, l->length) & 0xFFFFFFFF00000000ull;
        /* its slot is fetched while the line before it is settled */
        __builtin_prefetch(&table[uint32_t(l->hash >> 32) & mask]);
    }
}

/* Moves the kept lines of text down over the dropped ones; returns the new
 * length. The lines are looked at a few ahead of where they are settled, so
 * that their slots are on their way from memory when they are needed. */
static int32_t CleanLines(char* text, uint64_t* table, uint32_t mask)
{
    enum { kAhead = 8 };
    CleanLine ahead[kAhead];
    const char* next = text;
    for (int32_t k = 0; k < kAhead; ++k) {
        LookAtLine(next, mask, table, &ahead[k]);
        next = ahead[k].at + ahead[k].length + ahead[k].breakLength;
    }
    int32_t write = 0;
    for (uint32_t i = 0;; ++i) {
        CleanLine l = ahead[i % kAhead];
        if (*l.at == '\0') break;
        LookAtLine(next, mask, table, &ahead[i % kAhead]);
        next = ahead[i % kAhead].at + ahead[i % kAhead].length + ahead[i % kAhead].breakLength;
        bool keep = l.valid;
        if (keep) {
            uint32_t slot = uint32_t(l.hash >> 32) & mask;
            for (; table[slot] != 0; slot = (slot + 1) & mask) {
                if ((table[slot] & 0xFFFFFFFF00000000ull) == l.hash &&
                    LinesMatchNoCase(text + (table[slot] & 0xFFFFFFFFull) - 1, l.at)) {
                    keep = false;
                    break;
                }
            }
            if (keep) table[slot] = l.hash | uint64_t(uint32_t(write) + 1);
        }
        if (keep) {
            int32_t size = l.length + l.breakLength;
            if (text + write != l.at) memmove(text + write, l.at, size_t(size));
            write += size;
        }
    }
    return write;
}

/* The outgoing list without its invalid lines and without the later of lines
 * equal without regard to case; a list of one line stays as it is. */
void KRT1ProcessLST2ParameterForKartovo(int32_t funcId, FHandle /*param*/, FHandle /*result*/)
{
    FHandle list = GetTheOutgoingMessageParameterDataHandleFromList_NotACopy(kLst2, kUserOutgoingList);
    if (list == nullptr) return;
    int16_t err = EnsureHandleIsNullTerminated(list);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    /* A list of one line stays as it is. Every valid line but the last
     * takes at least 18 bytes: its 16 ID characters, a tab and a break. */
    int32_t length = 0;
    {
        HandleLock lock(list);
        const char* text = *list;
        int32_t first = 0, firstBreak = 0;
        LineSpan(text, &first, &firstBreak);
        if (text[first + firstBreak] == '\0')
            return;
        length = int32_t(strlen(text));
    }

    uint32_t mask = 0;
    OwnedPointer<uint64_t> table(NewKeptLines(length / 18 + 1, &mask));
    if (table == nullptr) {
        ReportErrorToUser(funcId, kErrNoMemory);
        return;
    }
    {
        HandleLock lock(list);
        length = CleanLines(*list, table.get(), mask);
        (*list)[length] = '\0';
    }
    table.reset();
    HostSetHandleSize(list, length + 1); /* a shrink */
}

/* ---- Copying and renaming --------------------------------------------- */

void KRT1CopyIncomingLST2ToOutgoingLST2(int32_t funcId, FHandle /*param*/, FHandle /*result*/)
{
    FHandle incoming = GetTheIncomingMessageParameterDataHandleFromList_NotACopy(kLst2);
    int16_t err;
    if (incoming != nullptr) {
        err = EnsureHandleIsNullTerminated(incoming);
        if (err != 0) {
            ReportErrorToUser(funcId, err);
            return;
        }
        HandleLock lock(incoming);
        err = SetOutgoingMessageParameterFromStr(kLst2, *incoming, kUserOutgoingList);
    } else {
        err = SetOutgoingMessageParameterFromStr(kLst2, "", kUserOutgoingList);
    }
    if (err != 0) ReportErrorToUser(funcId, err);
}

void KRT1RenameIncomingLSTAtoLST2(int32_t /*funcId*/, FHandle /*param*/, FHandle /*result*/)
{
    RenameDataInList(gIncomingMessageParameterDataNodeList, "LSTA", kLst2);
}
