/*
 * family.h: the fileutils family's record for the frame (see common/family.h).
 */
#ifndef QERN_FILEUTILS_FAMILY_H
#define QERN_FILEUTILS_FAMILY_H

#include "common/family.h"

extern const QernFamily kFileUtilsFamily;

#endif
