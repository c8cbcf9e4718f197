/*
 * reset.h: for tests and fuzzing only. Disposes every family's state, as if
 * the plug-in had just been loaded: sets, stored records and counters freed
 * and zeroed, flags back to their start values. The host's handles and
 * pointers that the families held are given back, so that afterwards a host
 * that counts them sees none left by the plug-in. [main-thread, between calls]
 */
#ifndef QERN_FRAME_RESET_H
#define QERN_FRAME_RESET_H

void QernResetForTests(void);

#endif
