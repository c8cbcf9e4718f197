/*
 * menus.cpp: the MENU module's settings block, the search of the host's menu
 * bar for the handling script's item, and the handlers that only keep
 * settings (the handling script, the mouse-wheel flag, the reset check).
 */
#include "menus/menus.h"

#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "common/strings.h"
#include "platform/processes.h"
#include "platform/ui.h"

static const char kNoGlobalsMsg[] = "GetMyGlobalsHandleNotInPatch returned nil";
static const char kNoBarMsg[] = "Vertical bar expected in MENU_SetMenuHandlingScript parameter";

// Null together with a set gHaveInitedGlobals means the allocation was tried and failed; null with
// the flag clear means it has not been tried yet.
static MyGlobals** gMyGlobalsHandle = nullptr;
static unsigned char gHaveInitedGlobals = 0;
unsigned char gDisableMouseWheel = 0;

static void SetResultOrReport(int32_t funcId, FHandle result, const char* text)
{
    int16_t err = SetResultsHandle(result, text);
    if (err != 0) ReportErrorToUser(funcId, err);
}

/* The block comes from the host's memory once; a failed allocation is final,
 * so that a machine short of memory is not asked again on every call. */
static void InitMyGlobalsHandle(void)
{
    gHaveInitedGlobals = 1;
    OwnedHandle h(HostNewHandle(int32_t(sizeof(MyGlobals))));
    if (h == nullptr || HostGetHandleSize(h.get()) != int32_t(sizeof(MyGlobals))) return;
    memset(*h, 0, sizeof(MyGlobals));
    gMyGlobalsHandle = reinterpret_cast<MyGlobals**>(h.release());
}

MyGlobals** GetMyGlobalsHandle(void)
{
    if (!gHaveInitedGlobals) InitMyGlobalsHandle();
    return gMyGlobalsHandle;
}

// Clearing the flag as well lets the next GetMyGlobalsHandle allocate a fresh, empty block; the
// settings kept so far are lost.
void DisposeMyGlobalsHandle(void)
{
    if (gMyGlobalsHandle != nullptr)
        HostDisposeHandle(reinterpret_cast<FHandle>(gMyGlobalsHandle));
    gMyGlobalsHandle = nullptr;
    gHaveInitedGlobals = 0;
}

// The pointer returned leads into a handle that is not locked here, so callers finish with it
// before they hand control back to the host.
MyGlobals* MyGlobalsOrReport(void)
{
    MyGlobals** g = GetMyGlobalsHandle();
    if (g == nullptr) {
        ReportErrorMsgToUser(kNoGlobalsMsg);
        return nullptr;
    }
    return *g;
}

/* Menu bar indexes by menu ID; -1 where no menu has that ID. The first menu
 * with an ID wins. */
static void IndexMenusByID(int32_t indexOf[kHighestMenuID + 1])
{
    // The mark is -1 because 0 is a valid menu bar index.
    for (int32_t id = 0; id <= kHighestMenuID; ++id) indexOf[id] = -1;
    int32_t count = UI_MenuCount();
    for (int32_t i = 0; i < count; ++i) {
        UI_MenuInfo m;
        if (!UI_MenuAt(i, &m)) break;
        // The range test keeps the write inside indexOf; a menu with an ID outside 1 to
        // kHighestMenuID is therefore not found by the search.
        if (m.menuID >= 1 && m.menuID <= kHighestMenuID && indexOf[m.menuID] < 0)
            indexOf[m.menuID] = i;
    }
}

// Both outputs may be null and are cleared first, so a failed search leaves {0, 0} and an empty
// text. A foundText that is given must hold kMenuTextBytes.
bool GetMyMenuItemInfoFromCurrentMenuBar(const char* menuTitle, const char* itemName,
                                         MyMenuItemInfo* info, char* foundText)
{
    MyMenuItemInfo none = {0, 0};
    if (info != nullptr) *info = none;
    if (foundText != nullptr) foundText[0] = '\0';
    if (menuTitle == nullptr || itemName == nullptr) return false;
    char title[kMenuNameBytes];
    char name[kMenuNameBytes];
    BoundedCopy(title, menuTitle, int32_t(sizeof title));
    BoundedCopy(name, itemName, int32_t(sizeof name));

    int32_t indexOf[kHighestMenuID + 1];
    IndexMenusByID(indexOf);
    // Goes by ascending menu ID, not by position in the bar: of two menus with the same title and
    // IDs 9 and 4, the one with ID 4 is taken even if it stands further right.
    for (int16_t id = 1; id <= kHighestMenuID; ++id) {
        if (indexOf[id] < 0) continue;
        UI_MenuInfo m;
        if (!UI_MenuAt(indexOf[id], &m) || !MenuStrMatches(m.title, title)) continue;
        /* The first menu of that title is the menu; its items decide. */
        int16_t found = -1;
        char text[kMenuTextBytes];
        // An empty item name asks for the menu itself: the index is 0, which no item has since
        // items count from 1, and the text is the title.
        if (name[0] == '\0') {
            found = 0;
            BoundedCopy(text, m.title, int32_t(sizeof text));
        } else {
            for (int32_t item = 1; item <= m.itemCount; ++item) {
                if (UI_MenuItemText(indexOf[id], int16_t(item), text, int32_t(sizeof text)) &&
                    MenuStrMatches(text, name)) {
                    found = int16_t(item);
                    break;
                }
            }
        }
        if (found < 0) return false;
        if (info != nullptr) {
            info->menuID = id;
            info->itemIndex = found;
        }
        if (foundText != nullptr) BoundedCopy(foundText, text, kMenuTextBytes);
        return true;
    }
    return false;
}

