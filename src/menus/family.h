/*
 * family.h: the menus family's record for the frame (see common/family.h).
 */
#ifndef QERN_MENUS_FAMILY_H
#define QERN_MENUS_FAMILY_H

#include "common/family.h"

extern const QernFamily kMenusFamily;

#endif
