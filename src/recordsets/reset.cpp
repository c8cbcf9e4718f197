/*
 * reset.cpp: giving back what the record-set family holds of the host's
 * memory (at shutdown), and its state as at load time (for QernResetForTests).
 */
#include "common/handles.h"
#include "recordsets/recordsets.h"

void DisposeRecordSetsAndRecords(void)
{
    DisposeFoundSet(&gFoundSet);
    DisposeFoundSet(&gSavedSet);
    DisposeBooleanSets();
    FHandle* records[] = {&gDovaLookupInfoH, &gDovaLinkInfoH};
    for (FHandle* h : records) {
        if (*h != nullptr)
            HostDisposeHandle(*h);
        *h = nullptr;
    }
}

void RecordSetsResetForTests(void)
{
    DisposeRecordSetsAndRecords();
    gNewIDCounter = 0;
    gUserIsAllowedToEdit = 1;
}
