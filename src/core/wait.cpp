/*
 * wait.cpp: WaitOneSecond (see wait.h).
 */
#include "core/wait.h"

#include <cstdint>

#include "platform/clock.h"

namespace {

/* A second, and the longest WaitOneSecond sleeps on a clock that stands still. */
enum { kOneSecondTicks = 60, kMaxWaitSleepTicks = 120 };

} // namespace

void WaitOneSecond(void)
{
    uint32_t start = TickCount();
    uint32_t slept = 0;
    for (;;) {
        uint32_t now = TickCount();
        if (now < start || now - start >= kOneSecondTicks)
            return;
        if (slept >= kMaxWaitSleepTicks)
            return;
        uint32_t rest = kOneSecondTicks - (now - start);
        CLK_SleepTicks(rest);
        slept += rest;
    }
}
