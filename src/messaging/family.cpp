/*
 * family.cpp: the messaging family's record: the KRT1 operations of messaging
 * with the peer applications: globals, outgoing and incoming messages,
 * friends, application control and the peers' menus. An operation is added
 * here, with the next free position, and on the operations page; nothing else
 * lists it.
 */
#include "messaging/family.h"

#include "messaging/friends.h"
#include "messaging/functions.h"
#include "messaging/incoming.h"
#include "messaging/peermenus.h"

namespace {

const QernOperation kOperations[] = {
    {"KRT1Version", KRT1Version, 1},
    {"KRT1CallScript", KRT1CallScript, 6},
    {"KRT1SetKnownFriend", KRT1SetKnownFriend, 17},
    {"KRT1SetHandledMessages", KRT1SetHandledMessages, 18},
    {"KRT1SetMessageHandlingScriptTo", KRT1SetMessageHandlingScriptTo, 19},
    {"KRT1SetScriptMenuName", KRT1SetScriptMenuName, 20},
    {"KRT1SetSIGNPSIG", KRT1SetSIGNPSIG, 21},
    {"KRT1SetStartupDocument", KRT1SetStartupDocument, 22},
    {"KRT1InitIAC", KRT1InitIAC, 23},
    {"KRT1SetGlobal", KRT1SetGlobal, 24},
    {"KRT1AppendToGlobal", KRT1AppendToGlobal, 25},
    {"KRT1UnsetGlobal", KRT1UnsetGlobal, 26},
    {"KRT1GetGlobal", KRT1GetGlobal, 27},
    {"KRT1GetGlobalList", KRT1GetGlobalList, 28},
    {"KRT1AttachScriptToGlobal", KRT1AttachScriptToGlobal, 29},
    {"KRT1EnableGlobalScript", KRT1EnableGlobalScript, 30},
    {"KRT1DisableGlobalScript", KRT1DisableGlobalScript, 31},
    {"KRT1ClearOutgoingMessage", KRT1ClearOutgoingMessage, 32},
    {"KRT1SendMessageTo", KRT1SendMessageTo, 33},
    {"KRT1SetParameter", KRT1SetParameter, 34},
    {"KRT1AppendToParameter", KRT1AppendToParameter, 35},
    {"KRT1ClearIncomingMessage", KRT1ClearIncomingMessage, 36},
    {"KRT1GetNextMessage", KRT1GetNextMessage, 37},
    {"KRT1GetParameter", KRT1GetParameter, 38},
    {"KRT1GetParameterLatLong", KRT1GetParameterLatLong, 41},
    {"KRT1IsAppRunning", KRT1IsAppRunning, 42},
    {"KRT1GoToApp", KRT1GoToApp, 43},
    {"KRT1ShowOnMap", KRT1ShowOnMap, 44},
    {"KRT1SetKartovoSharingMenu", KRT1SetKartovoSharingMenu, 46},
    {"KRT1SetKartovoSharingMenuActions", KRT1SetKartovoSharingMenuActions, 47},
    {"KRT1SetKartovoNoneSelectedGetInfoAlert", KRT1SetKartovoNoneSelectedGetInfoAlert, 48},
    {"KRT1SetKartovoNoneSelectedUnlinkAlert", KRT1SetKartovoNoneSelectedUnlinkAlert, 49},
    {"KRT1SetKartovoNoneSelectedLinkAlert", KRT1SetKartovoNoneSelectedLinkAlert, 50},
    {"KRT1SetKartovoMoreThanOneSelectedLinkAlert", KRT1SetKartovoMoreThanOneSelectedLinkAlert, 51},
    {"KRT1SetKartovoMapInfo", KRT1SetKartovoMapInfo, 52},
    {"KRT1SetKartovoFirstView", KRT1SetKartovoFirstView, 53},
    {"KRT1SetNuvolSharingMenu", KRT1SetNuvolSharingMenu, 56},
    {"KRT1SetNuvolSharingMenuActions", KRT1SetNuvolSharingMenuActions, 57},
    {"KRT1SetNuvolNoneSelectedGetInfoAlert", KRT1SetNuvolNoneSelectedGetInfoAlert, 58},
    {"KRT1WaitOneSecond", KRT1WaitOneSecond, 65},
    {"KRT1GetNameOfGlobalThatTriggeredScript", KRT1GetNameOfGlobalThatTriggeredScript, 66},
    {"KRT1BringMeForward", KRT1BringMeForward, 67},
    {"KRT1SetNoUserInterface", KRT1SetNoUserInterface, 69},
    {"KRT1CloseIAC", KRT1CloseIAC, 72},
};

} // namespace

const QernFamily kMessagingFamily = {
    .room = "messaging",
    .operations = kOperations,
    .operationCount = QernCount(kOperations),
    .startup = KRT1_Plugin_Startup,
    .idle = KRT1_Plugin_Idle,
    .shutdown = KRT1_Plugin_Shutdown,
    .resetForTests = MessagingResetForTests,
};
