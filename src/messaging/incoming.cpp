/*
 * incoming.cpp: received messages, the handled-message table, the deferred
 * script queue and the KRT1 idle routine (see incoming.h).
 */
#include "messaging/incoming.h"

#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "common/strings.h"
#include "core/errors.h"
#include "messaging/friends.h"
#include "messaging/outgoing.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/processes.h"


// Tick counts of the solution's latest calls; the newest of these three tells the idle routine how
// recently the solution worked on a message.
uint32_t gLastSetParameterCallTicks = 0;
uint32_t gLastGetParameterCallTicks = 0;
uint32_t gLastGetNextMessageCallTicks = 0;
uint32_t gLastSentDoScriptTicks = 0;
// Set when the idle routine asks for the message script, cleared when the solution fetches a
// message.
bool gHaveSendDoScriptAndWaitingForGetNextMessage = false;
// Set by fetching a message and cleared by clearing it; in between, new requests are held back
// while the solution stays active.
bool gHaveGottenAnIncomingMessageButNotClearedIt = false;
bool gInPlugin_Idle = false;

/* ---- the script queue ---- */

void ProcessDoScriptQueue(void)
{
    if (gDeferredScript[0][0] == 0)
        return;
    // The send reads the name straight from row 0, so it must come before the shift. No result is
    // looked at, so the name leaves the queue either way.
    SendDoScript(gDeferredScript[0], GetGlobalInListAsOSType("App Signature"));
    // The source and target rows overlap, which memmove allows and memcpy does not.
    memmove(gDeferredScript[0], gDeferredScript[1],
            sizeof gDeferredScript - sizeof gDeferredScript[0]);
    // When the queue was full, the shift leaves the last name in two rows; freeing the last one
    // prevents a second run.
    gDeferredScript[kNumDeferredScripts - 1][0] = 0;
}

/* ---- receiving ---- */

