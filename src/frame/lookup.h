/*
 * lookup.h: the operation-name index. Built once over the ordered operations;
 * a look-up gives the position of the operation whose name equals the given
 * bytes, whole and exactly, or -1. It only accelerates: the answers are those
 * of comparing the names in order. [main-thread]
 */
#ifndef QERN_FRAME_LOOKUP_H
#define QERN_FRAME_LOOKUP_H

#include <cstdint>

#include "common/family.h"

/* The index over operations[0..count); a later call replaces it. */
void BuildOperationNameIndex(const QernOperation* operations, int32_t count);

/* The position (0-based) of name, or -1; a null name or negative length, or a
 * name holding a NUL, finds nothing. */
int32_t FindOperationName(const char* name, int32_t length);

#endif
