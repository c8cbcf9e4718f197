/*
 * frame_test.cpp: the entry's lifecycle, registration, string requests and
 * the dispatcher, through the real entry and the test host.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/dispatch.h"
#include "frame/plugin.h"
#include "test_host.h"

using qern::Utf8ToText;
using qern::test::TestHost;

namespace {

const std::string kUsage =
    "Usage: first parameter shoud be a function name. Second parameter should be a parameter "
    "string for the function.";
const std::string kNotSupported = "Function name does not match a supported function.";

std::u16string U16(const char* s)
{
    std::u16string out;
    while (*s)
        out.push_back(char16_t(*s++));
    return out;
}

} // namespace

TEST(Lifecycle, AcceptsInterfaceVersionsFrom50To255)
{
    struct Case { int16_t version; intptr_t expected; } cases[] = {
        {49, -1}, {50, 52}, {52, 52}, {255, 52}, {256, -1}, {-3, -1},
    };
    for (const auto& c : cases) {
        TestHost host(false);
        EXPECT_EQ(host.services.Initialise(c.version), c.expected) << "version " << c.version;
        bool registered = host.services.FunctionById(2) != nullptr;
        EXPECT_EQ(registered, c.expected == 52) << "version " << c.version;
        EXPECT_EQ(gPlugInInitialized, c.expected == 52);
    }
}

TEST(Lifecycle, RegistersBothFunctionsWithNamesPrototypesAndFlags)
{
    TestHost host;
    const auto* version = host.services.FunctionById(1);
    const auto* external = host.services.FunctionById(2);
    ASSERT_NE(version, nullptr);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(version->name, U"QERN_Version");
    EXPECT_EQ(version->prototype, U"QERN_Version( { anything } )");
    EXPECT_EQ(version->minArgs, 0);
    EXPECT_EQ(version->maxArgs, 1);
    EXPECT_EQ(version->flags, 0xFF01u);
    EXPECT_EQ(external->name, U"QERN_External");
    EXPECT_EQ(external->prototype, U"QERN_External( functionName ; parameter )");
    EXPECT_EQ(external->minArgs, 2);
    EXPECT_EQ(external->maxArgs, 2);
    EXPECT_EQ(external->flags, 0xFF01u);
}

TEST(Lifecycle, FailedRegistrationUnregistersAndReportsMinus2)
{
    for (int16_t failing : {int16_t(1), int16_t(2)}) {
        TestHost host(false);
        host.services.FailRegistrationOf(failing);
        EXPECT_EQ(host.services.Initialise(52), -2) << "failing " << failing;
        EXPECT_TRUE(host.services.Functions().empty()) << "failing " << failing;
        EXPECT_FALSE(gPlugInInitialized);
    }
}

TEST(Lifecycle, ShutdownUnregistersBothFunctions)
{
    TestHost host;
    host.services.Shutdown();
    EXPECT_TRUE(host.services.Functions().empty());
    EXPECT_FALSE(gPlugInInitialized);
    EXPECT_EQ(host.services.FirstViolation(), "");
}

TEST(Lifecycle, IdleOfEveryKindIsHarmlessBeforeAndAfterInitialise)
{
    TestHost host(false);
    host.services.Idle(0);
    EXPECT_EQ(host.services.FirstViolation(), "idle before initialise");
    EXPECT_FALSE(gPlugInInitialized);
    host.services.Initialise(52);
    for (uint8_t kind = 0; kind < 6; ++kind)
        host.services.Idle(kind);
    EXPECT_TRUE(gPlugInInitialized);
}

TEST(StringRequests, NamePreferencesAndOptions)
{
    TestHost host;
    EXPECT_EQ(host.services.GetString(128, 256), U16("QERN"));
    EXPECT_EQ(host.services.GetString(129, 256),
              U16("QERN plug-in for the VESKO emergency-planning database."));
    EXPECT_EQ(host.services.GetString(131, 256), U16("QERN1nnYYnn"));
}

TEST(StringRequests, OtherKindsLeaveTheBufferUntouched)
{
    TestHost host;
    for (uint8_t kind : {uint8_t(130), uint8_t(132), uint8_t(0)})
        EXPECT_EQ(host.services.GetString(kind, 8, u'*'), u"********") << int(kind);
}

TEST(StringRequests, ATextOfCapacityMinusOneUnitsOrMoreIsNotDelivered)
{
    TestHost host;
    /* "QERN" has 4 units: it needs a capacity of at least 6. */
    struct Case { intptr_t capacity; std::u16string expected; } cases[] = {
        {6, u"QERN"}, {5, u""}, {4, u""}, {1, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.services.GetString(128, c.capacity, u'*'), c.expected)
            << "capacity " << c.capacity;
    /* No room at all: nothing is written. */
    EXPECT_EQ(host.services.GetString(128, 0, u'*'), u"");
}

TEST(StringRequests, OptionsNeedTwelveUnits)
{
    TestHost host;
    EXPECT_EQ(host.services.GetString(131, 12, u'*'), U16("QERN1nnYYnn"));
    EXPECT_EQ(host.services.GetString(131, 11, u'*'), u"");
}

