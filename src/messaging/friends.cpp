/*
 * friends.cpp: the friend table, the KRT1 module's start-up and shut-down,
 * greetings, finding and launching peers, bringing processes to the front,
 * and the standard replies (see friends.h).
 *
 * "Running" and launching go through the processes seam; a launch hands the
 * seam the POSIX path of the application file, which it runs itself (no
 * shell) and only when it is an executable regular file.
 */
#include "messaging/friends.h"

#include <cstring>

#include "common/datalists.h"
#include "common/dialogs.h"
#include "common/files.h"
#include "common/strings.h"
#include "messaging/outgoing.h"
#include "platform/files.h"
#include "platform/processes.h"

// Keeps a fixed table that pairs application codes with paths, and uses it to find, launch and
// message other applications. Requests to reach an application go through SignatureToApp, which
// asks the process layer first, then tries the recorded path, then the default locations, and
// records a usable path before launching it. Standard messages are built on outgoing list 2, which
// is emptied before it is filled, so a message in progress there is lost when another one starts.
// Start-up must run before messages are sent, because it resets the lists and the table and sets
// the globals that messages read.
enum { kNoErr = 0, kNoDefaultPathErr = -1, kNoSuchActionErr = 1 };

/* SignatureToApp's mode that brings forward and launches. */
enum { kFindAndLaunchMode = 2 };

static const OSType kKartovoSig = 0x4B525431; /* 'KRT1' */
static const OSType kNuvolSig = 0x4E564C35;   /* 'NVL5' */
static const OSType kVeskoChemSig = 0x564B4348; /* 'VKCH' */

// A record with sign 0 is free, so static zero-filling makes the table start empty. Free records
// can lie between used ones, so searches skip them and do not stop at the first.
static FriendRec sFriend[kNumFriends];

/* ------------------------------------------------------------------------- */
/* The friend table                                                           */
/* ------------------------------------------------------------------------- */

void AddFriend(OSType sign, OSType psig, const char* path)
{
    /* 0 marks a free record: such a friend could never be found again. */
    if (sign == 0) return;
    /* A friend that names no process of its own (a blank PSIG, as some peers
     * greet) runs as itself; matching on the blank code would merge every such
     * friend into one record. */
    if (psig == 0 || IsAllSpacesOSType(psig)) psig = sign;
    // The record matching on either code is kept and further matches are erased, so one
    // application ends with one record. With records (A, P) and (B, Q), adding (A, Q) matches
    // both: the first becomes (A, Q) and the second is freed.
    FriendRec* first = nullptr;
    for (FriendRec& f : sFriend) {
        if (f.sign == 0 || (f.sign != sign && f.psig != psig)) continue;
        if (first == nullptr) {
            first = &f;
        } else {
            memset(&f, 0, sizeof f);
        }
    }
    // A free record is looked for only after the whole table has been searched for a match; taking
    // the first gap at once could leave a duplicate further on.
    if (first == nullptr) {
        for (FriendRec& f : sFriend)
            if (f.sign == 0) {
                first = &f;
                break;
            }
    }
    if (first == nullptr) return; /* the table is full: not recorded */
    // All three fields are overwritten, even in a matched record, so a null or empty path erases
    // the one remembered before.
    first->sign = sign;
    first->psig = psig;
    BoundedCopy(first->path, path != nullptr ? path : "", int32_t(sizeof first->path));
}

// Turns a process code into the sign it is recorded under. With a record (A, P), P gives A; a code
// that matches no psig, A included, comes back unchanged, so callers can pass either kind.
OSType ConnvertIfPSIG(OSType signature)
{
    for (const FriendRec& f : sFriend)
        if (f.sign != 0 && f.psig == signature) return f.sign;
    return signature;
}

// The caller's buffer must hold 256 bytes. It is set empty first, so an unknown friend and a
// friend recorded without a path look the same to the caller.
void GetFriendsPath(OSType signature, char* path)
{
    path[0] = '\0';
    for (const FriendRec& f : sFriend) {
        if (f.sign == 0 || (f.sign != signature && f.psig != signature)) continue;
        if (f.path[0] != '\0') BoundedCopy(path, f.path, 256);
        return;
    }
}

