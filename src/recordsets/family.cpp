/*
 * family.cpp: the recordsets family's record: the VSKO operations on found,
 * boolean and saved sets, new record IDs and datasheet records. An operation
 * is added here, with the next free position, and on the operations page;
 * nothing else lists it.
 */
#include "recordsets/family.h"

#include "common/dialogs.h"
#include "recordsets/recordsets.h"

/* The VSKO module gives back at shutdown the host memory its sets and records
 * hold, so that a host unloading the plug-in finds nothing of it left; nothing
 * else of it needs starting or stopping. */
void VSKO_Plugin_Shutdown(void)
{
    DisposeRecordSetsAndRecords();
}

void VSKOVersion(int32_t funcId, FHandle, FHandle result)
{
    int16_t err = SetResultsHandle(result, "VESKO plugin ver 8.0");
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

namespace {

const QernOperation kOperations[] = {
    {"VSKOVersion", VSKOVersion, 73},
    {"VSKONewID", VSKONewID, 76},
    {"VSKO_SetDovaLookupInfo", VSKO_SetDovaLookupInfo, 77},
    {"VSKO_GetDovaLookupInfo", VSKO_GetDovaLookupInfo, 78},
    {"VSKO_SetDovaLinkInfo", VSKO_SetDovaLinkInfo, 79},
    {"VSKO_GetDovaLinkInfo", VSKO_GetDovaLinkInfo, 80},
    {"VSKO_InitFoundSet", VSKO_InitFoundSet, 81},
    {"VSKO_SetNextFoundID", VSKO_SetNextFoundID, 82},
    {"VSKO_GetFoundID", VSKO_GetFoundID, 83},
    {"VSKO_GetNumFoundIDs", VSKO_GetNumFoundIDs, 84},
    {"VSKO_RemoveDuplicateFoundIDs", VSKO_RemoveDuplicateFoundIDs, 85},
    {"VSKO_DisposeFoundSet", VSKO_DisposeFoundSet, 86},
    {"VSKO_TransferFoundSetToBooleanSet", VSKO_TransferFoundSetToBooleanSet, 87},
    {"VSKO_MakeFoundSetFromBooleanSets", VSKO_MakeFoundSetFromBooleanSets, 88},
    {"VSKO_DisposeBooleanSets", VSKO_DisposeBooleanSets, 89},
    {"VSKO_TransferFoundSetToSavedSet", VSKO_TransferFoundSetToSavedSet, 90},
    {"VSKO_TransferSavedSetToFoundSet", VSKO_TransferSavedSetToFoundSet, 91},
    {"VSKO_CopySavedSetToFoundSet", VSKO_CopySavedSetToFoundSet, 92},
    {"VSKO_DisposeSavedSet", VSKO_DisposeSavedSet, 93},
    {"VSKO_UserIsAllowedToEdit", VSKO_UserIsAllowedToEdit, 94},
    {"VSKO_SetUserIsAllowedToEdit", VSKO_SetUserIsAllowedToEdit, 95},
};

} // namespace

const QernFamily kRecordSetsFamily = {
    .room = "recordsets",
    .operations = kOperations,
    .operationCount = QernCount(kOperations),
    .shutdown = VSKO_Plugin_Shutdown,
    .resetForTests = RecordSetsResetForTests,
};
