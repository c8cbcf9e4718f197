/*
 * dialogs_test.cpp: error reporting, the general dialog, the no-user-interface
 * switch, the front document window and the do-script event.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/dialogs.h"
#include "test_host.h"

using qern::test::TestHost;

namespace {

// The opening line expected for function ID 2 under the ordinary test bundle. Tests that install
// another name list build their own line.
const std::string kFunctionLine = "An error occurred in the plug-in function QERN_External.";

/* Each case starts with alerts on. */
struct AlertsOn : ::testing::Test {
    // Google Test builds a new fixture for each test, so recorded dialogs, queued answers and
    // beeps do not carry over from one test to the next.
    TestHost host;
    // The switch is a global that outlives the fixture. It is cleared on entry and again on exit,
    // so a test that silences alerts cannot affect the ones after it.
    AlertsOn() { gNoUserInterface = 0; }
    ~AlertsOn() override { gNoUserInterface = 0; }
};

} // namespace

using ErrorReports = AlertsOn;

// The parts present move up and the empty ones trail. ID 2 with error 1 and "Too long." fills
// three lines, while ID -1 with only a message puts that message first, followed by the breaks of
// two empty strings. Error 0 adds no error line, and -108 has a text of its own where -43 shows
// just its number.
TEST_F(ErrorReports, ComposeTheirLines)
{
    struct Case { int32_t funcId; int16_t err; const char* msg; std::string expected; } cases[] = {
        {2, -108, "", kFunctionLine + "\r\rNot enough memory to complete this operation.\r\r"},
        {2, -43, "", kFunctionLine + "\r\rError: -43\r\r"},
        {2, 0, "Bad value.", kFunctionLine + "\r\rBad value.\r\r"},
        {2, 1, "Too long.", kFunctionLine + "\r\rError: 1\rToo long.\r"},
        {-1, 0, "Just this.", "Just this.\r\r\r\r"},
        {-1, 0, nullptr, "\r\r\r\r"},
        {-1, -32768, nullptr, "Error: -32768\r\r\r\r"},
        {1, 0, nullptr, "An error occurred in the plug-in function QERN_Version.\r\r\r\r"},
        /* a function ID without a name in the list: the name is left empty */
        {40, 0, nullptr, "An error occurred in the plug-in function .\r\r\r\r"},
    };
    for (const auto& c : cases) {
        ReportErrorAndMsgToUser(c.funcId, c.err, c.msg);
        // Taking the alerts also empties the host's list, which is why a count of one holds on
        // each pass of the loop.
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], c.expected) << c.funcId << " " << c.err;
    }
}

TEST_F(ErrorReports, AreShownAsPlainMessagesWithOneOkButton)
{
    ReportErrorToUser(2, -108);
    ASSERT_EQ(host.dialogs.size(), 1u);
    // The recorded arrays count from 0 while button numbers count from 1, so shown[1] and shown[2]
    // are buttons 2 and 3.
    const auto& d = host.dialogs[0];
    EXPECT_EQ(d.kind, 'M');
    EXPECT_EQ(d.iconID, -1);
    EXPECT_EQ(d.kindWord, "");
    EXPECT_EQ(d.buttons[0], "OK");
    EXPECT_FALSE(d.shown[1]);
    EXPECT_FALSE(d.shown[2]);
    EXPECT_EQ(host.beeps, 0);
}

// The cut applies to the message before the line breaks are added: 255 characters remain of 1000,
// then four breaks follow, giving 259 in the alert.
TEST_F(ErrorReports, OverlongMessagesAreCutTo255Characters)
{
    std::string longMessage(1000, 'm');
    ReportErrorMsgToUser(longMessage.c_str());
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], std::string(255, 'm') + "\r\r\r\r");
}

