/*
 * ui_test.cpp: the ui seam's wrappers for the menu bar, the mouse and the
 * double-click time: what they hand on from a backend, what they answer
 * without one, and that they never use a slot an older table lacks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ui.h"
#include "test_host.h"

namespace qern::test {
namespace {

TEST(UiMenus, TheMenuBarIsReadThroughTheBackend)
{
    TestHost host;
    // Menus are addressed by position from 0 and items from 1. Position 1 is therefore the menu
    // with ID 7, and item 2 of menu 0 is "Open\xC9".
    host.menus = {{1, "File", {"New", "Open\xC9"}}, {7, "Scripts", {"Handle Click"}}};
    ASSERT_EQ(UI_MenuCount(), 2);

    UI_MenuInfo info;
    // Filled with a non-zero byte, so that a field the wrapper left unset would show up in the
    // checks.
    memset(&info, 0x2A, sizeof info);
    ASSERT_TRUE(UI_MenuAt(1, &info));
    EXPECT_EQ(info.menuID, 7);
    EXPECT_EQ(info.itemCount, 1);
    EXPECT_STREQ(info.title, "Scripts");

    char text[256];
    ASSERT_TRUE(UI_MenuItemText(0, 2, text, sizeof text));
    EXPECT_STREQ(text, "Open\xC9") << "Mac OS Roman bytes pass as they are";
    ASSERT_TRUE(UI_MenuItemText(1, 1, text, sizeof text));
    EXPECT_STREQ(text, "Handle Click");
}

TEST(UiMenus, WhatIsNotThereIsFalseWithEmptyOutputs)
{
    TestHost host;
    host.menus = {{1, "File", {"New"}}};
    struct Case {
        const char* label;
        int32_t menu;
        int16_t item;
    } cases[] = {
        {"item 0 is the menu itself, not an item", 0, 0},
        {"item past the last", 0, 2},
        {"negative item", 0, -1},
        {"menu past the last", 1, 1},
        {"negative menu", -1, 1},
    };
    for (const Case& c : cases) {
        char text[32];
        // The junk has no terminator, so the empty string expected below can only come from the
        // wrapper clearing the buffer.
        memset(text, 0x2A, sizeof text);
        EXPECT_FALSE(UI_MenuItemText(c.menu, c.item, text, sizeof text)) << c.label;
        EXPECT_STREQ(text, "") << c.label;
    }
    UI_MenuInfo info;
    memset(&info, 0x2A, sizeof info);
    EXPECT_FALSE(UI_MenuAt(1, &info));
    EXPECT_EQ(info.menuID, 0) << "a menu that is not there leaves nothing behind";
    EXPECT_STREQ(info.title, "");
    EXPECT_FALSE(UI_MenuAt(-1, &info));
    // Menu 0 does exist here, so it is the missing output alone that makes these two calls return
    // false.
    EXPECT_FALSE(UI_MenuAt(0, nullptr));
    EXPECT_FALSE(UI_MenuItemText(0, 1, nullptr, 10));
    // With size 0 there is not even room for a terminator, so the byte must stay as it was.
    char one[1] = {'x'};
    EXPECT_FALSE(UI_MenuItemText(0, 1, one, 0)) << "no room at all";
    EXPECT_EQ(one[0], 'x');
}

TEST(UiMenus, LongTextsAreCutToTheirRoom)
{
    TestHost host;
    // Both texts are longer than 255 characters, so they fill a 256-byte buffer up to its
    // terminator. An 8-byte buffer keeps 7 characters, and a cut text still counts as success.
    host.menus = {{3, std::string(400, 'T'), {std::string(300, 'i')}}};
    UI_MenuInfo info;
    ASSERT_TRUE(UI_MenuAt(0, &info));
    EXPECT_EQ(strlen(info.title), 255u);
    char small[8];
    ASSERT_TRUE(UI_MenuItemText(0, 1, small, sizeof small));
    EXPECT_STREQ(small, "iiiiiii");
    char text[256];
    ASSERT_TRUE(UI_MenuItemText(0, 1, text, sizeof text));
    EXPECT_EQ(strlen(text), 255u);
}

TEST(UiPointer, MouseAndDoubleClickTimeComeFromTheBackend)
{
    TestHost host;
    // Starting from 99 proves that the zeros below were written by the call.
    int16_t x = 99, y = 99;
    UI_Mouse(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(UI_DoubleClickTime(), uint32_t(kUI_DefaultDoubleClickTicks));
    // The ends of the int16_t range must come through without being clipped or wrapped.
    host.mouseX = -32768;
    host.mouseY = 32767;
    host.doubleClickTicks = 12;
    UI_Mouse(&x, &y);
    EXPECT_EQ(x, -32768);
    EXPECT_EQ(y, 32767);
    EXPECT_EQ(UI_DoubleClickTime(), 12u);
    UI_Mouse(nullptr, &y); /* either output may be left out */
    EXPECT_EQ(y, 32767);
}

