/*
 * modalwatch.cpp: the modal-window watch and the MENU module routines. The
 * solution names a window that should behave like a modal dialog; when the
 * user brings another window to the front and leaves it there for a second
 * idle call, the solution's "***" script runs, once per title set.
 */
#include <cstring>

#include "common/dialogs.h"
#include "common/strings.h"
#include "menus/menus.h"

static uint16_t gStarStarStarIdleCount = 0;
static unsigned char gInPlugin_Idle = 0;

/* Drops a last "." and what follows when that is at most 4 characters. */
static void StripShortExtension(char* title)
{
    char* dot = strrchr(title, '.');
    if (dot != nullptr && strlen(dot) <= 4) *dot = '\0';
}

bool MatchingFileWindowTitles(const char* a, const char* b)
{
    char ca[256];
    char cb[256];
    BoundedCopy(ca, a != nullptr ? a : "", int32_t(sizeof ca));
    BoundedCopy(cb, b != nullptr ? b : "", int32_t(sizeof cb));
    StripShortExtension(ca);
    StripShortExtension(cb);
    return strcmp(ca, cb) == 0;
}

bool HitMenuIfItExistsHelper(bool starOnly, const char* text, bool* found, bool* hit)
{
    *found = false;
    *hit = false;
    MyMenuItemInfo info;
    char itemName[kMenuTextBytes];
    if (!GetMacMagicMenuItemCharCodeAndVirtualKeyCharAndItemName(&info, itemName)) return false;
    MyGlobals** g = GetMyGlobalsHandle();
    if (g == nullptr) return false;
    if (starOnly && strcmp(itemName, "***") != 0) return false;
    *found = true;
    *hit = true;
    BoundedCopy((*g)->interceptedMenuItem, text != nullptr ? text : "",
                int32_t(sizeof (*g)->interceptedMenuItem));
    return SendDoScript(itemName, GetOurApplicationSignature()) == 0;
}

bool HitStarStarStarScriptIfItExists(const char* text, bool* found, bool* hit)
{
    return HitMenuIfItExistsHelper(true, text, found, hit);
}

void MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement(int32_t /*funcId*/, FHandle param,
                                                                 FHandle /*result*/)
{
    char text[kMenuParamBytes];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    gStarStarStarIdleCount = 0;
    MyGlobals* g = MyGlobalsOrReport();
    if (g == nullptr) return;
    BoundedCopy(g->modalWindowTitle, text, int32_t(sizeof g->modalWindowTitle));
}

static void WatchModalWindow(void)
{
    MyGlobals** g = GetMyGlobalsHandle();
    if (g == nullptr) return;
    /* As much of the front title as is kept of the watched one, so that a
     * window of the longest title still matches itself. */
    char front[sizeof (*g)->modalWindowTitle];
    GetFrontFileMakerFileWindowTitle(front, int32_t(sizeof front));
    if ((*g)->modalWindowTitle[0] == '\0' || MatchingFileWindowTitles(front, (*g)->modalWindowTitle)) {
        gStarStarStarIdleCount = 0;
        return;
    }
    /* The first idle call with another window in front passes: the watched
     * window may be on its way back. */
    if (++gStarStarStarIdleCount < 2) return;
    bool found = false;
    bool hit = false;
    HitStarStarStarScriptIfItExists("", &found, &hit);
    (*g)->modalWindowTitle[0] = '\0';
}

void MENU_Plugin_Startup(void) {}

void MENU_Plugin_Idle(void)
{
    if (gInPlugin_Idle) return;
    gInPlugin_Idle = 1;
    WatchModalWindow();
    gInPlugin_Idle = 0;
}

/* The settings block goes back to the host, so that a host unloading the
 * plug-in finds nothing of it left. */
void MENU_Plugin_Shutdown(void)
{
    DisposeMyGlobalsHandle();
}

void MenusResetForTests(void)
{
    DisposeMyGlobalsHandle();
    DoubleClickResetForTests();
    gDisableMouseWheel = 0;
    gStarStarStarIdleCount = 0;
    gInPlugin_Idle = 0;
}
