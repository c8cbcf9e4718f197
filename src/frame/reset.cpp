/*
 * reset.cpp: QernResetForTests: the common layer's state and the kept locale,
 * then each family's reset from its record, in list order.
 */
#include "frame/reset.h"

#include "common/reset.h"
#include "core/hostcalls.h"
#include "frame/families.h"

void QernResetForTests(void)
{
    CommonResetForTests();
    FMX_DisposeKeptLocale();
    for (int32_t i = 0; i < kQernFamilyCount; ++i)
        if (kQernFamilies[i]->resetForTests != nullptr)
            kQernFamilies[i]->resetForTests();
}
