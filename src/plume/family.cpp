/*
 * family.cpp: the plume family's record: the VSKO operations of the dispersion
 * model. An operation is added here, with the next free position, and on the
 * operations page; nothing else lists it.
 */
#include "plume/family.h"

#include "plume/model.h"
#include "plume/plume.h"

namespace {

const QernOperation kOperations[] = {
    {"VSKOCalculatePlumeDistance", VSKOCalculatePlumeDistance, 74},
    {"VSKOGetPlumePoints", VSKOGetPlumePoints, 75},
};

} // namespace

const QernFamily kPlumeFamily = {
    .room = "plume",
    .operations = kOperations,
    .operationCount = QernCount(kOperations),
    .resetForTests = PlumeResetForTests,
};
