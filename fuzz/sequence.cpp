/*
 * sequence.cpp: the sequence fuzzer's one input (see sequence.h).
 */
#include "sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/dispatch.h"
#include "frame/reset.h"
#include "test_host.h"

namespace {

// Runs one input as a series of dispatcher calls on a host built once and kept for the whole
// process. Because that host is shared between inputs, the baseline counts are taken after a reset
// and compared after another. Violations are checked after each call, so a fault names the call
// just made; leftover handles and pointer blocks are checked at the end and carry the last call's
// name.
qern::test::TestHost* Host()
{
    static qern::test::TestHost* host = [] {
        auto* h = new qern::test::TestHost(true, 52, qern::ServicesMode::Strict);
        /* A machine with 64 MB free: huge counts fail as out of memory. */
        h->services.SetAllocationLimit(64 << 20);
        return h;
    }();
    return host;
}

[[noreturn]] void Fault(const char* what, const std::string& name, int32_t call)
{
    fprintf(stderr, "sequence fuzz: call %d (%s): %s\n", int(call), name.c_str(), what);
    abort();
}

} // namespace

int QernSequenceOneInput(const uint8_t* data, size_t size)
{
    qern::test::TestHost* host = Host();
    QernResetForTests();
    int32_t baseHandles = host->LiveHandles(), basePointers = host->LivePointers();
    size_t at = 0;
    int32_t call = 0;
    std::string name;
    while (at + 4 <= size) {
        uint8_t op = data[at++];
        if (op < 0x80) {
            name = QernOperations()[op % QernOperationCount()].name;
        } else {
            size_t n = op - 0x80u;
            if (n > size - at)
                n = size - at;
            name.assign(reinterpret_cast<const char*>(data + at), n);
            at += n;
            if (at + 3 > size)
                break;
        }
        uint8_t fail = data[at++];
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length > size - at)
            length = size - at;
        std::string param(reinterpret_cast<const char*>(data + at), length);
        at += length;
        ++call;
        if (fail != 0)
            host->services.FailAllocation(fail & 0x7F ? fail & 0x7F : 128, (fail & 0x80) != 0);
        host->Call(name, param);
        host->services.FailAllocation(0);
        host->dialogs.clear();
        host->draws.clear();
        host->sent.clear();
        host->ticks += 7;
        if (!host->services.FirstViolation().empty())
            Fault(host->services.FirstViolation().c_str(), name, call);
    }
    QernResetForTests();
    if (host->LiveHandles() != baseHandles)
        Fault(("handles left after the reset: " +
               std::to_string(host->LiveHandles() - baseHandles)).c_str(), name, call);
    if (host->LivePointers() != basePointers)
        Fault(("pointer blocks left after the reset: " +
               std::to_string(host->LivePointers() - basePointers)).c_str(), name, call);
    return 0;
}
