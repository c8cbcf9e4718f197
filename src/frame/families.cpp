/*
 * dispatch_table.cpp: the operations of QERN_External in the order in which
 * names are compared. Each family adds its operations here, in this order, as
 * their handlers are built.
 */
#include "common/dialogs.h"
#include "frame/dispatch.h"
#include "fileutils/filefuncs.h"
#include "fileutils/relpath.h"
#include "fileutils/submitids.h"
#include "fileutils/textfuncs.h"
#include "maplists/lst2.h"
#include "maplists/zeb.h"
#include "menus/menus.h"
#include "messaging/friends.h"
#include "messaging/functions.h"
#include "messaging/incoming.h"
#include "messaging/peermenus.h"
#include "plume/plume.h"
#include "reactivity/reactivity.h"
#include "recordsets/recordsets.h"

const QernOperation gQernOperations[] = {
    /* KRT1 family: messaging with peer applications, globals, files and text. */
    {"KRT1Version", KRT1Version},
    {"KRT1TabChar", KRT1TabChar},
    {"KRT1ReturnChar", KRT1ReturnChar},
    {"KRT1DoubleQuoteChar", KRT1DoubleQuoteChar},
    {"KRT1Ascii2Char", KRT1Ascii2Char},
    {"KRT1CallScript", KRT1CallScript},
    {"KRT1ShowMessage", KRT1ShowMessage},
    {"KRT1ResolveRelativePath", KRT1ResolveRelativePath},
    {"KRT1FileExists", KRT1FileExists},
    {"KRT1CopyFile", KRT1CopyFile},
    {"KRT1DeleteFile", KRT1DeleteFile},
    {"KRT1ZipFiles", KRT1ZipFiles},
    {"KRT1UnzipFiles", KRT1UnzipFiles},
    {"KRT1UnzipFilesBatchMode", KRT1UnzipFilesBatchMode},
    {"KRT1AskUserForFileNameToRead", KRT1AskUserForFileNameToRead},
    {"KRT1AskUserForFileNameToWrite", KRT1AskUserForFileNameToWrite},
    {"KRT1SetKnownFriend", KRT1SetKnownFriend},
    {"KRT1SetHandledMessages", KRT1SetHandledMessages},
    {"KRT1SetMessageHandlingScriptTo", KRT1SetMessageHandlingScriptTo},
    {"KRT1SetScriptMenuName", KRT1SetScriptMenuName},
    {"KRT1SetSIGNPSIG", KRT1SetSIGNPSIG},
    {"KRT1SetStartupDocument", KRT1SetStartupDocument},
    {"KRT1InitIAC", KRT1InitIAC},
    {"KRT1SetGlobal", KRT1SetGlobal},
    {"KRT1AppendToGlobal", KRT1AppendToGlobal},
    {"KRT1UnsetGlobal", KRT1UnsetGlobal},
    {"KRT1GetGlobal", KRT1GetGlobal},
    {"KRT1GetGlobalList", KRT1GetGlobalList},
    {"KRT1AttachScriptToGlobal", KRT1AttachScriptToGlobal},
    {"KRT1EnableGlobalScript", KRT1EnableGlobalScript},
    {"KRT1DisableGlobalScript", KRT1DisableGlobalScript},
    {"KRT1ClearOutgoingMessage", KRT1ClearOutgoingMessage},
    {"KRT1SendMessageTo", KRT1SendMessageTo},
    {"KRT1SetParameter", KRT1SetParameter},
    {"KRT1AppendToParameter", KRT1AppendToParameter},
    {"KRT1ClearIncomingMessage", KRT1ClearIncomingMessage},
    {"KRT1GetNextMessage", KRT1GetNextMessage},
    {"KRT1GetParameter", KRT1GetParameter},
    {"KRT1GetParameterLST2", KRT1GetParameterLST2},
    {"KRT1GetParameterLST2Line", KRT1GetParameterLST2Line},
    {"KRT1GetParameterLatLong", KRT1GetParameterLatLong},
    {"KRT1IsAppRunning", KRT1IsAppRunning},
    {"KRT1GoToApp", KRT1GoToApp},
    {"KRT1ShowOnMap", KRT1ShowOnMap},
    {"KRT1ProcessLST2ParameterForKartovo", KRT1ProcessLST2ParameterForKartovo},
    {"KRT1SetKartovoSharingMenu", KRT1SetKartovoSharingMenu},
    {"KRT1SetKartovoSharingMenuActions", KRT1SetKartovoSharingMenuActions},
    {"KRT1SetKartovoNoneSelectedGetInfoAlert", KRT1SetKartovoNoneSelectedGetInfoAlert},
    {"KRT1SetKartovoNoneSelectedUnlinkAlert", KRT1SetKartovoNoneSelectedUnlinkAlert},
    {"KRT1SetKartovoNoneSelectedLinkAlert", KRT1SetKartovoNoneSelectedLinkAlert},
    {"KRT1SetKartovoMoreThanOneSelectedLinkAlert", KRT1SetKartovoMoreThanOneSelectedLinkAlert},
    {"KRT1SetKartovoMapInfo", KRT1SetKartovoMapInfo},
    {"KRT1SetKartovoFirstView", KRT1SetKartovoFirstView},
    {"KRT1RenameIncomingLSTAtoLST2", KRT1RenameIncomingLSTAtoLST2},
    {"KRT1CopyIncomingLST2ToOutgoingLST2", KRT1CopyIncomingLST2ToOutgoingLST2},
    {"KRT1SetNuvolSharingMenu", KRT1SetNuvolSharingMenu},
    {"KRT1SetNuvolSharingMenuActions", KRT1SetNuvolSharingMenuActions},
    {"KRT1SetNuvolNoneSelectedGetInfoAlert", KRT1SetNuvolNoneSelectedGetInfoAlert},
    {"KRT1GetBrindleSubmitYearsFromIDs", KRT1GetBrindleSubmitYearsFromIDs},
    {"KRT1ChangeBrindleSubmitIDsInFile", KRT1ChangeBrindleSubmitIDsInFile},
    {"KRT1GetCharsFromFile", KRT1GetCharsFromFile},
    {"KRT1GetListOfFilesInFolder", KRT1GetListOfFilesInFolder},
    {"KRT1GetNthLine", KRT1GetNthLine},
    {"KRT1FileSystemRepresentationFromClassicPath", KRT1FileSystemRepresentationFromClassicPath},
    {"KRT1WaitOneSecond", KRT1WaitOneSecond},
    {"KRT1GetNameOfGlobalThatTriggeredScript", KRT1GetNameOfGlobalThatTriggeredScript},
    {"KRT1BringMeForward", KRT1BringMeForward},
    {"KRT1WriteTextToFile", KRT1WriteTextToFile},
    {"KRT1SetNoUserInterface", KRT1SetNoUserInterface},
    {"KRT1SuppressExtendedAscii", KRT1SuppressExtendedAscii},
    {"KRT1FieldContentsToMerText", KRT1FieldContentsToMerText},
    {"KRT1CloseIAC", KRT1CloseIAC},

    /* VSKO family: database helpers. */
    {"VSKOVersion", VSKOVersion},
    {"VSKOCalculatePlumeDistance", VSKOCalculatePlumeDistance},
    {"VSKOGetPlumePoints", VSKOGetPlumePoints},
    {"VSKONewID", VSKONewID},
    {"VSKO_SetDovaLookupInfo", VSKO_SetDovaLookupInfo},
    {"VSKO_GetDovaLookupInfo", VSKO_GetDovaLookupInfo},
    {"VSKO_SetDovaLinkInfo", VSKO_SetDovaLinkInfo},
    {"VSKO_GetDovaLinkInfo", VSKO_GetDovaLinkInfo},
    {"VSKO_InitFoundSet", VSKO_InitFoundSet},
    {"VSKO_SetNextFoundID", VSKO_SetNextFoundID},
    {"VSKO_GetFoundID", VSKO_GetFoundID},
    {"VSKO_GetNumFoundIDs", VSKO_GetNumFoundIDs},
    {"VSKO_RemoveDuplicateFoundIDs", VSKO_RemoveDuplicateFoundIDs},
    {"VSKO_DisposeFoundSet", VSKO_DisposeFoundSet},
    {"VSKO_TransferFoundSetToBooleanSet", VSKO_TransferFoundSetToBooleanSet},
    {"VSKO_MakeFoundSetFromBooleanSets", VSKO_MakeFoundSetFromBooleanSets},
    {"VSKO_DisposeBooleanSets", VSKO_DisposeBooleanSets},
    {"VSKO_TransferFoundSetToSavedSet", VSKO_TransferFoundSetToSavedSet},
    {"VSKO_TransferSavedSetToFoundSet", VSKO_TransferSavedSetToFoundSet},
    {"VSKO_CopySavedSetToFoundSet", VSKO_CopySavedSetToFoundSet},
    {"VSKO_DisposeSavedSet", VSKO_DisposeSavedSet},
    {"VSKO_UserIsAllowedToEdit", VSKO_UserIsAllowedToEdit},
    {"VSKO_SetUserIsAllowedToEdit", VSKO_SetUserIsAllowedToEdit},
    {"VSKO_GetReactivityCodes", VSKO_GetReactivityCodes},
    {"VSKO_ReactivityCodesToText", VSKO_ReactivityCodesToText},

    /* MENU family: menu interception. */
    {"MENU_Version", MENU_Version},
    {"MENU_ResetMenuItems", MENU_ResetMenuItems},
    {"MENU_GetInterceptedMenuItemString", MENU_GetInterceptedMenuItemString},
    {"MENU_SetMenuHandlingScript", MENU_SetMenuHandlingScript},
    {"MENU_WatchForDoubleClick", MENU_WatchForDoubleClick},
    {"MENU_GetDoubleClickString", MENU_GetDoubleClickString},
    {"MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement",
     MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement},
    {"MENU_DisableMouseWheel", MENU_DisableMouseWheel},

    /* ZEB family: sensitivity-map object lists. */
    {"ZEB_Version", ZEB_Version},
    {"ZEB_ShowOnMapInit", ZEB_ShowOnMapInit},
    {"ZEB_ShownOnMapAppendID", ZEB_ShownOnMapAppendID},
    {"ZEB_ShowOnMapGetLST2", ZEB_ShowOnMapGetLST2},
    {"ZEB_GetInfoInit", ZEB_GetInfoInit},
    {"ZEB_GetInfoGetID", ZEB_GetInfoGetID},
    {"ZEB_GetInfoDispose", ZEB_GetInfoDispose},
    {"ZEB_FindIDsInit", ZEB_FindIDsInit},
    {"ZEB_FindIDsAppendID", ZEB_FindIDsAppendID},
    {"ZEB_FindIDsGetNumIDs", ZEB_FindIDsGetNumIDs},
    {"ZEB_FindIDsGetID", ZEB_FindIDsGetID},
    {"ZEB_FindIDsDispose", ZEB_FindIDsDispose},
    {"ZEB_SetLayerName", ZEB_SetLayerName},
};

const int32_t gQernOperationCount = int32_t(sizeof gQernOperations / sizeof gQernOperations[0]);
