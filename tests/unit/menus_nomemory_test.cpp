/*
 * menus_nomemory_test.cpp: the MENU family on a machine that could not give
 * it its settings block. The block is asked for once per process, so this
 * program makes that one allocation fail before anything else runs: the
 * settings handlers then say so, double-clicks still start the fallback
 * scripts, and the modal-window watch does nothing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menus/menus.h"
#include "test_host.h"

namespace {

using qern::test::TestHost;
using qern::test::TestMenu;

const char kNilMsg[] = "GetMyGlobalsHandleNotInPatch returned nil";

std::string FirstLine(const std::string& alert)
{
    return alert.substr(0, alert.find('\r'));
}

class MenusWithoutSettings : public ::testing::Test {
protected:
    TestHost host;

    void SetUp() override
    {
        static bool sRefused = false;
        if (!sRefused) {
            /* The parameter handle (made at its size), the result handle,
             * then the settings block. */
            host.services.FailAllocation(3);
            host.Call("MENU_ResetMenuItems", "");
            host.services.FailAllocation(0);
            auto alerts = host.TakeAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            ASSERT_EQ(FirstLine(alerts[0]), kNilMsg);
            sRefused = true;
        }
        host.menus = {TestMenu{1, "Scripts", {"Handle Click", "***"}}};
    }
};

TEST_F(MenusWithoutSettings, SayTheBlockIsMissing)
{
    struct Case { const char* name; const char* param; } cases[] = {
        {"MENU_SetMenuHandlingScript", "Scripts|Handle Click"},
        {"MENU_SetMenuHandlingScript", "no bar"},
        {"MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form"},
        {"MENU_DisableMouseWheel", "true"},
        {"MENU_ResetMenuItems", ""},
        {"MENU_GetInterceptedMenuItemString", ""},
    };
    for (const auto& c : cases) {
        gDisableMouseWheel = 0;
        EXPECT_EQ(host.Call(c.name, c.param), "") << c.name;
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_EQ(FirstLine(alerts[0]), kNilMsg) << c.name;
        EXPECT_EQ(gDisableMouseWheel, 0) << c.name;
    }
    EXPECT_EQ(host.Call("MENU_Version", ""), "MENU plugin ver 8.0");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(MenusWithoutSettings, StillStartTheFallbackScriptOnADoubleClick)
{
    host.Call("MENU_SetMenuHandlingScript", "Scripts|Handle Click"); /* not kept */
    host.TakeAlerts();
    host.Call("MENU_WatchForDoubleClick", "Open|REC7");
    host.ticks += 10;
    host.Call("MENU_WatchForDoubleClick", "Open|REC7");
    ASSERT_EQ(host.sent.size(), 1u);
    /* Without a processes seam the signature is unknown: the event goes to 0. */
    EXPECT_EQ(host.sent[0].target, 0u);
    ASSERT_EQ(host.sent[0].params.size(), 1u);
    EXPECT_EQ(host.sent[0].params[0].data, "***");
    EXPECT_EQ(host.Call("MENU_GetDoubleClickString", ""), "Open");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(MenusWithoutSettings, WatchNoWindow)
{
    host.AddWindow(9, "Contacts");
    host.Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form");
    host.TakeAlerts();
    for (int i = 0; i < 3; ++i)
        host.services.Idle(0);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.TakeAlerts().empty());
}

} // namespace
