/*
 * family.h: the recordsets family's record for the frame (see common/family.h).
 */
#ifndef QERN_RECORDSETS_FAMILY_H
#define QERN_RECORDSETS_FAMILY_H

#include "common/family.h"

extern const QernFamily kRecordSetsFamily;

#endif
