/*
 * peermenus.h: what the plug-in shows the two main peers on the solution's
 * behalf: the sharing menus of the map application (KRT1) and of the
 * dispersion-model application (NVL5), with their standard actions, and the
 * alerts the map application shows when the user's selection does not suit
 * an action. All of it starts empty and lives for the life of the plug-in.
 * [main-thread]
 */
#ifndef QERN_MESSAGING_PEERMENUS_H
#define QERN_MESSAGING_PEERMENUS_H

#include <cstdint>

typedef uint32_t OSType;

/* A peer's sharing menu: a hit on item n (1 to 10) runs the standard action
 * actions[n - 1]. */
typedef struct PeerMenuInfo {
    char title[64];       /* at most 63 characters; empty: no menu */
    char items[512];      /* the item text, passed to the peer unchanged */
    uint16_t actions[10]; /* kStdAction* of items 1 to 10 */
} PeerMenuInfo;

enum { kNumMenuActions = 10 };

/* The standard actions of menu items, by their words (exact case). */
enum {
    kStdActionNone = 0,        /* any other word: the hit goes to the solution */
    kStdActionGetInfo = 1,     /* "GETINFO": MYOD GETINFO to the map application */
    kStdActionGoToMe = 2,      /* "GOTOME": the host comes to the front */
    kStdActionGetInfoFile = 3, /* "GETINFOFILE": MYOD GETINFOFILE */
    kStdActionGetDovaInfo = 4, /* "GETDOVAINFO": CHM? to the dispersion-model application */
    kStdActionLink = 5,        /* "LINK": MYOD LINK */
    kStdActionUnlink = 6       /* "UNLINK": MYOD UNLINK */
};

extern PeerMenuInfo sKartovoMenuInfo;
extern PeerMenuInfo sNuvolMenuInfo;

/* Selection alerts, each at most 255 characters; empty: off. They answer the
 * map application's "YROD" reports. */
extern char sKartovoZeroYRODGetInfoMessage[256];
extern char sKartovoZeroYRODUnlinkMessage[256];
extern char sKartovoZeroYRODLinkMessage[256];
extern char sKartovoMoreThanOneYRODLinkMessage[256];

#endif