void FriendsResetForTests(void)
{
    memset(sFriend, 0, sizeof sFriend);
}

// Copies the record even when it is free, so a caller walking the table must check sign itself. On
// false, out is not written.
bool GetFriendRecord(int32_t index, FriendRec* out)
{
    if (index < 0 || index >= kNumFriends || out == nullptr) return false;
    *out = sFriend[index];
    return true;
}

/* ------------------------------------------------------------------------- */
/* Start-up, shut-down and greetings                                          */
/* ------------------------------------------------------------------------- */

void GetVersionString(char* text)
{
    // The text needs 23 bytes with its terminator and the copy is unbounded; the start-up routine
    // passes 32.
    strcpy(text, "KARTOVO plugin ver 8.0");
}

void KRT1_Plugin_Startup(void)
{
    char signature[5];
    OSTypeToString(GetAppSignature(), signature);
    char version[32];
    GetVersionString(version);
    char name[256], path[256], folder[256];
    GetAppName(name);
    GetAppFullPathName(path);
    GetAppFolderPathWithDelimiter(folder);

    /* A host that starts the plug-in twice without a shutdown between gets
     * fresh lists, not a second set beside the first. */
    DisposeDataLists();
    // Must follow the disposal: this call only nulls the heads, so running it first would lose the
    // nodes still hanging from them.
    InitDataLists();
    FriendsResetForTests();
    gNameOfGlobalThatTriggeredScript[0] = '\0';

    // These globals are set locked, so removing "*" leaves them in place. The later message code
    // depends on that, for example when it reads "App Signature" to identify the sender.
    SetGlobalFromStr("App Name", true, name);
    SetGlobalFromStr("App Path", true, path);
    SetGlobalFromStr("App Folder with Delim", true, folder);
    SetGlobalFromStr("Error Dialogs", true, "TRUE");
    SetGlobalFromStr("Handle Message Script", true, "KARTOVO");
    SetGlobalFromStr("Plugin Version", true, version);
    SetGlobalFromStr("Script Menu Name", true, "Scripts");
    SetGlobalFromStr("App Signature", true, signature);
    SetGlobalFromStr("App PSIG", true, signature);
    SetGlobalFromStr("App DOC", true, "");
}

void KRT1_Plugin_Shutdown(void)
{
    // The goodbyes are built on outgoing list 2, so they are sent before the lists are disposed.
    SayGoodbyeToAllFriends();
    DisposeDataLists();
}

void SayHolaToAllFriends(void)
{
    /* A greeting may make a friend of its answer's sender: read each record
     * as it stands when its turn comes. */
    for (int i = 0; i < kNumFriends; ++i) {
        OSType sign = sFriend[i].sign;
        if (sign != 0 && AppIsRunning(sign)) GreetFriendAndSendMenus(sign, "HOLA", false);
    }
}

void SayGoodbyeToAllFriends(void)
{
    for (int i = 0; i < kNumFriends; ++i) {
        OSType sign = sFriend[i].sign;
        if (sign != 0 && AppIsRunning(sign)) SayGoodbye(sign);
    }
}

// A peer that is not running counts as success, since there is nobody to tell. The value "BYE "
// carries a trailing space that makes it four characters long.
int16_t SayGoodbye(OSType signature)
{
    if (!AppIsRunning(signature)) return kNoErr;
    DisposeOutgoingMessageParameterList(kStdBehaviorOutgoingList);
    int16_t err = SetOutgoingMessageParameterFromStr("MSSG", "BYE ", kStdBehaviorOutgoingList);
    if (err != kNoErr) {
        DisposeOutgoingMessageParameterList(kStdBehaviorOutgoingList);
        return err;
    }
    return SendMessageToApp(signature, kStdBehaviorOutgoingList);
}

/* ------------------------------------------------------------------------- */
/* Processes                                                                  */
/* ------------------------------------------------------------------------- */

bool AppIsRunning(OSType signature)
{
    // Zero marks a free record and is answered here without asking the process layer.
    return signature != 0 && PROC_IsRunning(signature);
}

int16_t FindRunningAppBySignature(OSType signature)
{
    return AppIsRunning(signature) ? int16_t(kNoErr) : int16_t(kProcNotFoundErr);
}

