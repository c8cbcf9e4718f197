/*
 * outgoing_test.cpp: completing, ordering and sending outgoing messages, the
 * greeting, the failure table, and the readers of received events.
 */
#include "messaging_fixture.h"

using namespace qern::test;

namespace {

using Sending = MessagingTest;

// Sets a parameter in list 1 unless told otherwise; greetings are built in list 2. A failed ASSERT
// leaves only this helper, and the calling test runs on.
void SetOut(const char* name, const std::string& value, int16_t which = 1)
{
    ASSERT_EQ(SetOutgoingMessageParameterFromStr(name, value.c_str(), which), 0) << name;
}

int32_t OutCount(int16_t which = 1)
{
    return NumDataItemsInList(*OutgoingMessageParameterList(which));
}

} // namespace

TEST_F(Sending, AMessageWithOnlyMSSGLeavesWithFourParameters)
{
    apps.running.insert(Code("KRT1"));
    // Differs from the QHST of App Signature, so a mix-up of SIGN and PSIG shows in the
    // parameters.
    SetGlobalFromStr("App PSIG", true, "QPRC");
    SetOut("MSSG", "HOLA");
    EXPECT_EQ(SendMessageToApp(Code("KRT1"), 1), 0);
    ASSERT_EQ(host.sent.size(), 1u);
    const SentEvent& e = host.sent[0];
    EXPECT_EQ(e.evClass, Code("QERN"));
    EXPECT_EQ(e.evID, Code("AEVT"));
    EXPECT_EQ(e.target, Code("KRT1"));
    EXPECT_NE(e.mode & kEV_NoReply, 0);
    // SIGN, PSIG and XTRA are added by the send. XTRA goes out even though it is empty.
    std::vector<Param> expected = {{"MSSG", "HOLA"}, {"SIGN", "QHST"}, {"PSIG", "QPRC"}, {"XTRA", ""}};
    EXPECT_EQ(ParamsOf(e), expected) << Describe(ParamsOf(e));
    for (const SentParam& p : e.params)
        EXPECT_EQ(p.type, Code("TEXT"));
    EXPECT_EQ(OutCount(), 0) << "the list is consumed by the send";
}

// SIGN is settled first: the list's value if not blank, else App Signature. PSIG then takes the
// list's value, else App PSIG, else the SIGN just settled. With ABCD in the list and an empty App
// PSIG, PSIG is therefore ABCD and not the host's QHST.
TEST_F(Sending, SignAndPsigAreCompletedFromTheListOrTheGlobals)
{
    apps.running.insert(Code("KRT1"));
    struct Case {
        const char* label;
        const char* listSign; /* null: not set */
        const char* listPsig;
        const char* appPsig;
        const char* sign;
        const char* psig;
    } cases[] = {
        {"both from the globals", nullptr, nullptr, "QPRC", "QHST", "QPRC"},
        {"App PSIG blank: PSIG is SIGN", nullptr, nullptr, "    ", "QHST", "QHST"},
        {"App PSIG empty: PSIG is SIGN", nullptr, nullptr, "", "QHST", "QHST"},
        {"the list's SIGN is kept and used for PSIG", "ABCD", nullptr, "", "ABCD", "ABCD"},
        {"the list's own PSIG wins", "ABCD", "WXYZ", "QPRC", "ABCD", "WXYZ"},
        {"a blank SIGN in the list is filled", "    ", nullptr, "QPRC", "QHST", "QPRC"},
    };
    for (const Case& c : cases) {
        host.sent.clear();
        SetGlobalFromStr("App PSIG", true, c.appPsig);
        // The list starts empty in each case because the send before it consumed it, so no SIGN or
        // PSIG carries over.
        SetOut("MSSG", "TEST");
        if (c.listSign != nullptr)
            SetOut("SIGN", c.listSign);
        if (c.listPsig != nullptr)
            SetOut("PSIG", c.listPsig);
        EXPECT_EQ(SendMessageToApp(Code("KRT1"), 1), 0) << c.label;
        ASSERT_EQ(host.sent.size(), 1u) << c.label;
        auto params = ParamsOf(host.sent[0]);
        // Stops the test before the two fixed positions below are read from a shorter vector.
        ASSERT_GE(params.size(), 3u) << c.label;
        EXPECT_EQ(params[1], (Param{"SIGN", c.sign})) << c.label;
        EXPECT_EQ(params[2], (Param{"PSIG", c.psig})) << c.label;
    }
}

