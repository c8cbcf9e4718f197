/*
 * functions.cpp: the KRT1 messaging operations (see functions.h).
 */
#include "messaging/functions.h"

#include <cstring>

#include "common/datalists.h"
#include "common/dialogs.h"
#include "common/guards.h"
#include "common/relpath.h"
#include "common/strings.h"
#include "core/errors.h"
#include "core/wait.h"
#include "messaging/friends.h"
#include "messaging/incoming.h"
#include "messaging/outgoing.h"
#include "platform/clock.h"

enum {
    kNoErr = 0,
    kNoScriptErr = -1,
    kValueTooLongErr = 1,
    kNoBarErr = -222
};

/* The parameter's first 255 characters into text (256 bytes). */
static void ParamText(FHandle param, char* text)
{
    strcpyFHandleToCStr(text, 256, param);
}

static void Report(int32_t funcId, int16_t err)
{
    if (err != kNoErr) ReportErrorToUser(funcId, err);
}

/* Splits name|value: the name (before the first "|" within the first 255
 * characters) into name (256 bytes) and the offset of the value in the
 * parameter; -222 without a bar. */
static int16_t SplitNameAndValue(FHandle param, char* name, int32_t* valueOffset)
{
    char text[256];
    ParamText(param, text);
    // A bar beyond the 255 copied characters is not seen, so a name that long ends in -222 even
    // when the handle holds a bar further on.
    char* bar = strchr(text, '|');
    if (bar == nullptr) return kNoBarErr;
    *bar = '\0';
    // The copy starts at the parameter's first byte, so an index in text is also an offset in the
    // handle. For "City|Paris" the bar is at 4, the name is "City" and the value offset is 5.
    BoundedCopy(name, text, 256);
    *valueOffset = int32_t(bar - text) + 1;
    return kNoErr;
}

/* Runs set(name, value) with the value read in place from the parameter,
 * which the dispatcher hands over NUL-terminated. */
template <typename Setter>
static int16_t WithValue(FHandle param, int32_t valueOffset, Setter set)
{
    int16_t err = EnsureHandleIsNullTerminated(param);
    if (err != kNoErr) return err;
    HandleLock lock(param);
    return set(*param + valueOffset);
}

bool AllowUserToChangeGlobal(const char* name)
{
    return strcmp(name, "App Signature") != 0;
}

/* ------------------------------------------------------------------------- */
/* Globals                                                                    */
/* ------------------------------------------------------------------------- */

void KRT1SetGlobal(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    int32_t valueOffset = 0;
    int16_t err = SplitNameAndValue(param, name, &valueOffset);
    if (err == kNoErr) {
        // A refused name ends the call silently: nothing is changed and no error is shown.
        if (!AllowUserToChangeGlobal(name)) return;
        // The flag is false for a name the solution chose; the settings this code stores under
        // fixed names pass true.
        err = WithValue(param, valueOffset,
                        [&](const char* value) { return SetGlobalFromStr(name, false, value); });
    }
    Report(funcId, err);
}

void KRT1AppendToGlobal(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    unsigned char noDupes = 0;
    // On success the name and the duplicates flag are out of the parameter, and what remains in
    // param is the text to append. That is why the same handle is passed on below.
    int16_t err = GetAndStripNameAndDupes(param, name, &noDupes);
    if (err == kNoErr) err = AppendToGlobalInList(name, false, noDupes != 0, param);
    Report(funcId, err);
}

void KRT1UnsetGlobal(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    ParamText(param, name);
    Report(funcId, RemoveGlobalFromList(name));
}

void KRT1GetGlobal(int32_t funcId, FHandle param, FHandle result)
{
    char name[256];
    ParamText(param, name);
    Report(funcId, GetGlobalInListAsResultHandle(name, result));
}

void KRT1GetGlobalList(int32_t funcId, FHandle param, FHandle result)
{
    Report(funcId, GetGlobalListInfo(param, result));
}

void KRT1AttachScriptToGlobal(int32_t funcId, FHandle param, FHandle)
{
    char text[256];
    ParamText(param, text);
    char* name = text;
    while (*name == '|') ++name;
    char* bar = strchr(name, '|');
    int16_t err = kNoErr;
    if (name[0] == '\0' || bar == name) {
        err = kErrNoSuchNode;
    } else if (bar == nullptr || bar[1] == '\0') {
        err = kNoScriptErr;
    } else {
        *bar = '\0';
        err = AttachScriptToGlobalInList(name, bar + 1);
    }
    Report(funcId, err);
}

