/*
 * reset.cpp: the messaging family's state disposed (for QernResetForTests):
 * every data list and its values, the friend table, the script queue, the
 * handled-message table, the tick stamps and the flags, the peer menus.
 */
#include <cstring>

#include "common/datalists.h"
#include "messaging/friends.h"
#include "messaging/incoming.h"
#include "messaging/peermenus.h"

void MessagingResetForTests(void)
{
    DisposeDataLists();
    gNameOfGlobalThatTriggeredScript[0] = '\0';
    FriendsResetForTests();
    memset(gDeferredScript, 0, sizeof gDeferredScript);
    gLastSetParameterCallTicks = gLastGetParameterCallTicks = 0;
    gLastGetNextMessageCallTicks = gLastSentDoScriptTicks = 0;
    gHaveSendDoScriptAndWaitingForGetNextMessage = false;
    gHaveGottenAnIncomingMessageButNotClearedIt = false;
    gInPlugin_Idle = false;
    KRT1SetHandledMessages(-1, nullptr, nullptr); /* no parameter: an empty table */
    PeerMenusResetForTests();
}