namespace {

enum { kNoErr = 0, kArchiveFullErr = -33 };

constexpr OSType kMSSG = EV_Code("MSSG");
constexpr OSType kSIGN = EV_Code("SIGN");
constexpr OSType kKRT1 = EV_Code("KRT1");
constexpr OSType kNVL5 = EV_Code("NVL5");

// The message types the solution wants to fetch itself; 0 marks an unused entry.
OSType sHandledMessage[kNumHandledMessages];

/* The keywords read for each message type: the four every message carries,
 * then the type's own. */
#define QERN_COMMON_KEYS "MSSG", "SIGN", "PSIG", "XTRA"
const char* const kGreetingKeys[] = {QERN_COMMON_KEYS, "NAME", "PATH", "VERS", "DOC ", "HWND"};
const char* const kByeKeys[] = {QERN_COMMON_KEYS};
const char* const kCptKeys[] = {QERN_COMMON_KEYS, "LAT ", "LONG"};
const char* const kCtlKeys[] = {QERN_COMMON_KEYS, "PATH"};
const char* const kInfoKeys[] = {QERN_COMMON_KEYS, "LST2"};
const char* const kMhitKeys[] = {QERN_COMMON_KEYS, "YRPS", "ITEM", "TEXT"};
const char* const kImpKeys[] = {QERN_COMMON_KEYS, "STAT"};
const char* const kNbhKeys[] = {QERN_COMMON_KEYS, "OBJ2"};
const char* const kUsrKeys[] = {QERN_COMMON_KEYS, "NAME", "CODE", "PERM", "PATH"};
const char* const kOvlKeys[] = {QERN_COMMON_KEYS, "ANSR", "OVID", "ATBS"};
const char* const kObidKeys[] = {QERN_COMMON_KEYS, "IDS ", "LST2"};
const char* const kVewKeys[] = {QERN_COMMON_KEYS, "LLAT", "LLNG", "HLAT", "HLNG"};
const char* const kYrodKeys[] = {QERN_COMMON_KEYS, "NUM ", "LST2", "TYPE"};
const char* const kVerKeys[] = {QERN_COMMON_KEYS, "VNUM"};
// Read for types without a set of their own. It holds every keyword of the sets above plus ACTN,
// "CAS ", LSTA, LSTB and QERN, so a keyword added to one of those sets probably belongs here too.
const char* const kOtherKeys[] = {
    QERN_COMMON_KEYS, "ACTN", "ANSR", "ATBS", "CAS ", "CODE", "DOC ", "HLAT", "HLNG",
    "HWND", "IDS ", "ITEM", "LAT ", "LLAT", "LLNG", "LONG", "LSTA", "LSTB", "LST2",
    "NAME", "QERN", "NUM ", "OBJ2", "OVID", "PATH", "PERM", "STAT", "TEXT", "TYPE",
    "VERS", "VNUM", "YRPS"};
#undef QERN_COMMON_KEYS

struct KeywordSet {
    const char* type;
    const char* const* keys;
    int32_t count;
};

// The count comes from sizeof, so keys must be the array itself and not a pointer to it. kCptKeys,
// for example, gives 4 + 2 = 6.
#define QERN_KEYS(type, keys) {type, keys, int32_t(sizeof keys / sizeof keys[0])}
const KeywordSet kKeywordSets[] = {
    QERN_KEYS("HOLA", kGreetingKeys), QERN_KEYS("OKHI", kGreetingKeys),
    QERN_KEYS("BYE ", kByeKeys),      QERN_KEYS("CPT!", kCptKeys),
    QERN_KEYS("CTL!", kCtlKeys),      QERN_KEYS("INFO", kInfoKeys),
    QERN_KEYS("MHIT", kMhitKeys),     QERN_KEYS("IMP!", kImpKeys),
    QERN_KEYS("NBH!", kNbhKeys),      QERN_KEYS("USR!", kUsrKeys),
    QERN_KEYS("OVL!", kOvlKeys),      QERN_KEYS("OBID", kObidKeys),
    QERN_KEYS("VEW!", kVewKeys),      QERN_KEYS("YROD", kYrodKeys),
    QERN_KEYS("VER!", kVerKeys),
};
// Kept outside the table, so it is reached only when no listed type matches.
const KeywordSet kOtherSet = QERN_KEYS("", kOtherKeys);
#undef QERN_KEYS

// The buffer in ArchiveIncomingMessage is sized 4 + 31 for this largest set. Growing the set
// without the buffer would overrun it, and this check stops the build first.
static_assert(sizeof kOtherKeys / sizeof kOtherKeys[0] == 4 + 31, "31 keywords of other types");

const KeywordSet& KeywordSetOf(OSType messageType)
{
    for (const KeywordSet& set : kKeywordSets)
        if (EV_Code(set.type) == messageType)
            return set;
    return kOtherSet;
}

// Returns the slot's address, not its content, so the caller can build or dispose of the list in
// place; null means the archive is full.
DataNode** FirstEmptyArchiveSlot()
{
    for (int32_t i = 0; i < kNumArchivedMessages; ++i)
        if (gArchivedIncomingMessageParameterDataNodeList[i] == nullptr)
            return &gArchivedIncomingMessageParameterDataNodeList[i];
    return nullptr;
}

bool ArchiveIsEmpty()
{
    for (int32_t i = 0; i < kNumArchivedMessages; ++i)
        if (gArchivedIncomingMessageParameterDataNodeList[i] != nullptr)
            return false;
    return true;
}

/* A parameter's text read as a 16-bit number, as the platform's atoi gave it. */
int16_t ParamAsShort(DataNode* params, const char* name)
{
    char text[32];
    GetDataFromListAsStr(name, text, sizeof text, params);
    // The conversion keeps the low 16 bits, so "65538" comes out as 2.
    return int16_t(qern_atol(text));
}

/* A menu hit on item n of a peer's sharing menu: the item's standard action. */
uint16_t ActionOfItem(const PeerMenuInfo& menu, int16_t item)
{
    // Items count from 1 and actions from 0: item 1 reads actions[0], item 10 reads actions[9],
    // and 0 or 11 gives no action.
    return item >= 1 && item <= 10 ? menu.actions[item - 1] : uint16_t(kStdActionNone);
}

int16_t HandleKartovoMenuHit(DataNode* params, bool* handled)
{
    uint16_t action = ActionOfItem(sKartovoMenuInfo, ParamAsShort(params, "ITEM"));
    switch (action) {
    case kStdActionGetInfo:
    case kStdActionGetInfoFile:
    case kStdActionLink:
    case kStdActionUnlink:
        *handled = true;
        // These four actions share one reply, which carries the action code to tell the peer which
        // was chosen.
        return SendStdMYODToKartovo(int16_t(action));
    case kStdActionGoToMe:
        *handled = true;
        BringMeForward(kKRT1);
        return kNoErr;
    // Other items stay unhandled, so the hit can still reach the solution's script.
    default:
        return kNoErr;
    }
}

int16_t HandleNuvolMenuHit(DataNode* params, bool* handled)
{
    uint16_t action = ActionOfItem(sNuvolMenuInfo, ParamAsShort(params, "ITEM"));
    if (action == kStdActionGoToMe) {
        *handled = true;
        BringMeForward(kNVL5);
    } else if (action == kStdActionGetDovaInfo) {
        *handled = true;
        return SendStdCHMQToNUVOL();
    }
    return kNoErr;
}

/* The map application's report of how many objects are selected for the
 * action named in XTRA: the matching alert, when the solution set one. */
int16_t HandleKartovoSelection(DataNode* params, const char* xtra, bool* handled)
{
    // Exactly one selected object raises no alert and stays unhandled, so the solution can carry
    // out the action.
    int16_t selected = ParamAsShort(params, "NUM ");
    const char* alert = nullptr;
    if (selected >= 2) {
        if (strcmp(xtra, "LINK") == 0 && sKartovoMoreThanOneYRODLinkMessage[0] != 0)
            alert = sKartovoMoreThanOneYRODLinkMessage;
    } else if (selected <= 0) {
        // GETINFO may be part of a longer text, but LINK must match exactly, because "UNLINK"
        // contains it.
        if (strstr(xtra, "GETINFO") != nullptr && sKartovoZeroYRODGetInfoMessage[0] != 0)
            alert = sKartovoZeroYRODGetInfoMessage;
        else if (strcmp(xtra, "UNLINK") == 0 && sKartovoZeroYRODUnlinkMessage[0] != 0)
            alert = sKartovoZeroYRODUnlinkMessage;
        else if (strcmp(xtra, "LINK") == 0 && sKartovoZeroYRODLinkMessage[0] != 0)
            alert = sKartovoZeroYRODLinkMessage;
    }
    // When no case fits, or the solution set no text for it, the message is left for the script.
    if (alert == nullptr)
        return kNoErr;
    *handled = true;
    return SendStopAlertToKartovo(alert);
}

} // namespace

