/*
 * families.h: the one list of families (see common/family.h) and what the
 * frame builds from it: the operations in the order callers see them, the
 * name look-up, and the lifecycle. [main-thread]
 */
#ifndef QERN_FRAME_FAMILIES_H
#define QERN_FRAME_FAMILIES_H

#include <cstdint>

#include "common/family.h"

/* The families, in the order their lifecycle routines and resets run. */
extern const QernFamily* const kQernFamilies[];
extern const int32_t kQernFamilyCount;

/* Every family's operations ordered by position, built on first use; the
 * names go to the bundle's Operations.txt in this order. */
const QernOperation* QernOperations(void);
int32_t QernOperationCount(void);

/* The handler of name (Mac OS Roman, exact whole-name equality), or null. */
QernHandler FindQernHandler(const char* name, int32_t length);

/* Each family's start-up, idle or shut-down routine, in list order. */
void StartFamilies(void);
void IdleFamilies(void);
void ShutDownFamilies(void);

#endif
