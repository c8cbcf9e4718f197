/*
 * menus_test.cpp: the MENU family through QERN_External: double-click
 * recognition with the test host's clock and mouse, the search of the menu
 * bar for the handling script, the modal-window watch run by idle calls, and
 * the small settings handlers. The do-script events the plug-in sends are
 * read from the event double.
 */
#include "menus/menus.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/processes.h"
#include "test_host.h"

namespace {

using qern::test::SentEvent;
using qern::test::TestHost;
using qern::test::TestMenu;

// TakeScripts compares the target of each sent event with this value. It is nonzero on purpose:
// when no process backend is installed the events go to target 0, so a match proves that the
// plug-in asked the backend for the signature.
const OSType kHostSignature = 0x51485354; /* 'QHST' */

// Stands in for the host application's own signature. The context pointer is ignored because the
// answer is fixed.
OSType CurrentSignatureDouble(void*)
{
    return kHostSignature;
}

// Alert texts separate their lines with a carriage return, not a newline. An alert without one
// comes back whole, since find then gives npos and substr takes everything up to the end.
std::string FirstLine(const std::string& alert)
{
    return alert.substr(0, alert.find('\r'));
}

/* A click of the user as the solution's click script reports it: the clock
 * moves on by dt ticks, the mouse is at (x, y), then the script calls
 * MENU_WatchForDoubleClick with param. */
struct Click {
    // Borrowed, not copied. A Click built from a temporary string's c_str() may be passed straight
    // to Do, but must not be kept after that statement, when the temporary is gone.
    const char* param;
    // Ticks since the previous call, not an absolute time. In the first click of a sequence it
    // hardly matters, as there is no earlier context to pair with.
    uint32_t dt;
    int16_t x, y;
};

// Drives the handlers with a fake clock, mouse, menu bar and window list, and reads back what they
// sent or showed. The handling script, the watched title, the last click and the unread message
// live in the module, not in the host, so Reset runs both before and after a test.
class Menus : public ::testing::Test {
protected:
    TestHost host;
    // Zero-initialised, so that the entries SetUp does not fill stay null. It is a member because
    // it has to remain alive until TearDown has put the earlier backend back.
    PROC_Backend proc_{};
    const PROC_Backend* savedProc_ = nullptr;

    // The earlier backend is read before the double replaces it; the other way round, TearDown
    // would reinstall the double after the fixture is destroyed.
    void SetUp() override
    {
        savedProc_ = PROC_Installed();
        proc_.version = PROC_BACKEND_VERSION;
        proc_.currentSignature = CurrentSignatureDouble;
        PROC_Install(&proc_);
        Reset();
    }
    // Reset comes first, so that its calls still run against the double and the live host.
    void TearDown() override
    {
        Reset();
        PROC_Install(savedProc_);
    }

    /* The module's state outlives a test host: put it back to rest. An empty
     * context cannot pair with the next call, and clears the previous one. */
    void Reset()
    {
        // Has to come first: an allocation failure still armed by a test would otherwise hit one
        // of the calls below and leave part of the state in place.
        host.services.FailAllocation(0);
        // The bar makes this an accepted setting with an empty title and an empty item. An empty
        // parameter would be refused with an alert, and the previous script would stay configured.
        Call("MENU_SetMenuHandlingScript", "|");
        Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "");
        // Without the bar the previous context would survive and could pair with the first click
        // of the next case. The call also discards a message nobody has read.
        Call("MENU_WatchForDoubleClick", "|");
        Call("MENU_GetInterceptedMenuItemString");
        Call("MENU_DisableMouseWheel", "");
        // Sent events and alerts go last, so that anything the calls above caused is dropped too.
        // The clock, mouse, menus, windows, double-click time and send result are not touched
        // here; a test that changes them between cases sets them again itself.
        host.sent.clear();
        host.TakeAlerts();
    }

    std::string Call(const std::string& name, const std::string& param = "")
    {
        return host.Call(name, param);
    }

    // The clock moves before the call, so dt is exactly the gap the handler measures from the
    // previous click. The handler answers with empty text even when it recognises a double-click;
    // the message has to be fetched with MENU_GetDoubleClickString.
    void Do(const Click& c)
    {
        host.ticks += c.dt;
        host.mouseX = c.x;
        host.mouseY = c.y;
        EXPECT_EQ(Call("MENU_WatchForDoubleClick", c.param), "") << c.param;
    }