int16_t InitIac(void)
{
    return EV_InstallHandler(kQERNEventClass, kQERNEventID, HandleQERNEvent, nullptr);
}

int16_t HandleQERNEvent(const EV_Event* event, void* /*refcon*/)
{
    ArchiveIncomingMessage(event); /* its result is not the sender's concern */
    return RequiredCheck(event);
}

int16_t RequiredCheck(const EV_Event* /*event*/)
{
    return kNoErr;
}

/* Adds the event's text parameter keyword to list under its code; an event
 * without that text adds nothing. kNoErr, kErrNoMemory when there is a text
 * but no memory for it, or SetDataFromStr's code. */
static int16_t ReadTextParam(const EV_Event* event, OSType keyword, DataNode** list)
{
    OwnedPointer<char> text(AllocateAndGetAEStrParam(event, keyword));
    if (text == nullptr) {
        int32_t length = 0;
        if (myAEGetParamPtr(event, keyword, kAETextType, nullptr, nullptr, 0, &length) == kNoErr &&
            length > 0)
            return kErrNoMemory;
        return kNoErr;
    }
    char name[5];
    OSTypeToString(keyword, name);
    return SetDataFromStr(name, false, text.get(), list);
}

int16_t ArchiveEvent_ReadParams(const OSType* keywords, int32_t count, const EV_Event* event,
                                DataNode** list)
{
    DisposeDataList(list);
    for (int32_t i = 0; i < count; ++i) {
        /* A text that cannot be kept, for want of memory or otherwise,
         * empties the list: the message is not kept without it. */
        int16_t err = ReadTextParam(event, keywords[i], list);
        if (err != kNoErr) {
            DisposeDataList(list);
            return err;
        }
    }
    return kNoErr;
}

/* A greeting (HOLA, OKHI) is believed only from the application it names:
 * its sender must own the bus name of its SIGN, or of its PSIG, now, and
 * neither may be this process's own signature. A greeting that is not is
 * no friend's: it reaches the solution as any other message. */