// Of flags, only kLaunchDontSwitch is examined: with it the application is launched without
// kPROC_InFront, otherwise with it. A path that cannot be converted returns the conversion's error
// and nothing is launched.
int16_t LaunchIt(const char* classicPath, OSType signature, int32_t flags)
{
    char posix[kFS_PathSize];
    int16_t err = FS_ClassicToPosix(classicPath, posix, int32_t(sizeof posix));
    if (err != kNoErr) return err;
    int32_t procFlags = (flags & kLaunchDontSwitch) != 0 ? 0 : int32_t(kPROC_InFront);
    return PROC_Launch(posix, signature, procFlags);
}

int16_t LaunchApplicationFromSpec(OSType signature, const char* classicPath, int32_t flags,
                                  bool* launched)
{
    *launched = false;
    int16_t err = LaunchIt(classicPath, signature, flags | kLaunchNoFileFlags);
    if (err == kNoErr) *launched = true;
    return err;
}

/* Whether a file exists at the classic path and names an item of the file
 * system. */
static bool LaunchableFileAt(const char* classicPath)
{
    if (classicPath[0] == '\0' || !FileExists(classicPath)) return false;
    FS_ItemRef item;
    return GetFSSpecFromFullPath(classicPath, &item) == kNoErr;
}

// Mode 2 brings a running application forward unless kLaunchDontSwitch is set. Any mode above 0
// launches one that is not running; 0 or less only reports whether it runs. launched becomes true
// only when this call started the application, not when it was already running.
int16_t SignatureToApp(OSType signature, bool* launched, int16_t mode, int32_t flags)
{
    *launched = false;
    int16_t err = FindRunningAppBySignature(signature);
    if (err == kNoErr && mode == kFindAndLaunchMode) {
        if ((flags & kLaunchDontSwitch) == 0) return PROC_BringToFront(signature);
        return kNoErr;
    }
    if (err == kProcNotFoundErr && mode > 0) {
        char path[256];
        GetFriendsPath(signature, path);
        if (LaunchableFileAt(path)) {
            // path is a local copy of the recorded one, so rewriting the record here does not
            // disturb the launch below.
            AddFriend(signature, signature, path);
            // A failed launch is not returned; control falls through to the default locations,
            // which may hold a working copy.
            if (LaunchApplicationFromSpec(signature, path, flags, launched) == kNoErr)
                return kNoErr;
        }
        if (GetDefaultPath(signature, path) != kNoErr || !LaunchableFileAt(path))
            return kAppNotLaunchableErr;
        AddFriend(signature, signature, path);
        // The launch's own error is replaced by kAppNotLaunchableErr, the code that KRT1GoToApp
        // answers with "AskUserToLaunch".
        if (LaunchApplicationFromSpec(signature, path, flags, launched) != kNoErr)
            return kAppNotLaunchableErr;
        return kNoErr;
    }
    // Reached with kNoErr when the application runs and mode is not 2, or with the lookup's error
    // when launching was not requested.
    return err;
}

// kLaunchDontSwitch leaves a running application where it is and starts a new one without asking
// for the front. launched may be null when the caller does not need to know.
int16_t MakeSureAppIsRunning(OSType signature, bool* launched)
{
    bool dummy = false;
    return SignatureToApp(signature, launched != nullptr ? launched : &dummy, kFindAndLaunchMode,
                          kLaunchContinue | kLaunchDontSwitch);
}

int16_t BringApplicationForward(OSType signature)
{
    bool launched = false;
    return SignatureToApp(signature, &launched, kFindAndLaunchMode, kLaunchContinue);
}

