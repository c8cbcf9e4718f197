/*
 * reactivity.h: what may happen when two chemicals are mixed.
 *
 * Every chemical belongs to one or more of 55 reactive groups. The group table
 * holds, for every pair of groups, the list of hazard codes that the pair may
 * give ("C, B6, A9, B1"); the hazard-code table holds the sentence that
 * explains each code. Both are constant data; only the group-number field of
 * each record is set at run time, to the same value every time.
 */
#ifndef QERN_REACTIVITY_REACTIVITY_H
#define QERN_REACTIVITY_REACTIVITY_H

#include <cstdint>

#include "common/handles.h"

enum {
    kReacGroupCount = 55,        /* records in gReacTable, index 0 to 54 */
    kReacMaxRowCells = 54,       /* a record has codes only with earlier records */
    kReacKeyCount = 23,          /* hazard codes in gKeyAndTextTable, before its empty pair */
    kReacCodesOutputSize = 2048, /* VSKO_GetReactivityCodes keeps at most 2047 characters */
    kReacTextInputSize = 5000,   /* VSKO_ReactivityCodesToText reads at most 4998 characters */
    kReacTextOutputSize = 3072
};

/* The codes of one pair: the earlier group (by number) and its code list. */
typedef struct ReacPairCell {
    int16_t group;     /* number of the earlier group; 0 ends the row */
    const char* codes; /* code keys separated by ", ", in their stored order */
} ReacPairCell;

/* One reactive group. A pair of groups is stored once, in the record of the
 * group that comes later in the table, under the earlier group's number. */
typedef struct ReacGroupRecord {
    int16_t groupNum;                       /* -1 until SetReacTableGroupNums */
    const char* name;                       /* descriptive only */
    const char* groupNumText;               /* the group's number as decimal text */
    ReacPairCell pairCodes[kReacMaxRowCells]; /* the pairs with earlier groups that have codes */
} ReacGroupRecord;

/* A hazard code and its sentence; the table ends with an empty pair. */
typedef struct ReacKeyAndText {
    const char* key;  /* "A1", ..., "H"; null in the closing pair */
    const char* text; /* the sentence; null in the closing pair */
} ReacKeyAndText;

extern ReacGroupRecord gReacTable[kReacGroupCount];
extern const ReacKeyAndText gKeyAndTextTable[kReacKeyCount + 1];

/* Sets every record's group number from its group number text (atoi). */
void SetReacTableGroupNums(void);

/* The record index (0 to 54) of the group with this number, or -1; numbers
 * below 1 give -1. Needs SetReacTableGroupNums first. */
int32_t ReactivityGroupNumToIndexNum(int32_t groupNum);

/* The stored code list of the pair of records i and j (either order), or null
 * when the pair has none or an index is out of range. */
const char* ReacTablePairCodes(int32_t i, int32_t j);

/* Fills the 55 membership flags from a list of group numbers separated by any
 * of " ,;\t\n\r" (at most 255 characters are read); tokens naming no group are
 * ignored. Needs SetReacTableGroupNums first. */
void GetGroupMembershipFromString(const char* text, unsigned char* members);

/* Writes into out (outSize bytes) the code list and a CR of every pair (a
 * group of A, a group of B) that has codes: A's groups in table order, and
 * within each B's groups in table order. Only whole lines are written: when a
 * line does not fit, writing stops there and false is returned. */
bool GetReacTableHits(const unsigned char* membersA, const unsigned char* membersB, char* out,
                      int32_t outSize);

/* True when key occurs in list as a code key: a match followed by a digit
 * does not count ("A1" is not in "A10"). False for a null or empty argument. */
bool CodeListContainsKey(const char* list, const char* key);

void VSKO_GetReactivityCodes(int32_t funcId, FHandle param, FHandle result);
void VSKO_ReactivityCodesToText(int32_t funcId, FHandle param, FHandle result);

#endif
