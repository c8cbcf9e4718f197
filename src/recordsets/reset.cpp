/*
 * reset.cpp: the record-set family's state back to what it is at load time
 * (for QernResetForTests).
 */
#include "common/handles.h"
#include "recordsets/recordsets.h"

void RecordSetsResetForTests(void)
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
    gNewIDCounter = 0;
    gUserIsAllowedToEdit = 1;
}
