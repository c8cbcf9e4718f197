/*
 * reset.h: for tests and fuzzing only: the common layer's state as at load:
 * the line walk of the loop form, the no-user-interface flag, the kept path of
 * the host application and the base directory of relative paths.
 * [main-thread, between calls]
 */
#ifndef QERN_COMMON_RESET_H
#define QERN_COMMON_RESET_H

void CommonResetForTests(void);

#endif
