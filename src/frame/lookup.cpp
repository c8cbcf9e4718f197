/*
 * lookup.cpp: the operation-name index (see lookup.h).
 *
 * Names are compared whole and exactly, so a hash over the table gives the
 * same answers as comparing them in table order (a name listed twice is found
 * at its first place), in one probe or two.
 */
#include "frame/lookup.h"

#include "frame/name_hash.h"

namespace {

/* The names' hash; filled by BuildOperationNameIndex. */
NameHash sIndex;

} // namespace

void BuildOperationNameIndex(const QernOperation* operations, int32_t count)
{
    static const char* names[NameHash::kMaxNames];
    int32_t n = count < int32_t(NameHash::kMaxNames) ? count : int32_t(NameHash::kMaxNames);
    for (int32_t i = 0; i < n; ++i)
        names[i] = operations[i].name;
    sIndex.Build(names, n < 0 ? 0 : n);
}

int32_t FindOperationName(const char* name, int32_t length)
{
    int32_t position = sIndex.Find(name, length);
    return position == NameHash::kNotFound ? -1 : position;
}