void KRT1EnableGlobalScript(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    ParamText(param, name);
    Report(funcId, SetEnableOfGlobalScript(name, true));
}

void KRT1DisableGlobalScript(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    ParamText(param, name);
    Report(funcId, SetEnableOfGlobalScript(name, false));
}

void KRT1GetNameOfGlobalThatTriggeredScript(int32_t funcId, FHandle, FHandle result)
{
    int16_t err = SetResultsHandle(result, gNameOfGlobalThatTriggeredScript);
    // The name can be fetched once per trigger. It is cleared only after it has been copied to the
    // result, and also when that copy failed.
    gNameOfGlobalThatTriggeredScript[0] = '\0';
    Report(funcId, err);
}

/* ------------------------------------------------------------------------- */
/* The outgoing message                                                       */
/* ------------------------------------------------------------------------- */

void KRT1ClearOutgoingMessage(int32_t, FHandle, FHandle)
{
    // Only the user's list is emptied; the standard replies are composed on a list of their own.
    DisposeOutgoingMessageParameterList(kUserOutgoingList);
}

void KRT1SetParameter(int32_t funcId, FHandle param, FHandle)
{
    // The stamp is taken before parsing, so even a call that fails counts as activity and extends
    // the idle routine's wait.
    gLastSetParameterCallTicks = TickCount();
    char name[256];
    int32_t valueOffset = 0;
    int16_t err = SplitNameAndValue(param, name, &valueOffset);
    if (err == kNoErr)
        err = WithValue(param, valueOffset, [&](const char* value) {
            return SetOutgoingMessageParameterFromStr(name, value, kUserOutgoingList);
        });
    Report(funcId, err);
}

void KRT1AppendToParameter(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    unsigned char noDupes = 0;
    int16_t err = GetAndStripNameAndDupes(param, name, &noDupes);
    if (err == kNoErr)
        err = AppendToOutgoingMessageParameterInList(name, noDupes != 0, param, kUserOutgoingList);
    Report(funcId, err);
}

void KRT1SendMessageTo(int32_t funcId, FHandle param, FHandle result)
{
    char text[6];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    // A peer may be named by the signature of the process that runs it. The friend table turns
    // that into the friend's own signature before anything is sent.
    OSType signature = ConnvertIfPSIG(StringToOSType(text));
    bool launched = false;
    int16_t err = MakeSureAppIsRunning(signature, &launched);
    if (err == kAppNotLaunchableErr) {
        /* Nothing is sent: the composed message waits for the user. */
        SetResultsHandle(result, "AskUserToLaunch");
        return;
    }
    // A peer launched just now gets the greeting, and the menus set for it, ahead of the message.
    // Another error from the check only skips this greeting: the send is still tried, and its
    // result is the one reported.
    if (err == kNoErr && launched) GreetFriendAndSendMenus(signature, "HOLA", true);
    Report(funcId, SendMessageToApp(signature, kUserOutgoingList));
}

/* ------------------------------------------------------------------------- */
/* Incoming messages                                                          */
/* ------------------------------------------------------------------------- */

void KRT1GetNextMessage(int32_t funcId, FHandle, FHandle result)
{
    // The current message must be disposed of before its pointer is overwritten below, or its
    // nodes would leak.
    DisposeIncomingMessageParameterList();
    // This answers the idle routine's request, which stops waiting and may ask again for the next
    // message.
    gHaveSendDoScriptAndWaitingForGetNextMessage = false;
    gLastGetNextMessageCallTicks = TickCount();
    // Ownership of the oldest message moves from slot 0 to the current list. The others move down
    // one slot, which keeps arrival order and leaves free slots at the end.
    gIncomingMessageParameterDataNodeList = gArchivedIncomingMessageParameterDataNodeList[0];
    for (int i = 0; i + 1 < kNumArchivedMessages; ++i)
        gArchivedIncomingMessageParameterDataNodeList[i] =
            gArchivedIncomingMessageParameterDataNodeList[i + 1];
    // After the shift the last two slots hold the same pointer; clearing the last one keeps each
    // list with a single owner.
    gArchivedIncomingMessageParameterDataNodeList[kNumArchivedMessages - 1] = nullptr;
    Report(funcId, GetIncomingMessageParameterInListAsResultHandle("MSSG", result));
    gHaveGottenAnIncomingMessageButNotClearedIt = true;
}

void KRT1GetParameter(int32_t funcId, FHandle param, FHandle result)
{
    gLastGetParameterCallTicks = TickCount();
    char name[256];
    ParamText(param, name);
    Report(funcId, GetIncomingMessageParameterInListAsResultHandle(name, result));
}

