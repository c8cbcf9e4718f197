/*
 * family.h: the reactivity family's record for the frame (see common/family.h).
 */
#ifndef QERN_REACTIVITY_FAMILY_H
#define QERN_REACTIVITY_FAMILY_H

#include "common/family.h"

extern const QernFamily kReactivityFamily;

#endif