TEST(QernVersion, ReturnsString3WithOrWithoutItsArgument)
{
    TestHost host;
    EXPECT_EQ(host.Version(), "QERN plugin ver 8.0");
    std::u32string result;
    EXPECT_EQ(host.services.Call(1, {U"ignored"}, &result), 0);
    EXPECT_EQ(result, U"QERN plugin ver 8.0");
}

TEST(Dispatcher, WrongArgumentCountGivesTheUsageText)
{
    TestHost host;
    for (size_t count : {size_t(0), size_t(1), size_t(3)}) {
        std::vector<std::u32string> args(count, U"KRT1SetNoUserInterface");
        std::u32string result;
        EXPECT_EQ(host.services.Call(2, args, &result), 0);
        EXPECT_EQ(qern::TextToUtf8(result), kUsage) << count << " arguments";
    }
    EXPECT_EQ(host.LiveHandles(), 0);
}

TEST(Dispatcher, UnknownAndNearMissNamesAreNotSupported)
{
    TestHost host;
    for (const char* name : {"", "KRT1SetNoUserInterface ", " KRT1SetNoUserInterface",
                             "krt1setnouserinterface", "KRT1SetNoUserInterfac", "Nope"})
        EXPECT_EQ(host.Call(name, "true"), kNotSupported) << "'" << name << "'";
    EXPECT_EQ(host.Call(std::string("KRT1SetNoUserInterface\0", 23), "true"), kNotSupported);
}

TEST(Dispatcher, TableNamesAreUniqueAndAllFound)
{
    for (int32_t i = 0; i < gQernOperationCount; ++i) {
        const char* name = gQernOperations[i].name;
        EXPECT_EQ(FindQernHandler(name, int32_t(strlen(name))), gQernOperations[i].handler)
            << name;
        for (int32_t j = i + 1; j < gQernOperationCount; ++j)
            EXPECT_STRNE(name, gQernOperations[j].name);
    }
}

TEST(Dispatcher, HandlerWithNoResultGivesEmptyText)
{
    TestHost host;
    EXPECT_EQ(host.Call("KRT1SetNoUserInterface", "false"), "");
    EXPECT_EQ(host.LiveHandles(), 0);
}

/* The parameter as the handler receives it, for a host text of these characters. */
static std::string CopiedParameter(TestHost& host, const std::u32string& chars, int16_t* code)
{
    const FMX_HostServices* t = host.services.table();
    FMX_Text* text = t->textNew(t->ctx);
    std::vector<uint16_t> units(chars.begin(), chars.end());
    t->textAssignUnicode(t->ctx, text, units.data(), uint32_t(units.size()));
    FHandle h = HostNewHandle(0);
    *code = MyCopyParameterString(h, text);
    std::string bytes(*h, size_t(HostGetHandleSize(h)));
    HostDisposeHandle(h);
    t->textDispose(t->ctx, text);
    return bytes;
}

TEST(Dispatcher, ParameterArrivesAsTerminatedMacRoman)
{
    TestHost host;
    int16_t code = 1;
    EXPECT_EQ(CopiedParameter(host, U"abc", &code), std::string("abc\0", 4));
    EXPECT_EQ(code, 0);
    /* é is 0x8E, ü 0x9F; a character Mac OS Roman cannot hold becomes '?'. */
    EXPECT_EQ(CopiedParameter(host, U"\u00e9\u00fc\u4e2d", &code), std::string("\x8e\x9f?\0", 4));
    EXPECT_EQ(CopiedParameter(host, U"", &code), std::string("\0", 1));
}

TEST(Dispatcher, ParametersOf6400000CharactersOrMoreArriveEmpty)
{
    TestHost host;
    int16_t code = 1;
    std::u32string longest(kMaxParameterChars, U'x');
    std::string copied = CopiedParameter(host, longest, &code);
    EXPECT_EQ(copied.size(), size_t(kMaxParameterChars) + 1);
    EXPECT_EQ(copied.back(), 0);
    EXPECT_EQ(copied.find('\0'), size_t(kMaxParameterChars));
    longest.push_back(U'x');
    EXPECT_EQ(CopiedParameter(host, longest, &code), std::string("\0", 1));
}

TEST(Dispatcher, EveryAllocationOfACallFailingIsReportedAndLeaksNothing)
{
    TestHost host;
    const std::string memoryAlert =
        "An error occurred in the plug-in function QERN_External.\r\r"
        "Not enough memory to complete this operation.\r\r";
    for (int64_t n = 1;; ++n) {
        host.services.FailAllocation(n);
        std::string result = host.Call("KRT1SetNoUserInterface", "false");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        EXPECT_EQ(host.LiveHandles(), 0) << "allocation " << n;
        if (!failed)
            break;
        EXPECT_EQ(result, "") << "allocation " << n;
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "allocation " << n;
        EXPECT_EQ(alerts[0], memoryAlert);
        ASSERT_LT(n, 20) << "the call never completed";
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}