// Tries the candidates in order and returns the first that exists. The result code decides whether
// path is usable: after a failed search it can still hold the last candidate tried. The buffer
// must hold 256 bytes.
int16_t GetDefaultPath(OSType signature, char* path)
{
    static const char* const kNuvol[] = {"NUVOL Folder:NUVOL.app:Contents:MacOS:NUVOL",
                                         "NUVOL Folder:NUVOL", nullptr};
    static const char* const kKartovo[] = {"KARTOVO Folder:KARTOVO.app:Contents:MacOS:KARTOVO",
                                           "KARTOVO Folder:KARTOVO", nullptr};
    static const char* const kVeskoChem[] = {
        "VESKO Chemicals.app:Contents:MacOS:VESKO Chemicals",
        "VESKO Chemicals.app:Contents:MacOS:VESKOChemicals",
        "VESKOChemicals.app:Contents:MacOS:VESKOChemicals", nullptr};
    path[0] = '\0';
    const char* const* candidates = signature == kNuvolSig       ? kNuvol
                                    : signature == kKartovoSig   ? kKartovo
                                    : signature == kVeskoChemSig ? kVeskoChem
                                                                 : nullptr;
    if (candidates == nullptr) return kNoDefaultPathErr;

    char posix[kFS_PathSize];
    int16_t err = FS_ApplicationsFolder(posix, int32_t(sizeof posix));
    char folder[kFS_PathSize];
    // The candidates are appended directly to folder with no separator added between, so the
    // converted folder has to end in its delimiter.
    if (err == kNoErr) err = FS_PosixToClassic(posix, true, folder, int32_t(sizeof folder));
    if (err != kNoErr) return err;

    for (const char* const* c = candidates; *c != nullptr; ++c) {
        // A long candidate is skipped, not fatal, because a later one may be shorter. With a
        // folder of 220 characters, the first NUVOL candidate (43) makes 263 and is passed over,
        // while the second (18) makes 238 and is tried.
        size_t folderLength = strlen(folder), candidateLength = strlen(*c);
        /* A path that does not fit 255 characters would name another file. */
        if (folderLength + candidateLength > 255) {
            path[0] = '\0';
            continue;
        }
        memcpy(path, folder, folderLength);
        // The extra byte copies the candidate's terminator, which ends the joined path.
        memcpy(path + folderLength, *c, candidateLength + 1);
        if (FileExists(path)) return kNoErr;
    }
    return kNoDefaultPathErr;
}

/* ------------------------------------------------------------------------- */
/* Bringing forward                                                           */
/* ------------------------------------------------------------------------- */

int16_t BringMeForward(OSType signature)
{
    // The peer is asked even when this call fails, and the value returned is this call's result;
    // the outcome of the request to the peer is dropped.
    int16_t err = PROC_BringToFront(PROC_CurrentSignature());
    AskOtherApplicationToBringMeForward(signature);
    return err;
}

/* Empties outgoing list 2 and sets its parameters in order; the first error
 * empties it again and is returned. */
static int16_t SetStdParameters(const char* const* pairs)
{
    DisposeOutgoingMessageParameterList(kStdBehaviorOutgoingList);
    // pairs alternates name and value and ends with a null in a name position. Only names are
    // tested for null, so an absent value must be passed as "".
    for (const char* const* p = pairs; *p != nullptr; p += 2) {
        int16_t err = SetOutgoingMessageParameterFromStr(p[0], p[1], kStdBehaviorOutgoingList);
        if (err != kNoErr) {
            DisposeOutgoingMessageParameterList(kStdBehaviorOutgoingList);
            return err;
        }
    }
    return kNoErr;
}

/* A standard message on outgoing list 2 to signature. */
static int16_t SendStdMessage(OSType signature, const char* const* pairs)
{
    int16_t err = SetStdParameters(pairs);
    if (err != kNoErr) return err;
    return SendMessageToApp(signature, kStdBehaviorOutgoingList);
}

int16_t AskOtherApplicationToBringMeForward(OSType signature)
{
    // No peer to ask is treated as success, so callers need not check first.
    if (signature == 0 || !AppIsRunning(signature)) return kNoErr;
    char who[5];
    // A missing global yields four spaces, so who is filled with four characters and a terminator
    // in either case.
    OSTypeToString(GetGlobalInListAsOSType("App Signature"), who);
    const char* const pairs[] = {"MSSG", "FRWD", "WHO ", who, "NAME", "", nullptr};
    return SendStdMessage(signature, pairs);
}

/* ------------------------------------------------------------------------- */
/* Standard replies                                                           */
/* ------------------------------------------------------------------------- */

