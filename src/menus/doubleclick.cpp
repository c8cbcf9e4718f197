/*
 * doubleclick.cpp: double-click recognition. The host tells the solution of
 * single clicks only; the solution's click script calls
 * MENU_WatchForDoubleClick with a message and a context (what was clicked),
 * and two calls close together in time and place with the same context make
 * a double-click. The handling script then reads the message with
 * MENU_GetDoubleClickString. A recognised double-click consumes both
 * mouse-downs, so one gesture never fires twice.
 */
#include <cstring>

#include "common/dialogs.h"
#include "common/strings.h"
#include "menus/menus.h"
#include "platform/clock.h"
#include "platform/ui.h"

static MouseDownRecord gMostRecentMouseDown = {0, 0, 0};
static MouseDownRecord g2ndMostRecentMouseDown = {0, 0, 0};
static char gLookingForDblClickMsg[kMenuNameBytes] = "";
static char gFoundDblClickMsg[kMenuNameBytes] = "";
static char sPrevSecondParam[kMenuParamBytes] = "";

void DoubleClickResetForTests(void)
{
    gMostRecentMouseDown = MouseDownRecord{0, 0, 0};
    g2ndMostRecentMouseDown = MouseDownRecord{0, 0, 0};
    gLookingForDblClickMsg[0] = 0;
    gFoundDblClickMsg[0] = 0;
    sPrevSecondParam[0] = 0;
}

void AssumeMouseDown(void)
{
    g2ndMostRecentMouseDown = gMostRecentMouseDown;
    gMostRecentMouseDown.ticks = TickCount();
    UI_Mouse(&gMostRecentMouseDown.h, &gMostRecentMouseDown.v);
}

void TransferUsersDoubleClickString(void)
{
    BoundedCopy(gFoundDblClickMsg, gLookingForDblClickMsg, int32_t(sizeof gFoundDblClickMsg));
    gLookingForDblClickMsg[0] = '\0';
}

static int32_t Distance(int16_t a, int16_t b)
{
    int32_t d = int32_t(a) - int32_t(b);
    return d < 0 ? -d : d;
}

/* The second click may come up to 1.3 double-click times after the first:
 * the solution's script runs between the click and the call. The time is the
 * tick difference modulo 2^32, so a pair of clicks across the wrap of the
 * tick count counts like any other. */
static bool IsDoubleClick(const MouseDownRecord& p, const MouseDownRecord& m)
{
    if (p.ticks == 0) return false;
    uint64_t limit = uint64_t(UI_DoubleClickTime()) * 13u / 10u;
    uint32_t elapsed = m.ticks - p.ticks;
    if (uint64_t(elapsed) > limit) return false;
    return Distance(p.h, m.h) <= kDblClickSlop && Distance(p.v, m.v) <= kDblClickSlop;
}

void MENU_WatchForDoubleClick(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    char text[kDblClickParamBytes];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    bool hasContext = false;
    bool sameContext = false;
    char* bar = strchr(text, '|');
    if (bar != nullptr) {
        *bar = '\0';
        /* Compared as it is kept: a context longer than the 255 characters
         * kept of it is the same context when those characters are. */
        char context[kMenuParamBytes];
        BoundedCopy(context, bar + 1, int32_t(sizeof context));
        hasContext = context[0] != '\0';
        sameContext = strcmp(context, sPrevSecondParam) == 0;
        BoundedCopy(sPrevSecondParam, context, int32_t(sizeof sPrevSecondParam));
    }
    BoundedCopy(gLookingForDblClickMsg, text, int32_t(sizeof gLookingForDblClickMsg));
    gFoundDblClickMsg[0] = '\0';

    AssumeMouseDown();
    if (!(hasContext && sameContext) || !IsDoubleClick(g2ndMostRecentMouseDown, gMostRecentMouseDown))
        return;

    gMostRecentMouseDown.ticks = 0;
    g2ndMostRecentMouseDown.ticks = 0;
    TransferUsersDoubleClickString();
    MyMenuItemInfo info;
    char itemName[kMenuTextBytes];
    /* Without a script to run, or when the event cannot go, nothing is shown:
     * the message stays for MENU_GetDoubleClickString. */
    if (GetMacMagicMenuItemCharCodeAndVirtualKeyCharAndItemName(&info, itemName))
        SendDoScript(itemName, GetOurApplicationSignature());
}

void MENU_GetDoubleClickString(int32_t funcId, FHandle /*param*/, FHandle result)
{
    char text[kMenuNameBytes];
    BoundedCopy(text, gFoundDblClickMsg, int32_t(sizeof text));
    gFoundDblClickMsg[0] = '\0';
    int16_t err = SetResultsHandle(result, text);
    if (err != 0) ReportErrorToUser(funcId, err);
}
