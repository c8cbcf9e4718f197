/*
 * wait.h: waiting a second on the 60 Hz tick count. [main-thread]
 */
#ifndef QERN_CORE_WAIT_H
#define QERN_CORE_WAIT_H

/* Returns once the tick count has moved on by 60 (or wrapped below its
 * starting value), sleeping in between; a clock that stands still ends the
 * wait after two seconds of sleep. */
void WaitOneSecond(void);

#endif
