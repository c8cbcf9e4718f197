/*
 * dispatch_fuzz.cpp: any operation of the dispatch table with any parameter
 * bytes. The first input byte picks the operation, the rest is the parameter
 * as Mac OS Roman text. Operations may keep a handle between calls (a stored
 * record), so each input runs twice: the second run may leave no more handles
 * than the first, and the host must have seen no call out of order.
 */
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "frame/dispatch.h"
#include "test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qern::test::TestHost* host = [] {
        auto* h = new qern::test::TestHost(true, 52, qern::ServicesMode::Strict);
        /* A machine with 64 MB free: huge counts fail as out of memory. */
        h->services.SetAllocationLimit(64 << 20);
        h->Call("KRT1SetNoUserInterface", "false");
        return h;
    }();
    if (size == 0)
        return 0;
    const char* name = QernOperations()[data[0] % QernOperationCount()].name;
    std::string param(reinterpret_cast<const char*>(data + 1), size - 1);
    host->Call(name, param);
    int32_t before = host->LiveHandles();
    host->Call(name, param);
    host->dialogs.clear();
    host->draws.clear();
    host->sent.clear();
    host->ticks += 7;
    if (host->LiveHandles() != before || !host->services.FirstViolation().empty()) {
        fprintf(stderr, "%s left %d handles; violation: %s\n", name,
                host->LiveHandles() - before, host->services.FirstViolation().c_str());
        abort();
    }
    return 0;
}
