/*
 * recordsets.h: the VSKO family's record-ID sets and small records.
 *
 * The solution collects record IDs into the found set one call at a time,
 * removes repeats, parks sets in the saved set or in one of four boolean sets
 * and combines those with AND and OR; every result keeps the IDs in their order
 * of arrival. The family also makes new 20-character record IDs, keeps the
 * datasheet lookup and link records handed between scripts, and the
 * edit-permission flag.
 *
 * All state is module-level and lives while the plug-in is loaded; entry
 * arrays are host pointer blocks, stored records are host text handles.
 * [main-thread]
 */
#ifndef QERN_RECORDSETS_RECORDSETS_H
#define QERN_RECORDSETS_RECORDSETS_H

#include <cstddef>
#include <cstdint>

#include "common/handles.h"
#include "platform/ui.h"

/* ---- Records ---------------------------------------------------------- */

enum {
    kFoundIDChars = 22,   /* an ID keeps at most 22 characters; longer text is cut */
    kProgressDelayTicks = 120 /* the progress box waits two seconds */
};

/* One entry of a set. idStr is zero after the text, up to its last byte: the
 * comparisons read 22 positions, so the fill is part of the value. */
typedef struct FoundID {
    char idStr[24];    /* the ID, NUL-terminated, zero-filled */
    int32_t tempIndex; /* position used to restore the order of arrival */
} FoundID;

static_assert(sizeof(FoundID) == 28, "FoundID is a 28-byte record");
static_assert(offsetof(FoundID, tempIndex) == 24, "tempIndex follows the 24 ID bytes");

/* A set of IDs. An empty set has every field zero. A set is moved by copying
 * all fields and zeroing the source, so ids always has exactly one owner. */
typedef struct FoundSet {
    int32_t maxNumIDs;           /* entries allocated */
    int32_t numIDs;              /* entries filled, 0 <= numIDs <= maxNumIDs */
    FoundID* ids;                /* host pointer block of maxNumIDs entries, or null */
    uint32_t startTicks;         /* tick count when the set was started */
    uint16_t lastPercentShown;   /* whole percentage last drawn in the progress box */
    uint8_t progressShown;       /* the progress box has been started for this set */
    UI_WindowRef progressWindow; /* window of the progress box, or 0 */
} FoundSet;

/* ---- Module state ----------------------------------------------------- */

extern FoundSet gFoundSet;
extern FoundSet gSavedSet;
extern FoundSet gBooleanSet[4]; /* boolean sets 1 to 4 */
extern uint32_t gNewIDCounter;  /* 1..39303, then 1 again */
extern FHandle gDovaLookupInfoH;
extern FHandle gDovaLinkInfoH;
extern unsigned char gUserIsAllowedToEdit;

/* Every set and stored record disposed: the host's pointer blocks and
 * handles they hold are given back (the VSKO module's shutdown). */
void DisposeRecordSetsAndRecords(void);
/* The VSKO module's shutdown: DisposeRecordSetsAndRecords. */
void VSKO_Plugin_Shutdown(void);
/* For QernResetForTests: that, and the counter and the edit permission as
 * at load time. */
void RecordSetsResetForTests(void);

/* ---- Operations on any set -------------------------------------------- */

/* A new entry array of n entries (host pointer block), or null when n is not
 * positive, too large to count in bytes, or memory is short. */
FoundID* NewFoundIDArray(int32_t n);
/* Frees ids and zeroes every field; a null set is ignored. */
void DisposeFoundSet(FoundSet* set);
/* Empties to, then moves every field of from into it and zeroes from. */
void TransferSetFromTo(FoundSet* from, FoundSet* to);
/* tempIndex of entry i := i for every filled entry. */
void SetTempIndex(FoundSet* set);
/* A few random swaps of whole entries before a sort; never changes a result. */
void MixItUpSome(FoundSet* set);
/* Fills entry e with text cut to 22 characters, zero after it. */
void MakeFoundID(FoundID* e, const char* text);

/* Comparators in the manner of qsort: -1, 0 or 1. The ID order reads the 22
 * positions alternately from the front and the back, each as a signed byte. */
int CompareIDStrOnly(const void* a, const void* b);
int CompareIDStrThenTempIndex(const void* a, const void* b);
int CompareTempIndex(const void* a, const void* b);

