/*
 * idsort.cpp: sorting ZebID and KartovoID records.
 *
 * Each record becomes a 64-bit key whose unsigned order is the record's
 * order (CompareZebIDs, CompareKartovoIDs) and from which the record can be
 * rebuilt exactly; the keys are sorted by least-significant-digit radix
 * passes over two work arrays from the host, and written back. Equal records
 * are identical, so any sort gives the same result: when the work arrays
 * cannot be had, or a map object has a field outside what its text can hold,
 * the records are sorted in place with the comparator instead.
 */
#include <algorithm>
#include <cstring>

#include "common/guards.h"
#include "common/handles.h"
#include "maplists/zeb.h"

enum { kDigitBits = 11, kBuckets = 1 << kDigitBits };

/* Sorts keys[0..n) with scratch of the same length; bits is the width of the
 * keys. A pass whose digit is the same in every key is skipped. */
static void RadixSortKeys(uint64_t* keys, uint64_t* scratch, int32_t n, int32_t bits)
{
    const int32_t passes = (bits + kDigitBits - 1) / kDigitBits;
    static uint32_t counts[8][kBuckets];
    memset(counts, 0, sizeof counts);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t p = 0; p < passes; ++p)
            ++counts[p][(keys[i] >> (p * kDigitBits)) & (kBuckets - 1)];

    uint64_t* from = keys;
    uint64_t* to = scratch;
    for (int32_t p = 0; p < passes; ++p) {
        uint32_t* c = counts[p];
        bool trivial = false;
        for (int32_t b = 0; b < kBuckets; ++b)
            if (c[b] != 0) {
                trivial = c[b] == uint32_t(n);
                break;
            }
        if (trivial) continue;
        uint32_t sum = 0;
        for (int32_t b = 0; b < kBuckets; ++b) {
            uint32_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        const int32_t shift = p * kDigitBits;
        for (int32_t i = 0; i < n; ++i) {
            uint64_t k = from[i];
            to[c[(k >> shift) & (kBuckets - 1)]++] = k;
        }
        uint64_t* t = from;
        from = to;
        to = t;
    }
    if (from != keys) memcpy(keys, from, size_t(n) * sizeof *keys);
}

/* Two work arrays of keys from the host; scratch is given back first. */
struct KeyArrays {
    OwnedPointer<uint64_t> keys;
    OwnedPointer<uint64_t> scratch;
};

/* Both arrays of n keys, or false with neither held. */
static bool NewKeyArrays(int32_t n, KeyArrays* a)
{
    if (n <= 0 || n > INT32_MAX / int32_t(sizeof(uint64_t))) return false;
    a->keys.reset(static_cast<uint64_t*>(HostNewPointer(n * int32_t(sizeof(uint64_t)))));
    if (a->keys == nullptr) return false;
    a->scratch.reset(static_cast<uint64_t*>(HostNewPointer(n * int32_t(sizeof(uint64_t)))));
    if (a->scratch == nullptr) {
        a->keys.reset();
        return false;
    }
    return true;
}

/* ---- ZebID -------------------------------------------------------------- */

/* Group (16 bits), kind (8), item (16), each with its sign bit flipped so
 * that signed order is unsigned order. */
enum { kZebKeyBits = 40 };

static uint64_t ZebKey(const ZebID* z)
{
    return uint64_t(uint16_t(z->groupNum) ^ 0x8000u) << 24 |
           uint64_t(uint8_t(z->kind) ^ 0x80u) << 16 | uint64_t(uint16_t(z->itemNum) ^ 0x8000u);
}

static ZebID ZebFromKey(uint64_t k)
{
    ZebID z;
    memset(&z, 0, sizeof z);
    z.groupNum = int16_t(uint16_t((k >> 24) ^ 0x8000u));
    z.kind = char(uint8_t(((k >> 16) & 0xFFu) ^ 0x80u));
    z.itemNum = int16_t(uint16_t((k & 0xFFFFu) ^ 0x8000u));
    return z;
}

static bool ZebLess(const ZebID& a, const ZebID& b) { return CompareZebIDs(&a, &b) < 0; }
static bool ZebSame(const ZebID& a, const ZebID& b) { return CompareZebIDs(&a, &b) == 0; }

int32_t SortUniqueZebIDs(ZebID* ids, int32_t n)
{
    if (ids == nullptr || n < 2) return n < 0 ? 0 : n;
    KeyArrays a;
    if (!NewKeyArrays(n, &a)) {
        std::sort(ids, ids + n, ZebLess);
        return int32_t(std::unique(ids, ids + n, ZebSame) - ids);
    }
    uint64_t* keys = a.keys.get();
    for (int32_t i = 0; i < n; ++i) keys[i] = ZebKey(&ids[i]);
    RadixSortKeys(keys, a.scratch.get(), n, kZebKeyBits);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
        if (i == 0 || keys[i] != keys[i - 1]) ids[kept++] = ZebFromKey(keys[i]);
    return kept;
}

/* ---- KartovoID ---------------------------------------------------------- */

/* Group (10 bits), kind (2: none, 'B', 'S'), item (14), layer without special
 * coding (4), layer (7), object (17): the fields of every ID a text can give,
 * the bad ID included. */
enum { kKartovoKeyBits = 54 };

static bool KartovoKey(const KartovoID* id, uint64_t* key)
{
    uint32_t kind;
    switch (id->kind) {
    case 0: kind = 0; break;
    case 'B': kind = 1; break;
    case 'S': kind = 2; break;
    default: return false;
    }
    if (id->groupNum < 0 || id->groupNum > 1023 || id->itemNum < 0 || id->itemNum > 16383 ||
        id->layerNum < 0 || id->layerNum > 127 || id->objectNum < 0 || id->objectNum > 131071)
        return false;
    uint64_t base = uint64_t(LayerNumMinusSpecialCoding(id->layerNum));
    *key = uint64_t(id->groupNum) << 44 | uint64_t(kind) << 42 | uint64_t(id->itemNum) << 28 |
           base << 24 | uint64_t(id->layerNum) << 17 | uint64_t(id->objectNum);
    return true;
}

static KartovoID KartovoFromKey(uint64_t k)
{
    static const char kKinds[4] = {0, 'B', 'S', 0};
    KartovoID id;
    memset(&id, 0, sizeof id);
    id.groupNum = int16_t((k >> 44) & 0x3FFu);
    id.kind = kKinds[(k >> 42) & 3u];
    id.itemNum = int16_t((k >> 28) & 0x3FFFu);
    id.layerNum = int16_t((k >> 17) & 0x7Fu);
    id.objectNum = int32_t(k & 0x1FFFFu);
    return id;
}

static bool KartovoLess(const KartovoID& a, const KartovoID& b)
{
    return CompareKartovoIDs(&a, &b) < 0;
}

void SortKartovoIDs(KartovoID* ids, int32_t n)
{
    if (ids == nullptr || n < 2) return;
    KeyArrays a;
    bool radix = NewKeyArrays(n, &a);
    uint64_t* keys = a.keys.get();
    for (int32_t i = 0; radix && i < n; ++i) radix = KartovoKey(&ids[i], &keys[i]);
    if (!radix) {
        std::sort(ids, ids + n, KartovoLess);
        return;
    }
    RadixSortKeys(keys, a.scratch.get(), n, kKartovoKeyBits);
    for (int32_t i = 0; i < n; ++i) ids[i] = KartovoFromKey(keys[i]);
}
