/*
 * family.h: the plume family's record for the frame (see common/family.h).
 */
#ifndef QERN_PLUME_FAMILY_H
#define QERN_PLUME_FAMILY_H

#include "common/family.h"

extern const QernFamily kPlumeFamily;

#endif
