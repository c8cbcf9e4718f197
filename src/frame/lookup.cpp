/*
 * lookup.cpp: the operation-name index (see lookup.h).
 *
 * Names are compared whole and exactly, so a sorted index over the table gives
 * the same answers as comparing them in table order, in a handful of steps.
 * The index is sorted by length first and keeps each name's length, so most
 * steps compare two numbers and no step measures a name.
 */
#include "frame/lookup.h"

#include <algorithm>
#include <cstring>

namespace {

enum { kMaxOperations = 256 };

typedef struct IndexEntry {
    const char* name;
    int32_t length;
    int32_t position;
} IndexEntry;

IndexEntry sIndex[kMaxOperations];
int32_t sIndexCount = 0;

/* Length first, then the bytes. */
int CompareNames(const char* a, int32_t aLength, const char* b, int32_t bLength)
{
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    return memcmp(a, b, size_t(aLength));
}

} // namespace

void BuildOperationNameIndex(const QernOperation* operations, int32_t count)
{
    int32_t n = count < kMaxOperations ? count : kMaxOperations;
    for (int32_t i = 0; i < n; ++i) {
        sIndex[i].name = operations[i].name;
        sIndex[i].length = int32_t(strlen(operations[i].name));
        sIndex[i].position = i;
    }
    std::sort(sIndex, sIndex + n, [](const IndexEntry& a, const IndexEntry& b) {
        return CompareNames(a.name, a.length, b.name, b.length) < 0;
    });
    sIndexCount = n;
}

int32_t FindOperationName(const char* name, int32_t length)
{
    /* A name holding a NUL equals no entry: no table name holds one, and
     * names are compared to their whole length. */
    if (name == nullptr || length < 0)
        return -1;
    int32_t lo = 0, hi = sIndexCount;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = CompareNames(sIndex[mid].name, sIndex[mid].length, name, length);
        if (c == 0)
            return sIndex[mid].position;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}