    /* The names of the scripts asked for since the last call, checking that
     * each went to this host as a do-script event. */
    std::vector<std::string> TakeScripts()
    {
        // The checks below are EXPECT, not ASSERT, because a fatal assertion needs a function
        // returning void. That is why an event without parameters has to be skipped by hand before
        // params[0] is read.
        std::vector<std::string> names;
        for (const SentEvent& e : host.sent) {
            EXPECT_EQ(e.evClass, 0x6D697363u); /* 'misc' */
            EXPECT_EQ(e.evID, 0x646F7363u);    /* 'dosc' */
            EXPECT_EQ(e.target, kHostSignature);
            EXPECT_EQ(e.mode, 0x61);
            EXPECT_EQ(e.params.size(), 1u);
            if (e.params.empty()) continue;
            EXPECT_EQ(e.params[0].keyword, 0x2D2D2D2Du); /* '----' */
            EXPECT_EQ(e.params[0].type, 0x54455854u);    /* 'TEXT' */
            names.push_back(e.params[0].data);
        }
        // Emptying the list makes the next call report just the newer events, which lets callers
        // check the scripts click by click or idle call by idle call.
        host.sent.clear();
        return names;
    }

    // Contains no KARTOVO item, so a double-click with nothing configured ends at "***" in the
    // second menu.
    void ScriptsMenu() { host.menus = {TestMenu{1, "File", {"Open", "Close"}},
                                       TestMenu{2, "Scripts", {"Report", "Handle Click", "***"}}}; }
};

/* ---- double-clicks ---- */

