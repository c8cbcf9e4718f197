/*
 * clock.cpp: the tick count (60 a second from the monotonic clock, wrapping at
 * 32 bits) and the calendar time, unless a host or test installed its own.
 */
#include "platform/clock.h"

#include <errno.h>
#include <time.h>

static const CLK_Backend* sClock = nullptr;

void CLK_Install(const CLK_Backend* backend)
{
    sClock = backend;
}

uint32_t TickCount(void)
{
    if (sClock != nullptr && sClock->ticks != nullptr)
        return sClock->ticks(sClock->ctx);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* Whole sixtieths of a second since the monotonic clock's start. */
    uint64_t ticks = uint64_t(ts.tv_sec) * 60u + uint64_t(ts.tv_nsec) * 60u / 1000000000u;
    return uint32_t(ticks);
}

time_t CLK_Now(void)
{
    if (sClock != nullptr && sClock->now != nullptr)
        return sClock->now(sClock->ctx);
    return time(nullptr);
}

void CLK_SystemSleepTicks(uint32_t count)
{
    uint64_t ns = uint64_t(count) * 1000000000u / 60u;
    struct timespec ts;
    ts.tv_sec = time_t(ns / 1000000000u);
    ts.tv_nsec = long(ns % 1000000000u);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void CLK_SleepTicks(uint32_t count)
{
    if (sClock != nullptr && sClock->version >= 2 && sClock->sleepTicks != nullptr)
        sClock->sleepTicks(sClock->ctx, count);
    else
        CLK_SystemSleepTicks(count);
}
