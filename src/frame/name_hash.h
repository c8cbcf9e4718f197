/*
 * name_hash.h: finds an operation's position by its name, by a hash over a
 * table built once from the ordered list of names.
 *
 * Names are compared whole, byte for byte and case included, at the length
 * given: a name with a NUL inside, a prefix or an extension of a listed name
 * finds nothing. When a name is listed twice, its first position is the one
 * found, as comparing the list in order would find it.
 */
#ifndef QERN_FRAME_NAME_HASH_H
#define QERN_FRAME_NAME_HASH_H

#include <cstdint>

class NameHash {
public:
    enum { kNotFound = -1, kMaxNames = 512 };

    /* Indexes names[0] to names[count - 1], replacing what was indexed
     * before; the texts are not copied and must outlive the index. Names
     * past kMaxNames, and null ones, are not indexed. */
    void Build(const char* const* names, int32_t count);

    /* The position of name (length bytes, any bytes) in the list, or
     * kNotFound; kNotFound also for a null name or a negative length. */
    int32_t Find(const char* name, int32_t length) const;

private:
    enum { kSlots = 2 * kMaxNames }; /* a power of two, at most half full */
    struct Slot {
        const char* name; /* null: an empty slot */
        uint32_t hash;
        int32_t length;
        int32_t position;
    };
    static uint32_t HashOf(const char* name, int32_t length);
    Slot slots_[kSlots] = {};
};

#endif
