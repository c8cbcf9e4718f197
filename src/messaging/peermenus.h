/*
 * peermenus.h: what the plug-in shows the two main peers on the solution's
 * behalf. The map application (KRT1) and the dispersion-model application
 * (NVL5) each show a sharing menu whose title, items and standard actions the
 * solution sets; the map application also gets the alerts it shows when the
 * user's selection does not suit an action, up to five map folders to open and
 * the area to show first. All of it starts empty, lives for the life of the
 * plug-in and is sent whenever the peer is greeted (GreetFriendAndSendMenus,
 * declared in friends.h). KRT1ShowOnMap asks the map application to show a
 * list of map objects.
 *
 * Codes: 0 success, -3 the map table is full; the sending and list codes pass
 * through. Sending menus, maps and views is never reported. [main-thread]
 */
#ifndef QERN_MESSAGING_PEERMENUS_H
#define QERN_MESSAGING_PEERMENUS_H

#include <cstdint>

#include "common/handles.h"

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

/* Selection alerts, each at most 255 characters; empty: off. The four map
 * application alerts answer its "YROD" reports; the dispersion-model one is
 * kept and never sent. */
extern char sKartovoZeroYRODGetInfoMessage[256];
extern char sKartovoZeroYRODUnlinkMessage[256];
extern char sKartovoZeroYRODLinkMessage[256];
extern char sKartovoMoreThanOneYRODLinkMessage[256];
extern char sNuvolNoChemicalSelectedMessage[256];

/* The map folders the map application opens: an entry with an empty path is
 * free. A folder is sent only while it holds a file "Name.map". */
typedef struct KartovoMapInfo {
    char path[256];    /* classic folder path, resolved; empty: free */
    char options[256]; /* passed to the peer unchanged */
} KartovoMapInfo;

enum { kNumKartovoMaps = 5, kMapTableFullErr = -3 };

extern KartovoMapInfo sKartovoMapInfo[kNumKartovoMaps];
/* The options of a map set without any. */
extern const char kDefaultKartovoMapOptions[];

/* The area the map application shows first, each at most 31 characters:
 * low and high latitude, low and high longitude. Sent only when all four are
 * set. */
extern char sKartovoFirstViewLLAT[32];
extern char sKartovoFirstViewLLNG[32];
extern char sKartovoFirstViewHLAT[32];
extern char sKartovoFirstViewHLNG[32];

/* The options KRT1ShowOnMap sends when neither the message nor the global
 * "OPTN" gives any. */
extern const char kDefaultShowOnMapOptions[];

/* The action code of a word (kStdAction*); 0 for any other word or null. */
uint16_t StringToStdAction(const char* word);

/* Each empties outgoing list 2, builds its message there and sends it; a
 * failure is not reported (the dispersion-model menu beeps). */
/* The map application's menu ("MENU": VERS, PATH, DOC, NAME, ITMS) when it has
 * a title, then one "MAP " (PATH, OPTN) per map folder that holds "Name.map". */
void SendMenuAndMapsToKartovo(void);
/* The dispersion-model application's menu, when it has a title. */
void SendMenuToNuvol(void);
/* "VIEW" (LLAT, LLNG, HLAT, HLNG) when all four are set; a view that cannot be
 * built whole is not sent. */
void SendFirstViewToKartovo(void);

/* For QernResetForTests: every menu, alert, map folder and the first view
 * empty again. */
void PeerMenusResetForTests(void);

/* ---- Handlers ------------------------------------------------------------ */

void KRT1SetKartovoSharingMenu(int32_t funcId, FHandle param, FHandle result);
void KRT1SetKartovoSharingMenuActions(int32_t funcId, FHandle param, FHandle result);
void KRT1SetNuvolSharingMenu(int32_t funcId, FHandle param, FHandle result);
void KRT1SetNuvolSharingMenuActions(int32_t funcId, FHandle param, FHandle result);
void KRT1SetKartovoNoneSelectedGetInfoAlert(int32_t funcId, FHandle param, FHandle result);
void KRT1SetKartovoNoneSelectedUnlinkAlert(int32_t funcId, FHandle param, FHandle result);
void KRT1SetKartovoNoneSelectedLinkAlert(int32_t funcId, FHandle param, FHandle result);
void KRT1SetKartovoMoreThanOneSelectedLinkAlert(int32_t funcId, FHandle param, FHandle result);
void KRT1SetNuvolNoneSelectedGetInfoAlert(int32_t funcId, FHandle param, FHandle result);
void KRT1SetKartovoMapInfo(int32_t funcId, FHandle param, FHandle result);
void KRT1SetKartovoFirstView(int32_t funcId, FHandle param, FHandle result);
void KRT1ShowOnMap(int32_t funcId, FHandle param, FHandle result);

#endif