// Strings given straight to DoAlertMessage are not cut to 255; only the joined text is bounded.
// Uncut it would be 1500 + 2 + 1500 + 1 = 3003 characters. With one byte kept for the terminator
// 2047 remain: the first string, its two breaks and 545 characters of the second.
TEST_F(ErrorReports, AlertTextIsBoundedBy2048Bytes)
{
    std::string s(1500, 'a');
    DoAlertMessage(s.c_str(), s.c_str(), nullptr, nullptr);
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].size(), 2047u);
    EXPECT_EQ(alerts[0].substr(0, 1502), s + "\r\r");
}

using NoUserInterface = AlertsOn;

// Only "0" and "FALSE", in either letter case, bring alerts back; the other values here, even an
// empty one, silence them. Spaces are not trimmed, so " 0" and "FALSE " count as other values.
TEST_F(NoUserInterface, SwitchFollowsItsParameter)
{
    struct Case { const char* param; bool alertsShown; } cases[] = {
        {"true", false}, {"false", true}, {"", false}, {"FALSE", true}, {"1", false},
        {"0", true}, {"NO", false}, {" 0", false}, {"False", true}, {"FALSE ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.Call("KRT1SetNoUserInterface", c.param), "") << c.param;
        ReportErrorToUser(2, -108);
        ReportErrorMsgToUser("x");
        DoAlertMessage("a", "b", "c", "d");
        // Three reporting calls were made by different routes, so the switch must let through
        // three alerts or none.
        EXPECT_EQ(host.TakeAlerts().size(), c.alertsShown ? 3u : 0u) << "'" << c.param << "'";
    }
}

TEST_F(NoUserInterface, DoesNotSilenceTheGeneralDialog)
{
    host.Call("KRT1SetNoUserInterface", "true");
    // The queued answer stands for the user pressing button 2. Getting 2 back shows that the
    // dialog really reached the host despite the switch.
    host.answers.push_back(2);
    EXPECT_EQ(VariableDlg('M', "Go on?", "Yes", "No", ""), 2);
    EXPECT_EQ(host.dialogs.size(), 1u);
}

using GeneralDialog = AlertsOn;

// Letter case does not matter, and an unknown letter such as 'x' behaves like 'M': no icon, no
// word and no beep.
TEST_F(GeneralDialog, KindLetterChoosesIconWordAndBeep)
{
    struct Case { char kind; int16_t icon; const char* word; bool beeps; } cases[] = {
        {'C', 2, "Caution", true}, {'c', 2, "Caution", true}, {'N', 1, "Note", true},
        {'n', 1, "Note", true},    {'S', 0, "Stop", true},    {'s', 0, "Stop", true},
        {'W', 2, "Warning", true}, {'w', 2, "Warning", true}, {'M', -1, "", false},
        {'x', -1, "", false},
    };
    for (const auto& c : cases) {
        // Dialogs and beeps add up within a test, so both are reset before the next letter is
        // tried.
        host.dialogs.clear();
        host.beeps = 0;
        VariableDlg(c.kind, "text", "OK", "", "");
        ASSERT_EQ(host.dialogs.size(), 1u);
        EXPECT_EQ(host.dialogs[0].iconID, c.icon) << c.kind;
        EXPECT_EQ(host.dialogs[0].kindWord, c.word) << c.kind;
        EXPECT_EQ(host.beeps, c.beeps ? 1 : 0) << c.kind;
    }
}

// A CANCEL title wins over a NO title, wherever they stand: "No", "Cancel" gives 2 and "cancel",
// "No" gives 1. With neither, two buttons give 2, while one or three give 1. Titles are compared
// without regard to case but with their spaces, so "Cancel " does not match and its pair falls
// back to 2.
TEST_F(GeneralDialog, CancelButtonRule)
{
    struct Case { const char* b1; const char* b2; const char* b3; int16_t cancel; } cases[] = {
        {"OK", "Later", "Cancel", 3}, {"Yes", "No", "", 2},      {"OK", "", "", 1},
        {"Save", "Discard", "", 2},   {"No", "Cancel", "", 2},   {"Back", "No", "", 2},
        {"Back", "x", "y", 1},        {"cancel", "No", "", 1},   {"OK", nullptr, nullptr, 1},
        {"N\x98", "Yes", "", 1}, /* N and o-grave fold to NO */         {"Cancel ", "OK", "", 2},
    };
    // Null titles are replaced in the failure text because streaming a null character pointer is
    // undefined.
    for (const auto& c : cases)
        EXPECT_EQ(GetCancelButtonItemNum(c.b1, c.b2, c.b3), c.cancel)
            << c.b1 << "/" << (c.b2 ? c.b2 : "null") << "/" << (c.b3 ? c.b3 : "null");
}

TEST_F(GeneralDialog, ReturnsTheButtonPressedOrMinusOne)
{
    host.answers = {3};
    EXPECT_EQ(VariableDlg('N', "Pick", "A", "B", "C"), 3);
    EXPECT_TRUE(host.dialogs.back().shown[2]);
    // A backend that fails and, further down, no backend at all both give -1, a value that cannot
    // be mistaken for a button number.
    host.dialogsFail = true;
    EXPECT_EQ(VariableDlg('N', "Pick", "A", "B", "C"), -1);
    UI_Install(nullptr);
    EXPECT_EQ(VariableDlg('N', "Pick", "A", "B", "C"), -1);
}

TEST(FrontWindow, PassesOverFloatingAndUntitledDocumentWindows)
{
    TestHost host;
    char title[256] = "sentinel";
    // With no windows the buffer must still be written: the sentinel has to give way to an empty
    // string.
    GetFrontFileMakerFileWindowTitle(title, sizeof title);
    EXPECT_STREQ(title, "");
    // Windows are added from front to back. "Status" and the untitled window are passed over, so
    // "Chemicals" is found before "Sites".
    host.AddWindow(20000, "Status");
    host.AddWindow(9, "");
    host.AddWindow(9, "Chemicals");
    host.AddWindow(9, "Sites");
    GetFrontFileMakerFileWindowTitle(title, sizeof title);
    EXPECT_STREQ(title, "Chemicals");
    // The size includes the terminator, so 5 leaves room for four characters.
    GetFrontFileMakerFileWindowTitle(title, 5);
    EXPECT_STREQ(title, "Chem");
    /* A window of any other kind is taken as it is. */
    host.windows.clear();
    host.AddWindow(20000, "Status");
    host.AddWindow(3, "Palette");
    host.AddWindow(9, "Sites");
    GetFrontFileMakerFileWindowTitle(title, sizeof title);
    EXPECT_STREQ(title, "Palette");
}

TEST(DoScript, SendsMiscDoscWithTheScriptNameAsText)
{
    TestHost host;
    const OSType kSignature = 0x51485354; /* 'QHST', the host's own signature */
    EXPECT_EQ(SendDoScript("Handle Messages", kSignature), 0);
    ASSERT_EQ(host.sent.size(), 1u);
    const auto& e = host.sent[0];
    // Read as ASCII bytes, the class and ID are 'misc' and 'dosc'. The parameter's keyword below
    // is four hyphens and its type is 'TEXT'.
    EXPECT_EQ(e.evClass, 0x6D697363u);
    EXPECT_EQ(e.evID, 0x646F7363u);
    EXPECT_EQ(e.target, kSignature);
    EXPECT_EQ(e.mode, 0x61);
    ASSERT_EQ(e.params.size(), 1u);
    EXPECT_EQ(e.params[0].keyword, 0x2D2D2D2Du);
    EXPECT_EQ(e.params[0].type, 0x54455854u);
    EXPECT_EQ(e.params[0].data, "Handle Messages");

    // The transport's error must come back to the caller unchanged. With the transport removed,
    // the call is expected to return the same code.
    host.sendResult = -600;
    EXPECT_EQ(SendDoScript("x", kSignature), -600);
    EV_InstallTransport(nullptr);
    EXPECT_EQ(SendDoScript("x", kSignature), -600);
}

TEST(DoScript, EmptyAndMissingScriptNames)
{
    TestHost host;
    EXPECT_EQ(SendDoScript("", 0x51485354), 0);
    ASSERT_EQ(host.sent.size(), 1u);
    ASSERT_EQ(host.sent[0].params.size(), 1u);
    EXPECT_EQ(host.sent[0].params[0].data, "");
    // A null name is refused with -50 before sending, so the count stays at 1. An empty name is
    // valid and goes out as a parameter without data.
    EXPECT_EQ(SendDoScript(nullptr, 0x51485354), -50);
    EXPECT_EQ(host.sent.size(), 1u);
}

// The first string is followed by two breaks and the others by one. A null string drops out
// together with its break, while an empty one keeps it: four empty strings leave 2 + 1 + 1 + 1 = 5
// breaks.
TEST_F(ErrorReports, AlertLinesJoinWithTheirBreaks)
{
    struct Case { const char* s1; const char* s2; const char* s3; const char* s4; std::string text; }
    cases[] = {
        {"a", "b", "c", "d", "a\r\rb\rc\rd\r"},
        {nullptr, "b", nullptr, "d", "b\rd\r"},
        {"a", nullptr, nullptr, nullptr, "a\r\r"},
        {"", "", "", "", "\r\r\r\r\r"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        DoAlertMessage(c.s1, c.s2, c.s3, c.s4);
        ASSERT_EQ(host.dialogs.size(), 1u);
        EXPECT_EQ(host.dialogs[0].message, c.text);
        EXPECT_EQ(host.dialogs[0].kind, 'M');
        EXPECT_EQ(host.dialogs[0].buttons[0], "OK");
        host.dialogs.clear();
    }
}

// Small positive, negative and largest 16-bit codes share one format, with no text of their own.
// The second closing break belongs to the empty message line.
TEST_F(ErrorReports, CodesOfEveryKindAreWrittenInDecimal)
{
    struct Case { int16_t err; const char* line; } cases[] = {
        {1, "Error: 1"},       {3, "Error: 3"},         {-1, "Error: -1"},
        {-345, "Error: -345"}, {4321, "Error: 4321"},   {32767, "Error: 32767"},
        {-2802, "Error: -2802"},
    };
    for (const auto& c : cases) {
        ReportErrorToUser(2, c.err);
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], kFunctionLine + "\r\r" + c.line + "\r\r") << c.err;
    }
}

