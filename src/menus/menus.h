/*
 * menus.h: the MENU module. It runs the solution's scripts on gestures that
 * the host's own scripting cannot see: a double-click, recognised from two
 * quick calls of MENU_WatchForDoubleClick made by the solution's click script,
 * and the user leaving a window that the solution wants to behave like a
 * modal dialog. A script is started by finding its item in the host's menu
 * bar and sending the host its do-script event with the item's name.
 *
 * All state is module-level and lives until the plug-in is unloaded; the
 * settings block is allocated once, zero-filled, on first use. [main-thread]
 */
#ifndef QERN_MENUS_MENUS_H
#define QERN_MENUS_MENUS_H

#include <cstdint>

#include "common/handles.h"

typedef uint32_t OSType;

/* The module's settings block; fixed-width, NUL-terminated texts. */
typedef struct MyGlobals {
    char interceptedMenuItem[64]; /* recorded when the idle watch runs its script */
    char menuTitle[64];           /* menu that holds the handling script, up to 63 characters */
    char menuItemName[64];        /* the handling script's item name, up to 63 characters */
    char modalWindowTitle[256];   /* the watched window's title; empty when none is watched */
} MyGlobals;
static_assert(sizeof(MyGlobals) == 448, "the settings block is 64 + 64 + 64 + 256 bytes");

/* An item of the menu bar. */
typedef struct MyMenuItemInfo {
    int16_t menuID;    /* 1..29 */
    int16_t itemIndex; /* 1-based item number; 0 stands for the menu itself */
} MyMenuItemInfo;

/* A recorded mouse-down; a tick count of 0 means none. */
typedef struct MouseDownRecord {
    uint32_t ticks; /* 60 a second */
    int16_t h, v;   /* local coordinates of the current port */
} MouseDownRecord;

enum {
    kMenuNameBytes = 64,        /* stored menu titles and item names keep 63 characters */
    kMenuTextBytes = 256,       /* a text as the menu bar shows it, up to 255 characters */
    kMenuParamBytes = 256,      /* the settings handlers read 255 characters */
    kDblClickParamBytes = 320,  /* MENU_WatchForDoubleClick reads 319 characters */
    kDblClickSlop = 14,         /* pixels the two clicks may lie apart, either way */
    kHighestMenuID = 29
};

/* The settings block, allocated zero-filled on the first call; null when that
 * one allocation failed (it is never tried again). */
MyGlobals** GetMyGlobalsHandle(void);
/* Gives the settings block back to the host (the module's shutdown); the
 * next use makes a fresh one. */
void DisposeMyGlobalsHandle(void);
/* The MENU module's start-up, idle (the modal-window watch) and shutdown. */
void MENU_Plugin_Startup(void);
void MENU_Plugin_Idle(void);
void MENU_Plugin_Shutdown(void);

/* For QernResetForTests: the block given back, the watches and the flag as
 * at load time. */
void MenusResetForTests(void);
void DoubleClickResetForTests(void);

/* Finds the item named itemName in the menu titled menuTitle (both compared by
 * MenuStrMatches, cut to 63 characters), over menu IDs 1 to 29. An empty item
 * name finds the menu itself (item 0). On success fills *info and copies the
 * item's own text (the menu's title for item 0) into foundText, when given, of
 * kMenuTextBytes; otherwise *info is zeroed, foundText emptied, false returned. */
bool GetMyMenuItemInfoFromCurrentMenuBar(const char* menuTitle, const char* itemName,
                                         MyMenuItemInfo* info, char* foundText);

/* The handling script's item: the configured one, then the fixed fallbacks
 * ("ZEB"/"KARTOVO", "Scripts"/"KARTOVO", ..., "Script"/"***"). itemName, of
 * kMenuTextBytes, receives the found item's text as the menu bar shows it: the
 * name of the script the host runs for that item. */
bool GetMagicMenuItem(MyMenuItemInfo* info, char* itemName);
bool GetMacMagicMenuItemCharCodeAndVirtualKeyCharAndItemName(MyMenuItemInfo* info, char* itemName);

/* The four-character signature of this process; 0 when it cannot be had. */
OSType GetOurApplicationSignature(void);

/* Double-click recognition. */
void AssumeMouseDown(void);
void TransferUsersDoubleClickString(void);

/* Runs the magic item's script; with starOnly, only when that item is "***".
 * Records text as the intercepted item. True when the do-script event went. */
bool HitMenuIfItExistsHelper(bool starOnly, const char* text, bool* found, bool* hit);
bool HitStarStarStarScriptIfItExists(const char* text, bool* found, bool* hit);

/* Window titles equal once a short extension (a last ".", with at most three
 * characters after it) is dropped from each; case counts. */
bool MatchingFileWindowTitles(const char* a, const char* b);

void MENU_Version(int32_t funcId, FHandle param, FHandle result);
void MENU_ResetMenuItems(int32_t funcId, FHandle param, FHandle result);
void MENU_GetInterceptedMenuItemString(int32_t funcId, FHandle param, FHandle result);
void MENU_SetMenuHandlingScript(int32_t funcId, FHandle param, FHandle result);
void MENU_WatchForDoubleClick(int32_t funcId, FHandle param, FHandle result);
void MENU_GetDoubleClickString(int32_t funcId, FHandle param, FHandle result);
void MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement(int32_t funcId, FHandle param,
                                                                 FHandle result);
void MENU_DisableMouseWheel(int32_t funcId, FHandle param, FHandle result);

/* Set and cleared by MENU_DisableMouseWheel; the host offers no way to turn
 * its mouse wheel off, so nothing in the plug-in reads it. */
extern unsigned char gDisableMouseWheel;

/* The settings block, or null after showing "GetMyGlobalsHandleNotInPatch
 * returned nil" (the handlers that need the block use it). */
MyGlobals* MyGlobalsOrReport(void);

#endif
