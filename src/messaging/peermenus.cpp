/*
 * peermenus.cpp: the peers' sharing menus, the selection alerts, the map
 * table and the first view, their setters and senders, the greeting that
 * carries them, and KRT1ShowOnMap (see peermenus.h).
 */
#include "messaging/peermenus.h"

#include <cstring>

#include "common/datalists.h"
#include "common/dialogs.h"
#include "common/files.h"
#include "common/relpath.h"
#include "common/strings.h"
#include "messaging/friends.h"
#include "messaging/outgoing.h"
#include "platform/events.h"
#include "platform/ui.h"

PeerMenuInfo sKartovoMenuInfo;
PeerMenuInfo sNuvolMenuInfo;
char sKartovoZeroYRODGetInfoMessage[256];
char sKartovoZeroYRODUnlinkMessage[256];
char sKartovoZeroYRODLinkMessage[256];
char sKartovoMoreThanOneYRODLinkMessage[256];
char sNuvolNoChemicalSelectedMessage[256];

KartovoMapInfo sKartovoMapInfo[kNumKartovoMaps];
const char kDefaultKartovoMapOptions[] = "NODEFAULT DELETEYES MOVEMAPYES MOVELAYERYES DRAGYES ADDYES";

char sKartovoFirstViewLLAT[32];
char sKartovoFirstViewLLNG[32];
char sKartovoFirstViewHLAT[32];
char sKartovoFirstViewHLNG[32];

const char kDefaultShowOnMapOptions[] = "DRAW YESZOOM YESSELECT";