TEST_F(Sending, ParametersLeaveInOrderWithFourCharacterKeywordsAndBareValues)
{
    apps.running.insert(Code("NVL5"));
    // MSSG is set last on purpose, yet leaves first, followed by SIGN, PSIG and XTRA. The others
    // come out here by length of value: 0, 3, 10 and 100 bytes.
    SetOut("LST2", std::string(100, 'L'));
    SetOut("XTRA", "x");
    SetOut("INFO", std::string(10, 'i'));
    SetOut("AB", "abc");           /* padded to "AB  " */
    SetOut("LONGNAME", "");        /* cut to "LONG", sent as zero-length text */
    SetOut("MSSG", "DATA");
    EXPECT_EQ(SendMessageToApp(Code("NVL5"), 1), 0);
    ASSERT_EQ(host.sent.size(), 1u);
    std::vector<Param> expected = {{"MSSG", "DATA"}, {"SIGN", "QHST"},
                                   {"PSIG", "QHST"}, {"XTRA", "x"},
                                   {"LONG", ""},     {"AB  ", "abc"},
                                   {"INFO", std::string(10, 'i')},
                                   {"LST2", std::string(100, 'L')}};
    // Values are compared as whole byte strings, so a terminator sent along with the text would
    // fail the test.
    EXPECT_EQ(ParamsOf(host.sent[0]), expected) << Describe(ParamsOf(host.sent[0]));
}