int16_t SendStdMYODToKartovo(int16_t action)
{
    const char* xtra = nullptr;
    const char* optn = "SELECTED";
    // An unknown action is refused before the peer is looked up, so it gives kNoSuchActionErr
    // whether or not KARTOVO runs. Action 3 is the one that also changes OPTN, to "FILE SELECTED".
    switch (action) {
    case 1: xtra = "GETINFO"; break;
    case 3: xtra = "GETINFOFILE"; optn = "FILE SELECTED"; break;
    case 5: xtra = "LINK"; break;
    case 6: xtra = "UNLINK"; break;
    default: return kNoSuchActionErr;
    }
    if (!AppIsRunning(kKartovoSig)) return kPeerNotRunningErr;
    const char* const pairs[] = {"XTRA", xtra, "OPTN", optn, "MSSG", "MYOD", nullptr};
    return SendStdMessage(kKartovoSig, pairs);
}

int16_t SendStdCHMQToNUVOL(void)
{
    if (!AppIsRunning(kNuvolSig)) return kPeerNotRunningErr;
    const char* const pairs[] = {"MSSG", "CHM?", nullptr};
    return SendStdMessage(kNuvolSig, pairs);
}

int16_t SendStopAlertToKartovo(const char* text)
{
    if (!AppIsRunning(kKartovoSig)) return kPeerNotRunningErr;
    // A null text is sent as an empty one, because the list of pairs cannot carry a null value.
    const char* const pairs[] = {"TEXT", text != nullptr ? text : "", "ICON", "0", "MSSG", "ALRT",
                                 nullptr};
    return SendStdMessage(kKartovoSig, pairs);
}

/* ------------------------------------------------------------------------- */
/* Handlers                                                                   */
/* ------------------------------------------------------------------------- */

void KRT1SetKnownFriend(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    unsigned char noDupes = 0;
    int16_t err = GetAndStripNameAndDupes(param, name, &noDupes);
    if (err != kNoErr) {
        ReportErrorToUser(funcId, err);
        return;
    }
    if (name[0] == '\0') return;
    char path[256];
    // Read after the name has been stripped, since what remains in param is taken as the path. An
    // empty remainder still records the friend, without a path.
    strcpyFHandleToCStr(path, int32_t(sizeof path), param);
    OSType code = StringToOSType(name);
    AddFriend(code, code, path);
}

void KRT1IsAppRunning(int32_t, FHandle param, FHandle result)
{
    // Room for a four-character code and its terminator.
    char text[5];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    // Peers may be named by either code, so a psig is first mapped to the sign it is recorded
    // under.
    OSType signature = ConnvertIfPSIG(StringToOSType(text));
    SetResultsHandle(result, AppIsRunning(signature) ? "TRUE" : "FALSE");
}

void KRT1GoToApp(int32_t, FHandle param, FHandle result)
{
    char name[256];
    unsigned char noDupes = 0;
    if (GetAndStripNameAndDupes(param, name, &noDupes) != kNoErr || name[0] == '\0') return;
    OSType signature = ConnvertIfPSIG(StringToOSType(name));
    // Sampled before the application is brought forward; afterwards a fresh launch could not be
    // told from one that was already running.
    bool wasRunning = AppIsRunning(signature);
    int16_t err = BringApplicationForward(signature);
    if (err == kNoErr) {
        // Only a KARTOVO started by this call is greeted, and only if it already shows as running;
        // other applications are not greeted here.
        if (!wasRunning && signature == kKartovoSig && AppIsRunning(signature))
            GreetFriendAndSendMenus(kKartovoSig, "HOLA", false);
        char path[256];
        // Looked up after the call above, which may just have recorded a default path. Errors
        // other than kAppNotLaunchableErr leave result untouched.
        GetFriendsPath(signature, path);
        SetResultsHandle(result, path[0] != '\0' ? path : "unknown path");
    } else if (err == kAppNotLaunchableErr) {
        SetResultsHandle(result, "AskUserToLaunch");
    }
}

void KRT1BringMeForward(int32_t, FHandle param, FHandle)
{
    char name[256];
    unsigned char noDupes = 0;
    // KARTOVO is the peer asked when param names none or cannot be parsed.
    OSType signature = kKartovoSig;
    if (GetAndStripNameAndDupes(param, name, &noDupes) == kNoErr && name[0] != '\0')
        signature = StringToOSType(name);
    BringMeForward(signature);
}