namespace {

constexpr OSType kKartovoSig = EV_Code("KRT1");
constexpr OSType kNuvolSig = EV_Code("NVL5");
constexpr int16_t kStd = kStdBehaviorOutgoingList;
constexpr int16_t kUser = kUserOutgoingList;

/* The file whose presence marks a folder as a map. */
const char kMapMarkerFile[] = "Name.map";

bool HasText(FHandle h)
{
    return h != nullptr && FHandleContentLength(h) > 0 && **h != 0;
}

/* "MENU" with the host's VERS, PATH and DOC, the title and the items, on
 * outgoing list 2, sent to signature; a list that cannot be built whole is
 * dropped unsent. */
int16_t SendMenuTo(OSType signature, const PeerMenuInfo& menu)
{
    DisposeOutgoingMessageParameterList(kStd);
    int16_t err = SetDocVersPathOutgoingMessageParameters(kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("NAME", menu.title, kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("ITMS", menu.items, kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("MSSG", "MENU", kStd);
    if (err != 0) {
        DisposeOutgoingMessageParameterList(kStd);
        return err;
    }
    return SendMessageToApp(signature, kStd);
}

bool FolderHoldsMap(const char* folder)
{
    char marker[256 + sizeof kMapMarkerFile];
    BoundedCopy(marker, folder, 256);
    strcat(marker, kMapMarkerFile);
    return FileExists(marker);
}

int16_t SendMapToKartovo(const KartovoMapInfo& map)
{
    DisposeOutgoingMessageParameterList(kStd);
    int16_t err = SetOutgoingMessageParameterFromStr("MSSG", "MAP ", kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("PATH", map.path, kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("OPTN", map.options, kStd);
    if (err != 0) {
        DisposeOutgoingMessageParameterList(kStd);
        return err;
    }
    return SendMessageToApp(kKartovoSig, kStd);
}

/* The menu record's title and items from "title|items": both must be given,
 * else the menu stays as it was. */
void SetSharingMenu(int32_t funcId, FHandle param, PeerMenuInfo* menu)
{
    char title[256];
    unsigned char noDupes = 0;
    int16_t err = GetAndStripNameAndDupes(param, title, &noDupes);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    char items[sizeof menu->items];
    strcpyFHandleToCStr(items, int32_t(sizeof items), param);
    if (title[0] == 0 || items[0] == 0)
        return;
    BoundedCopy(menu->title, title, int32_t(sizeof menu->title));
    memcpy(menu->items, items, sizeof items);
}

/* The actions of items 1 to 10 from the words between bars; empty pieces are
 * skipped and the items beyond the last word get none. */
void SetSharingMenuActions(FHandle param, PeerMenuInfo* menu)
{
    char text[512];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    int32_t item = 0;
    char* piece = text;
    while (item < kNumMenuActions && piece != nullptr && *piece != 0) {
        char* bar = strchr(piece, '|');
        if (bar != nullptr)
            *bar = 0;
        if (*piece != 0)
            menu->actions[item++] = StringToStdAction(piece);
        piece = bar != nullptr ? bar + 1 : nullptr;
    }
    while (item < kNumMenuActions)
        menu->actions[item++] = kStdActionNone;
}

void SetAlertText(FHandle param, char* store)
{
    strcpyFHandleToCStr(store, 256, param);
}

} // namespace

uint16_t StringToStdAction(const char* word)
{
    static const struct {
        const char* word;
        uint16_t action;
    } kWords[] = {
        {"GETINFO", kStdActionGetInfo},         {"GOTOME", kStdActionGoToMe},
        {"GETINFOFILE", kStdActionGetInfoFile}, {"GETDOVAINFO", kStdActionGetDovaInfo},
        {"LINK", kStdActionLink},               {"UNLINK", kStdActionUnlink},
    };
    if (word == nullptr)
        return kStdActionNone;
    for (const auto& w : kWords)
        if (strcmp(word, w.word) == 0)
            return w.action;
    return kStdActionNone;
}

void PeerMenusResetForTests(void)
{
    char* const texts[] = {sKartovoZeroYRODGetInfoMessage, sKartovoZeroYRODUnlinkMessage,
                           sKartovoZeroYRODLinkMessage,    sKartovoMoreThanOneYRODLinkMessage,
                           sNuvolNoChemicalSelectedMessage, sKartovoFirstViewLLAT,
                           sKartovoFirstViewLLNG,          sKartovoFirstViewHLAT,
                           sKartovoFirstViewHLNG};
    for (char* text : texts)
        text[0] = 0;
    memset(&sKartovoMenuInfo, 0, sizeof sKartovoMenuInfo);
    memset(&sNuvolMenuInfo, 0, sizeof sNuvolMenuInfo);
    memset(sKartovoMapInfo, 0, sizeof sKartovoMapInfo);
}

/* ---- Senders ------------------------------------------------------------- */

void SendMenuAndMapsToKartovo(void)
{
    if (sKartovoMenuInfo.title[0] != 0)
        SendMenuTo(kKartovoSig, sKartovoMenuInfo);
    for (const KartovoMapInfo& map : sKartovoMapInfo)
        if (map.path[0] != 0 && FolderHoldsMap(map.path))
            SendMapToKartovo(map);
}

void SendMenuToNuvol(void)
{
    if (sNuvolMenuInfo.title[0] == 0)
        return;
    if (SendMenuTo(kNuvolSig, sNuvolMenuInfo) != 0)
        UI_Beep(1);
}

void SendFirstViewToKartovo(void)
{
    if (sKartovoFirstViewLLAT[0] == 0 || sKartovoFirstViewLLNG[0] == 0 ||
        sKartovoFirstViewHLAT[0] == 0 || sKartovoFirstViewHLNG[0] == 0)
        return;
    DisposeOutgoingMessageParameterList(kStd);
    int16_t err = SetOutgoingMessageParameterFromStr("MSSG", "VIEW", kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("LLAT", sKartovoFirstViewLLAT, kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("LLNG", sKartovoFirstViewLLNG, kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("HLAT", sKartovoFirstViewHLAT, kStd);
    if (err == 0)
        err = SetOutgoingMessageParameterFromStr("HLNG", sKartovoFirstViewHLNG, kStd);
    /* A view short of an edge would show the wrong area: send it whole or not at all. */
    if (err == 0)
        SendMessageToApp(kKartovoSig, kStd);
    DisposeOutgoingMessageParameterList(kStd);
}

void GreetFriendAndSendMenus(OSType signature, const char* greeting, bool firstView)
{
    SendStdGreetingTo(signature, greeting);
    if (signature == kKartovoSig) {
        if (firstView)
            SendFirstViewToKartovo();
        SendMenuAndMapsToKartovo();
    } else if (signature == kNuvolSig) {
        SendMenuToNuvol();
    }
}

/* ---- Handlers ------------------------------------------------------------ */

void KRT1SetKartovoSharingMenu(int32_t funcId, FHandle param, FHandle /*result*/)
{
    SetSharingMenu(funcId, param, &sKartovoMenuInfo);
}

void KRT1SetNuvolSharingMenu(int32_t funcId, FHandle param, FHandle /*result*/)
{
    SetSharingMenu(funcId, param, &sNuvolMenuInfo);
}

void KRT1SetKartovoSharingMenuActions(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    SetSharingMenuActions(param, &sKartovoMenuInfo);
}

void KRT1SetNuvolSharingMenuActions(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    SetSharingMenuActions(param, &sNuvolMenuInfo);
}

void KRT1SetKartovoNoneSelectedGetInfoAlert(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    SetAlertText(param, sKartovoZeroYRODGetInfoMessage);
}

void KRT1SetKartovoNoneSelectedUnlinkAlert(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    SetAlertText(param, sKartovoZeroYRODUnlinkMessage);
}

void KRT1SetKartovoNoneSelectedLinkAlert(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    SetAlertText(param, sKartovoZeroYRODLinkMessage);
}

void KRT1SetKartovoMoreThanOneSelectedLinkAlert(int32_t /*funcId*/, FHandle param,
                                                FHandle /*result*/)
{
    SetAlertText(param, sKartovoMoreThanOneYRODLinkMessage);
}

void KRT1SetNuvolNoneSelectedGetInfoAlert(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    SetAlertText(param, sNuvolNoChemicalSelectedMessage);
}

/* "folder|options|reference file": the folder resolved against the base
 * directory of the reference file; an entry for the same folder gets the new
 * options, else the first free entry takes both. */
void KRT1SetKartovoMapInfo(int32_t funcId, FHandle param, FHandle /*result*/)
{
    char work[768];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    char* fields[3] = {work, nullptr, nullptr};
    for (int i = 1; i < 3 && fields[i - 1] != nullptr; ++i) {
        char* bar = strchr(fields[i - 1], '|');
        if (bar != nullptr) {
            *bar = 0;
            fields[i] = bar + 1;
        }
    }
    char path[256], options[256], reference[256];
    BoundedCopy(path, fields[0], int32_t(sizeof path));
    BoundedCopy(options, fields[1] != nullptr ? fields[1] : "", int32_t(sizeof options));
    BoundedCopy(reference, fields[2] != nullptr ? fields[2] : "", int32_t(sizeof reference));

    char resolved[256] = "";
    if (path[0] != 0 && ResolvePossiblePartialPath(path, reference, resolved) != 0)
        resolved[0] = 0; /* the resolver has told the user why */
    /* A folder that is not named, or cannot be placed, would never be sent. */
    if (resolved[0] == 0)
        return;
    if (options[0] == 0)
        BoundedCopy(options, kDefaultKartovoMapOptions, int32_t(sizeof options));

    KartovoMapInfo* freeEntry = nullptr;
    for (KartovoMapInfo& map : sKartovoMapInfo) {
        if (strcmp(map.path, resolved) == 0) {
            memcpy(map.options, options, sizeof options);
            return;
        }
        if (freeEntry == nullptr && map.path[0] == 0)
            freeEntry = &map;
    }
    if (freeEntry == nullptr) {
        ReportErrorToUser(funcId, kMapTableFullErr);
        return;
    }
    memcpy(freeEntry->path, resolved, sizeof resolved);
    memcpy(freeEntry->options, options, sizeof options);
}

/* Four words (at "|", ",", space or tab): west, north, east and south edge. */
void KRT1SetKartovoFirstView(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    char work[256];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    char words[4][32];
    int32_t count = 0;
    const char* p = work;
    while (count < 4) {
        p += strspn(p, "|, \t");
        if (*p == 0)
            break;
        size_t length = strcspn(p, "|, \t");
        size_t kept = length < sizeof words[0] - 1 ? length : sizeof words[0] - 1;
        memcpy(words[count], p, kept);
        words[count][kept] = 0;
        ++count;
        p += length;
    }
    if (count < 4)
        return;
    memcpy(sKartovoFirstViewLLNG, words[0], sizeof words[0]);
    memcpy(sKartovoFirstViewHLAT, words[1], sizeof words[1]);
    memcpy(sKartovoFirstViewHLNG, words[2], sizeof words[2]);
    memcpy(sKartovoFirstViewLLAT, words[3], sizeof words[3]);
}

/* The map objects of the parameter (LST2 text) as "SHOW" with the solution's
 * own message: its OPTN, else the global "OPTN", else the default options. */
void KRT1ShowOnMap(int32_t funcId, FHandle param, FHandle /*result*/)
{
    int16_t err = SetOutgoingMessageParameterFromStr("MSSG", "SHOW", kUser);
    if (err == 0 && !HasText(GetTheOutgoingMessageParameterDataHandleFromList_NotACopy("OPTN", kUser))) {
        FHandle global = GetTheDataHandleFromList_NotACopy("OPTN", gUserGlobalsDataNodeList);
        err = HasText(global) ? SetOutgoingMessageParameterInList("OPTN", global, kUser)
                              : SetOutgoingMessageParameterFromStr("OPTN", kDefaultShowOnMapOptions,
                                                                   kUser);
    }
    if (err == 0)
        err = SetOutgoingMessageParameterInList("LST2", param, kUser);
    if (err == 0)
        err = SendMessageToApp(kKartovoSig, kUser);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}
