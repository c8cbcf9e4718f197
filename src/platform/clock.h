/*
 * clock.h: the system tick count and local time. By default the ticks come
 * from the monotonic clock (60 a second, unsigned 32-bit, wrapping) and the
 * time from the system; a host or a test may install a clock of its own.
 * [main-thread]
 */
#ifndef QERN_PLATFORM_CLOCK_H
#define QERN_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>

extern "C" {

#define CLK_BACKEND_VERSION 2u

typedef struct CLK_Backend {
    uint32_t version;               /* CLK_BACKEND_VERSION or later */
    void* ctx;                      /* the backend's own data */
    uint32_t (*ticks)(void* ctx);   /* ticks since some start, 60 a second */
    time_t (*now)(void* ctx);       /* calendar time, seconds since the epoch */
    /* Version 2: returns after about this many ticks without using the
     * processor (a settable clock moves on by them at once). */
    void (*sleepTicks)(void* ctx, uint32_t ticks);
} CLK_Backend;

/* Installs the clock (null restores the system clock). */
void CLK_Install(const CLK_Backend* backend);

uint32_t TickCount(void);
time_t CLK_Now(void);
/* Sleeps about count ticks: through the installed clock when it can, else
 * on the system clock. */
void CLK_SleepTicks(uint32_t count);
/* Sleeps about count ticks of the system clock, whatever clock is installed. */
void CLK_SystemSleepTicks(uint32_t count);

} /* extern "C" */

#endif
