/*
 * family.cpp: the reactivity family's record: the VSKO operations on reactive
 * groups and hazard codes. An operation is added here, with the next free
 * position, and on the operations page; nothing else lists it.
 */
#include "reactivity/family.h"

#include "reactivity/reactivity.h"

namespace {

const QernOperation kOperations[] = {
    {"VSKO_GetReactivityCodes", VSKO_GetReactivityCodes, 96},
    {"VSKO_ReactivityCodesToText", VSKO_ReactivityCodesToText, 97},
};

} // namespace

const QernFamily kReactivityFamily = {
    .room = "reactivity",
    .operations = kOperations,
    .operationCount = QernCount(kOperations),
};