/* A table of version 1: it ends after draw. Slots of version 2 that happen to
 * be filled in memory must not be called. */
int gNewerSlotCalls = 0;
int32_t CountingMenuCount(void*) { return ++gNewerSlotCalls, 5; }
bool CountingMenuAt(void*, int32_t, UI_MenuInfo*) { return ++gNewerSlotCalls, true; }
bool CountingItem(void*, int32_t, int16_t, char*, int32_t) { return ++gNewerSlotCalls, true; }
void CountingMouse(void*, int16_t* x, int16_t* y) { ++gNewerSlotCalls, *x = 5, *y = 5; }
uint32_t CountingDoubleClick(void*) { return ++gNewerSlotCalls, 99u; }

TEST(UiVersions, ATableOfVersionOneIsAnsweredAsIfNoBackendWereThere)
{
    // The installed backend is shared by all callers of the wrappers, so it is remembered here and
    // put back at the end.
    const UI_Backend* before = UI_Installed();
    UI_Backend old{};
    // The version alone must keep the wrappers away from the slots filled in below; testing them
    // for null would not be enough.
    old.version = 1;
    old.menuCount = CountingMenuCount;
    old.menuAt = CountingMenuAt;
    old.menuItemText = CountingItem;
    old.mouse = CountingMouse;
    old.doubleClickTime = CountingDoubleClick;
    UI_Backend none{};
    // The opposite case: the version admits the slots, but they are null, so each must be tested
    // before it is called.
    none.version = UI_BACKEND_VERSION; /* version 2, slots left empty */

    struct Case {
        const char* label;
        const UI_Backend* backend;
    } cases[] = {{"no backend", nullptr}, {"version 1", &old}, {"empty slots", &none}};
    for (const Case& c : cases) {
        // Reset for each row, so that a count belongs to the backend named by its label.
        gNewerSlotCalls = 0;
        UI_Install(c.backend);
        EXPECT_EQ(UI_MenuCount(), 0) << c.label;
        UI_MenuInfo info;
        EXPECT_FALSE(UI_MenuAt(0, &info)) << c.label;
        char text[16] = "sentinel";
        EXPECT_FALSE(UI_MenuItemText(0, 1, text, sizeof text)) << c.label;
        EXPECT_STREQ(text, "") << c.label;
        int16_t x = 7, y = 7;
        UI_Mouse(&x, &y);
        EXPECT_EQ(x, 0) << c.label;
        EXPECT_EQ(y, 0) << c.label;
        EXPECT_EQ(UI_DoubleClickTime(), uint32_t(kUI_DefaultDoubleClickTicks)) << c.label;
        EXPECT_EQ(gNewerSlotCalls, 0) << c.label;
    }
    UI_Install(before);
}

/* A backend that forgets to terminate what it writes. */
bool Unterminated(void*, int32_t, UI_MenuInfo* out)
{
    out->menuID = 2;
    out->itemCount = -4;
    // Fills the title to its last byte and leaves no room for a terminator.
    memset(out->title, 'A', sizeof out->title);
    return true;
}
bool UnterminatedItem(void*, int32_t, int16_t, char* out, int32_t size)
{
    // Uses up all the room it was given, so the wrapper has to end the text itself.
    memset(out, 'B', size_t(size));
    return true;
}

TEST(UiVersions, TheWrappersTerminateWhatABackendWrote)
{
    const UI_Backend* before = UI_Installed();
    UI_Backend sloppy{};
    sloppy.version = UI_BACKEND_VERSION;
    sloppy.menuAt = Unterminated;
    sloppy.menuItemText = UnterminatedItem;
    UI_Install(&sloppy);
    UI_MenuInfo info;
    ASSERT_TRUE(UI_MenuAt(0, &info));
    // The wrapper gives up the last of the 256 bytes for the terminator, which leaves 255 letters;
    // in the same way text[10] below keeps nine.
    EXPECT_EQ(strlen(info.title), 255u);
    EXPECT_EQ(info.itemCount, 0) << "a negative item count reads as none";
    char text[10];
    ASSERT_TRUE(UI_MenuItemText(0, 1, text, sizeof text));
    EXPECT_EQ(std::string(text), "BBBBBBBBB");
    UI_Install(before);
}

} // namespace
} // namespace qern::test