/* Removes every entry whose ID occurred earlier in the set; the survivors keep
 * their order of arrival and carry their position before the call in
 * tempIndex. maxNumIDs is unchanged. Uses a hash pass when its table can be
 * had, else the sort below; both give the same entries. */
void SortAndRemoveDuplicates(FoundSet* set);
/* The sort: order by ID then position, compact, restore the order of arrival. */
void SortAndRemoveDuplicatesBySort(FoundSet* set);
/* The hash pass alone. Returns false, with the entries in place (only their
 * positions renumbered), when its table cannot be allocated or the probes
 * exceed maxProbes (pass a negative limit for the default budget). */
bool RemoveDuplicatesByHash(FoundSet* set, int64_t maxProbes);

/* Combines set b into set a; afterwards a holds the result and b is empty.
 * AND: the IDs in both, once each, at their first place in a, in a's order.
 * OR: a without repeats, then the IDs of b not in a, without repeats, in b's
 * order. Returns 0, or -108 when OR cannot allocate (both sets emptied). */
int16_t AndBooleanSets(FoundSet* a, FoundSet* b);
int16_t OrBooleanSets(FoundSet* a, FoundSet* b);
/* The sorted-merge AND alone (the hash pass's fallback). */
void AndBooleanSetsBySort(FoundSet* a, FoundSet* b);
void DisposeBooleanSets(void);

/* ---- Progress box ----------------------------------------------------- */

/* Draws or updates the progress box of gFoundSet while it fills. */
void ShowFoundSetProgress(void);
/* The window to draw in: the host's front document window, or 0. */
UI_WindowRef GetProgressBarWindow(UI_WindowInfo* info);

/* ---- New IDs ---------------------------------------------------------- */

/* The width lowest base-34 digits of value (no I, no O), most significant
 * first, zero-padded, terminated; out holds width + 1 bytes. width is cut to
 * 1..8. */
void GetNumAsBase34Str(uint32_t value, char* out, int32_t width);
/* Seconds from 2000-01-01 00:00:00 local time to now, limited to 0..2^32-1. */
void SecondsSince2000(uint32_t* out);

/* ---- Handlers --------------------------------------------------------- */

void VSKOVersion(int32_t funcId, FHandle param, FHandle result);
void VSKONewID(int32_t funcId, FHandle param, FHandle result);
void VSKO_SetDovaLookupInfo(int32_t funcId, FHandle param, FHandle result);
void VSKO_GetDovaLookupInfo(int32_t funcId, FHandle param, FHandle result);
void VSKO_SetDovaLinkInfo(int32_t funcId, FHandle param, FHandle result);
void VSKO_GetDovaLinkInfo(int32_t funcId, FHandle param, FHandle result);
void VSKO_InitFoundSet(int32_t funcId, FHandle param, FHandle result);
void VSKO_SetNextFoundID(int32_t funcId, FHandle param, FHandle result);
void VSKO_GetFoundID(int32_t funcId, FHandle param, FHandle result);
void VSKO_GetNumFoundIDs(int32_t funcId, FHandle param, FHandle result);
void VSKO_RemoveDuplicateFoundIDs(int32_t funcId, FHandle param, FHandle result);
void VSKO_DisposeFoundSet(int32_t funcId, FHandle param, FHandle result);
void VSKO_TransferFoundSetToBooleanSet(int32_t funcId, FHandle param, FHandle result);
void VSKO_MakeFoundSetFromBooleanSets(int32_t funcId, FHandle param, FHandle result);
void VSKO_DisposeBooleanSets(int32_t funcId, FHandle param, FHandle result);
void VSKO_TransferFoundSetToSavedSet(int32_t funcId, FHandle param, FHandle result);
void VSKO_TransferSavedSetToFoundSet(int32_t funcId, FHandle param, FHandle result);
void VSKO_CopySavedSetToFoundSet(int32_t funcId, FHandle param, FHandle result);
void VSKO_DisposeSavedSet(int32_t funcId, FHandle param, FHandle result);
void VSKO_UserIsAllowedToEdit(int32_t funcId, FHandle param, FHandle result);
void VSKO_SetUserIsAllowedToEdit(int32_t funcId, FHandle param, FHandle result);

#endif
