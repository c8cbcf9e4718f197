/*
 * submitids.h: the reporting product's submission IDs. An ID is 8
 * characters anywhere in a file: a record kind (CK CL CM CT CV FA FD PH, any
 * case), "BD" (any case), "20" and two digits, the year 2000 + those digits.
 * Years 2000 to 2019 are recorded and changed. Files are worked through in
 * chunks of at most 300000 bytes, each preceded by the last 8 bytes of the
 * one before, so an ID across a chunk boundary is seen whole. Sizes and
 * offsets are 64-bit. [main-thread]
 */
#ifndef QERN_FILEUTILS_SUBMITIDS_H
#define QERN_FILEUTILS_SUBMITIDS_H

#include <cstdint>

#include "common/handles.h"

enum { kFirstBrindleYear = 2000, kLastBrindleYear = 2019 };

/* One flag byte per year from 2000 (byte 0) to 2019 (byte 19). */
typedef struct BrindleSubmitYearInfo {
    unsigned char year[20];
} BrindleSubmitYearInfo;
static_assert(sizeof(BrindleSubmitYearInfo) == 20, "one byte per year");

/* The year of the ID at s (8 characters are examined), or 0. */
int16_t BrindleSubmitYearFromID(const char* s);
void InitBrindleSubmitYearInfo(BrindleSubmitYearInfo* info);
/* out = a or b, flag by flag (1 or 0). */
void MergeBrindleSubmitYearInfo(BrindleSubmitYearInfo* out, const BrindleSubmitYearInfo* a,
                                const BrindleSubmitYearInfo* b);
/* Clears info, then flags the year of every ID starting at 0 .. length - 8. */
void GetBrindleSubmitYearsFromText(BrindleSubmitYearInfo* info, const char* text, int32_t length);
/* Gives every ID of 2000 to 2019 starting at 0 .. length - 8 the year year
 * (2000 to 2019; any other year changes nothing). */
void ChangeAllBrindleIDs(char* text, int32_t length, int16_t year);

/* The years of the file at path (a full classic path). message (256 bytes)
 * receives an error text or stays empty; *err the code. */
BrindleSubmitYearInfo GetBrindleSubmitYearsFromIDs(const char* path, char* message, int16_t* err);
/*
 * Gives every ID of the file at path the year year. The new contents are
 * streamed into a temporary file beside the original, flushed and renamed
 * over it with the original's mode, so a failure at any point leaves the
 * original whole and unchanged (and message says so). Returns 0 or a code.
 */
int16_t ChangeBrindleSubmitIDsInFile(const char* path, int16_t year, char* message);

void KRT1GetBrindleSubmitYearsFromIDs(int32_t funcId, FHandle param, FHandle result);
void KRT1ChangeBrindleSubmitIDsInFile(int32_t funcId, FHandle param, FHandle result);

#endif
