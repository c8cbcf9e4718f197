/*
 * zeb.cpp: the shared list of ZebID records and the handlers that only work
 * on it: appends, sorting, reading back and disposing, the layer names and
 * the family's version text.
 *
 * Appends grow the list's handle by doubling its room, so a million appends
 * cost a few dozen resizes; gNumZebIDs counts the records in it.
 */
#include "maplists/zeb.h"

#include <climits>
#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "common/strings.h"
#include "core/errors.h"

FHandle gZebIDsH = nullptr;
int32_t gNumZebIDs = 0;
char gMapName[kMapNameBytes] = "";
unsigned char gDebugLst2Files = 0;

enum { kMaxZebIDs = INT32_MAX / int32_t(sizeof(ZebID)), kFirstRoom = 64 };

/* Stores text as the result; a failure goes to the user and leaves the result
 * empty. */
static void SetZebResult(int32_t funcId, FHandle result, const char* text)
{
    int16_t err = SetResultsHandle(result, text);
    if (err != 0) {
        SetResultsHandle(result, "");
        ReportErrorToUser(funcId, err);
    }
}

/* ---- The list ----------------------------------------------------------- */

void DisposeZebIDs(void)
{
    if (gZebIDsH != nullptr) HostDisposeHandle(gZebIDsH);
    gZebIDsH = nullptr;
    gNumZebIDs = 0;
}

/* Room for one more record at the end of the list: 0 or -108. */
static int16_t MakeRoomForOneMore(void)
{
    int32_t room = HostGetHandleSize(gZebIDsH) / int32_t(sizeof(ZebID));
    if (gNumZebIDs < room) return 0;
    if (gNumZebIDs >= kMaxZebIDs) return kErrNoMemory;
    int32_t more = room < kFirstRoom ? kFirstRoom : (room > kMaxZebIDs / 2 ? kMaxZebIDs : room * 2);
    return SetFHandleSize(gZebIDsH, more * int32_t(sizeof(ZebID)));
}

static int16_t AppendToZebIDs(const ZebID* id)
{
    int16_t err = MakeRoomForOneMore();
    if (err != 0) return err;
    {
        HandleLock lock(gZebIDsH);
        reinterpret_cast<ZebID*>(*gZebIDsH)[gNumZebIDs] = *id;
    }
    ++gNumZebIDs;
    return 0;
}

void SortAndRemoveDuplicateZebIDs(void)
{
    if (gZebIDsH == nullptr) return;
    if (gNumZebIDs >= 2) {
        HandleLock lock(gZebIDsH);
        gNumZebIDs = SortUniqueZebIDs(reinterpret_cast<ZebID*>(*gZebIDsH), gNumZebIDs);
    }
    /* Drop the room left by appends and repeats; a shrink that fails only
     * keeps that room. */
    int32_t size = gNumZebIDs * int32_t(sizeof(ZebID));
    if (HostGetHandleSize(gZebIDsH) != size) HostSetHandleSize(gZebIDsH, size);
}

/* A failed append ends the sequence. */
static void AppendFailed(int32_t funcId, FHandle result)
{
    DisposeZebIDs();
    SetZebResult(funcId, result, "Error");
}

void ApendZebID(int32_t funcId, FHandle param, FHandle result, const char* functionName)
{
    char text[32];
    char message[256];
    if (strcpyFHandleToCStr(text, int32_t(sizeof text), param) > 31) {
        BoundedCopy(message, "Parameter sent to ", int32_t(sizeof message));
        strncat(message, functionName, sizeof message - strlen(message) - 1);
        strncat(message, " is too long.", sizeof message - strlen(message) - 1);
        ReportErrorMsgToUser(message);
        AppendFailed(funcId, result);
        return;
    }
    if (gZebIDsH == nullptr) return;

    ZebID id = ZebStr2ID(text);
    if (IsBadZebID(&id)) {
        BoundedCopy(message, "Bad ZEB ID sent to ", int32_t(sizeof message));
        strncat(message, functionName, sizeof message - strlen(message) - 1);
        strncat(message, ":\r", sizeof message - strlen(message) - 1);
        strncat(message, text, sizeof message - strlen(message) - 1);
        ReportErrorMsgToUser(message);
        AppendFailed(funcId, result);
        return;
    }

    if (gNumZebIDs > 0) {
        HandleLock lock(gZebIDsH);
        if (CompareZebIDs(&id, reinterpret_cast<ZebID*>(*gZebIDsH) + gNumZebIDs - 1) == 0)
            return;
    }
    int16_t err = AppendToZebIDs(&id);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        AppendFailed(funcId, result);
    }
}

