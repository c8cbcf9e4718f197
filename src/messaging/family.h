/*
 * family.h: the messaging family's record for the frame (see common/family.h).
 */
#ifndef QERN_MESSAGING_FAMILY_H
#define QERN_MESSAGING_FAMILY_H

#include "common/family.h"

extern const QernFamily kMessagingFamily;

#endif
