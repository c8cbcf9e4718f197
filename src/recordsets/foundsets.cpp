/*
 * foundsets.cpp: the found set and what every set shares: its entry arrays,
 * disposal, the comparators and duplicate removal; the found-set handlers and
 * the family's version function.
 *
 * Duplicate removal has two ways to the same entries. The hash pass keeps the
 * first occurrence of each ID in one walk over the set, with a table of
 * positions from the host; when that table cannot be had (or its probes run
 * past a budget, which only a crafted set of IDs can cause) the sort does the
 * work in place: order by ID then position, compact, order by position again.
 */
#include "recordsets/recordsets.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "common/handles.h"
#include "common/strings.h"
#include "core/errors.h"
#include "platform/clock.h"

FoundSet gFoundSet;
FoundSet gSavedSet;
FoundSet gBooleanSet[4];

/* ---- Entry arrays and sets -------------------------------------------- */

FoundID* NewFoundIDArray(int32_t n)
{
    if (n <= 0 || n > INT32_MAX / int32_t(sizeof(FoundID)))
        return nullptr;
    return static_cast<FoundID*>(HostNewPointer(n * int32_t(sizeof(FoundID))));
}

void DisposeFoundSet(FoundSet* set)
{
    if (set == nullptr)
        return;
    if (set->ids != nullptr)
        HostDisposePointer(set->ids);
    memset(set, 0, sizeof *set);
}

void TransferSetFromTo(FoundSet* from, FoundSet* to)
{
    if (from == nullptr || to == nullptr || from == to)
        return;
    DisposeFoundSet(to);
    *to = *from;
    memset(from, 0, sizeof *from);
}

void SetTempIndex(FoundSet* set)
{
    if (set == nullptr || set->ids == nullptr || set->numIDs <= 0)
        return;
    for (int32_t i = 0; i < set->numIDs; i++)
        set->ids[i].tempIndex = i;
}

/* A position from rand(): scaled to 0..n-1 in single precision, as the
 * shuffle has always drawn it; the generator is never seeded. */
static int32_t RandomPosition(int32_t n)
{
    float f = float(rand()) * (1.0f / 2147483648.0f);
    f *= float(n - 1);
    int32_t v = int32_t(f);
    if (v < 0)
        v = 0;
    if (v > n - 1)
        v = n - 1;
    return v;
}

void MixItUpSome(FoundSet* set)
{
    if (set == nullptr || set->ids == nullptr || set->numIDs < 1)
        return;
    int32_t n = set->numIDs;
    int32_t swaps = n / 40 + 1;
    for (int32_t k = 0; k < swaps; k++) {
        int32_t i = RandomPosition(n);
        int32_t j = RandomPosition(n);
        if (i != j) {
            FoundID t = set->ids[i];
            set->ids[i] = set->ids[j];
            set->ids[j] = t;
        }
    }
}

void MakeFoundID(FoundID* e, const char* text)
{
    memset(e, 0, sizeof *e);
    if (text == nullptr)
        return;
    size_t len = strnlen(text, kFoundIDChars);
    memcpy(e->idStr, text, len);
}

/* ---- Comparators ------------------------------------------------------ */

/* Positions 0, 21, 1, 20, ... 10, 11: alternately from the front and from the
 * back, towards the middle. IDs that share a prefix differ soonest at the end. */
static const uint8_t kComparePositions[kFoundIDChars] = {0, 21, 1, 20, 2,  19, 3,  18, 4,  17, 5,
                                                         16, 6, 15, 7, 14, 8,  13, 9,  12, 10, 11};

int CompareIDStrOnly(const void* a, const void* b)
{
    const signed char* x = reinterpret_cast<const signed char*>(static_cast<const FoundID*>(a)->idStr);
    const signed char* y = reinterpret_cast<const signed char*>(static_cast<const FoundID*>(b)->idStr);
    for (int k = 0; k < kFoundIDChars; k++) {
        int p = kComparePositions[k];
        if (x[p] != y[p])
            return x[p] < y[p] ? -1 : 1;
    }
    return 0;
}