void MapListsResetForTests(void)
{
    DisposeZebIDs();
    ResetLayerNames();
    gMapName[0] = '\0';
    gDebugLst2Files = 0;
}

/* ---- Handlers ------------------------------------------------------------- */

void ZEB_Version(int32_t funcId, FHandle /*param*/, FHandle result)
{
    SetZebResult(funcId, result, "ZEB plugin ver 8.0");
}

void ZEB_ShownOnMapAppendID(int32_t funcId, FHandle param, FHandle result)
{
    ApendZebID(funcId, param, result, "ZEB_ShownOnMapAppendID");
}

void ZEB_FindIDsAppendID(int32_t funcId, FHandle param, FHandle result)
{
    ApendZebID(funcId, param, result, "ZEB_FindIDsAppendID");
}

/* Record n (1-based) of the list as its text; empty outside 1..count. */
static void GetZebID(int32_t funcId, FHandle param, FHandle result)
{
    char text[64];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    int32_t n = qern_atol(text);
    if (gZebIDsH == nullptr || n < 1 || n > gNumZebIDs) return;
    char id[kZebIDBytes];
    {
        HandleLock lock(gZebIDsH);
        ZebID2Str(reinterpret_cast<ZebID*>(*gZebIDsH) + (n - 1), id);
    }
    SetZebResult(funcId, result, id);
}

void ZEB_GetInfoGetID(int32_t funcId, FHandle param, FHandle result)
{
    GetZebID(funcId, param, result);
}

void ZEB_FindIDsGetID(int32_t funcId, FHandle param, FHandle result)
{
    GetZebID(funcId, param, result);
}

void ZEB_GetInfoDispose(int32_t /*funcId*/, FHandle /*param*/, FHandle /*result*/)
{
    DisposeZebIDs();
}

void ZEB_FindIDsDispose(int32_t /*funcId*/, FHandle /*param*/, FHandle /*result*/)
{
    DisposeZebIDs();
}

void ZEB_FindIDsInit(int32_t funcId, FHandle /*param*/, FHandle /*result*/)
{
    DisposeZebIDs();
    gZebIDsH = HostNewHandle(0);
    if (gZebIDsH == nullptr) ReportErrorToUser(funcId, kErrNoMemory);
}

void ZEB_FindIDsGetNumIDs(int32_t funcId, FHandle /*param*/, FHandle result)
{
    SortAndRemoveDuplicateZebIDs();
    char number[12];
    mylong2str(gNumZebIDs, number);
    SetZebResult(funcId, result, number);
}

/* "n|name": the name of layer n (1 to 11, 1 to 31 characters); a refused call
 * changes nothing. */
void ZEB_SetLayerName(int32_t /*funcId*/, FHandle param, FHandle /*result*/)
{
    char text[64];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    char* bar = strchr(text, '|');
    if (bar == nullptr) {
        ReportErrorMsgToUser("Missing vertical bar in ZEB_SetLayerName parameter");
        return;
    }
    *bar = '\0';
    int32_t layer = qern_atol(text);
    const char* name = bar + 1;
    if (strchr(name, '|') != nullptr) {
        ReportErrorMsgToUser("Only one vertical bar is allowed in ZEB_SetLayerName parameter.  "
                             "Use a separate call for each layer you wish to set.");
        return;
    }
    if (layer < 1 || layer > 11) {
        ReportErrorMsgToUser("Bad layer number in ZEB_SetLayerName parameter");
        return;
    }
    size_t length = strlen(name);
    if (length == 0 || length > kLayerNameBytes - 1) {
        ReportErrorMsgToUser("Bad layer name in ZEB_SetLayerName parameter");
        return;
    }
    BoundedCopy(gLayerNames[layer], name, kLayerNameBytes);
}
