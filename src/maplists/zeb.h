/*
 * zeb.h: the sensitivity-map (ZEB) family. Three sequences of calls share one
 * list of ZebID records:
 *
 *   show on map  ZEB_ShowOnMapInit(map name), ZEB_ShownOnMapAppendID(ID)...,
 *                ZEB_ShowOnMapGetLST2(index file): the LST2 list of every map
 *                object of the index whose record is in the list;
 *   get info     ZEB_GetInfoInit(group|object file), ZEB_GetInfoGetID(n)...,
 *                ZEB_GetInfoDispose: the records of the objects in a file;
 *   find IDs     ZEB_FindIDsInit, ZEB_FindIDsAppendID(ID)...,
 *                ZEB_FindIDsGetNumIDs, ZEB_FindIDsGetID(n)..., ZEB_FindIDsDispose:
 *                record IDs sorted and without repeats.
 *
 * Only one list exists at a time: every Init discards the previous one, so a
 * sequence started ends the other. The list is a host handle of 6-byte
 * records, possibly with room beyond the last one; gNumZebIDs counts them.
 * [main-thread]
 */
#ifndef QERN_MAPLISTS_ZEB_H
#define QERN_MAPLISTS_ZEB_H

#include <cstdint>

#include "common/handles.h"
#include "maplists/mapids.h"

enum {
    kMapNameBytes = 42,            /* a map name has 1 to 41 characters */
    kMaxLst2ResultChars = 63999    /* a longer LST2 list goes to "LST2.txt" */
};

/* ---- Module state ----------------------------------------------------- */

extern FHandle gZebIDsH;            /* the list, or null when there is none */
extern int32_t gNumZebIDs;          /* records in the list */
extern char gMapName[kMapNameBytes];
extern unsigned char gDebugLst2Files; /* "DebugLst2.yes" was in the application folder at start */

/* ---- The list ----------------------------------------------------------- */

/* Disposes of the list; the count becomes 0. */
void DisposeZebIDs(void);
/* Sorts the list and removes repeats; nothing for fewer than 2 records. The
 * list is then in CompareZebIDs order without repeats and its handle holds
 * exactly gNumZebIDs records. */
void SortAndRemoveDuplicateZebIDs(void);
/* Appends one ID for both Append handlers; functionName goes into messages. */
void ApendZebID(int32_t funcId, FHandle param, FHandle result, const char* functionName);

/* ---- Sorting records (also used where the records are not the list) ------ */

/* Sorts ids in CompareZebIDs order and removes repeats; returns the new count. */
int32_t SortUniqueZebIDs(ZebID* ids, int32_t n);
/* Sorts ids in CompareKartovoIDs order. */
void SortKartovoIDs(KartovoID* ids, int32_t n);

/* For QernResetForTests: the list disposed, the map name, the layer names and
 * the debug flag back to their start values. */
void MapListsResetForTests(void);

/* ---- Module routines and handlers --------------------------------------- */

void ZEB_Plugin_Startup(void);
void ZEB_Plugin_Idle(void);
void ZEB_Plugin_Shutdown(void);

void ZEB_Version(int32_t funcId, FHandle param, FHandle result);
void ZEB_ShowOnMapInit(int32_t funcId, FHandle param, FHandle result);
void ZEB_ShownOnMapAppendID(int32_t funcId, FHandle param, FHandle result);
void ZEB_ShowOnMapGetLST2(int32_t funcId, FHandle param, FHandle result);
void ZEB_GetInfoInit(int32_t funcId, FHandle param, FHandle result);
void ZEB_GetInfoGetID(int32_t funcId, FHandle param, FHandle result);
void ZEB_GetInfoDispose(int32_t funcId, FHandle param, FHandle result);
void ZEB_FindIDsInit(int32_t funcId, FHandle param, FHandle result);
void ZEB_FindIDsAppendID(int32_t funcId, FHandle param, FHandle result);
void ZEB_FindIDsGetNumIDs(int32_t funcId, FHandle param, FHandle result);
void ZEB_FindIDsGetID(int32_t funcId, FHandle param, FHandle result);
void ZEB_FindIDsDispose(int32_t funcId, FHandle param, FHandle result);
void ZEB_SetLayerName(int32_t funcId, FHandle param, FHandle result);

#endif
