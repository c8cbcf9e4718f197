/*
 * mapids.h: the identifiers of map objects and sensitivity-map records.
 *
 * A KartovoID names one object of the mapping application; its text is 16
 * decimal digits: "11", the item (4 digits), the group (3), the layer (2) and
 * the object (5), e.g. "1104561230100007". A ZebID names one sensitivity-map
 * record of the database: the kind letter, the group without leading zeros
 * and the item in 6 digits, e.g. "B123000456". The objects of a record share
 * its group, item and kind; kind is "S" on the layers 10 and 11 and "B" on the
 * others. A layer number above 11 carries a special coding in its tens digit;
 * its layer is its last digit.
 *
 * The all-zero record of either type is the bad ID: what a reader gives for a
 * text that is not an ID. Nothing here allocates or reports. [main-thread]
 */
#ifndef QERN_MAPLISTS_MAPIDS_H
#define QERN_MAPLISTS_MAPIDS_H

#include <cstddef>
#include <cstdint>

typedef struct KartovoID {
    int32_t objectNum; /* 1..99999: the object within its layer */
    int16_t groupNum;  /* 1..999, shared with the record */
    int16_t itemNum;   /* 1..9999, shared with the record */
    int16_t layerNum;  /* 1..99, possibly special-coded */
    char kind;         /* 'S' on the layers 10 and 11, else 'B' */
} KartovoID;

typedef struct ZebID {
    int16_t groupNum; /* as in KartovoID */
    int16_t itemNum;  /* as in KartovoID */
    char kind;        /* 'B' or 'S' as read; any byte is accepted */
} ZebID;

/* The shared list and the files hold ZebIDs as 6-byte records. */
static_assert(sizeof(ZebID) == 6, "ZebID is a 6-byte record");
static_assert(offsetof(ZebID, itemNum) == 2 && offsetof(ZebID, kind) == 4,
              "ZebID fields: group, item, kind");
static_assert(sizeof(KartovoID) == 12, "KartovoID is a 12-byte record");

enum {
    kKartovoIDChars = 16,  /* digits of a KartovoID text */
    kKartovoIDBytes = 17,  /* its buffer, NUL included */
    kZebIDBytes = 11,      /* the longest ZebID text and its NUL */
    kNumLayerSlots = 12,   /* gLayerNames[0..11]; slot 0 is no layer */
    kLayerNameBytes = 32   /* a layer name keeps up to 31 characters */
};

/* The layer names by layer number; slots 1 to 11 are changed by
 * ZEB_SetLayerName. */
extern char gLayerNames[kNumLayerSlots][kLayerNameBytes];
/* The names every slot had when the plug-in was loaded. */
void ResetLayerNames(void);

/* The first 16 characters of text as a KartovoID (nothing after them is
 * read); the bad ID when they are not "11" and four numbers above 0 of 4, 3,
 * 2 and 5 digits. A null text is the bad ID. */
KartovoID KartovoStr2ID(const char* text);
/* The 16-digit text and its NUL into out (17 bytes). */
void KartovoID2Str(const KartovoID* id, char* out);

/* A ZEB text of 8 to 10 characters: the kind (any byte), a group of 1 to 3
 * digits above 0 and an item of 6 digits above 0 that fits the 16-bit field
 * (at most 32767; a larger item is refused, never cut to another record's).
 * Any other text is the bad ID. */
ZebID ZebStr2ID(const char* text);
/* The text form and its NUL into out (at most 11 bytes). */
void ZebID2Str(const ZebID* id, char* out);

/* -1, 0 or 1 in the manner of qsort. Map objects order by group, kind, item
 * (the record's order, as CompareZebIDs), then by layer without special
 * coding, layer, object; every field compares as a signed value. */
int CompareKartovoIDs(const void* a, const void* b);
int CompareZebIDs(const void* a, const void* b);

bool IsBadKartovoID(const KartovoID* id);
bool IsBadZebID(const ZebID* id);

/* The record a map object belongs to. */
ZebID KartovoID2ZebID(const KartovoID* id);

/* 10 and 11 stay; every other number becomes its remainder of 10. */
int16_t LayerNumMinusSpecialCoding(int16_t layerNum);
/* The layer's name into out (32 bytes): a number above 11 counts as its last
 * digit; a layer outside 1..11 gives the empty text. */
void LayerNum2Str(int16_t layerNum, char* out);

#endif
