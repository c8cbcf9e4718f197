/*
 * dialogs_test.cpp: error reporting, the general dialog, the no-user-interface
 * switch, the front document window and the do-script event.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/dialogs.h"
#include "test_host.h"

using qern::test::TestHost;

namespace {

const std::string kFunctionLine = "An error occurred in the plug-in function QERN_External.";

/* Each case starts with alerts on. */
struct AlertsOn : ::testing::Test {
    TestHost host;
    AlertsOn() { gNoUserInterface = 0; }
    ~AlertsOn() override { gNoUserInterface = 0; }
};

} // namespace

using ErrorReports = AlertsOn;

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
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], c.expected) << c.funcId << " " << c.err;
    }
}

TEST_F(ErrorReports, AreShownAsPlainMessagesWithOneOkButton)
{
    ReportErrorToUser(2, -108);
    ASSERT_EQ(host.dialogs.size(), 1u);
    const auto& d = host.dialogs[0];
    EXPECT_EQ(d.kind, 'M');
    EXPECT_EQ(d.iconID, -1);
    EXPECT_EQ(d.kindWord, "");
    EXPECT_EQ(d.buttons[0], "OK");
    EXPECT_FALSE(d.shown[1]);
    EXPECT_FALSE(d.shown[2]);
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(ErrorReports, OverlongMessagesAreCutTo255Characters)
{
    std::string longMessage(1000, 'm');
    ReportErrorMsgToUser(longMessage.c_str());
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], std::string(255, 'm') + "\r\r\r\r");
}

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
        EXPECT_EQ(host.TakeAlerts().size(), c.alertsShown ? 3u : 0u) << "'" << c.param << "'";
    }
}

TEST_F(NoUserInterface, DoesNotSilenceTheGeneralDialog)
{
    host.Call("KRT1SetNoUserInterface", "true");
    host.answers.push_back(2);
    EXPECT_EQ(VariableDlg('M', "Go on?", "Yes", "No", ""), 2);
    EXPECT_EQ(host.dialogs.size(), 1u);
}

using GeneralDialog = AlertsOn;

TEST_F(GeneralDialog, KindLetterChoosesIconWordAndBeep)
{
    struct Case { char kind; int16_t icon; const char* word; bool beeps; } cases[] = {
        {'C', 2, "Caution", true}, {'c', 2, "Caution", true}, {'N', 1, "Note", true},
        {'n', 1, "Note", true},    {'S', 0, "Stop", true},    {'s', 0, "Stop", true},
        {'W', 2, "Warning", true}, {'w', 2, "Warning", true}, {'M', -1, "", false},
        {'x', -1, "", false},
    };
    for (const auto& c : cases) {
        host.dialogs.clear();
        host.beeps = 0;
        VariableDlg(c.kind, "text", "OK", "", "");
        ASSERT_EQ(host.dialogs.size(), 1u);
        EXPECT_EQ(host.dialogs[0].iconID, c.icon) << c.kind;
        EXPECT_EQ(host.dialogs[0].kindWord, c.word) << c.kind;
        EXPECT_EQ(host.beeps, c.beeps ? 1 : 0) << c.kind;
    }
}

TEST_F(GeneralDialog, CancelButtonRule)
{
    struct Case { const char* b1; const char* b2; const char* b3; int16_t cancel; } cases[] = {
        {"OK", "Later", "Cancel", 3}, {"Yes", "No", "", 2},      {"OK", "", "", 1},
        {"Save", "Discard", "", 2},   {"No", "Cancel", "", 2},   {"Back", "No", "", 2},
        {"Back", "x", "y", 1},        {"cancel", "No", "", 1},   {"OK", nullptr, nullptr, 1},
        {"N\x98", "Yes", "", 1}, /* N and o-grave fold to NO */         {"Cancel ", "OK", "", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCancelButtonItemNum(c.b1, c.b2, c.b3), c.cancel)
            << c.b1 << "/" << (c.b2 ? c.b2 : "null") << "/" << (c.b3 ? c.b3 : "null");
}

TEST_F(GeneralDialog, ReturnsTheButtonPressedOrMinusOne)
{
    host.answers = {3};
    EXPECT_EQ(VariableDlg('N', "Pick", "A", "B", "C"), 3);
    EXPECT_TRUE(host.dialogs.back().shown[2]);
    host.dialogsFail = true;
    EXPECT_EQ(VariableDlg('N', "Pick", "A", "B", "C"), -1);
    UI_Install(nullptr);
    EXPECT_EQ(VariableDlg('N', "Pick", "A", "B", "C"), -1);
}

TEST(FrontWindow, PassesOverFloatingAndUntitledDocumentWindows)
{
    TestHost host;
    char title[256] = "sentinel";
    GetFrontFileMakerFileWindowTitle(title, sizeof title);
    EXPECT_STREQ(title, "");
    host.AddWindow(20000, "Status");
    host.AddWindow(9, "");
    host.AddWindow(9, "Chemicals");
    host.AddWindow(9, "Sites");
    GetFrontFileMakerFileWindowTitle(title, sizeof title);
    EXPECT_STREQ(title, "Chemicals");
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
    const OSType kSignature = 0x464D5037; /* the host's own signature in the solution */
    EXPECT_EQ(SendDoScript("Handle Messages", kSignature), 0);
    ASSERT_EQ(host.sent.size(), 1u);
    const auto& e = host.sent[0];
    EXPECT_EQ(e.evClass, 0x6D697363u);
    EXPECT_EQ(e.evID, 0x646F7363u);
    EXPECT_EQ(e.target, kSignature);
    EXPECT_EQ(e.mode, 0x61);
    ASSERT_EQ(e.params.size(), 1u);
    EXPECT_EQ(e.params[0].keyword, 0x2D2D2D2Du);
    EXPECT_EQ(e.params[0].type, 0x54455854u);
    EXPECT_EQ(e.params[0].data, "Handle Messages");

    host.sendResult = -600;
    EXPECT_EQ(SendDoScript("x", kSignature), -600);
    EV_InstallTransport(nullptr);
    EXPECT_EQ(SendDoScript("x", kSignature), -600);
}
