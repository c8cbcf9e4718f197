/*
 * sequence.h: one input of the sequence fuzzer, shared by the libFuzzer
 * target and the seed replay.
 *
 * An input is a series of calls. Each call is:
 *   op      1 byte: below 0x80, the operation at (op % table length) of the
 *           dispatch table; from 0x80 on, a name of (op - 0x80) bytes follows
 *           (so seeds stay readable and keep their meaning as the table grows)
 *   fail    1 byte: 0, or N (1..127) to fail the Nth allocation of this call;
 *           with the high bit set, that one and every later one of the call
 *   length  2 bytes, little-endian: the parameter's length (cut to what is left)
 *   param   the parameter's bytes, Mac OS Roman
 * Before the input the plug-in's state is reset; after it, once reset again,
 * no handle, pointer block or text of the host may be left, and the host must
 * have seen no call out of order. A fault aborts with a line on standard
 * error.
 */
#ifndef QERN_FUZZ_SEQUENCE_H
#define QERN_FUZZ_SEQUENCE_H

#include <cstddef>
#include <cstdint>

/* Runs one input; returns 0 (a fault aborts the process). */
int QernSequenceOneInput(const uint8_t* data, size_t size);

#endif
