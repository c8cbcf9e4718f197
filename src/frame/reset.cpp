/*
 * reset.cpp: QernResetForTests: the common layer's state, then each family's
 * reset from its record, in list order.
 */
#include "frame/reset.h"

#include "common/reset.h"
#include "frame/families.h"

void QernResetForTests(void)
{
    CommonResetForTests();
    for (int32_t i = 0; i < kQernFamilyCount; ++i)
        if (kQernFamilies[i]->resetForTests != nullptr)
            kQernFamilies[i]->resetForTests();
}