void KRT1GetParameterLatLong(int32_t funcId, FHandle, FHandle result)
{
    char lat[64], lon[64];
    // The reader returns true when the value does not fit, so 63 characters are the limit for each
    // half.
    bool latTooLong = GetIncomingMessageParameterInListAsStr("LAT ", lat, int32_t(sizeof lat));
    bool lonTooLong = GetIncomingMessageParameterInListAsStr("LONG", lon, int32_t(sizeof lon));
    if (latTooLong || lonTooLong) {
        Report(funcId, kValueTooLongErr);
        return;
    }
    // Two values of 63 characters, the blank and the terminator make exactly 128 bytes.
    char text[sizeof lat + sizeof lon];
    strcpy(text, lat);
    strcat(text, " ");
    strcat(text, lon);
    Report(funcId, SetResultsHandle(result, text));
}

void KRT1ClearIncomingMessage(int32_t, FHandle, FHandle)
{
    DisposeIncomingMessageParameterList();
    // With the flag down, the idle routine no longer treats the solution as busy and can request
    // the next archived message at once.
    gHaveGottenAnIncomingMessageButNotClearedIt = false;
}

/* ------------------------------------------------------------------------- */
/* Settings and services                                                      */
/* ------------------------------------------------------------------------- */

void KRT1Version(int32_t funcId, FHandle, FHandle result)
{
    char version[256];
    if (GetGlobalInListAsStr("Plugin Version", version, int32_t(sizeof version))) {
        Report(funcId, kValueTooLongErr);
        return;
    }
    Report(funcId, SetResultsHandle(result, version));
}

void KRT1SetNoUserInterface(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    char text[256];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    StrToUpper(text);
    gNoUserInterface = (strcmp(text, "FALSE") == 0 || strcmp(text, "0") == 0) ? 0 : 1;
}

void KRT1SetScriptMenuName(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    ParamText(param, name);
    Report(funcId, SetGlobalFromStr("Script Menu Name", true, name));
}

void KRT1SetSIGNPSIG(int32_t funcId, FHandle param, FHandle)
{
    char sign[256];
    unsigned char noDupes = 0;
    int16_t err = GetAndStripNameAndDupes(param, sign, &noDupes);
    if (err != kNoErr) {
        Report(funcId, err);
        return;
    }
    // An empty sign part leaves both settings as they were, without an error.
    if (sign[0] == '\0') return;
    char rest[5];
    strcpyFHandleToCStr(rest, int32_t(sizeof rest), param);
    char psig[5], signCode[5];
    // Passing through OSType and back reduces each text to a four-character code, which fits the
    // five-byte buffers with its terminator.
    OSTypeToString(StringToOSType(rest), psig);
    OSTypeToString(StringToOSType(sign), signCode);
    /* The sign part would go to "App Signature", which stays the host's own. */
    if (AllowUserToChangeGlobal("App Signature")) SetGlobalFromStr("App Signature", true, signCode);
    Report(funcId, SetGlobalFromStr("App PSIG", true, psig));
}

void KRT1SetStartupDocument(int32_t funcId, FHandle param, FHandle result)
{
    char text[512];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    char* bar = strchr(text, '|');
    const char* reference = "";
    if (bar != nullptr) {
        *bar = '\0';
        reference = bar + 1;
    }
    char document[256], referenceFile[256];
    // Each half is limited to 255 characters separately, although the whole parameter may have
    // 511.
    BoundedCopy(document, text, int32_t(sizeof document));
    BoundedCopy(referenceFile, reference, int32_t(sizeof referenceFile));

    char resolved[256];
    resolved[0] = '\0';
    // An empty document is not resolved but stored as empty, which clears the setting. A failed
    // resolution also stores an empty path, so an earlier document does not remain in force, and
    // the result carries the error text.
    if (document[0] != '\0' &&
        ResolvePossiblePartialPath(document, referenceFile, resolved) != kNoErr) {
        resolved[0] = '\0';
        SetResultsHandle(result, "Error: ResolvePossiblePartialPath returned an error");
    }
    Report(funcId, SetGlobalFromStr("App DOC", true, resolved));
}

void KRT1CallScript(int32_t funcId, FHandle param, FHandle)
{
    char name[256];
    ParamText(param, name);
    // The script is only queued here; the idle routine sends it later, after those already
    // waiting.
    Report(funcId, AddScriptToDoScriptQueue(name));
}

void KRT1WaitOneSecond(int32_t, FHandle, FHandle)
{
    WaitOneSecond();
}