int CompareTempIndex(const void* a, const void* b)
{
    int32_t x = static_cast<const FoundID*>(a)->tempIndex;
    int32_t y = static_cast<const FoundID*>(b)->tempIndex;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareIDStrThenTempIndex(const void* a, const void* b)
{
    int c = CompareIDStrOnly(a, b);
    return c != 0 ? c : CompareTempIndex(a, b);
}

/* ---- Duplicate removal: the sort -------------------------------------- */

void SortAndRemoveDuplicatesBySort(FoundSet* set)
{
    if (set == nullptr || set->ids == nullptr || set->numIDs < 2)
        return;
    SetTempIndex(set);
    MixItUpSome(set);
    int32_t n = set->numIDs;
    FoundID* ids = set->ids;
    qsort(ids, size_t(n), sizeof(FoundID), CompareIDStrThenTempIndex);
    /* Equal IDs are adjacent now, the earliest first: keep the first of each run. */
    int32_t w = 0;
    for (int32_t r = 1; r < n; r++) {
        if (CompareIDStrOnly(&ids[r], &ids[w]) != 0) {
            w++;
            if (r > w)
                ids[w] = ids[r];
        }
    }
    set->numIDs = w + 1;
    if (set->numIDs > 1)
        qsort(ids, size_t(set->numIDs), sizeof(FoundID), CompareTempIndex);
}

/* ---- Duplicate removal: the hash pass --------------------------------- */

/* Open addressing over positions. A slot holds the ID's 32-bit hash in its
 * high half and position + 1 in its low half (0 is a free slot), so most
 * probes are settled without reading the entry; the AND pass marks a slot
 * whose ID has been taken with kSlotTaken. */
enum : uint64_t { kSlotTaken = 0x80000000u, kSlotIndex = 0x7fffffffu };

/* The slots are given back when the table goes out of scope. */
struct IDTable {
    OwnedPointer<uint64_t[]> slots;
    uint32_t mask;
    int64_t probes;    /* occupied slots looked at so far */
    int64_t maxProbes; /* give up past this many */
};

static inline uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

/* Hash of the 22 ID positions. */
static inline uint32_t HashID(const FoundID* e)
{
    uint64_t a, b, c = 0;
    memcpy(&a, e->idStr, 8);
    memcpy(&b, e->idStr + 8, 8);
    memcpy(&c, e->idStr + 16, kFoundIDChars - 16);
    uint64_t h = a * 0x87c37b91114253d5ull;
    h = Rotl(h, 31) ^ b;
    h *= 0x4cf5ad432745937full;
    h = Rotl(h, 29) ^ c;
    h *= 0x87c37b91114253d5ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return uint32_t(h);
}

static inline bool SameID(const FoundID* a, const FoundID* b)
{
    return memcmp(a->idStr, b->idStr, kFoundIDChars) == 0;
}

/* A table for n entries, at most half full. False when it cannot be had. */
static bool NewIDTable(IDTable* t, int32_t n, int64_t maxProbes)
{
    uint32_t cap = 16;
    while (cap < uint32_t(n) * 2u) {
        if (cap > uint32_t(INT32_MAX) / (2u * sizeof(uint64_t)))
            return false;
        cap *= 2;
    }
    int32_t bytes = int32_t(cap * sizeof(uint64_t));
    t->slots.reset(static_cast<uint64_t*>(HostNewPointer(bytes)));
    if (t->slots == nullptr)
        return false;
    memset(t->slots.get(), 0, size_t(bytes));
    t->mask = cap - 1;
    t->probes = 0;
    t->maxProbes = maxProbes;
    return true;
}

static inline uint64_t SlotValue(uint32_t hash, int32_t position)
{
    return (uint64_t(hash) << 32) | (uint64_t(position) + 1);
}

static inline int32_t SlotPosition(uint64_t s) { return int32_t(s & kSlotIndex) - 1; }

/* Looks up e (of hash h) among the entries of base held by the table.
 * Returns the slot holding an equal ID or the free slot where it belongs; -1
 * when the probe budget is spent. */
static inline int64_t FindSlot(IDTable* t, const FoundID* base, const FoundID* e, uint32_t h)
{
    uint32_t i = h & t->mask;
    for (;;) {
        uint64_t s = t->slots[i];
        if (s == 0)
            return i;
        if (++t->probes > t->maxProbes)
            return -1;
        if (uint32_t(s >> 32) == h && SameID(&base[SlotPosition(s)], e))
            return i;
        i = (i + 1) & t->mask;
    }
}

/* Hashes run a few entries ahead of the lookups, with the slot they need
 * fetched meanwhile: the table is far larger than the caches. */
enum { kHashAhead = 8 };

typedef struct HashAhead {
    const FoundID* ids;
    int32_t n;
    uint32_t ring[kHashAhead];
} HashAhead;

static inline void StartHashAhead(HashAhead* ha, const IDTable* t, const FoundID* ids, int32_t n)
{
    ha->ids = ids;
    ha->n = n;
    for (int32_t k = 0; k < kHashAhead && k < n; k++) {
        ha->ring[k] = HashID(&ids[k]);
        __builtin_prefetch(&t->slots[ha->ring[k] & t->mask]);
    }
}

/* The hash of entry r; call with r = 0, 1, 2, ... in turn. */
static inline uint32_t NextHash(HashAhead* ha, const IDTable* t, int32_t r)
{
    uint32_t h = ha->ring[r % kHashAhead];
    if (r + kHashAhead < ha->n) {
        uint32_t later = HashID(&ha->ids[r + kHashAhead]);
        ha->ring[r % kHashAhead] = later;
        __builtin_prefetch(&t->slots[later & t->mask]);
    }
    return h;
}

static int64_t DefaultProbeBudget(int64_t n) { return 16 * n + 1024; }

/* Keeps the entries whose tempIndex is not negative, in order. */
static void CompactMarked(FoundSet* set)
{
    int32_t w = 0;
    for (int32_t r = 0; r < set->numIDs; r++) {
        if (set->ids[r].tempIndex >= 0) {
            if (r != w)
                set->ids[w] = set->ids[r];
            w++;
        }
    }
    set->numIDs = w;
}

bool RemoveDuplicatesByHash(FoundSet* set, int64_t maxProbes)
{
    if (set == nullptr || set->ids == nullptr || set->numIDs < 2)
        return true;
    int32_t n = set->numIDs;
    IDTable t;
    if (!NewIDTable(&t, n, maxProbes < 0 ? DefaultProbeBudget(n) : maxProbes))
        return false;
    FoundID* ids = set->ids;
    HashAhead ha;
    StartHashAhead(&ha, &t, ids, n);
    /* Mark every repeat with tempIndex -1; the entries do not move until all are known. */
    for (int32_t r = 0; r < n; r++) {
        uint32_t h = NextHash(&ha, &t, r);
        int64_t slot = FindSlot(&t, ids, &ids[r], h);
        if (slot < 0) {
            SetTempIndex(set);
            return false;
        }
        if (t.slots[slot] == 0) {
            t.slots[slot] = SlotValue(h, r);
            ids[r].tempIndex = r;
        } else {
            ids[r].tempIndex = -1;
        }
    }
    CompactMarked(set);
    return true;
}

void SortAndRemoveDuplicates(FoundSet* set)
{
    if (set == nullptr || set->ids == nullptr || set->numIDs < 2)
        return;
    if (!RemoveDuplicatesByHash(set, -1))
        SortAndRemoveDuplicatesBySort(set);
}

/* ---- AND -------------------------------------------------------------- */

void AndBooleanSetsBySort(FoundSet* a, FoundSet* b)
{
    if (a->ids == nullptr || a->numIDs <= 0 || b->ids == nullptr || b->numIDs <= 0) {
        DisposeFoundSet(a);
        DisposeFoundSet(b);
        return;
    }
    SetTempIndex(a);
    if (a->numIDs > 1) {
        MixItUpSome(a);
        qsort(a->ids, size_t(a->numIDs), sizeof(FoundID), CompareIDStrThenTempIndex);
    }
    if (b->numIDs > 1) {
        MixItUpSome(b);
        qsort(b->ids, size_t(b->numIDs), sizeof(FoundID), CompareIDStrThenTempIndex);
    }
    /* One merge pass: each ID of a that b also holds is kept once, at its
     * earliest entry (the first of its run, thanks to the position key). */
    int32_t i = 0, j = 0, w = 0;
    int32_t na = a->numIDs, nb = b->numIDs;
    while (i < na) {
        if (j < nb) {
            int c = 1;
            while (j < nb && (c = CompareIDStrOnly(&a->ids[i], &b->ids[j])) > 0)
                j++;
            if (j < nb && c == 0) {
                if (i > w)
                    a->ids[w] = a->ids[i];
                w++;
                j++;
            }
        }
        while (i < na - 1 && CompareIDStrOnly(&a->ids[i], &a->ids[i + 1]) == 0)
            i++;
        i++;
    }
    if (w < a->numIDs)
        a->numIDs = w;
    if (a->numIDs > 1)
        qsort(a->ids, size_t(a->numIDs), sizeof(FoundID), CompareTempIndex);
    DisposeFoundSet(b);
}

/* The hash AND's marks: a table of b's IDs; each entry of a whose ID is not
 * in the table, or taken already, gets tempIndex -1. False, with a and b as
 * they were (a's positions renumbered), when the table cannot be had or its
 * budget is spent. */
static bool MarkAndByHash(FoundSet* a, FoundSet* b)
{
    int32_t na = a->numIDs, nb = b->numIDs;
    IDTable t;
    if (!NewIDTable(&t, nb, DefaultProbeBudget(int64_t(na) + nb)))
        return false;
    SetTempIndex(a);
    HashAhead ha;
    StartHashAhead(&ha, &t, b->ids, nb);
    for (int32_t j = 0; j < nb; j++) {
        uint32_t h = NextHash(&ha, &t, j);
        int64_t slot = FindSlot(&t, b->ids, &b->ids[j], h);
        if (slot < 0)
            return false;
        if (t.slots[slot] == 0)
            t.slots[slot] = SlotValue(h, j);
    }
    StartHashAhead(&ha, &t, a->ids, na);
    for (int32_t i = 0; i < na; i++) {
        uint32_t h = NextHash(&ha, &t, i);
        int64_t slot = FindSlot(&t, b->ids, &a->ids[i], h);
        if (slot < 0) {
            SetTempIndex(a);
            return false;
        }
        uint64_t s = t.slots[slot];
        if (s != 0 && (s & kSlotTaken) == 0)
            t.slots[slot] = s | kSlotTaken;
        else
            a->ids[i].tempIndex = -1;
    }
    return true;
}

/* The hash AND: each entry of a is kept when its ID is in b and not yet
 * taken. False, a and b as they were, when the marks cannot be made. */
static bool AndBooleanSetsByHash(FoundSet* a, FoundSet* b)
{
    if (!MarkAndByHash(a, b))
        return false;
    CompactMarked(a);
    DisposeFoundSet(b);
    return true;
}

int16_t AndBooleanSets(FoundSet* a, FoundSet* b)
{
    if (a->ids == nullptr || a->numIDs <= 0 || b->ids == nullptr || b->numIDs <= 0) {
        DisposeFoundSet(a);
        DisposeFoundSet(b);
        return 0;
    }
    if (!AndBooleanSetsByHash(a, b))
        AndBooleanSetsBySort(a, b);
    return 0;
}

/* ---- OR --------------------------------------------------------------- */

int16_t OrBooleanSets(FoundSet* a, FoundSet* b)
{
    if (b->ids == nullptr || b->numIDs <= 0) {
        SortAndRemoveDuplicates(a);
        DisposeFoundSet(b);
        return 0;
    }
    if (a->ids == nullptr || a->numIDs <= 0) {
        TransferSetFromTo(b, a);
        SortAndRemoveDuplicates(a);
        return 0;
    }
    /* Both counts fit in 32 bits; their sum is checked in bytes by NewFoundIDArray. */
    int64_t total = int64_t(a->numIDs) + b->numIDs;
    FoundID* ids = total <= INT32_MAX ? NewFoundIDArray(int32_t(total)) : nullptr;
    if (ids == nullptr) {
        DisposeFoundSet(a);
        DisposeFoundSet(b);
        return kErrNoMemory;
    }
    FoundSet both;
    memset(&both, 0, sizeof both);
    both.ids = ids;
    both.maxNumIDs = int32_t(total);
    memcpy(ids, a->ids, size_t(a->numIDs) * sizeof(FoundID));
    memcpy(ids + a->numIDs, b->ids, size_t(b->numIDs) * sizeof(FoundID));
    both.numIDs = int32_t(total);
    SortAndRemoveDuplicates(&both);
    TransferSetFromTo(&both, a);
    DisposeFoundSet(b);
    return 0;
}

void DisposeBooleanSets(void)
{
    for (int k = 0; k < 4; k++)
        DisposeFoundSet(&gBooleanSet[k]);
}

/* ---- Handlers --------------------------------------------------------- */

/* Stores text as the result; a failure to store it is reported. */
static void SetResultOrReport(int32_t funcId, FHandle result, const char* text)
{
    int16_t err = SetResultsHandle(result, text);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

void VSKO_InitFoundSet(int32_t funcId, FHandle param, FHandle result)
{
    char text[32];
    strcpyFHandleToCStr(text, sizeof text, param);
    DisposeFoundSet(&gFoundSet);
    int32_t n = qern_atol(text);
    if (n <= 0)
        return;
    FoundID* ids = NewFoundIDArray(n);
    if (ids == nullptr) {
        SetResultOrReport(funcId, result, "Error");
        ReportErrorToUser(funcId, kErrNoMemory);
        return;
    }
    gFoundSet.ids = ids;
    gFoundSet.maxNumIDs = n;
    gFoundSet.startTicks = TickCount();
    ShowFoundSetProgress();
}

void VSKO_SetNextFoundID(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)result;
    char text[32];
    strcpyFHandleToCStr(text, sizeof text, param);
    /* A full set, or one never started, drops the ID without a word. */
    if (gFoundSet.ids != nullptr && gFoundSet.numIDs < gFoundSet.maxNumIDs) {
        MakeFoundID(&gFoundSet.ids[gFoundSet.numIDs], text);
        gFoundSet.numIDs++;
    }
    ShowFoundSetProgress();
}

void VSKO_GetFoundID(int32_t funcId, FHandle param, FHandle result)
{
    char text[64];
    strcpyFHandleToCStr(text, sizeof text, param);
    int32_t start, end;
    char* bar = strchr(text, '|');
    if (bar != nullptr) {
        *bar = 0;
        start = qern_atol(text);
        end = qern_atol(bar + 1);
    } else {
        start = end = qern_atol(text);
    }
    if (start < 1) {
        ReportErrorMsgToUser("startingIndex1Relative must be positive in VSKO_GetFoundID");
        return;
    }
    if (start > end) {
        ReportErrorMsgToUser("startingIndex1Relative must be <= endingIndex1Relative in VSKO_GetFoundID");
        return;
    }
    if (gFoundSet.ids == nullptr || start > gFoundSet.numIDs)
        return;
    if (end > gFoundSet.numIDs)
        end = gFoundSet.numIDs;

    /* 22 characters and a separator per ID, and a terminator. */
    int64_t bytes = (int64_t(end) - start + 1) * (kFoundIDChars + 1) + 1;
    if (bytes > INT32_MAX || SetFHandleSize(result, int32_t(bytes)) != 0) {
        ReportErrorToUser(funcId, kErrNoMemory);
        SetResultsHandle(result, "");
        return;
    }
    int32_t w = 0;
    {
        HandleLock lock(result);
        char* out = *result;
        for (int32_t k = start - 1; k < end; k++) {
            if (k > start - 1)
                out[w++] = 13;
            size_t len = strnlen(gFoundSet.ids[k].idStr, kFoundIDChars);
            memcpy(out + w, gFoundSet.ids[k].idStr, len);
            w += int32_t(len);
        }
        /* Terminated too, so the text is right even if the shrink below fails. */
        out[w] = 0;
    }
    int16_t err = SetFHandleSize(result, w);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

void VSKO_GetNumFoundIDs(int32_t funcId, FHandle param, FHandle result)
{
    (void)param;
    char text[12];
    mylong2str(gFoundSet.numIDs, text);
    SetResultOrReport(funcId, result, text);
}

void VSKO_RemoveDuplicateFoundIDs(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)param;
    (void)result;
    SortAndRemoveDuplicates(&gFoundSet);
}

void VSKO_DisposeFoundSet(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)param;
    (void)result;
    DisposeFoundSet(&gFoundSet);
}