static bool GreetingIsVouched(OSType messageType, const EV_Event* event, DataNode* params)
{
    if (messageType != EV_Code("HOLA") && messageType != EV_Code("OKHI"))
        return true;
    OSType sign = GetDataFromListAsOSType("SIGN", params);
    OSType psig = GetDataFromListAsOSType("PSIG", params);
    OSType self = PROC_CurrentSignature();
    if (self != 0 && (sign == self || psig == self))
        return false;
    return EV_SenderOwns(event, sign) ||
           (psig != 0 && !IsAllSpacesOSType(psig) && EV_SenderOwns(event, psig));
}

int16_t ArchiveIncomingMessage(const EV_Event* event)
{
    DataNode** slot = FirstEmptyArchiveSlot();
    if (slot == nullptr)
        return kArchiveFullErr;
    /* Five characters are accepted (the type is the first four), six are not. */
    char text[6];
    int16_t err = MyAEGetStrParam(event, kMSSG, text, 5);
    if (err != kNoErr)
        return err;
    OSType messageType = StringToOSType(text);
    err = MyAEGetStrParam(event, kSIGN, text, 5);
    if (err != kNoErr)
        return err;

    const KeywordSet& set = KeywordSetOf(messageType);
    OSType keywords[4 + 31];
    for (int32_t i = 0; i < set.count; ++i)
        keywords[i] = EV_Code(set.keys[i]);
    /* A message that could not be stored is dropped: the plug-in does not
     * answer (or befriend) a sender it could not read. */
    err = ArchiveEvent_ReadParams(keywords, set.count, event, slot);
    if (err != kNoErr)
        return err;

    bool handled = false;
    if (GreetingIsVouched(messageType, event, *slot))
        err = HandleKnownMessage(messageType, *slot, &handled);
    if (err != kNoErr || handled) {
        DisposeDataList(slot);
        return err;
    }
    if (!HaveFilemakerScriptForMessage(messageType))
        DisposeDataList(slot);
    return kNoErr;
}

int16_t HandleKnownMessage(OSType messageType, DataNode* params, bool* handledFlag)
{
    OSType sign = GetDataFromListAsOSType("SIGN", params);
    OSType psig = GetDataFromListAsOSType("PSIG", params);
    char xtra[63];
    GetDataFromListAsStr("XTRA", xtra, sizeof xtra, params);
    *handledFlag = false;

    if (messageType == EV_Code("HOLA") || messageType == EV_Code("OKHI")) {
        char path[256];
        GetDataFromListAsStr("PATH", path, sizeof path, params);
        // The sender is recorded before the reply, so the friend table already knows it when the
        // greeting goes out.
        AddFriend(sign, psig, path);
        // Only HOLA is answered. Replying to OKHI as well could keep two peers greeting each other
        // without end.
        if (messageType == EV_Code("HOLA"))
            GreetFriendAndSendMenus(sign, "OKHI", false);
        return kNoErr;
    }
    if (messageType == EV_Code("MHIT")) {
        if (sign == kKRT1)
            return HandleKartovoMenuHit(params, handledFlag);
        if (sign == kNVL5)
            return HandleNuvolMenuHit(params, handledFlag);
        return kNoErr;
    }
    // Both types bring this process forward whoever the sender is, and stay unhandled, so the
    // solution may still receive them.
    if (messageType == EV_Code("CHM!") || messageType == EV_Code("DOVA")) {
        BringMeForward(kNVL5);
        return kNoErr;
    }
    if (messageType == EV_Code("YROD") && sign == kKRT1)
        return HandleKartovoSelection(params, xtra, handledFlag);
    return kNoErr;
}

bool HaveFilemakerScriptForMessage(OSType messageType)
{
    // Unused entries hold 0, so without this test a type of 0 would match one of them.
    if (messageType == 0)
        return false;
    for (OSType handled : sHandledMessage)
        if (handled == messageType)
            return true;
    return false;
}

void KRT1InitIAC(int32_t funcId, FHandle /*param*/, FHandle /*result*/)
{
    // The handler must be in place before the greetings go out, since running friends answer them
    // with messages of their own.
    int16_t err = InitIac();
    if (err != kNoErr) {
        ReportErrorToUser(funcId, err);
        return;
    }
    SayHolaToAllFriends();
}