TEST_F(Sending, FailuresFollowTheTableAndSayWhatBecomesOfTheList)
{
    struct Case {
        const char* label;
        bool setMssg;
        const char* appSignature;
        int16_t which;
        bool running;
        int16_t sendResult;
        int16_t expected;
        // Whether list 1 is empty after the call. A bad selector or a missing signature keeps it,
        // so the caller can correct that and send again; a missing MSSG, an unreachable receiver
        // and a failed send all use it up.
        bool emptied;
    } cases[] = {
        {"no MSSG", false, "QHST", 1, true, 0, -123, true},
        {"a selector other than 1 or 2", true, "QHST", 3, true, 0, -2, false},
        {"no SIGN and no App Signature", true, "", 1, true, 0, -2, false},
        {"no SIGN and a blank App Signature", true, "    ", 1, true, 0, -2, false},
        {"the receiver cannot be found or launched", true, "QHST", 1, false, 0, 4321, true},
        {"the send fails", true, "QHST", 1, true, -609, -609, true},
        {"success", true, "QHST", 1, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Some cases keep their list, which would otherwise leak into the next one.
        DisposeOutgoingMessageParameterList(1);
        host.sent.clear();
        host.sendResult = c.sendResult;
        SetGlobalFromStr("App Signature", true, c.appSignature);
        // For a receiver that is not running, the fixture's launch answers -600, so finding and
        // launching both fail and the send reports 4321.
        if (c.running)
            apps.running.insert(Code("KRT1"));
        else
            apps.running.erase(Code("KRT1"));
        if (c.setMssg)
            SetOut("MSSG", "TEST");
        // Gives the list an entry even in the case without MSSG, so that emptying it can be
        // observed. Read back as an OSType, the value is cut to its first four characters, kept.
        SetOut("OPTN", "kept?");
        EXPECT_EQ(SendMessageFromOutgoingMessageParameters(Code("KRT1"), c.which), c.expected)
            << c.label;
        EXPECT_EQ(OutCount() == 0, c.emptied) << c.label << ": " << Describe(ListOf(
            gOutgoingUserMessageParameterDataNodeList));
        if (!c.emptied) {
            EXPECT_EQ(GetOutgoingMessageParameterInListAsOSType("OPTN", 1), Code("kept"))
                << c.label;
        }
        // The host records an attempt even when it answers with an error, so the -609 case counts
        // one event. The cases that fail earlier never reach the host.
        EXPECT_EQ(host.sent.size(), c.expected == 0 || c.sendResult != 0 ? 1u : 0u) << c.label;
    }
    host.sendResult = 0;
    DisposeOutgoingMessageParameterList(1);
}

TEST_F(Sending, ADescriptorArrayThatCannotBeMadeLeavesTheListAlone)
{
    apps.running.insert(Code("KRT1"));
    SetOut("MSSG", "TEST");
    SetOut("NAME", "n");
    // FailAllocation(n) makes the nth allocation from here on fail, and 0 switches that off. It is
    // armed after the SetOut calls so that only the send is hit.
    host.services.FailAllocation(1); /* the descriptor array itself */
    EXPECT_EQ(SendMessageToApp(Code("KRT1"), 1), -108);
    host.services.FailAllocation(0);
    // Still the two entries set above: no SIGN, PSIG or XTRA is left behind in a list that was not
    // sent.
    EXPECT_EQ(OutCount(), 2);
    EXPECT_TRUE(host.sent.empty());
    /* Every later allocation failing in turn: a code, never a crash or a leak. */
    for (int64_t n = 1; n < 40; ++n) {
        // A failure at n = 1 leaves the list in place, so each round clears it and builds it
        // afresh.
        DisposeOutgoingMessageParameterList(1);
        SetOut("MSSG", "TEST");
        SetOut("NAME", std::string(300, 'n'));
        // Taken with the list's own handles included. Once the list is disposed of, the count may
        // be lower than this but not higher.
        int32_t handles = host.LiveHandles();
        host.services.FailAllocation(n);
        int16_t err = SendMessageToApp(Code("KRT1"), 1);
        host.services.FailAllocation(0);
        // Once n exceeds the number of allocations a send makes, nothing fails any more and the
        // result is 0.
        EXPECT_TRUE(err == 0 || err == -108) << "allocation " << n << ": " << err;
        DisposeOutgoingMessageParameterList(1);
        EXPECT_LE(host.LiveHandles(), handles) << "allocation " << n;
    }
}

// VERS falls back to 2 when its global is absent or empty, while an empty App DOC drops the
// parameter altogether. DOC is padded to four characters like any other keyword.
TEST_F(Sending, AGreetingCarriesNameVersPathAndDocOnlyWhenSet)
{
    apps.running.insert(Code("KRT1"));
    SetGlobalFromStr("App Name", true, "VESKO");
    SetGlobalFromStr("App Path", true, "Disk:Apps:VESKO");
    struct Case {
        const char* vers; /* null: the global is absent */
        const char* doc;
        std::vector<Param> expected;
    } cases[] = {
        {nullptr, "",
         {{"MSSG", "HOLA"}, {"SIGN", "QHST"}, {"PSIG", "QHST"}, {"XTRA", ""},
          {"VERS", "2"}, {"NAME", "VESKO"}, {"PATH", "Disk:Apps:VESKO"}}},
        {"", "Disk:Doc.fp7",
         {{"MSSG", "HOLA"}, {"SIGN", "QHST"}, {"PSIG", "QHST"}, {"XTRA", ""},
          {"VERS", "2"}, {"NAME", "VESKO"}, {"DOC ", "Disk:Doc.fp7"}, {"PATH", "Disk:Apps:VESKO"}}},
        {"7.5", "",
         {{"MSSG", "HOLA"}, {"SIGN", "QHST"}, {"PSIG", "QHST"}, {"XTRA", ""},
          {"VERS", "7.5"}, {"NAME", "VESKO"}, {"PATH", "Disk:Apps:VESKO"}}},
    };
    for (const Case& c : cases) {
        host.sent.clear();
        // Globals outlast a case, so VERS is removed first to tell an absent global from an empty
        // one.
        RemoveGlobalFromList("VERS");
        if (c.vers != nullptr)
            SetGlobalFromStr("VERS", false, c.vers);
        SetGlobalFromStr("App DOC", true, c.doc);
        SendStdGreetingTo(Code("KRT1"), "HOLA");
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(ParamsOf(host.sent[0]), c.expected) << Describe(ParamsOf(host.sent[0]));
        // The greeting goes through list 2 and uses it up, leaving the user's list 1 alone.
        EXPECT_EQ(OutCount(2), 0);
    }
    /* A greeting that cannot be sent leaves list 2 empty too. */
    apps.running.erase(Code("KRT1"));
    SendStdGreetingTo(Code("KRT1"), "HOLA");
    EXPECT_EQ(OutCount(2), 0);
    EXPECT_EQ(OutCount(1), 0);
}

/* ---- the readers ---- */

using Readers = MessagingTest;

TEST_F(Readers, TextParametersAreReadWithinTheirBuffer)
{
    EV_Event* ev = Received({{"MSSG", "HOLA!"}, {"EMPT", ""}, {"LONG", std::string(300, 'x')}});
    EV_PutParam(ev, Code("BINA"), Code("long"), "\0\0\0\1", 4);
    struct Case {
        const char* keyword;
        int32_t size;
        int16_t err;
        std::string text;
    } cases[] = {
        {"MSSG", 5, 0, "HOLA!"},
        {"MSSG", 4, -1, ""},
        {"MSSG", 255, 0, "HOLA!"},
        {"EMPT", 5, 0, ""},
        {"LONG", 255, -1, ""},
        {"LONG", 300, 0, std::string(300, 'x')},
        {"NONE", 5, -1701, ""},
        {"BINA", 5, -1700, ""},
    };
    /* Guard bytes after each buffer, more than the longest parameter could
     * overrun by, show a write past its end in any build. */
    const size_t kGuard = 64;
    for (const Case& c : cases) {
        std::string buffer(size_t(c.size) + 1 + kGuard, '#');
        EXPECT_EQ(MyAEGetStrParam(ev, Code(c.keyword), buffer.data(), c.size), c.err)
            << c.keyword << " in " << c.size;
        EXPECT_STREQ(buffer.c_str(), c.text.c_str()) << c.keyword << " in " << c.size;
        EXPECT_EQ(buffer.substr(size_t(c.size) + 1), std::string(kGuard, '#'))
            << c.keyword << " in " << c.size;
    }
    OSType type = 0;
    int32_t size = 0;
    char raw[8 + 300] = {};
    EXPECT_EQ(myAEGetParamPtr(ev, Code("BINA"), kAEWildType, &type, raw, 8, &size), 0);
    EXPECT_EQ(type, Code("long"));
    EXPECT_EQ(size, 4);
    EXPECT_EQ(myAEGetParamPtr(ev, Code("LONG"), kAETextType, &type, raw, 8, &size), 0);
    EXPECT_EQ(size, 300) << "the whole length is told";
    EXPECT_EQ(std::string(raw, sizeof raw), std::string(8, 'x') + std::string(300, '\0'))
        << "only 8 bytes are copied";

    struct AllocCase {
        const char* keyword;
        bool present;
    } allocs[] = {{"MSSG", true}, {"EMPT", false}, {"NONE", false}, {"BINA", false}, {"LONG", true}};
    for (const AllocCase& c : allocs) {
        char* text = AllocateAndGetAEStrParam(ev, Code(c.keyword));
        EXPECT_EQ(text != nullptr, c.present) << c.keyword;
        if (text != nullptr) {
            const void* data = nullptr;
            int32_t n = 0;
            EV_GetParam(ev, Code(c.keyword), nullptr, &data, &n);
            EXPECT_EQ(std::string(text), std::string(static_cast<const char*>(data), size_t(n)));
            HostDisposePointer(text);
        }
    }
    int32_t pointers = host.LivePointers();
    host.services.FailAllocation(1);
    EXPECT_EQ(AllocateAndGetAEStrParam(ev, Code("MSSG")), nullptr) << "memory is short";
    host.services.FailAllocation(0);
    EXPECT_EQ(host.LivePointers(), pointers);
    EV_Dispose(ev);
}
