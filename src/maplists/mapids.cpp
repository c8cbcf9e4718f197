/*
 * mapids.cpp: map-object and record identifiers: their texts, orders, the
 * record of an object, and the layer numbers and names.
 */
#include "maplists/mapids.h"

#include <cstring>

#include "common/strings.h"

// Converts identifiers between digit texts and small records, orders them, and turns layer numbers
// into names. The readers take one field at a time and give the zeroed record at the first field
// that fails; the bad-ID tests find that record by running the ordinary comparison against zero.
// The layer names are the only shared state: LayerNum2Str reads the table and ResetLayerNames
// restores it.
#define LAYER_NAMES_AT_LOAD                                                          \
    {"zero",     "BIRDS",  "FISH",    "HABITATS", "M_MAMMAL", "NESTS",                 \
     "REPTILES", "INVERT", "SPECIAL", "T_MAMMAL", "SOCECON",  "MGT"}

char gLayerNames[kNumLayerSlots][kLayerNameBytes] = LAYER_NAMES_AT_LOAD;

// Both tables come from one macro, so the reset also restores slot 0 and cannot drift from the
// load-time names.
void ResetLayerNames(void)
{
    static const char kAtLoad[kNumLayerSlots][kLayerNameBytes] = LAYER_NAMES_AT_LOAD;
    memcpy(gLayerNames, kAtLoad, sizeof gLayerNames);
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/* The value of count digits at text, or -1 when one of them is no digit (a
 * NUL included, so a short text is never read past its end). */
static int32_t DigitsValue(const char* text, int32_t count)
{
    int32_t value = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!IsDigit(text[i])) return -1;
        // Callers ask for at most 6 digits, so value stays below 1000000 and cannot overflow.
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/* ---- KartovoID ------------------------------------------------------- */

KartovoID KartovoStr2ID(const char* text)
{
    KartovoID bad;
    memset(&bad, 0, sizeof bad);
    if (text == nullptr || text[0] != '1' || text[1] != '1') return bad;
    int32_t item = DigitsValue(text + 2, 4);
    // Refuses both -1 (not a digit) and 0. Returning before the next field is read also keeps a
    // short text from being read past its NUL.
    if (item <= 0) return bad;
    int32_t group = DigitsValue(text + 6, 3);
    if (group <= 0) return bad;
    int32_t layer = DigitsValue(text + 9, 2);
    if (layer <= 0) return bad;
    int32_t object = DigitsValue(text + 11, 5);
    if (object <= 0) return bad;

    KartovoID id;
    memset(&id, 0, sizeof id);
    id.objectNum = object;
    id.groupNum = int16_t(group);
    id.itemNum = int16_t(item);
    id.layerNum = int16_t(layer);
    // The raw layer number decides, before any special coding is removed: layer 11 gives 'S', but
    // 21 gives 'B'.
    id.kind = layer == 10 || layer == 11 ? 'S' : 'B';
    return id;
}

/* width digits of value, lowest first from the right, "0"-padded; a value too
 * large for the width keeps its lowest digits. */
static void PutDigits(char* out, uint32_t value, int32_t width)
{
    // Writes no NUL; the callers terminate. For example, 123456 in width 5 becomes "23456".
    for (int32_t i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

void KartovoID2Str(const KartovoID* id, char* out)
{
    if (out == nullptr) return;
    KartovoID zero;
    memset(&zero, 0, sizeof zero);
    if (id == nullptr) id = &zero;
    out[0] = '1';
    out[1] = '1';
    // The unsigned cast keeps a negative field from producing characters that are not digits: -1
    // becomes 65535 and prints as "5535".
    PutDigits(out + 2, uint16_t(id->itemNum), 4);
    PutDigits(out + 6, uint16_t(id->groupNum), 3);
    PutDigits(out + 9, uint16_t(id->layerNum), 2);
    PutDigits(out + 11, uint32_t(id->objectNum), 5);
    out[kKartovoIDChars] = '\0';
}

/* ---- ZebID ------------------------------------------------------------ */

ZebID ZebStr2ID(const char* text)
{
    ZebID bad;
    memset(&bad, 0, sizeof bad);
    if (text == nullptr) return bad;
    // Looking at 11 characters is enough to tell that a text is too long, whatever its full
    // length.
    size_t length = strnlen(text, 11);
    if (length < 8 || length > 10) return bad;
    // The kind and the six item digits take 7 characters; the remaining 1 to 3 are the group.
    int32_t groupDigits = int32_t(length) - 7;
    int32_t group = DigitsValue(text + 1, groupDigits);
    if (group <= 0) return bad;
    int32_t item = DigitsValue(text + 1 + groupDigits, 6);
    /* the field holds 16 bits: a larger item would become another record's */
    if (item <= 0 || item > INT16_MAX) return bad;

    ZebID id;
    memset(&id, 0, sizeof id);
    id.kind = text[0];
    id.groupNum = int16_t(group);
    id.itemNum = int16_t(item);
    return id;
}

void ZebID2Str(const ZebID* id, char* out)
{
    if (out == nullptr) return;
    ZebID zero;
    memset(&zero, 0, sizeof zero);
    // The zero record's kind is a NUL, so its text reads as empty.
    if (id == nullptr) id = &zero;
    char* p = out;
    *p++ = id->kind;
    char group[3];
    PutDigits(group, uint16_t(id->groupNum), 3);
    // Group 7 is padded to "007", first stops at 2 and only "7" is written.
    int32_t first = 0;
    while (first < 3 && group[first] == '0') ++first;
    for (int32_t i = first; i < 3; ++i) *p++ = group[i];
    PutDigits(p, uint16_t(id->itemNum), 6);
    p[6] = '\0';
}

/* ---- Orders ----------------------------------------------------------- */

static int CompareSigned(int32_t x, int32_t y) { return x < y ? -1 : (x > y ? 1 : 0); }

int CompareZebIDs(const void* a, const void* b)
{
    const ZebID* x = static_cast<const ZebID*>(a);
    const ZebID* y = static_cast<const ZebID*>(b);
    int c = CompareSigned(x->groupNum, y->groupNum);
    // The cast fixes the order of kinds above 127 whether or not plain char is signed.
    if (c == 0) c = CompareSigned(static_cast<signed char>(x->kind), static_cast<signed char>(y->kind));
    if (c == 0) c = CompareSigned(x->itemNum, y->itemNum);
    return c;
}

int CompareKartovoIDs(const void* a, const void* b)
{
    const KartovoID* x = static_cast<const KartovoID*>(a);
    const KartovoID* y = static_cast<const KartovoID*>(b);
    int c = CompareSigned(x->groupNum, y->groupNum);
    if (c == 0) c = CompareSigned(static_cast<signed char>(x->kind), static_cast<signed char>(y->kind));
    if (c == 0) c = CompareSigned(x->itemNum, y->itemNum);
    // Special-coded layers sort beside their base layer: 1, 21, 2. The raw number then breaks the
    // tie, so different layers never compare equal.
    if (c == 0)
        c = CompareSigned(LayerNumMinusSpecialCoding(x->layerNum),
                          LayerNumMinusSpecialCoding(y->layerNum));
    if (c == 0) c = CompareSigned(x->layerNum, y->layerNum);
    if (c == 0) c = CompareSigned(x->objectNum, y->objectNum);
    return c;
}

bool IsBadKartovoID(const KartovoID* id)
{
    KartovoID zero;
    memset(&zero, 0, sizeof zero);
    // Every field must be zero, kind included; a partly filled record is not bad.
    return id == nullptr || CompareKartovoIDs(id, &zero) == 0;
}

bool IsBadZebID(const ZebID* id)
{
    ZebID zero;
    memset(&zero, 0, sizeof zero);
    return id == nullptr || CompareZebIDs(id, &zero) == 0;
}

// A bad map object gives a bad record, so IsBadZebID still recognizes it afterwards.
ZebID KartovoID2ZebID(const KartovoID* id)
{
    ZebID z;
    memset(&z, 0, sizeof z);
    if (id == nullptr) return z;
    z.groupNum = id->groupNum;
    z.itemNum = id->itemNum;
    z.kind = id->kind;
    return z;
}

/* ---- Layers ----------------------------------------------------------- */

int16_t LayerNumMinusSpecialCoding(int16_t layerNum)
{
    // Without this test the remainder would turn 10 into 0 and 11 into layer 1.
    if (layerNum == 10 || layerNum == 11) return layerNum;
    return int16_t(layerNum % 10);
}

void LayerNum2Str(int16_t layerNum, char* out)
{
    if (out == nullptr) return;
    out[0] = '\0';
    // 23 becomes 3, while 20 becomes 0 and leaves the text empty. Negative numbers pass unchanged
    // and fail the range test, which guards the table index.
    int32_t layer = layerNum > 11 ? layerNum % 10 : layerNum;
    if (layer >= 1 && layer <= 11) BoundedCopy(out, gLayerNames[layer], kLayerNameBytes);
}
