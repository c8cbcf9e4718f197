/*
 * booleansets.cpp: the saved set and the four boolean sets, and the found set
 * made from them with an expression of up to three AND/OR words.
 *
 * Sets move, they are never shared: a transfer hands the entry array on and
 * leaves its source empty. Making the found set always leaves all four
 * boolean sets empty, whether it succeeds or not.
 */
#include "recordsets/recordsets.h"

#include <cstdio>
#include <cstring>

#include "common/dialogs.h"
#include "common/handles.h"
#include "common/strings.h"
#include "core/errors.h"

void VSKO_TransferFoundSetToBooleanSet(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)result;
    char text[64];
    strcpyFHandleToCStr(text, sizeof text, param);
    int32_t n = qern_atol(text);
    if (n < 1 || n > 4) {
        ReportErrorMsgToUser("Error: num1Relative must be between 1 and 4 in VSKO_TransferFoundSetToBooleanSet");
        return;
    }
    TransferSetFromTo(&gFoundSet, &gBooleanSet[n - 1]);
}

enum { kOpAnd = 1, kOpOr = 2 };

/* Reads up to three operator words from upper-cased text. Blanks, tabs,
 * returns and line feeds separate them but are not needed; text after the
 * third word is ignored. Returns the number read, or -1 for a bad text. */
static int ParseOperators(const char* s, int ops[3])
{
    int count = 0;
    while (count < 3) {
        while (*s == ' ' || *s == '\t' || *s == 13 || *s == 10)
            s++;
        if (*s == 0)
            break;
        if (strncmp(s, "AND", 3) == 0) {
            ops[count++] = kOpAnd;
            s += 3;
        } else if (strncmp(s, "OR", 2) == 0) {
            ops[count++] = kOpOr;
            s += 2;
        } else {
            return -1;
        }
    }
    return count;
}

static int16_t Combine(int op, FoundSet* a, FoundSet* b)
{
    return op == kOpAnd ? AndBooleanSets(a, b) : OrBooleanSets(a, b);
}

void VSKO_MakeFoundSetFromBooleanSets(int32_t funcId, FHandle param, FHandle result)
{
    (void)result;
    char text[64];
    strcpyFHandleToCStr(text, sizeof text, param);
    StrToUpper(text);
    DisposeFoundSet(&gFoundSet);

    int ops[3] = {0, 0, 0};
    int count = ParseOperators(text, ops);
    if (count < 0) {
        DisposeBooleanSets();
        char msg[128];
        snprintf(msg, sizeof msg, "Bad parameter in VSKO_MakeFoundSetFromBooleanSets:%s", text);
        ReportErrorMsgToUser(msg);
        return;
    }

    /* ANDs first (they only shrink), then ORs, then the middle operator; each
     * result lands in the lower-numbered set. */
    FoundSet* s = gBooleanSet;
    int16_t err = 0;
    if (count >= 1 && ops[0] == kOpAnd)
        err = AndBooleanSets(&s[0], &s[1]);
    if (err == 0 && count == 3 && ops[2] == kOpAnd)
        err = AndBooleanSets(&s[2], &s[3]);
    if (err == 0 && count >= 1 && ops[0] == kOpOr)
        err = OrBooleanSets(&s[0], &s[1]);
    if (err == 0 && count == 3 && ops[2] == kOpOr)
        err = OrBooleanSets(&s[2], &s[3]);
    if (err == 0 && count >= 2)
        err = Combine(ops[1], &s[0], &s[2]);

    if (err != 0) {
        DisposeBooleanSets();
        ReportErrorToUser(funcId, err);
        return;
    }
    TransferSetFromTo(&s[0], &gFoundSet);
    DisposeBooleanSets();
}

void VSKO_DisposeBooleanSets(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)param;
    (void)result;
    DisposeBooleanSets();
}

void VSKO_TransferFoundSetToSavedSet(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)param;
    (void)result;
    TransferSetFromTo(&gFoundSet, &gSavedSet);
}

void VSKO_TransferSavedSetToFoundSet(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)param;
    (void)result;
    TransferSetFromTo(&gSavedSet, &gFoundSet);
}

void VSKO_CopySavedSetToFoundSet(int32_t funcId, FHandle param, FHandle result)
{
    (void)param;
    DisposeFoundSet(&gFoundSet);
    if (gSavedSet.ids == nullptr || gSavedSet.numIDs <= 0)
        return;
    FoundID* ids = NewFoundIDArray(gSavedSet.numIDs);
    if (ids == nullptr) {
        int16_t err = SetResultsHandle(result, "Error");
        if (err != 0)
            ReportErrorToUser(funcId, err);
        ReportErrorToUser(funcId, kErrNoMemory);
        return;
    }
    /* A copy starts with no progress box of its own. */
    gFoundSet.ids = ids;
    gFoundSet.maxNumIDs = gSavedSet.numIDs;
    for (int32_t i = 0; i < gSavedSet.numIDs; i++) {
        memcpy(ids[i].idStr, gSavedSet.ids[i].idStr, sizeof ids[i].idStr);
        ids[i].tempIndex = gSavedSet.ids[i].tempIndex;
        gFoundSet.numIDs++;
    }
}

void VSKO_DisposeSavedSet(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)param;
    (void)result;
    DisposeFoundSet(&gSavedSet);
}
