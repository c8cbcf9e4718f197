/*
 * name_hash.cpp: the name index of the dispatcher (see name_hash.h).
 */
#include "frame/name_hash.h"

#include <cstring>

namespace {

uint64_t Load8(const char* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

/* The first eight bytes, the last eight and the length tell nearly all
 * operation names apart; shorter names are read byte by byte. The two reads
 * are of the places a text conversion writes in whole eight-byte stores, so
 * each is served from one store. A collision costs a probe, never a wrong
 * answer. */
uint32_t NameHash::HashOf(const char* name, int32_t length)
{
    uint64_t a = 0, b = 0;
    if (length >= 8) {
        a = Load8(name);
        b = Load8(name + length - 8);
    } else {
        for (int32_t i = 0; i < length; ++i)
            a = (a << 8) | uint8_t(name[i]);
    }
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^
                 (uint64_t(uint32_t(length)) * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return uint32_t(h >> 32);
}

void NameHash::Build(const char* const* names, int32_t count)
{
    memset(slots_, 0, sizeof slots_);
    int32_t n = count < kMaxNames ? count : kMaxNames;
    for (int32_t i = 0; i < n; ++i) {
        if (names[i] == nullptr)
            continue;
        int32_t length = int32_t(strlen(names[i]));
        if (Find(names[i], length) != kNotFound)
            continue; /* listed before: the first position stays */
        uint32_t hash = HashOf(names[i], length);
        uint32_t s = hash & (kSlots - 1);
        while (slots_[s].name != nullptr)
            s = (s + 1) & (kSlots - 1);
        slots_[s] = Slot{names[i], hash, length, i};
    }
}

int32_t NameHash::Find(const char* name, int32_t length) const
{
    if (name == nullptr || length < 0)
        return kNotFound;
    uint32_t hash = HashOf(name, length);
    for (uint32_t s = hash & (kSlots - 1); slots_[s].name != nullptr; s = (s + 1) & (kSlots - 1)) {
        const Slot& slot = slots_[s];
        if (slot.hash == hash && slot.length == length &&
            memcmp(slot.name, name, size_t(length)) == 0)
            return slot.position;
    }
    return kNotFound;
}