void KRT1CloseIAC(int32_t /*funcId*/, FHandle /*param*/, FHandle /*result*/)
{
    /* The handler stays installed until the host quits. */
}

void KRT1SetHandledMessages(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    char text[512];
    strcpyFHandleToCStr(text, sizeof text, param);
    int32_t entry = 0;
    const char* piece = text;
    while (entry < kNumHandledMessages && *piece != 0) {
        const char* bar = strchr(piece, '|');
        size_t length = bar != nullptr ? size_t(bar - piece) : strlen(piece);
        // Empty pieces take no entry: "HOLA||YROD" fills two.
        if (length > 0) {
            // The blanks pad a short type and the copy cuts a long one, so "AB" becomes "AB  " and
            // "YRODX" becomes "YROD".
            char code[5] = "    ";
            memcpy(code, piece, length < 4 ? length : 4);
            sHandledMessage[entry++] = StringToOSType(code);
        }
        if (bar == nullptr)
            break;
        piece = bar + 1;
    }
    // Clearing the rest makes each call replace the whole list; an empty parameter leaves no type
    // listed.
    while (entry < kNumHandledMessages)
        sHandledMessage[entry++] = 0;
}

void KRT1SetMessageHandlingScriptTo(int32_t funcId, FHandle param, FHandle /*result*/)
{
    char name[256];
    strcpyFHandleToCStr(name, sizeof name, param);
    // An empty name keeps the script set earlier.
    if (name[0] == 0)
        return;
    int16_t err = SetGlobalFromStr("Handle Message Script", true, name);
    if (err != kNoErr)
        ReportErrorToUser(funcId, err);
}

/* ---- idle ---- */

namespace {

/* stamp <= now < stamp + 600, in 64 bits: a count that has wrapped below the
 * stamp ends the window. */
bool WithinWaitWindow(uint32_t stamp, uint32_t now)
{
    // With a stamp of 1000, counts 1000 to 1599 are inside the window and 1600 is outside. A
    // 32-bit sum could wrap for a stamp near the top of the range.
    return stamp <= now && uint64_t(now) < uint64_t(stamp) + kMessageWaitTicks;
}

void RunIdle()
{
    if (ArchiveIsEmpty()) {
        ProcessDoScriptQueue();
        return;
    }
    uint32_t now = TickCount();
    // While a request is open only its own window counts. If no fetch follows within 600 ticks,
    // control falls through and the script is requested again.
    if (gHaveSendDoScriptAndWaitingForGetNextMessage) {
        if (WithinWaitWindow(gLastSentDoScriptTicks, now)) {
            ProcessDoScriptQueue(); /* requested less than ten seconds ago */
            return;
        }
    } else if (gHaveGottenAnIncomingMessageButNotClearedIt) {
        // The window runs from the latest of the three calls, so each new call by the solution
        // extends it.
        uint32_t touched = gLastGetParameterCallTicks;
        if (gLastGetNextMessageCallTicks > touched)
            touched = gLastGetNextMessageCallTicks;
        if (gLastSetParameterCallTicks > touched)
            touched = gLastSetParameterCallTicks;
        if (WithinWaitWindow(touched, now)) {
            ProcessDoScriptQueue(); /* the solution is busy with a message */
            return;
        }
    }
    char script[256];
    GetGlobalInListAsStr("Handle Message Script", script, sizeof script);
    AddScriptToDoScriptQueue(script); /* an empty name queues nothing */
    // The flag is raised before the queue is processed. If the script fetched its message during
    // the send, raising it afterwards would undo the clearing and leave the idle routine waiting
    // for nothing.
    gHaveSendDoScriptAndWaitingForGetNextMessage = true;
    gLastSentDoScriptTicks = TickCount();
    // The request stands behind scripts queued earlier, so this call may send one of those
    // instead.
    ProcessDoScriptQueue();
}

} // namespace

void KRT1_Plugin_Idle(void)
{
    // Sending a script could lead back into this routine; the guard stops a nested call from
    // sending row 0 again before it has been removed.
    if (gInPlugin_Idle)
        return;
    gInPlugin_Idle = true;
    RunIdle();
    gInPlugin_Idle = false;
}
