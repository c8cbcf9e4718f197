/*
 * service_calls_test.cpp: how many host services one QERN_External call
 * makes, operation by operation, on the strict services. Each count is the
 * most a call may make: a change that makes the dispatcher or a handler ask
 * the host for more fails here, and one that needs fewer lowers the figure.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/dialogs.h"
#include "test_host.h"

namespace {

using qern::ServicesMode;
using qern::test::TestHost;

struct Case {
    const char* name;
    std::string param;
    int64_t maxCalls;
};

const std::string kGas = "NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles";

TEST(ServiceCalls, PerOperationOnTheStrictServices)
{
    const Case cases[] = {
        {"KRT1SetNoUserInterface", "true", 22},
        {"KRT1TabChar", "", 25},
        {"KRT1Version", "", 28},
        {"VSKOCalculatePlumeDistance", kGas, 29},
        {"VSKOGetPlumePoints", kGas, 29},
        {"VSKO_InitFoundSet", "3", 24},
        {"VSKO_SetNextFoundID", "CHEM0001ABCDEFGHJKLM", 22},
        {"VSKO_GetNumFoundIDs", "", 25},
        {"VSKO_GetFoundID", "1|3", 31},
        {"NoSuchOperation", "x", 26},
        {"KRT1TabChar", std::string(2000, 'p'), 26},
    };
    TestHost host(true, 52, ServicesMode::Strict);
    gNoUserInterface = 1;
    for (const Case& c : cases) {
        host.Call(c.name, c.param); /* the first call may set up what later ones keep */
        int64_t before = host.services.ServiceCalls();
        host.Call(c.name, c.param);
        int64_t calls = host.services.ServiceCalls() - before;
        EXPECT_LE(calls, c.maxCalls) << c.name << " with a parameter of " << c.param.size()
                                     << " characters";
    }
    EXPECT_EQ(host.services.FirstViolation(), "");
}

} // namespace