namespace {

/* A bundle whose name list has an over-long name for function ID 2. */
struct LongNameBundle {
    std::string path;
    LongNameBundle()
    {
        // mkdtemp writes the generated name over the X characters, so the template must be a
        // writable array and not a literal.
        char tmpl[] = "/tmp/qern-names-XXXXXX";
        const char* made = mkdtemp(tmpl);
        // The ASSERT macros return from the function and cannot be used in a constructor, so
        // failures are recorded with EXPECT and the code goes on with a fallback path.
        EXPECT_NE(made, nullptr);
        path = made != nullptr ? made : "/nonexistent";
        std::filesystem::create_directories(path + "/Resources");
        FILE* f = fopen((path + "/Resources/StringList144.txt").c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            // The second line names function 1 and the third function 2, whose 300 characters
            // exceed the 255 limit by themselves.
            fprintf(f, "QERN\nQERN_Version\n%s\n", std::string(300, 'N').c_str());
            fclose(f);
        }
    }
    ~LongNameBundle()
    {
        // The error_code form reports failure without throwing; an exception leaving a destructor
        // would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

TEST_F(ErrorReports, TheFunctionLineIsCutTo255Characters)
{
    LongNameBundle bundle;
    host.services.SetBundle(bundle.path);
    // Three limits meet here: the function line is cut after the name is put in, the message of
    // 400 is cut to 255, and the error text between them stays whole.
    ReportErrorAndMsgToUser(2, -108, std::string(400, 'm').c_str());
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    /* 42 characters of text and 213 of the name: no full stop is left. */
    std::string first = "An error occurred in the plug-in function " + std::string(213, 'N');
    EXPECT_EQ(alerts[0], first + "\r\rNot enough memory to complete this operation.\r" +
                             std::string(255, 'm') + "\r");
    // The bundle directory is deleted when this test ends, so the services are pointed back at the
    // ordinary bundle first.
    host.services.SetBundle(qern::test::TestBundlePath());
}

TEST_F(GeneralDialog, HandsTheBackendItsButtonsAndCancelButton)
{
    VariableDlg('S', "Delete it?", "OK", "Later", "Cancel");
    ASSERT_EQ(host.dialogs.size(), 1u);
    const auto& d = host.dialogs[0];
    EXPECT_EQ(d.message, "Delete it?");
    EXPECT_EQ(d.buttons[0], "OK");
    EXPECT_EQ(d.buttons[1], "Later");
    EXPECT_EQ(d.buttons[2], "Cancel");
    EXPECT_TRUE(d.shown[1]);
    EXPECT_TRUE(d.shown[2]);
    // The backend receives the number that the cancel rule gives for these titles: "Cancel" is the
    // third.
    EXPECT_EQ(d.cancelButton, 3);
    host.dialogs.clear();

    /* No first title: the template's empty one. Null buttons 2 and 3 are hidden. */
    VariableDlg('M', nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].message, "");
    EXPECT_EQ(host.dialogs[0].buttons[0], "");
    EXPECT_FALSE(host.dialogs[0].shown[1]);
    EXPECT_FALSE(host.dialogs[0].shown[2]);
    EXPECT_EQ(host.dialogs[0].cancelButton, 1);
}

// Answers just below and above the range 1 to 3, and a negative one, must not reach the caller as
// button numbers.
TEST_F(GeneralDialog, AnAnswerThatIsNoButtonIsMinusOne)
{
    for (int16_t answer : {int16_t(0), int16_t(4), int16_t(-7)}) {
        host.answers = {answer};
        EXPECT_EQ(VariableDlg('M', "x", "OK", "", ""), -1) << answer;
    }
}

TEST_F(NoUserInterface, ParametersAreUpperCasedWithAccentsFoldedAndCut)
{
    // The parameter is a std::string so that it can carry a NUL. In the last case the literal is
    // split because "\01" would be read as a single octal escape; the length 3 keeps the '1' after
    // the NUL.
    struct Case { std::string param; bool alertsShown; } cases[] = {
        {"fals\x8E", true},                               /* falsé folds to FALSE */
        {"FALSE" + std::string(300, ' '), false},         /* not FALSE, cut or not */
        {std::string(255, 'x') + "FALSE", false},
        {std::string("0\0" "1", 3), true},              /* the text ends at its NUL */
    };
    for (const auto& c : cases) {
        host.Call("KRT1SetNoUserInterface", c.param);
        ReportErrorMsgToUser("x");
        EXPECT_EQ(host.TakeAlerts().size(), c.alertsShown ? 1u : 0u) << "'" << c.param << "'";
    }
}

TEST(FrontWindow, NoneWhenEveryWindowIsPassedOver)
{
    TestHost host;
    host.AddWindow(20000, "Status");
    host.AddWindow(9, "");
    host.AddWindow(20000, "");
    char title[16] = "sentinel";
    GetFrontFileMakerFileWindowTitle(title, sizeof title);
    EXPECT_STREQ(title, "");
    UI_WindowInfo info{};
    // A window number of 0 means that none was found; the title call reports the same state as an
    // empty string.
    EXPECT_EQ(GetFrontFilemakerFileWindow(&info), 0u);

    // The new window lies behind the three passed over, so the search has to go on to the end of
    // the list to reach it.
    host.AddWindow(9, "Chemicals", 77);
    EXPECT_EQ(GetFrontFilemakerFileWindow(&info), 77u);
    EXPECT_EQ(info.kind, 9);
    EXPECT_STREQ(info.title, "Chemicals");
    /* A size of 1 leaves room for the terminator only; 0 writes nothing. */
    GetFrontFileMakerFileWindowTitle(title, 1);
    EXPECT_STREQ(title, "");
    strcpy(title, "kept");
    GetFrontFileMakerFileWindowTitle(title, 0);
    EXPECT_STREQ(title, "kept");
}
