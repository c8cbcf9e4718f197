/*
 * family.cpp: the maplists family's record: the LST2 operations of KRT1 and
 * the ZEB operations on sensitivity-map object lists. An operation is added
 * here, with the next free position, and on the operations page; nothing else
 * lists it.
 */
#include "maplists/family.h"

#include "maplists/lst2.h"
#include "maplists/zeb.h"

namespace {

const QernOperation kOperations[] = {
    {"KRT1GetParameterLST2", KRT1GetParameterLST2, 39},
    {"KRT1GetParameterLST2Line", KRT1GetParameterLST2Line, 40},
    {"KRT1ProcessLST2ParameterForKartovo", KRT1ProcessLST2ParameterForKartovo, 45},
    {"KRT1RenameIncomingLSTAtoLST2", KRT1RenameIncomingLSTAtoLST2, 54},
    {"KRT1CopyIncomingLST2ToOutgoingLST2", KRT1CopyIncomingLST2ToOutgoingLST2, 55},
    {"ZEB_Version", ZEB_Version, 106},
    {"ZEB_ShowOnMapInit", ZEB_ShowOnMapInit, 107},
    {"ZEB_ShownOnMapAppendID", ZEB_ShownOnMapAppendID, 108},
    {"ZEB_ShowOnMapGetLST2", ZEB_ShowOnMapGetLST2, 109},
    {"ZEB_GetInfoInit", ZEB_GetInfoInit, 110},
    {"ZEB_GetInfoGetID", ZEB_GetInfoGetID, 111},
    {"ZEB_GetInfoDispose", ZEB_GetInfoDispose, 112},
    {"ZEB_FindIDsInit", ZEB_FindIDsInit, 113},
    {"ZEB_FindIDsAppendID", ZEB_FindIDsAppendID, 114},
    {"ZEB_FindIDsGetNumIDs", ZEB_FindIDsGetNumIDs, 115},
    {"ZEB_FindIDsGetID", ZEB_FindIDsGetID, 116},
    {"ZEB_FindIDsDispose", ZEB_FindIDsDispose, 117},
    {"ZEB_SetLayerName", ZEB_SetLayerName, 118},
};

} // namespace

const QernFamily kMapListsFamily = {
    .room = "maplists",
    .operations = kOperations,
    .operationCount = QernCount(kOperations),
    .startup = ZEB_Plugin_Startup,
    .idle = ZEB_Plugin_Idle,
    .shutdown = ZEB_Plugin_Shutdown,
    .resetForTests = MapListsResetForTests,
};
