/*
 * families.cpp: the one list of families and what is built from it (see
 * families.h). A new family adds its record here; a new operation touches
 * only its family's record.
 */
#include "frame/families.h"

#include <algorithm>

#include "fileutils/family.h"
#include "frame/lookup.h"
#include "maplists/family.h"
#include "menus/family.h"
#include "messaging/family.h"
#include "plume/family.h"
#include "reactivity/family.h"
#include "recordsets/family.h"

/* The lifecycle runs MENU, KRT1, VSKO, ZEB: the menu watch, messaging, the
 * record sets and the map lists; the other rooms have none. */
const QernFamily* const kQernFamilies[] = {
    &kMenusFamily, &kMessagingFamily,  &kFileUtilsFamily, &kRecordSetsFamily,
    &kPlumeFamily, &kReactivityFamily, &kMapListsFamily,
};
const int32_t kQernFamilyCount = QernCount(kQernFamilies);

namespace {

enum { kMaxOperations = 256 };

QernOperation sOperations[kMaxOperations];
int32_t sOperationCount = 0;
bool sBuilt = false;

/* Gathers every family's operations, orders them by position and indexes
 * their names; more than kMaxOperations are not taken. */
void Build()
{
    int32_t n = 0;
    for (const QernFamily* family : kQernFamilies)
        for (int32_t i = 0; i < family->operationCount && n < kMaxOperations; ++i)
            sOperations[n++] = family->operations[i];
    std::stable_sort(
        sOperations, sOperations + n,
        [](const QernOperation& a, const QernOperation& b) { return a.position < b.position; });
    sOperationCount = n;
    BuildOperationNameIndex(sOperations, n);
    sBuilt = true;
}

} // namespace

const QernOperation* QernOperations(void)
{
    if (!sBuilt)
        Build();
    return sOperations;
}

int32_t QernOperationCount(void)
{
    if (!sBuilt)
        Build();
    return sOperationCount;
}

QernHandler FindQernHandler(const char* name, int32_t length)
{
    if (!sBuilt)
        Build();
    int32_t position = FindOperationName(name, length);
    return position >= 0 ? sOperations[position].handler : nullptr;
}

void StartFamilies(void)
{
    for (const QernFamily* family : kQernFamilies)
        if (family->startup != nullptr)
            family->startup();
}

void IdleFamilies(void)
{
    for (const QernFamily* family : kQernFamilies)
        if (family->idle != nullptr)
            family->idle();
}

void ShutDownFamilies(void)
{
    for (const QernFamily* family : kQernFamilies)
        if (family->shutdown != nullptr)
            family->shutdown();
}