TEST_F(Menus, RecogniseDoubleClicksByTimePlaceAndContext)
{
    // scriptsAfter is a running total with one entry per click. In "third and fourth quick calls"
    // it reads 0, 1, 1, 2: the second click uses up the pair, so the third begins a new one. In "a
    // slow pair, then a quick one" the late second click becomes the start of the next pair, 20
    // ticks before the third. In "far apart in 16 bits" the distance is 65535, which would wrap to
    // -1 and pass as near if it were computed in 16 bits.
    struct Case {
        const char* label;
        uint32_t doubleClickTicks;
        std::vector<Click> clicks;
        std::vector<int> scriptsAfter; /* scripts started so far, after each click */
        std::string message;           /* what MENU_GetDoubleClickString then gives */
    } cases[] = {
        {"double-click", 30, {{"Open|REC7", 5, 100, 100}, {"Open|REC7", 10, 105, 95}}, {0, 1}, "Open"},
        {"different contexts", 30, {{"Open|REC7", 5, 100, 100}, {"Open|REC8", 10, 100, 100}},
         {0, 0}, ""},
        {"empty contexts", 30, {{"Open|", 5, 100, 100}, {"Open|", 10, 100, 100}}, {0, 0}, ""},
        {"no contexts", 30, {{"Open", 5, 100, 100}, {"Open", 10, 100, 100}}, {0, 0}, ""},
        {"third and fourth quick calls", 30,
         {{"Open|R", 5, 0, 0}, {"Open|R", 5, 0, 0}, {"Open|R", 5, 0, 0}, {"Open|R", 5, 0, 0}},
         {0, 1, 1, 2}, "Open"},
        /* 30 ticks x 1.3 = 39; 31 x 1.3 = 40.3, truncated to 40 */
        {"at the time limit", 30, {{"Open|R", 5, 0, 0}, {"Open|R", 39, 0, 0}}, {0, 1}, "Open"},
        {"too slow", 30, {{"Open|R", 5, 0, 0}, {"Open|R", 40, 0, 0}}, {0, 0}, ""},
        {"limit truncated", 31, {{"Open|R", 5, 0, 0}, {"Open|R", 40, 0, 0}}, {0, 1}, "Open"},
        {"limit truncated, too slow", 31, {{"Open|R", 5, 0, 0}, {"Open|R", 41, 0, 0}}, {0, 0}, ""},
        {"a slow pair, then a quick one", 30,
         {{"Open|R", 5, 0, 0}, {"Open|R", 100, 0, 0}, {"Open|R", 20, 0, 0}}, {0, 0, 1}, "Open"},
        {"the clock has not moved", 30, {{"Open|R", 5, 0, 0}, {"Open|R", 0, 0, 0}}, {0, 1}, "Open"},
        {"14 pixels either way", 30, {{"Open|R", 5, 50, 50}, {"Open|R", 5, 36, 64}}, {0, 1}, "Open"},
        {"15 pixels across", 30, {{"Open|R", 5, 50, 50}, {"Open|R", 5, 65, 50}}, {0, 0}, ""},
        {"15 pixels down", 30, {{"Open|R", 5, 50, 50}, {"Open|R", 5, 50, 35}}, {0, 0}, ""},
        {"far apart in 16 bits", 30, {{"Open|R", 5, -32768, 0}, {"Open|R", 5, 32767, 0}},
         {0, 0}, ""},
        {"another message on the second click", 30,
         {{"Open|R", 5, 0, 0}, {"Edit|R", 5, 0, 0}}, {0, 1}, "Edit"},
        {"a call without a bar keeps the context", 30,
         {{"Open|R", 5, 0, 0}, {"Open", 5, 0, 0}, {"Open|R", 5, 0, 0}}, {0, 0, 1}, "Open"},
        {"the message is cut to 63 characters", 30,
         {{"Open|R", 5, 0, 0}, {"Open a record with a long and very descriptive name of 80 characters|R", 5, 0, 0}},
         {0, 1}, "Open a record with a long and very descriptive name of 80 chara"},
        {"an unread message is lost to the next call", 30,
         {{"Open|R", 5, 0, 0}, {"Open|R", 5, 0, 0}, {"Edit|S", 5, 0, 0}}, {0, 1, 1}, ""},
    };
    ScriptsMenu();
    ASSERT_EQ(Call("MENU_SetMenuHandlingScript", "Scripts|Handle Click"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        // Reset has just replaced the setting with an empty one. Without this call the
        // double-clicks would start "***" and the name check below would fail.
        ASSERT_EQ(Call("MENU_SetMenuHandlingScript", "Scripts|Handle Click"), "");
        host.doubleClickTicks = c.doubleClickTicks;
        int started = 0;
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            Do(c.clicks[i]);
            // Collected after each click rather than at the end, so that a script started one
            // click too early or too late is noticed even when the final total is right.
            for (const std::string& name : TakeScripts()) {
                EXPECT_EQ(name, "Handle Click");
                ++started;
            }
            EXPECT_EQ(started, c.scriptsAfter[i]) << "after click " << i + 1;
        }
        // The first read hands the message over and clears it, so the second must find nothing.
        EXPECT_EQ(Call("MENU_GetDoubleClickString"), c.message);
        EXPECT_EQ(Call("MENU_GetDoubleClickString"), "") << "read once";
        EXPECT_TRUE(host.TakeAlerts().empty());
    }
}

// 0xFFFFFFF0 + 20 wraps to 4, and the unsigned difference 4 - 0xFFFFFFF0 is 20 again, within the
// limit. Comparing the two counts directly would make the second click look earlier than the
// first. No script is configured, so the fallback "***" starts.
TEST_F(Menus, PairClicksAcrossTheWrapOfTheTickCount)
{
    ScriptsMenu();
    // The first click has a dt of 0, so it is recorded at exactly this count.
    host.ticks = 0xFFFFFFF0u;
    Do({"Open|REC7", 0, 10, 10});
    Do({"Open|REC7", 20, 10, 10}); /* the tick count is now 4 */
    EXPECT_EQ(TakeScripts(), std::vector<std::string>{"***"});
    EXPECT_EQ(Call("MENU_GetDoubleClickString"), "Open");
}