// Tries title and item pairs in order of preference and stops at the first one in the bar. Each
// attempt clears the outputs, so after a failure they hold nothing from an earlier one.
bool GetMagicMenuItem(MyMenuItemInfo* info, char* itemName)
{
    struct Attempt {
        const char* title;
        const char* item;
    };
    char title[kMenuNameBytes] = "";
    char name[kMenuNameBytes] = "";
    // Without the block the built-in names below are still tried, and no error is shown.
    MyGlobals** g = GetMyGlobalsHandle();
    if (g != nullptr) {
        BoundedCopy(title, (*g)->menuTitle, int32_t(sizeof title));
        BoundedCopy(name, (*g)->menuItemName, int32_t(sizeof name));
    }
    // Room for the longest case: 3 attempts with a script name and a title, plus the 5 built-in
    // ones. With a name but no title there are 7, with no name 5.
    Attempt attempts[8];
    int32_t n = 0;
    if (name[0] != '\0') {
        if (title[0] != '\0') attempts[n++] = Attempt{title, name};
        attempts[n++] = Attempt{"Scripts", name};
        attempts[n++] = Attempt{"Script", name};
    }
    attempts[n++] = Attempt{"ZEB", "KARTOVO"};
    attempts[n++] = Attempt{"Scripts", "KARTOVO"};
    attempts[n++] = Attempt{"Script", "KARTOVO"};
    attempts[n++] = Attempt{"Scripts", "***"};
    attempts[n++] = Attempt{"Script", "***"};
    for (int32_t i = 0; i < n; ++i)
        if (GetMyMenuItemInfoFromCurrentMenuBar(attempts[i].title, attempts[i].item, info, itemName))
            return true;
    return false;
}

bool GetMacMagicMenuItemCharCodeAndVirtualKeyCharAndItemName(MyMenuItemInfo* info, char* itemName)
{
    return GetMagicMenuItem(info, itemName);
}

OSType GetOurApplicationSignature(void)
{
    return PROC_CurrentSignature();
}

void MENU_Version(int32_t funcId, FHandle /*param*/, FHandle result)
{
    SetResultOrReport(funcId, result, "MENU plugin ver 8.0");
}

void MENU_ResetMenuItems(int32_t /*funcId*/, FHandle /*param*/, FHandle /*result*/)
{
    /* The plug-in puts no menu items of its own in the bar: nothing to reset. */
    MyGlobalsOrReport();
}

// Reading consumes the string: a second call gives an empty result until a new one is stored.
void MENU_GetInterceptedMenuItemString(int32_t funcId, FHandle /*param*/, FHandle result)
{
    MyGlobals* g = MyGlobalsOrReport();
    if (g == nullptr) return;
    char text[kMenuNameBytes];
    // Copied out first, so that the block is no longer needed when the result is set.
    BoundedCopy(text, g->interceptedMenuItem, int32_t(sizeof text));
    g->interceptedMenuItem[0] = '\0';
    SetResultOrReport(funcId, result, text);
}

void MENU_SetMenuHandlingScript(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    char text[kMenuParamBytes];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    MyGlobals* g = MyGlobalsOrReport();
    if (g == nullptr) return;
    // Splits at the first bar only: "Scripts|A|B" gives the title "Scripts" and the item "A|B".
    // Without a bar the previous settings stay as they were.
    char* bar = strchr(text, '|');
    if (bar == nullptr) {
        ReportErrorMsgToUser(kNoBarMsg);
        return;
    }
    *bar = '\0';
    BoundedCopy(g->menuTitle, text, int32_t(sizeof g->menuTitle));
    BoundedCopy(g->menuItemName, bar + 1, int32_t(sizeof g->menuItemName));
}

void MENU_DisableMouseWheel(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    char text[kMenuParamBytes];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    if (MyGlobalsOrReport() == nullptr) return;
    StrToUpper(text);
    // Upper-casing makes "true" count too. Any other text, an empty one included, sets the flag to
    // 0 without a message.
    gDisableMouseWheel = (strcmp(text, "TRUE") == 0 || strcmp(text, "1") == 0) ? 1 : 0;
}
