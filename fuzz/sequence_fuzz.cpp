/*
 * sequence_fuzz.cpp: libFuzzer over series of operations (see sequence.h).
 */
#include "sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return QernSequenceOneInput(data, size);
}