// The first parameter is 305 characters, below the 319 that are read, so its bar is found.
// Whatever length the context is kept at, the new one must be compared at that same length, or a
// long context would never equal itself.
TEST_F(Menus, CompareLongContextsAsTheyAreKept)
{
    ScriptsMenu();
    std::string context(300, 'c');
    Do({("Open|" + context).c_str(), 5, 0, 0});
    Do({("Open|" + context).c_str(), 5, 0, 0});
    EXPECT_EQ(TakeScripts().size(), 1u) << "the same long context twice";

    /* Only 319 characters are read: a bar past them is no bar. */
    std::string longMessage(330, 'm');
    // The bar is character 331 here. What is read is 319 characters of message without a bar, so
    // neither call supplies a context to pair.
    Do({(longMessage + "|R").c_str(), 5, 0, 0});
    Do({(longMessage + "|R").c_str(), 5, 0, 0});
    EXPECT_TRUE(TakeScripts().empty());
    // The "Open" of the first pair was never fetched. The empty answer shows that a call without a
    // bar discards an unread message as well.
    EXPECT_EQ(Call("MENU_GetDoubleClickString"), "");
}

// The message and the script are independent: a recognised double-click leaves its message to be
// read even if no script is found or the event is refused, and neither failure raises an alert.
TEST_F(Menus, KeepTheMessageWhenNoScriptCanBeStarted)
{
    for (bool noMenus : {true, false}) {
        SCOPED_TRACE(noMenus ? "no menu bar" : "the event cannot go");
        Reset();
        if (noMenus) {
            host.menus.clear();
        } else {
            ScriptsMenu();
            host.sendResult = -600;
        }
        Do({"Open|REC7", 5, 0, 0});
        Do({"Open|REC7", 5, 0, 0});
        // The event double records an event even when it answers with an error, hence 1 in the
        // second round. Without menus no script name is found, so nothing is sent at all.
        EXPECT_EQ(TakeScripts().size(), noMenus ? 0u : 1u);
        EXPECT_EQ(Call("MENU_GetDoubleClickString"), "Open");
        EXPECT_TRUE(host.TakeAlerts().empty()) << "nothing is shown";
        // Reset does not restore the send result, so it is put back here.
        host.sendResult = 0;
    }
}

TEST_F(Menus, ReportAMessageThatCannotBeHandedBack)
{
    ScriptsMenu();
    Do({"Open|REC7", 5, 0, 0});
    Do({"Open|REC7", 5, 0, 0});
    /* The parameter handle (made at its size), the result handle, then the
     * result text. */
    host.services.FailAllocation(3);
    EXPECT_EQ(Call("MENU_GetDoubleClickString"), "");
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Not enough memory to complete this operation."), std::string::npos);
}

/* ---- the menu bar ---- */

