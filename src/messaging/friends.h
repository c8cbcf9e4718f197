/*
 * friends.h: the peer applications the plug-in knows (its friends), the KRT1
 * module's start-up and shut-down, greetings, finding, launching and bringing
 * applications to the front, and the standard replies to peers.
 *
 * Codes: 0 success, 1 no such standard action, -1 no default installation
 * path, -234 the peer a standard reply needs is not running, -600 no running
 * application with that signature, 4321 the application is not running and
 * was neither found nor launched (the solution then asks the user to start
 * it); errors of the files and processes seams pass through. [main-thread]
 */
#ifndef QERN_MESSAGING_FRIENDS_H
#define QERN_MESSAGING_FRIENDS_H

#include <cstdint>

#include "common/handles.h"

typedef uint32_t OSType;

typedef struct FriendRec {
    OSType sign;    /* the friend's signature; 0 marks a free record */
    OSType psig;    /* the signature of the process that runs it */
    char path[256]; /* classic full path of its application file; may be empty */
} FriendRec;

enum { kNumFriends = 6 };

enum {
    kAppNotLaunchableErr = 4321, /* neither running nor launchable */
    kPeerNotRunningErr = -234,   /* a standard reply's peer is not running */
    kProcNotFoundErr = -600
};

/* Launch flags of SignatureToApp. */
enum {
    kLaunchDontSwitch = 0x0200, /* a running application is not brought forward */
    kLaunchNoFileFlags = 0x0800,
    kLaunchContinue = 0x4000
};

/* ---- The friend table --------------------------------------------------- */

/* Records or updates a friend: the first record whose sign equals sign or
 * whose psig equals psig is overwritten, further matching records are
 * cleared; otherwise the first free record is taken (none free: not
 * recorded). path is kept to 255 characters. A blank (or 0) psig counts as
 * sign. */
void AddFriend(OSType sign, OSType psig, const char* path);
/* The sign of the first friend whose psig is signature; else signature. */
OSType ConnvertIfPSIG(OSType signature);
/* path (256 bytes) := the path of the first friend whose sign or psig is
 * signature, when that path is not empty; else empty. */
void GetFriendsPath(OSType signature, char* path);
/* A copy of record i (0..5) of the table; false for another index. */
bool GetFriendRecord(int32_t index, FriendRec* out);
/* The KRT1 module's start-up and shutdown (its idle routine is in incoming.h). */
void KRT1_Plugin_Startup(void);
void KRT1_Plugin_Shutdown(void);

/* For QernResetForTests: no friends. */
void FriendsResetForTests(void);
/* For QernResetForTests: every messaging list, friend, queued script,
 * handled message, stamp and flag gone (messaging/reset.cpp). */
void MessagingResetForTests(void);

/* ---- Start-up and greetings -------------------------------------------- */

/* text (at least 23 bytes) := "KARTOVO plugin ver 8.0". */
void GetVersionString(char* text);
/* For each friend that is running: GreetFriendAndSendMenus(sign, "HOLA", false). */
void SayHolaToAllFriends(void);
/* For each friend that is running: SayGoodbye(sign). */
void SayGoodbyeToAllFriends(void);
/* 0 when not running; else "BYE " on outgoing list 2, sent to it. */
int16_t SayGoodbye(OSType signature);
/* Sends greeting ("HOLA" or "OKHI") to signature on outgoing list 2, then
 * what the solution set for it: KRT1 gets its first view (when firstView: it
 * was launched just now), its menu and its maps, NVL5 its menu (peermenus.cpp). */
void GreetFriendAndSendMenus(OSType signature, const char* greeting, bool firstView);

/* ---- Processes ----------------------------------------------------------- */

bool AppIsRunning(OSType signature);
/* 0 when an application with the signature is running, else -600. */
int16_t FindRunningAppBySignature(OSType signature);
/* Finds the application and, with mode 2, brings it forward (unless flags hold
 * kLaunchDontSwitch) or launches it: by its friend's path, else by its default
 * installation path (4321 when neither gives a launchable file, or the launch
 * from the default path fails). *launched tells whether it was launched. */
int16_t SignatureToApp(OSType signature, bool* launched, int16_t mode, int32_t flags);
/* Launches the application file at the classic path; *launched on success. */
int16_t LaunchApplicationFromSpec(OSType signature, const char* classicPath, int32_t flags,
                                  bool* launched);
/* Launches the executable regular file at the classic path as signature:
 * without kLaunchDontSwitch it comes to the front. */
int16_t LaunchIt(const char* classicPath, OSType signature, int32_t flags);
/* A running application is left where it is; a missing one is launched in the
 * background. Every send runs this first. */
int16_t MakeSureAppIsRunning(OSType signature, bool* launched);
/* A running application is brought forward; a missing one launched in front. */
int16_t BringApplicationForward(OSType signature);
/* path (256 bytes) := the Applications folder and the first existing default
 * candidate for signature; -1 when none exists. */
int16_t GetDefaultPath(OSType signature, char* path);

/* Makes this process the front process, then asks signature to do the same
 * ("FRWD"); returns the error of the first step. */
int16_t BringMeForward(OSType signature);
int16_t AskOtherApplicationToBringMeForward(OSType signature);

/* ---- Standard replies (outgoing list 2) --------------------------------- */

int16_t SendStdMYODToKartovo(int16_t action);
int16_t SendStdCHMQToNUVOL(void);
int16_t SendStopAlertToKartovo(const char* text);

/* ---- Handlers ------------------------------------------------------------ */

void KRT1SetKnownFriend(int32_t funcId, FHandle param, FHandle result);
void KRT1IsAppRunning(int32_t funcId, FHandle param, FHandle result);
void KRT1GoToApp(int32_t funcId, FHandle param, FHandle result);
void KRT1BringMeForward(int32_t funcId, FHandle param, FHandle result);

#endif
