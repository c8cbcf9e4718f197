/*
 * errors.h: the system's error codes that more than one room returns or
 * reports. They are signed 16-bit values as the platform defined them; callers
 * and the solution's scripts see the numbers, so they never change.
 */
#ifndef QERN_CORE_ERRORS_H
#define QERN_CORE_ERRORS_H

#include <cstdint>

/* Memory is full: a handle or pointer could not be had or resized. */
constexpr int16_t kErrNoMemory = -108;
/* A path or name is not acceptable: a resolved path would not fit 255 characters. */
constexpr int16_t kErrBadName = -37;
/* No data-list node of that name. */
constexpr int16_t kErrNoSuchNode = -2802;

#endif
