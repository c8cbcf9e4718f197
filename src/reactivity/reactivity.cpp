/*
 * reactivity.cpp: the reactivity prediction. VSKO_GetReactivityCodes turns the
 * groups of two chemicals into the code lists of every pair of their groups;
 * VSKO_ReactivityCodesToText turns code lists into the sentences that explain
 * them. Nothing survives from one call to the next.
 */
#include "reactivity/reactivity.h"

#include <cstring>

#include "common/dialogs.h"
#include "common/strings.h"

static const char kGroupDelimiters[] = " ,;\t\n\r";
static const char kMissingBarMsg[] = "Missing vertical bar char in VSKO_GetReactivityCodes";
static const char kTextInputTooLong[] =
    "Error: Input parameter is too long in VSKO_ReactivityCodesToText().";
static const char kNoReactionExpected[] = "No reaction expected.";
static const char kTooManyPairsMsg[] =
    "Too many group pairs in VSKO_GetReactivityCodes: the result holds only the lines that fit.";

/* The 16-bit code of a value too long for its fixed buffer. */
static const int16_t kValueTooLongErr = 1;

void SetReacTableGroupNums(void)
{
    for (int32_t i = 0; i < kReacGroupCount; i++)
        gReacTable[i].groupNum = int16_t(qern_atol(gReacTable[i].groupNumText));
}

int32_t ReactivityGroupNumToIndexNum(int32_t groupNum)
{
    if (groupNum < 1) return -1;
    for (int32_t i = 0; i < kReacGroupCount; i++)
        if (gReacTable[i].groupNum == groupNum) return i;
    return -1;
}

/* The cell of record `later` under the earlier record's number. The number is
 * read from the earlier record's text, so the lookup does not depend on
 * SetReacTableGroupNums having run. */
const char* ReacTablePairCodes(int32_t i, int32_t j)
{
    if (i < 0 || j < 0 || i >= kReacGroupCount || j >= kReacGroupCount) return nullptr;
    int32_t later = i > j ? i : j;
    int32_t earlier = i > j ? j : i;
    if (later == earlier) return nullptr;
    int32_t earlierNum = qern_atol(gReacTable[earlier].groupNumText);
    const ReacPairCell* cells = gReacTable[later].pairCodes;
    for (int32_t k = 0; k < kReacMaxRowCells && cells[k].group != 0; k++)
        if (cells[k].group == earlierNum) return cells[k].codes;
    return nullptr;
}

void GetGroupMembershipFromString(const char* text, unsigned char* members)
{
    char work[256];
    BoundedCopy(work, text != nullptr ? text : "", int32_t(sizeof work));
    memset(members, 0, kReacGroupCount);

    char* p = work;
    for (;;) {
        p += strspn(p, kGroupDelimiters);
        if (*p == '\0') break;
        size_t length = strcspn(p, kGroupDelimiters);
        char saved = p[length];
        p[length] = '\0';
        int32_t index = ReactivityGroupNumToIndexNum(qern_atol(p));
        if (index >= 0) members[index] = 1;
        p[length] = saved;
        p += length;
    }
}

bool GetReacTableHits(const unsigned char* membersA, const unsigned char* membersB, char* out,
                      int32_t outSize)
{
    if (outSize < 1) return false;
    out[0] = '\0';
    size_t used = 0;
    size_t room = size_t(outSize) - 1;
    const char* cr = MacReturnString();
    size_t crLength = strlen(cr);

    for (int32_t i = 0; i < kReacGroupCount; i++) {
        if (!membersA[i]) continue;
        for (int32_t j = 0; j < kReacGroupCount; j++) {
            if (!membersB[j]) continue;
            const char* codes = ReacTablePairCodes(i, j);
            if (codes == nullptr || codes[0] == '\0') continue;
            size_t length = strlen(codes);
            /* Only whole lines: a list without its CR would run into the next. */
            if (length + crLength > room - used) return false;
            memcpy(out + used, codes, length);
            memcpy(out + used + length, cr, crLength);
            used += length + crLength;
            out[used] = '\0';
        }
    }
    return true;
}

bool CodeListContainsKey(const char* list, const char* key)
{
    if (list == nullptr || key == nullptr) return false;
    size_t keyLength = strlen(key);
    if (keyLength == 0) return false;
    const char* p = list;
    while ((p = strstr(p, key)) != nullptr) {
        char next = p[keyLength];
        if (next < '0' || next > '9') return true;
        p += keyLength;
    }
    return false;
}

void VSKO_GetReactivityCodes(int32_t funcId, FHandle param, FHandle result)
{
    char text[256];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    StrToUpper(text);

    char* bar = strchr(text, '|');
    if (bar == nullptr) {
        ReportErrorMsgToUser(kMissingBarMsg);
        return;
    }
    *bar = '\0';
    const char* listA = text;
    const char* listB = bar + 1;

    SetReacTableGroupNums();
    unsigned char membersA[kReacGroupCount];
    unsigned char membersB[kReacGroupCount];
    GetGroupMembershipFromString(listA, membersA);
    GetGroupMembershipFromString(listB, membersB);

    char output[kReacCodesOutputSize];
    bool complete = GetReacTableHits(membersA, membersB, output, int32_t(sizeof output));

    int16_t err = SetResultsHandle(result, output);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    /* The lines that fit are the result; the user learns that some are missing. */
    if (!complete) ReportErrorAndMsgToUser(funcId, kValueTooLongErr, kTooManyPairsMsg);
}

/* Appends "- ", text and a CR to out (outSize bytes) when the whole line fits. */
static void AppendSentence(char* out, size_t outSize, const char* text)
{
    size_t used = strlen(out);
    const char* cr = MacReturnString();
    size_t need = 2 + strlen(text) + strlen(cr);
    if (need > outSize - 1 - used) return;
    memcpy(out + used, "- ", 2);
    used += 2;
    memcpy(out + used, text, strlen(text));
    used += strlen(text);
    memcpy(out + used, cr, strlen(cr));
    used += strlen(cr);
    out[used] = '\0';
}

void VSKO_ReactivityCodesToText(int32_t funcId, FHandle param, FHandle result)
{
    char input[kReacTextInputSize];
    char output[kReacTextOutputSize];
    int32_t length = strcpyFHandleToCStr(input, int32_t(sizeof input), param);
    StrToUpper(input);
    output[0] = '\0';

    if (length > kReacTextInputSize - 2) {
        BoundedCopy(output, kTextInputTooLong, int32_t(sizeof output));
    } else {
        const char* fText = nullptr;
        for (int32_t k = 0; gKeyAndTextTable[k].key != nullptr; k++) {
            if (!CodeListContainsKey(input, gKeyAndTextTable[k].key)) continue;
            /* "F" (hazard unknown) says something only when nothing else is known. */
            if (strcmp(gKeyAndTextTable[k].key, "F") == 0)
                fText = gKeyAndTextTable[k].text;
            else
                AppendSentence(output, sizeof output, gKeyAndTextTable[k].text);
        }
        if (fText != nullptr && output[0] == '\0') AppendSentence(output, sizeof output, fText);
        if (output[0] == '\0') AppendSentence(output, sizeof output, kNoReactionExpected);
    }

    int16_t err = SetResultsHandle(result, output);
    if (err != 0) ReportErrorToUser(funcId, err);
}
