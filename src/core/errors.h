/*
 * errors.h: the system's error codes that more than one room returns or
 * reports. They are signed 16-bit values as the platform defined them; callers
 * and the solution's scripts see the numbers, so they never change.
 */
#ifndef QERN_CORE_ERRORS_H
#define QERN_CORE_ERRORS_H

#include <cstdint>

constexpr int16_t kErrNone = 0;
/* Memory is full: a handle or pointer could not be had or resized. */
constexpr int16_t kErrNoMemory = -108;

#endif
