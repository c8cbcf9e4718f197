/*
 * functions_test.cpp: the KRT1 messaging operations through the dispatcher:
 * globals and their scripts, composing and sending, reading received
 * messages, the version, the script menu name, SIGN/PSIG, script calls and
 * the one-second wait. Alerts are shown (and recorded) so that the reported
 * codes can be checked.
 */
#include "messaging/functions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/wait.h"
#include "messaging/friends.h"
#include "messaging_fixture.h"
#include "platform/clock.h"

namespace {

using namespace qern::test;

struct Functions : MessagingTest {
    // Set for each test, since the framework builds a new fixture every time and the last test in
    // here turns alerts off.
    Functions() { gNoUserInterface = 0; }

    /* The codes of the alerts shown since the last look ("Error: N"), 0 for an
     * alert without a code; and forget them. */
    std::vector<int> Reported()
    {
        // Taking the alerts also removes them from the host, so each call covers only what was
        // shown since the one before. A test that skips a look finds the older codes in its next
        // one.
        std::vector<int> codes;
        for (const std::string& a : host.TakeAlerts()) {
            size_t at = a.find("Error: ");
            // The 7 is the length of "Error: ". stoi reads the sign and the digits and stops at
            // the first other character.
            codes.push_back(at == std::string::npos ? 0 : std::stoi(a.substr(at + 7)));
        }
        return codes;
    }

    // A failing operation still returns an empty string in many of these tests, so a check of the
    // result is followed by one of Reported().
    std::string Call(const std::string& name, const std::string& param)
    {
        return host.Call(name, param);
    }

