/*
 * family.h: the maplists family's record for the frame (see common/family.h).
 */
#ifndef QERN_MAPLISTS_FAMILY_H
#define QERN_MAPLISTS_FAMILY_H

#include "common/family.h"

extern const QernFamily kMapListsFamily;

#endif
