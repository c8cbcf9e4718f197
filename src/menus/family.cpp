/*
 * family.cpp: the menus family's record: the MENU operations: menu
 * interception, double-clicks and the modal-window watch. An operation is
 * added here, with the next free position, and on the operations page; nothing
 * else lists it.
 */
#include "menus/family.h"

#include "menus/menus.h"

namespace {

const QernOperation kOperations[] = {
    {"MENU_Version", MENU_Version, 98},
    {"MENU_ResetMenuItems", MENU_ResetMenuItems, 99},
    {"MENU_GetInterceptedMenuItemString", MENU_GetInterceptedMenuItemString, 100},
    {"MENU_SetMenuHandlingScript", MENU_SetMenuHandlingScript, 101},
    {"MENU_WatchForDoubleClick", MENU_WatchForDoubleClick, 102},
    {"MENU_GetDoubleClickString", MENU_GetDoubleClickString, 103},
    {"MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement",
     MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement, 104},
    {"MENU_DisableMouseWheel", MENU_DisableMouseWheel, 105},
};

} // namespace

const QernFamily kMenusFamily = {
    .room = "menus",
    .operations = kOperations,
    .operationCount = QernCount(kOperations),
    .startup = MENU_Plugin_Startup,
    .idle = MENU_Plugin_Idle,
    .shutdown = MENU_Plugin_Shutdown,
    .resetForTests = MenusResetForTests,
};