TEST_F(Menus, FindTheHandlingScriptInTheMenuBar)
{
    const std::vector<TestMenu> scripts = {
        TestMenu{1, "File", {"Open", "Close"}},
        TestMenu{2, "Scripts", {"Report", "Handle Click", "***"}}};
    struct Case {
        const char* label;
        std::vector<TestMenu> bar;
        const char* setting; /* MENU_SetMenuHandlingScript, or null for none */
        const char* script;  /* the script started by a double-click; null: none */
    } cases[] = {
        {"the configured item", scripts, "Scripts|Handle Click", "Handle Click"},
        {"case, ampersands and dots do not count", scripts, "SCRIPTS|handle click...", "Handle Click"},
        {"ampersands in the setting", scripts, "&Scripts|Handle &Click", "Handle Click"},
        {"the item's own text is the script's name",
         {TestMenu{1, "Scripts", {"Handle Click..."}}}, "Scripts|handle click", "Handle Click..."},
        {"no title: the Scripts menu", scripts, "|Handle Click", "Handle Click"},
        {"no title: the Script menu", {TestMenu{1, "Script", {"Handle Click"}}}, "|Handle Click",
         "Handle Click"},
        {"another menu", {TestMenu{4, "Tools", {"Sort", "On Click"}}}, "Tools|On Click", "On Click"},
        {"the configured menu lacks it, Scripts has it",
         {TestMenu{1, "Tools", {"Sort"}}, TestMenu{2, "Scripts", {"On Click"}}}, "Tools|On Click",
         "On Click"},
        {"a title without an item skips to the fallbacks", scripts, "Scripts|", "***"},
        {"nothing configured: ***", scripts, nullptr, "***"},
        {"KARTOVO in ZEB before KARTOVO in Scripts",
         {TestMenu{1, "Scripts", {"KARTOVO", "***"}}, TestMenu{2, "ZEB", {"Kartovo"}}}, nullptr,
         "Kartovo"},
        {"KARTOVO in Scripts before ***", {TestMenu{1, "Scripts", {"***", "kartovo"}}}, nullptr,
         "kartovo"},
        {"KARTOVO in Script", {TestMenu{1, "Script", {"***", "KARTOVO"}}}, nullptr, "KARTOVO"},
        {"*** in Script", {TestMenu{1, "Script", {"***"}}}, nullptr, "***"},
        {"the configured item before the fallbacks",
         {TestMenu{1, "ZEB", {"KARTOVO"}}, TestMenu{2, "Scripts", {"Handle Click"}}},
         "Scripts|Handle Click", "Handle Click"},
        {"no menu bar", {}, "Scripts|Handle Click", nullptr},
        {"menus without items", {TestMenu{1, "Scripts", {}}, TestMenu{2, "Script", {}}},
         "Scripts|Handle Click", nullptr},
        {"the first menu of a title decides",
         {TestMenu{1, "Scripts", {"Report"}}, TestMenu{2, "Scripts", {"Handle Click"}}},
         "Scripts|Handle Click", nullptr},
        {"of two menus with one ID the first is that ID's menu",
         {TestMenu{2, "Tools", {"Sort"}}, TestMenu{2, "Scripts", {"Handle Click"}}},
         "Scripts|Handle Click", nullptr},
        {"menus are taken by ID, not by place",
         {TestMenu{5, "Scripts", {"Handle Click"}}, TestMenu{2, "Scripts", {"Report"}}},
         "Scripts|Handle Click", nullptr},
        {"menu IDs above 29 are not searched", {TestMenu{30, "Scripts", {"Handle Click"}}},
         "Scripts|Handle Click", nullptr},
        {"8-bit titles fold their accents", {TestMenu{3, "DONNEES", {"TRAITER LE CLIC"}}},
         "Donn\x8E" "es|Traiter le clic", "TRAITER LE CLIC"},
        {"8-bit items are sent as the menu shows them", {TestMenu{3, "Donn\x8E" "es", {"R\x8E" "sum\x8E"}}},
         "donn\x8E" "es|r\x8E" "sum\x8E", "R\x8E" "sum\x8E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        host.menus = c.bar;
        if (c.setting != nullptr) {
            ASSERT_EQ(Call("MENU_SetMenuHandlingScript", c.setting), "");
        }
        Do({"Open|REC7", 5, 0, 0});
        Do({"Open|REC7", 5, 0, 0});
        std::vector<std::string> started = TakeScripts();
        if (c.script == nullptr)
            EXPECT_TRUE(started.empty()) << started.size() << " started";
        else
            EXPECT_EQ(started, std::vector<std::string>{c.script});
        EXPECT_EQ(Call("MENU_GetDoubleClickString"), "Open");
    }
}

// Items count from 1, so "C" in menu 7 gives index 3. An empty item text asks for the menu alone
// and gives index 0. When nothing matches, both numbers become 0 and the text is emptied, so a
// caller never sees leftovers.
TEST_F(Menus, ReportItemsAndMenusByTheirIDAndNumber)
{
    host.menus = {TestMenu{3, "Edit", {"Cut", "Copy"}}, TestMenu{7, "Scripts", {"A", "B", "C"}}};
    struct Case { const char* title; const char* item; bool found; int16_t id, index; } cases[] = {
        {"Scripts", "C", true, 7, 3},
        {"edit", "cut", true, 3, 1},
        {"Scripts", "", true, 7, 0},
        {"Scripts", "D", false, 0, 0},
        {"View", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        MyMenuItemInfo info = {-5, -5}; /* a sentinel the call must overwrite */
        // Starts non-empty so that a failed search which leaves the buffer alone is caught by the
        // check for empty text below.
        char text[kMenuTextBytes] = "sentinel";
        EXPECT_EQ(GetMyMenuItemInfoFromCurrentMenuBar(c.title, c.item, &info, text), c.found)
            << c.title << "|" << c.item;
        EXPECT_EQ(info.menuID, c.id) << c.title << "|" << c.item;
        EXPECT_EQ(info.itemIndex, c.index) << c.title << "|" << c.item;
        if (!c.found) {
            EXPECT_STREQ(text, "");
        }
    }
}

// 29 is the highest menu ID that is searched, so the script sits at the very end of the largest
// bar used here, and finding it means passing over 28 full menus and 499 items.
TEST_F(Menus, SearchAFullMenuBar)
{
    /* 29 menus of 500 items each; the script is the last item of the last. */
    host.menus.clear();
    for (int16_t id = 1; id <= 29; ++id) {
        TestMenu m{id, id == 29 ? "Scripts" : "Menu " + std::to_string(id), {}};
        for (int i = 1; i <= 500; ++i)
            m.items.push_back("Item " + std::to_string(i) + std::string(200, '.'));
        host.menus.push_back(m);
    }
    // Replaces item 500 of menu 29, so the item count stays at 500.
    host.menus.back().items.back() = "Handle Click";
    ASSERT_EQ(Call("MENU_SetMenuHandlingScript", "Scripts|Handle Click"), "");
    Do({"Open|REC7", 5, 0, 0});
    Do({"Open|REC7", 5, 0, 0});
    EXPECT_EQ(TakeScripts(), std::vector<std::string>{"Handle Click"});

    MyMenuItemInfo info;
    // The text buffer is optional: null is passed when just the numbers are wanted.
    EXPECT_TRUE(GetMyMenuItemInfoFromCurrentMenuBar("Scripts", "Handle Click", &info, nullptr));
    EXPECT_EQ(info.menuID, 29);
    EXPECT_EQ(info.itemIndex, 500);
    // The title matches but no item does, so this search has to run through the 500 items and then
    // stop cleanly.
    EXPECT_FALSE(GetMyMenuItemInfoFromCurrentMenuBar("Scripts", "Nowhere", &info, nullptr));
}

// A refused setting raises one alert and leaves the stored script alone. "Other" is a real item of
// the menu, so a parameter that was wrongly accepted could show up as a different script.
TEST_F(Menus, SetTheHandlingScriptOnlyWithABar)
{
    host.menus = {TestMenu{1, "Scripts", {"Handle Click", "Other"}}};
    ASSERT_EQ(Call("MENU_SetMenuHandlingScript", "Scripts|Handle Click"), "");
    struct Case { std::string param; bool stored; } cases[] = {
        {"Scripts Other", false},
        {std::string(260, 'x') + "|Other", false}, /* the bar lies past the 255 characters read */
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("MENU_SetMenuHandlingScript", c.param), "");
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.param.size();
        EXPECT_EQ(FirstLine(alerts[0]),
                  "Vertical bar expected in MENU_SetMenuHandlingScript parameter");
        Do({"Open|REC7", 5, 0, 0});
        Do({"Open|REC7", 5, 0, 0});
        EXPECT_EQ(TakeScripts(), std::vector<std::string>{"Handle Click"}) << "unchanged";
    }
    /* Names are kept to 63 characters: a longer title no longer names the menu. */
    host.menus.push_back(TestMenu{2, std::string(70, 'T'), {"Elsewhere"}});
    // The setting is accepted without an alert, but its title is cut to 63 characters and no
    // longer equals the 70-character menu title. The bar has no KARTOVO or "***" item to fall back
    // on, so nothing starts.
    EXPECT_EQ(Call("MENU_SetMenuHandlingScript", std::string(70, 'T') + "|Elsewhere"), "");
    Do({"Open|REC7", 5, 0, 0});
    Do({"Open|REC7", 5, 0, 0});
    EXPECT_TRUE(TakeScripts().empty());
    EXPECT_TRUE(host.TakeAlerts().empty());
}

/* ---- the modal-window watch ---- */

TEST_F(Menus, RunTheStarScriptWhenTheWatchedWindowIsLeft)
{
    // A null title leaves the window order alone and just lets another idle call pass.
    struct Step {
        const char* front; /* title of the window brought to the front, or null */
        int scripts;       /* "***" scripts started so far */
    };
    struct Case {
        const char* label;
        const char* watched;
        std::vector<Step> steps; /* an idle call after each */
    } cases[] = {
        {"left for two idle calls", "Entry Form",
         {{"Contacts", 0}, {nullptr, 1}, {nullptr, 1}, {"Entry Form", 1}, {"Contacts", 1}, {nullptr, 1}}},
        {"back in front in between", "Entry Form",
         {{"Contacts", 0}, {"Entry Form", 0}, {"Contacts", 0}, {nullptr, 1}}},
        {"the file's extension does not count", "Entry Form",
         {{"Entry Form.fp7", 0}, {nullptr, 0}, {nullptr, 0}}},
        {"a long extension does", "Contacts", {{"Contacts.data", 0}, {nullptr, 1}}},
        {"case does", "Entry Form", {{"entry form", 0}, {nullptr, 1}}},
        {"a floating window is passed over", "Entry Form",
         {{"Palette", 0}, {nullptr, 0}, {nullptr, 0}}},
        {"an untitled document window is passed over", "Entry Form",
         {{"", 0}, {nullptr, 0}, {nullptr, 0}}},
        {"nothing watched", "", {{"Contacts", 0}, {nullptr, 0}, {nullptr, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        ScriptsMenu();
        host.windows.clear();
        // The window has to exist before the steps begin: the passed-over cases depend on it being
        // next in line behind the palette or the untitled window.
        host.AddWindow(9, "Entry Form");
        ASSERT_EQ(Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", c.watched), "");
        int started = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const char* front = c.steps[i].front;
            if (front != nullptr) {
                /* the window comes to the front, opened when it is new */
                std::vector<UI_WindowInfo> rest;
                UI_WindowInfo mine{};
                bool have = false;
                for (const UI_WindowInfo& w : host.windows) {
                    // Just the first window with the title is moved. A second one with the same
                    // title stays among the rest, and the others keep their order.
                    if (!have && std::string(w.title) == front) {
                        mine = w;
                        have = true;
                    } else {
                        rest.push_back(w);
                    }
                }
                host.windows = rest;
                if (have) {
                    host.windows.insert(host.windows.begin(), mine);
                } else {
                    // 20000 is the window kind these tests use for a floating window and 9 the one
                    // for a document window; the watch has to tell them apart. The rotation then
                    // brings the last entry to the front without disturbing the order of the
                    // others.
                    host.AddWindow(std::string(front) == "Palette" ? 20000 : 9, front);
                    std::rotate(host.windows.begin(), host.windows.end() - 1, host.windows.end());
                }
            }
            host.services.Idle(0);
            for (const std::string& name : TakeScripts()) {
                EXPECT_EQ(name, "***");
                ++started;
            }
            EXPECT_EQ(started, c.steps[i].scripts) << "after idle call " << i + 1;
        }
        EXPECT_EQ(Call("MENU_GetInterceptedMenuItemString"), "");
        EXPECT_TRUE(host.TakeAlerts().empty());
    }
}

// Setting a title restarts the count even when the title is unchanged. One idle call before and
// one after the second setting therefore start nothing, and it takes another to reach two.
TEST_F(Menus, StartTheWatchAfreshWithEveryTitle)
{
    ScriptsMenu();
    host.AddWindow(9, "Contacts");
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form");
    host.services.Idle(0);
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form");
    host.services.Idle(0);
    EXPECT_TRUE(TakeScripts().empty()) << "the count restarts with the title";
    host.services.Idle(0);
    EXPECT_EQ(TakeScripts(), std::vector<std::string>{"***"});

    /* An empty title stops the watch. */
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form");
    // Brings the count to one, so a single further idle call would start the script if the empty
    // title did not stop the watch.
    host.services.Idle(0);
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "");
    host.services.Idle(0);
    host.services.Idle(0);
    EXPECT_TRUE(TakeScripts().empty());
}

// The watch goes through the same search as a double-click but runs its result just when that is
// "***". Here the search finds KARTOVO first.
TEST_F(Menus, EndTheWatchEvenWhenNoStarScriptIsTheMagicItem)
{
    /* A KARTOVO item comes before "***": the watch runs nothing, and ends. */
    host.menus = {TestMenu{1, "Scripts", {"KARTOVO", "***"}}};
    host.AddWindow(9, "Contacts");
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form");
    host.services.Idle(0);
    host.services.Idle(0);
    EXPECT_TRUE(TakeScripts().empty());
    // Now the search would find "***", so a watch that was still running would start it within
    // these two idle calls.
    host.menus = {TestMenu{1, "Scripts", {"***"}}};
    host.services.Idle(0);
    host.services.Idle(0);
    EXPECT_TRUE(TakeScripts().empty()) << "the watch ended with the second idle call";

    /* With no window at all, the front title is empty: that is leaving too. */
    host.windows.clear();
    // The title is set again because the earlier watch has ended.
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form");
    host.services.Idle(0);
    host.services.Idle(0);
    EXPECT_EQ(TakeScripts(), std::vector<std::string>{"***"});
}

// The watched title is passed with 259 characters and must be cut to the 255 a window title can
// have. Were the two compared at different lengths, the window in front would count as left and
// "***" would start.
TEST_F(Menus, WatchAWindowWithTheLongestTitle)
{
    ScriptsMenu();
    std::string title(255, 'W');
    host.AddWindow(9, title);
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", title + "WWWW");
    host.services.Idle(0);
    host.services.Idle(0);
    EXPECT_TRUE(TakeScripts().empty()) << "the watched window is in front";
}

/* A nested idle call, made while the watch is sending its event, returns at
 * once: the watch fires once. */
int16_t sNestedSends = 0;
// Replaces the event transport and calls the idle handler from inside a send. The count goes up
// before the nested call and stops it at 5, so the test fails instead of recursing without end if
// nested calls were let through. Returning 0 reports the event as sent.
int16_t NestingSend(void*, const EV_Event*, int32_t)
{
    ++sNestedSends;
    if (sNestedSends < 5)
        MENU_Plugin_Idle();
    return 0;
}

TEST_F(Menus, IgnoreANestedIdleCall)
{
    ScriptsMenu();
    host.AddWindow(9, "Contacts");
    Call("MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement", "Entry Form");
    /* Stays installed until the test host goes; nothing after this sends. */
    static const EV_Transport nesting{EV_TRANSPORT_VERSION, nullptr, NestingSend, nullptr};
    sNestedSends = 0;
    host.services.Idle(0);
    EV_InstallTransport(&nesting);
    host.services.Idle(0);
    EXPECT_EQ(sNestedSends, 1);
}

// A plain TEST, as the comparison needs no host. Each title loses its last dot and what follows
// when that is at most three characters, and this happens once: "a.b.fp7" becomes "a.b", while
// "a.b" becomes "a", so they differ. Case and trailing blanks count.
TEST(MatchingFileWindowTitles, DropShortExtensionsOnly)
{
    struct Case { const char* a; const char* b; bool match; } cases[] = {
        {"Contacts.fp7", "Contacts", true},
        {"Contacts", "Contacts.fp5", true},
        {"Contacts.data", "Contacts", false},
        {"Contacts.", "Contacts", true},
        {"Contacts.fp7", "Contacts.USR", true},
        {"Site.v2.fp7", "Site.v2.fp5", true},
        {"a.b.fp7", "a.b", false}, /* "a.b" loses its ".b" */
        {".fp7", "", true},
        {"contacts", "Contacts", false},
        {"Contacts ", "Contacts", false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchingFileWindowTitles(c.a, c.b), c.match) << c.a << " / " << c.b;
}

/* ---- the small handlers ---- */

TEST_F(Menus, AnswerTheSmallHandlers)
{
    EXPECT_EQ(Call("MENU_Version", "anything"), "MENU plugin ver 8.0");
    EXPECT_EQ(Call("MENU_ResetMenuItems", "anything"), "");
    EXPECT_EQ(Call("MENU_GetInterceptedMenuItemString"), "");

    // "true" in any mix of case and "1" switch the flag on; other text, including an empty one,
    // switches it off. Blanks are not trimmed, so " 1" means off.
    struct Case { const char* param; unsigned char flag; } cases[] = {
        {"true", 1}, {"TRUE", 1}, {"1", 1}, {"yes", 0}, {"", 0}, {" 1", 0}, {"True", 1}, {"0", 0},
    };
    for (const auto& c : cases) {
        // Set to the opposite of what is expected, so that a handler which does not write the flag
        // fails in both directions.
        gDisableMouseWheel = c.flag ? 0 : 1;
        EXPECT_EQ(Call("MENU_DisableMouseWheel", c.param), "");
        EXPECT_EQ(gDisableMouseWheel, c.flag) << c.param;
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

} // namespace
