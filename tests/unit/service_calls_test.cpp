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
        {"KRT1SetNoUserInterface", "true", 16},
        {"KRT1TabChar", "", 17},
        {"KRT1Version", "", 18},
        {"VSKOCalculatePlumeDistance", kGas, 19},
        {"VSKOGetPlumePoints", kGas, 19},
        {"VSKO_InitFoundSet", "3", 18},
        {"VSKO_SetNextFoundID", "CHEM0001ABCDEFGHJKLM", 16},
        {"VSKO_GetNumFoundIDs", "", 17},
        {"VSKO_GetFoundID", "1|3", 23},
        {"NoSuchOperation", "x", 18},
        {"KRT1TabChar", std::string(2000, 'p'), 20},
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

/* The locale results are given in is asked for once and kept, one for all
 * the calls of a run, and given back when the plug-in shuts down. */
TEST(ServiceCalls, OneLocaleIsKeptForTheRunAndGivenBackAtShutdown)
{
    TestHost host(true, 52, ServicesMode::Strict);
    gNoUserInterface = 1;
    const char* const names[] = {"KRT1TabChar", "NoSuchOperation", "VSKO_GetNumFoundIDs",
                                 "KRT1TabChar"};
    for (const char* name : names) {
        host.Call(name, "");
        EXPECT_EQ(host.services.LiveLocales(), 1) << "after " << name;
    }
    EXPECT_EQ(host.Call("KRT1TabChar", ""), "\t");
    host.services.Shutdown();
    EXPECT_EQ(host.services.LiveLocales(), 0);
    EXPECT_EQ(host.services.FirstViolation(), "");
}

/* A solution calling one function over and over has its name converted
 * once; any other name, or a call that wrote the arguments another way,
 * is converted again. Each step's result is that of its own name. */
TEST(ServiceCalls, ARepeatedFunctionNameIsConvertedOnceAndNeverStale)
{
    struct Step {
        bool utf8; /* CallUtf8, else Call with the arguments as texts */
        const char* name;
        const char* expected;
    };
    const std::string notSupported = "Function name does not match a supported function.";
    const Step steps[] = {
        {true, "KRT1TabChar", "\t"},
        {true, "KRT1TabChar", "\t"},
        {true, "NoSuchOperation", notSupported.c_str()},
        {true, "KRT1TabChar", "\t"},
        {false, "NoSuchOperation", notSupported.c_str()},
        {true, "KRT1TabChar", "\t"},
        {true, "KRT1TabCha", notSupported.c_str()},
        {true, "KRT1TabChar", "\t"},
    };
    TestHost host(true, 52, ServicesMode::Fast);
    gNoUserInterface = 1;
    int i = 0;
    for (const Step& step : steps) {
        std::u32string result;
        if (step.utf8)
            host.services.CallUtf8(2, step.name, "", &result);
        else
            host.services.Call(2, {qern::Utf8ToText(step.name), U""}, &result);
        EXPECT_EQ(qern::TextToUtf8(result), step.expected) << "step " << i << ": " << step.name;
        ++i;
    }
}

} // namespace
