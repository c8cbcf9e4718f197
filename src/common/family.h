/*
 * family.h: the record a family exports. A family is one room of src/: its
 * operations with their names and handlers, its start-up, idle and shut-down
 * routines and its reset for tests. The frame keeps the one list of families
 * and builds from it the name index of QERN_External, the lifecycle and
 * QernResetForTests; the bundle's list of operations and the check of the
 * operations page read the same list.
 *
 * Every operation is Handler(funcId, param, result): param holds the
 * parameter as NUL-terminated Mac OS Roman text (read, never freed); result is
 * empty when the handler starts and receives its result text. funcId is the
 * host's ID of QERN_External and serves only to name it in error messages.
 */
#ifndef QERN_COMMON_FAMILY_H
#define QERN_COMMON_FAMILY_H

#include <cstdint>

#include "common/handles.h"

typedef void (*QernHandler)(int32_t funcId, FHandle param, FHandle result);

typedef struct QernOperation {
    const char* name;    /* the operation's name, exact case */
    QernHandler handler; /* never null */
    int32_t position;    /* 1-based place in the order callers see; the 119th operation takes 119 */
} QernOperation;

typedef struct QernFamily {
    const char* room;                /* its folder under src/, e.g. "messaging" */
    const QernOperation* operations; /* in any order: position orders them */
    int32_t operationCount;
    void (*startup)(void) = nullptr;       /* at initialise; null: nothing to start */
    void (*idle)(void) = nullptr;          /* at each idle call the host makes; null: none */
    void (*shutdown)(void) = nullptr;      /* at shutdown; null: nothing to stop */
    void (*resetForTests)(void) = nullptr; /* state back to its start values; null: no state */
} QernFamily;

/* The number of entries of a family's operations array. */
template <typename T, int32_t N>
constexpr int32_t QernCount(const T (&)[N])
{
    return N;
}

#endif