    std::string Global(const std::string& name) { return Call("KRT1GetGlobal", name); }
};

using Codes = std::vector<int>;

/* ------------------------------------------------------------------------- */
/* Globals                                                                    */
/* ------------------------------------------------------------------------- */

TEST_F(Functions, SetGlobalCases)
{
    struct Case {
        std::string param;
        std::string name;  /* the global read afterwards */
        std::string value; /* its value then */
        Codes reported;
    };
    const std::string longValue(5000, 'v');
    // The name ends at the first bar, so "red|blue" is a whole value. A missing bar or a name of
    // 300 characters is reported as -222, while 254 characters are accepted. Writing to App
    // Signature changes nothing and shows no alert. Script Menu Name is a system global that may
    // be written.
    const std::vector<Case> cases = {
        {"Colour|red|blue", "Colour", "red|blue", {}},
        {"Colour|", "Colour", "", {}},
        {"Empty|", "Empty", "", {}},
        {"NoBar", "NoBar", "", {-222}},
        {"", "", "", {-222}},
        {"App Signature|XXXX", "App Signature", "QHST", {}},
        {"Long|" + longValue, "Long", longValue, {}},
        {std::string(300, 'n') + "|x", std::string(300, 'n'), "", {-222}},
        {std::string(254, 'n') + "|x", std::string(254, 'n'), "x", {}},
        {"Bytes|\xFF\x01\r\t", "Bytes", "\xFF\x01\r\t", {}},
        {"Script Menu Name|Mine", "Script Menu Name", "Mine", {}},
    };
    // The cases share one list, so their order counts: "Colour|" shows that an empty value
    // replaces the one set just before.
    for (const Case& c : cases) {
        EXPECT_EQ(Call("KRT1SetGlobal", c.param), "") << c.param.substr(0, 40);
        EXPECT_EQ(Reported(), c.reported) << c.param.substr(0, 40);
        EXPECT_EQ(Global(c.name), c.value) << c.param.substr(0, 40);
    }
    /* A locked global set by the solution stays locked. */
    EXPECT_EQ(Call("KRT1UnsetGlobal", "Script Menu Name"), "");
    // Writing and removing follow separate rules: the same global that accepted "Mine" refuses to
    // be unset.
    EXPECT_EQ(Reported(), Codes{-117});
    EXPECT_EQ(Global("Script Menu Name"), "Mine");
}

TEST_F(Functions, AppendUnsetAndList)
{
    // With NODUPES the text is treated as lines: a new one is added with a closing return, and one
    // that is already there is left out.
    EXPECT_EQ(Call("KRT1AppendToGlobal", "L|NODUPES|a"), "");
    EXPECT_EQ(Call("KRT1AppendToGlobal", "L|NODUPES|a"), "");
    EXPECT_EQ(Global("L"), "a\r");
    // Without NODUPES the text is appended as it stands, later bars included, and no return is
    // added.
    EXPECT_EQ(Call("KRT1AppendToGlobal", "L|b|c"), "");
    EXPECT_EQ(Global("L"), "a\rb|c");
    // Appending to a global that does not exist creates it.
    EXPECT_EQ(Call("KRT1AppendToGlobal", "New|x"), "");
    EXPECT_EQ(Global("New"), "x");
    EXPECT_TRUE(Reported().empty());

    EXPECT_EQ(Call("KRT1GetGlobalList", ""), "'L'\t'a\rb|c'\r'New'\t'x'\r");
    // The 17 characters are 'L' (3), a tab, the quoted value (7), a tab, "User" and a return: 3 +
    // 1 + 7 + 1 + 4 + 1. What follows belongs to the next global.
    EXPECT_EQ(Call("KRT1GetGlobalList", "DETAIL").substr(0, 17), "'L'\t'a\rb|c'\tUser\r");

    // Unsetting a global that does not exist is no error. The -117 reported below comes from App
    // Name alone.
    EXPECT_EQ(Call("KRT1UnsetGlobal", "Absent"), "");
    EXPECT_EQ(Call("KRT1UnsetGlobal", "L"), "");
    EXPECT_EQ(Global("L"), "");
    EXPECT_EQ(Call("KRT1UnsetGlobal", "App Name"), "");
    EXPECT_EQ(Reported(), Codes{-117});
    // The star skips the system globals without an alert, whereas naming one of them gives -117.
    EXPECT_EQ(Call("KRT1UnsetGlobal", "*"), "");
    EXPECT_EQ(Call("KRT1GetGlobalList", ""), "") << "only system globals are left";
    EXPECT_EQ(Global("App Signature"), "QHST");
    EXPECT_TRUE(Reported().empty());
}

TEST_F(Functions, AttachEnableAndTrigger)
{
    ASSERT_EQ(Call("KRT1SetGlobal", "G|1"), "");
    struct Case {
        const char* param;
        Codes reported;
    };
    // An existing global without a script name gives -1, and a missing or unknown global gives
    // -2802. Leading bars are skipped before the name is read, so "|G|OnG" attaches OnG to G while
    // "||" holds no name at all.
    for (const Case& c : std::vector<Case>{{"G|", {-1}},
                                           {"G", {-1}},
                                           {"", {-2802}},
                                           {"|", {-2802}},
                                           {"||", {-2802}},
                                           {"Absent|S", {-2802}},
                                           {"|G|OnG", {}}}) {
        EXPECT_EQ(Call("KRT1AttachScriptToGlobal", c.param), "") << c.param;
        EXPECT_EQ(Reported(), c.reported) << c.param;
    }
    EXPECT_EQ(Call("KRT1EnableGlobalScript", "Absent"), "");
    // A global that exists but has no script attached gives -1, which sets it apart from the
    // unknown name above with -2802.
    EXPECT_EQ(Call("KRT1SetGlobal", "NoScript|1"), "");
    EXPECT_EQ(Call("KRT1DisableGlobalScript", "NoScript"), "");
    EXPECT_EQ(Reported(), (Codes{-2802, -1}));

    /* Attached disabled: a change starts nothing. */
    EXPECT_EQ(Call("KRT1SetGlobal", "G|2"), "");
    EXPECT_STREQ(gDeferredScript[0], "");
    // The script was attached by the last case of the loop and stays switched off until this call.
    EXPECT_EQ(Call("KRT1EnableGlobalScript", "G"), "");
    EXPECT_EQ(Call("KRT1SetGlobal", "G|2"), "");
    EXPECT_STREQ(gDeferredScript[0], "") << "an unchanged value starts nothing";
    EXPECT_EQ(Call("KRT1SetGlobal", "G|3"), "");
    EXPECT_STREQ(gDeferredScript[0], "OnG");
    EXPECT_EQ(Call("KRT1GetNameOfGlobalThatTriggeredScript", ""), "G");
    EXPECT_EQ(Call("KRT1GetNameOfGlobalThatTriggeredScript", ""), "") << "read once";

    EXPECT_EQ(Call("KRT1DisableGlobalScript", "G"), "");
    // No script is run in this test, so the name would stay in the queue. It is cleared by hand,
    // or the next check would see the old entry.
    gDeferredScript[0][0] = '\0';
    // The value does change here, from "3" to "34", so the empty queue is due to the disabled
    // script alone.
    EXPECT_EQ(Call("KRT1AppendToGlobal", "G|4"), "");
    EXPECT_STREQ(gDeferredScript[0], "");
    EXPECT_TRUE(Reported().empty());
}

/* ------------------------------------------------------------------------- */
/* Composing and sending                                                      */
/* ------------------------------------------------------------------------- */

TEST_F(Functions, ComposeAndSend)
{
    // With the peer running, the send below needs no launch, and the first event is the message
    // itself.
    apps.running.insert(Code("KRT1"));
    host.ticks = 5000;
    EXPECT_EQ(Call("KRT1SetParameter", "MSSG|SHOW"), "");
    EXPECT_EQ(gLastSetParameterCallTicks, 5000u);
    host.ticks = 5100;
    // The parameter is refused with -222, and yet the time of the call moves on to 5100.
    EXPECT_EQ(Call("KRT1SetParameter", "no bar"), "");
    EXPECT_EQ(gLastSetParameterCallTicks, 5100u) << "stamped before the parameter is read";
    EXPECT_EQ(Reported(), Codes{-222});
    EXPECT_EQ(Call("KRT1SetParameter", "OPTN|a|b"), "");
    // Merged line by line: x and y go in first, then y is already there and only z is added, which
    // gives "x\ry\rz\r".
    EXPECT_EQ(Call("KRT1AppendToParameter", "LST2|NODUPES|x\ry"), "");
    EXPECT_EQ(Call("KRT1AppendToParameter", "LST2|NODUPES|y\rz"), "");
    EXPECT_EQ(gLastSetParameterCallTicks, 5100u) << "appending stamps nothing";

    // Only the first four characters name the target, so the trailing x does no harm.
    EXPECT_EQ(Call("KRT1SendMessageTo", "KRT1x"), "");
    EXPECT_TRUE(Reported().empty());
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(CodeText(host.sent[0].target), "KRT1");
    // The standard SIGN, PSIG and XTRA are put in after MSSG, followed by the solution's
    // parameters in the order they were set. The refused "no bar" has left no trace.
    EXPECT_EQ(ParamsOf(host.sent[0]), (std::vector<Param>{{"MSSG", "SHOW"},
                                                           {"SIGN", "QHST"},
                                                           {"PSIG", "QHST"},
                                                           {"XTRA", ""},
                                                           {"OPTN", "a|b"},
                                                           {"LST2", "x\ry\rz\r"}}));
    EXPECT_EQ(gOutgoingUserMessageParameterDataNodeList, nullptr) << "a send empties the list";

    /* Without MSSG: -123, and the list is emptied. */
    EXPECT_EQ(Call("KRT1SetParameter", "INFO|x"), "");
    EXPECT_EQ(Call("KRT1SendMessageTo", "KRT1"), "");
    EXPECT_EQ(Reported(), Codes{-123});
    EXPECT_EQ(gOutgoingUserMessageParameterDataNodeList, nullptr);

    /* A peer neither running nor installed: the message waits. */
    EXPECT_EQ(Call("KRT1SetParameter", "MSSG|SHOW"), "");
    // The answer is a result and not an alert. The list is kept so that the same message can be
    // sent once the peer runs.
    EXPECT_EQ(Call("KRT1SendMessageTo", "NVL5"), "AskUserToLaunch");
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(ListOf(gOutgoingUserMessageParameterDataNodeList),
              (std::vector<Param>{{"MSSG", "SHOW"}}));
    // A waiting message has to be cleared explicitly, or its parameters would go out with the next
    // one.
    EXPECT_EQ(Call("KRT1ClearOutgoingMessage", ""), "");
    EXPECT_EQ(gOutgoingUserMessageParameterDataNodeList, nullptr);
}

TEST_F(Functions, SendToAFriendByItsPsig)
{
    /* The friend runs under the process PRCS; the solution may name either. */
    AddFriend(Code("PRCS"), Code("KRT1"), "");
    apps.running.insert(Code("PRCS"));
    EXPECT_EQ(Call("KRT1SetParameter", "MSSG|PING"), "");
    EXPECT_EQ(Call("KRT1SendMessageTo", "KRT1"), "");
    ASSERT_EQ(host.sent.size(), 1u);
    // The event goes to the friend's sign, because that is the code under which the process runs.
    EXPECT_EQ(CodeText(host.sent[0].target), "PRCS");
}

/* ------------------------------------------------------------------------- */
/* Reading received messages                                                  */
/* ------------------------------------------------------------------------- */

TEST_F(Functions, NextMessageAndParameters)
{
    host.ticks = 700;
    EXPECT_EQ(Call("KRT1GetNextMessage", ""), "") << "an empty archive";
    // The flag and the time are set by the call itself, even when there was no message to fetch.
    EXPECT_TRUE(gHaveGottenAnIncomingMessageButNotClearedIt);
    EXPECT_EQ(gLastGetNextMessageCallTicks, 700u);

    const char* types[] = {"INFO", "CPT!", "VEW!"};
    for (int i = 0; i < 3; ++i) {
        // Each archive slot is a parameter list of its own and slot 0 is the oldest. Filling the
        // slots directly stands for messages that have arrived.
        DataNode** slot = &gArchivedIncomingMessageParameterDataNodeList[i];
        ASSERT_EQ(SetDataFromStr("MSSG", false, types[i], slot), 0);
        ASSERT_EQ(SetDataFromStr("SIGN", false, "KRT1", slot), 0);
    }
    // Keywords have four characters, so LAT carries a blank. The second message gets good
    // coordinates and the third a latitude that is too long.
    ASSERT_EQ(SetDataFromStr("LAT ", false, "45.5", &gArchivedIncomingMessageParameterDataNodeList[1]), 0);
    ASSERT_EQ(SetDataFromStr("LONG", false, "-122.25", &gArchivedIncomingMessageParameterDataNodeList[1]), 0);
    ASSERT_EQ(SetDataFromStr("LAT ", false, std::string(64, '1').c_str(),
                             &gArchivedIncomingMessageParameterDataNodeList[2]), 0);

    // Both flags are set to the opposite of what the next call must leave, so that a change can be
    // seen.
    gHaveSendDoScriptAndWaitingForGetNextMessage = true;
    gHaveGottenAnIncomingMessageButNotClearedIt = false;
    host.ticks = 800;
    EXPECT_EQ(Call("KRT1GetNextMessage", ""), "INFO");
    EXPECT_FALSE(gHaveSendDoScriptAndWaitingForGetNextMessage);
    EXPECT_TRUE(gHaveGottenAnIncomingMessageButNotClearedIt);
    // One of three is gone: fetching moved it to the current message and the rest down by one
    // slot.
    EXPECT_EQ(ArchivedCount(), 2);
    EXPECT_EQ(Call("KRT1GetParameterLatLong", ""), " ") << "missing values count as empty";

    host.ticks = 900;
    EXPECT_EQ(Call("KRT1GetNextMessage", ""), "CPT!");
    EXPECT_EQ(Call("KRT1GetParameter", "SIGN"), "KRT1");
    EXPECT_EQ(gLastGetParameterCallTicks, 900u);
    // "LAT" without its blank does not find "LAT ", since the name given is not padded here.
    EXPECT_EQ(Call("KRT1GetParameter", "LAT"), "") << "keywords are exact";
    EXPECT_EQ(Call("KRT1GetParameterLatLong", ""), "45.5 -122.25");

    EXPECT_EQ(Call("KRT1GetNextMessage", ""), "VEW!");
    // A value that does not fit gives an empty result and code 1, not a shortened coordinate.
    EXPECT_EQ(Call("KRT1GetParameterLatLong", ""), "");
    EXPECT_EQ(Reported(), Codes{1}) << "a value of 64 characters";
    EXPECT_EQ(ArchivedCount(), 0);

    EXPECT_EQ(Call("KRT1ClearIncomingMessage", ""), "");
    EXPECT_FALSE(gHaveGottenAnIncomingMessageButNotClearedIt);
    EXPECT_EQ(gIncomingMessageParameterDataNodeList, nullptr);
    // The current message is gone, so its MSSG reads as empty and not as the last type fetched.
    EXPECT_EQ(Call("KRT1GetParameter", "MSSG"), "");
}

TEST_F(Functions, TwentyArchivedMessagesMoveDown)
{
    // Fills the archive to its last slot, the one case in which moving down has no empty slot to
    // copy from.
    for (int i = 0; i < kNumArchivedMessages; ++i)
        ASSERT_EQ(SetDataFromStr("MSSG", false, ("M" + std::to_string(i)).c_str(),
                                 &gArchivedIncomingMessageParameterDataNodeList[i]), 0);
    for (int i = 0; i < kNumArchivedMessages; ++i) {
        EXPECT_EQ(Call("KRT1GetNextMessage", ""), "M" + std::to_string(i));
        // The top slot must be emptied on every move. Otherwise the last list would be held by two
        // slots, read twice and disposed of twice.
        EXPECT_EQ(gArchivedIncomingMessageParameterDataNodeList[kNumArchivedMessages - 1], nullptr);
    }
    EXPECT_EQ(Call("KRT1GetNextMessage", ""), "");
}

/* ------------------------------------------------------------------------- */
/* Settings and services                                                      */
/* ------------------------------------------------------------------------- */

TEST_F(Functions, VersionAndScriptMenuName)
{
    EXPECT_EQ(Call("KRT1Version", "anything"), "KARTOVO plugin ver 8.0");
    // The version is read from a global that the solution may write. 255 characters are the
    // longest it returns.
    EXPECT_EQ(Call("KRT1SetGlobal", "Plugin Version|" + std::string(255, 'v')), "");
    EXPECT_EQ(Call("KRT1Version", ""), std::string(255, 'v'));
    // One character more is not cut: the result is empty and the code is 1. The script menu name
    // below is cut to 255 without an alert.
    EXPECT_EQ(Call("KRT1SetGlobal", "Plugin Version|" + std::string(256, 'v')), "");
    EXPECT_EQ(Call("KRT1Version", ""), "");
    EXPECT_EQ(Reported(), Codes{1});

    EXPECT_EQ(Call("KRT1SetScriptMenuName", "My Scripts"), "");
    EXPECT_EQ(Global("Script Menu Name"), "My Scripts");
    EXPECT_EQ(Call("KRT1SetScriptMenuName", ""), "");
    EXPECT_EQ(Global("Script Menu Name"), "");
    EXPECT_EQ(Call("KRT1SetScriptMenuName", std::string(300, 's')), "");
    EXPECT_EQ(Global("Script Menu Name"), std::string(255, 's'));
    // The menu name was written by the solution but keeps its kind as a system global, so it
    // survives the star and is still listed under SYSENV.
    EXPECT_EQ(Call("KRT1UnsetGlobal", "*"), "");
    EXPECT_EQ(Call("KRT1GetGlobalList", "SYSENV").find("'Script Menu Name'") != std::string::npos,
              true);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(Functions, SetSignPsig)
{
    struct Case {
        const char* param;
        std::string psig;
    };
    // Only the part after the bar has an effect. It is cut or padded to four characters, "XY" to
    // "XY  ", and left blank when absent. The part before the bar never changes App Signature.
    const std::vector<Case> cases = {
        {"ABCD|XY", "XY  "},
        {"ABCD|WXYZ-and-more", "WXYZ"},
        {"ABCD|", "    "},
        {"ABCD", "    "},
        {"", "    "},      /* no sign part: nothing changes */
        {"AB|NVL5", "NVL5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("KRT1SetSIGNPSIG", c.param), "") << c.param;
        EXPECT_EQ(Global("App PSIG"), c.psig) << c.param;
        EXPECT_EQ(Global("App Signature"), "QHST") << c.param;
    }
    EXPECT_TRUE(Reported().empty());

    /* With PSIG blank, messages carry SIGN as PSIG. */
    apps.running.insert(Code("KRT1"));
    ASSERT_EQ(Call("KRT1SetSIGNPSIG", "ABCD|"), "");
    ASSERT_EQ(Call("KRT1SetParameter", "MSSG|PING"), "");
    ASSERT_EQ(Call("KRT1SendMessageTo", "KRT1"), "");
    ASSERT_EQ(host.sent.size(), 1u);
    // Index 2 is PSIG, after MSSG and SIGN. The global stays blank and is replaced by the
    // signature only in the message.
    EXPECT_EQ(ParamsOf(host.sent[0])[2], (Param{"PSIG", "QHST"}));
}

TEST_F(Functions, CallScript)
{
    // A script that is already waiting is not queued again, so the second call leaves slot 1 free.
    EXPECT_EQ(Call("KRT1CallScript", "Report"), "");
    EXPECT_EQ(Call("KRT1CallScript", "Report"), "");
    EXPECT_STREQ(gDeferredScript[0], "Report");
    EXPECT_STREQ(gDeferredScript[1], "");
    // 63 characters fit a slot with the terminator. 64 are refused with -1 and take up no slot.
    EXPECT_EQ(Call("KRT1CallScript", std::string(63, 's')), "");
    EXPECT_EQ(Call("KRT1CallScript", std::string(64, 's')), "");
    EXPECT_EQ(Reported(), Codes{-1});
    // Slots 0 and 1 hold Report and the long name, so counting from 2 fills the queue exactly. The
    // call after the loop finds no room and gives -2.
    for (int i = 2; i < kNumDeferredScripts; ++i)
        EXPECT_EQ(Call("KRT1CallScript", "S" + std::to_string(i)), "");
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(Call("KRT1CallScript", "One too many"), "");
    EXPECT_EQ(Reported(), Codes{-2});
}

/* A clock whose sleep moves it by step ticks for every tick slept (0: it
 * stands still), counting what was slept. */
struct SleepClock {
    uint32_t ticks;
    uint32_t step;
    uint32_t slept = 0;
    int32_t sleeps = 0;
    CLK_Backend table{};

    // The table points back to this object through ctx, so it must outlive every clock call made
    // while it is installed. For the same reason a copy would still drive the original.
    SleepClock(uint32_t start, uint32_t stepPerTick) : ticks(start), step(stepPerTick)
    {
        table.version = CLK_BACKEND_VERSION;
        table.ctx = this;
        table.ticks = [](void* ctx) { return static_cast<SleepClock*>(ctx)->ticks; };
        table.now = [](void*) { return time_t(0); };
        table.sleepTicks = [](void* ctx, uint32_t n) {
            SleepClock* c = static_cast<SleepClock*>(ctx);
            // Unsigned arithmetic wraps past the largest value, which the case with a start near
            // the top relies on.
            c->ticks += n * c->step;
            c->slept += n;
            ++c->sleeps;
        };
        CLK_Install(&table);
    }
};

TEST_F(Functions, WaitOneSecond)
{
    /* The test host's clock moves on at once. */
    host.ticks = 100;
    EXPECT_EQ(Call("KRT1WaitOneSecond", ""), "");
    // One second is 60 ticks, so 100 becomes 160.
    EXPECT_EQ(host.ticks, 160u);

    struct Case {
        const char* label;
        uint32_t start, step;
        uint32_t endTicks;
        int32_t sleeps;
    };
    // A wait that compared times directly would go wrong in the last case: the start is 16 ticks
    // below the wrap, so 60 ticks end at 44, which is 0x2C and smaller than the start. With a
    // clock that stands still the target is never reached, and the wait gives up after two sleeps
    // of 120 ticks in all.
    const std::vector<Case> cases = {
        {"real time", 1000, 1, 1060, 1},
        {"a clock that stands still", 1000, 0, 1000, 2}, /* ends after 120 slept */
        {"wraps below the start", 0xFFFFFFF0u, 1, 0x2Cu, 1},
    };
    for (const Case& c : cases) {
        // Each pass builds a new clock, which installs itself in place of the one from the pass
        // before.
        SleepClock clock(c.start, c.step);
        WaitOneSecond();
        EXPECT_EQ(clock.ticks, c.endTicks) << c.label;
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.label;
        EXPECT_LE(clock.slept, 120u) << c.label;
    }
    // The last clock of the loop is already destroyed, so the backend must not go on pointing to
    // it when the next test runs.
    CLK_Install(nullptr);
}

} // namespace

namespace {

using namespace qern::test;

/* ------------------------------------------------------------------------- */
/* Allocation failures                                                        */
/* ------------------------------------------------------------------------- */

/* Each call with its nth allocation failing, n = 1, 2, ... until it runs
 * through: a failure that mattered is shown as -108, the globals are either
 * as before or as after, and nothing is left behind once they are gone. */
TEST_F(Functions, EveryAllocationOfAHandlerFailing)
{
    // The global named here is read after the call to see what a failure left. An empty partly
    // means that no state in between is allowed.
    struct Case {
        const char* name;
        const char* param;
        const char* global; /* read afterwards */
        const char* after;
        const char* partly; /* a merge keeps the lines merged before a failure */
    };
    // In the merge, x may already be in when the allocation for y fails, hence "old\rx\r". The
    // last two operations do not write A, so its value must be the old one throughout.
    const std::vector<Case> cases = {
        {"KRT1SetGlobal", "A|new value", "A", "new value", ""},
        {"KRT1AppendToGlobal", "A|NODUPES|x\ry", "A", "old\rx\ry\r", "old\rx\r"},
        {"KRT1AppendToGlobal", "B|tail", "B", "tail", ""},
        {"KRT1GetGlobalList", "DETAIL", "A", "old\r", ""},
        {"KRT1SetParameter", "MSSG|SHOW", "A", "old\r", ""},
    };
    for (const Case& c : cases) {
        // The loop normally ends at the break below, at the first n beyond the allocations the
        // call makes. 60 is only an upper bound.
        for (int64_t n = 1; n < 60; ++n) {
            // Every n starts from the same state, or what an earlier failure left would change the
            // number of allocations.
            MessagingResetForTests();
            ASSERT_EQ(SetGlobalFromStr("A", false, "old\r"), 0);
            // Drops alerts from the preparation, so that the codes read below belong to the call
            // under test.
            Reported();
            host.services.FailAllocation(n);
            Call(c.name, c.param);
            // Read before the failure is switched off. The switch comes before Global(), whose own
            // allocations have to succeed.
            bool failed = host.services.AllocationFailed();
            host.services.FailAllocation(0);
            std::string value = Global(c.global);
            Codes codes = Reported();
            // Only A exists beforehand. B is created by the call, so its earlier value reads as
            // empty.
            std::string before = std::string(c.global) == "A" ? "old\r" : "";
            EXPECT_TRUE(value == before || value == c.after || (c.partly[0] && value == c.partly))
                << c.name << " " << c.param << ", allocation " << n << ": " << value;
            for (int code : codes) EXPECT_EQ(code, 0) << "a memory alert has no code";
            // A failure that still led to the full result need not be reported. One that stopped
            // the work must show exactly one alert.
            if (failed && value != c.after) {
                EXPECT_EQ(codes.size(), 1u) << c.name << ", allocation " << n << ": not reported";
            }
            if (!failed) {
                EXPECT_EQ(value, c.after) << c.name;
                EXPECT_TRUE(codes.empty()) << c.name;
                break;
            }
        }
        MessagingResetForTests();
        // The count has to be zero and not merely unchanged, so blocks leaked on any of the
        // failing passes add up and show here.
        EXPECT_EQ(host.LivePointers(), 0) << c.name;
        EXPECT_EQ(host.LiveHandles(), 0) << c.name;
    }
}

} // namespace

namespace {

using namespace qern::test;

/* Every messaging operation with parameters of odd shapes: nothing crashes
 * (the sanitizer build watches every byte), and once the family's state is
 * reset nothing of the host's is left. */
TEST_F(Functions, OddParametersToEveryOperation)
{
    const char* const names[] = {
        "KRT1Version", "KRT1CallScript", "KRT1SetKnownFriend", "KRT1SetScriptMenuName",
        "KRT1SetSIGNPSIG", "KRT1SetStartupDocument", "KRT1SetGlobal", "KRT1AppendToGlobal",
        "KRT1UnsetGlobal", "KRT1GetGlobal", "KRT1GetGlobalList", "KRT1AttachScriptToGlobal",
        "KRT1EnableGlobalScript", "KRT1DisableGlobalScript", "KRT1ClearOutgoingMessage",
        "KRT1SendMessageTo", "KRT1SetParameter", "KRT1AppendToParameter",
        "KRT1ClearIncomingMessage", "KRT1GetNextMessage", "KRT1GetParameter",
        "KRT1GetParameterLatLong", "KRT1IsAppRunning", "KRT1GoToApp", "KRT1WaitOneSecond",
        "KRT1GetNameOfGlobalThatTriggeredScript", "KRT1BringMeForward"};
    // The length 5 keeps the zero byte inside the string, where a plain literal would end after n.
    // The other shapes cover bars alone, bytes above 0x7F, a name of 255 characters with a very
    // long value, and a keyword without its text.
    const std::vector<std::string> params = {
        "", "|", std::string(300, '|'), "*", "NODUPES", "|NODUPES|", "a|NODUPES",
        std::string("n\0v|w", 5), "\xFF\xFE|\x80\x81", std::string(70000, 'x'),
        std::string(255, 'n') + "|" + std::string(100000, 'v'), "QHST", "KRT1|x|y|z",
        "MSSG|HOLA", ":::::::::|\\\\\\"};
    // Many of these parameters are refused, and nothing here looks at the alerts.
    gNoUserInterface = 1;
    // There is no reset between calls, so each operation also meets the globals, parameters and
    // friends that the earlier ones left behind.
    for (const char* name : names)
        for (const std::string& param : params) host.Call(name, param);
    host.sent.clear();
    MessagingResetForTests();
    EXPECT_EQ(host.LivePointers(), 0);
    EXPECT_EQ(host.LiveHandles(), 0);
}

} // namespace
