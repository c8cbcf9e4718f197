/*
 * datasheet.cpp: the datasheet lookup record and the link record that one
 * script hands to another, and the edit-permission flag.
 *
 * Each record is kept whole, as the text it was given (bar-separated fields,
 * NUL-terminated), in a host text handle of its own; a field is read back by
 * its keyword. A Set always discards the previous record first, so a failed
 * Set leaves the store empty rather than holding the old record.
 */
#include "recordsets/recordsets.h"

#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "common/handles.h"
#include "common/strings.h"
#include "core/errors.h"

// Stores two bar-separated text records, reads single fields back by keyword, and holds an on/off
// edit flag. The four record handlers are thin wrappers: each passes a constant table describing
// its record to one shared setter or getter, so the two records differ only in their tables. Data
// goes from the parameter handle into a private copy held in a global handle, and from there one
// field at a time into the result handle. Most failures both show a message and put "Error" in the
// result.
FHandle gDovaLookupInfoH;
FHandle gDovaLinkInfoH;
unsigned char gUserIsAllowedToEdit = 1;

typedef struct DovaRecordKind {
    FHandle* store;
    int32_t bars;            /* bars a record must contain */
    const char* keywords[5]; /* field keywords in field order */
    bool lastFieldOptional;  /* a missing fifth field reads as empty */
    const char* barsMessage;
    const char* keywordMessage;
    const char* fieldMessage;
} DovaRecordKind;

// Keyword order is field order. Three bars guarantee four fields, so "7|8||Tin" is accepted and
// only PREFEREDLAYOUT can be missing.
static const DovaRecordKind kLookupRecord = {
    &gDovaLookupInfoH,
    3,
    {"CB_NUMBER", "CN_NUMBER", "CAS_NUMBER", "CHEMICALNAME", "PREFEREDLAYOUT"},
    true,
    "Programmer error, there must be 3 vertical bars in the VSKO_SetDovaLookupInfo parameter.",
    "Programmer error, parameter does not match keyword in VSKO_GetDovaLookupInfo.",
    "Programmer error, field not found in VSKO_GetDovaLookupInfo.",
};

// The same keyword may sit elsewhere here: CB_NUMBER is field 3, but field 1 of the lookup record.
static const DovaRecordKind kLinkRecord = {
    &gDovaLinkInfoH,
    4,
    {"RECORDID", "LINKTYPE", "CB_NUMBER", "CAS_NUMBER", "CHEMICALNAME"},
    false,
    "Programmer error, there must be 4 vertical bars in the VSKO_SetDovaLinkInfo parameter.",
    "Programmer error, parameter does not match keyword in VSKO_GetDovaLinkInfo.",
    "Programmer error, field not found in VSKO_GetDovaLinkInfo.",
};

static void SetResultOrReport(int32_t funcId, FHandle result, const char* text)
{
    int16_t err = SetResultsHandle(result, text);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

/* A copy of the size bytes of param with a NUL after them, or null. */
static FHandle TerminatedCopy(FHandle param, int32_t size)
{
    OwnedHandle copy(HostNewHandle(size));
    if (copy == nullptr || HostGetHandleSize(copy.get()) != size)
        return nullptr;
    {
        HandleLock lockParam(param);
        HandleLock lockCopy(copy.get());
        memcpy(*copy, *param, size_t(size));
    }
    if (EnsureHandleIsNullTerminated(copy.get()) != 0)
        return nullptr;
    return copy.release();
}

static void SetDovaRecord(const DovaRecordKind* kind, int32_t funcId, FHandle param, FHandle result)
{
    if (*kind->store != nullptr) {
        HostDisposeHandle(*kind->store);
        *kind->store = nullptr;
    }

    bool barsFound = false;
    int32_t size = 0;
    if (param != nullptr) {
        size = HostGetHandleSize(param);
        int32_t len = 0, found = 0;
        {
            HandleLock lock(param);
            const char* p = *param;
            len = size > 0 ? int32_t(strnlen(p, size_t(size))) : 0;
            for (int32_t i = 0; i < len && found < kind->bars; i++)
                if (p[i] == '|')
                    found++;
        }
        if (len == 0)
            return; /* an empty record clears the store silently */
        barsFound = found >= kind->bars;
    }
    if (!barsFound) {
        ReportErrorMsgToUser(kind->barsMessage);
        SetResultOrReport(funcId, result, "Error");
        return;
    }

    FHandle copy = TerminatedCopy(param, size);
    if (copy == nullptr) {
        ReportErrorToUser(funcId, kErrNoMemory);
        SetResultOrReport(funcId, result, "Error");
        return;
    }
    *kind->store = copy;
}

static void GetDovaRecordField(const DovaRecordKind* kind, int32_t funcId, FHandle param,
                               FHandle result)
{
    char keyword[64];
    strcpyFHandleToCStr(keyword, sizeof keyword, param);
    StrToUpper(keyword);
    int32_t position = 0;
    for (int32_t k = 0; k < 5; k++) {
        if (strcmp(keyword, kind->keywords[k]) == 0) {
            position = k + 1;
            break;
        }
    }
    if (position == 0) {
        ReportErrorMsgToUser(kind->keywordMessage);
        SetResultOrReport(funcId, result, "Error");
        return;
    }

    FHandle store = *kind->store;
    if (store == nullptr)
        return;

    /* Find the field under lock, copy it after the result is sized. */
    int32_t size = HostGetHandleSize(store);
    int32_t start = 0, barsPassed = 0, end = 0;
    {
        HandleLock lock(store);
        const char* text = *store;
        int32_t len = size > 0 ? int32_t(strnlen(text, size_t(size))) : 0;
        while (barsPassed < position - 1 && start < len) {
            if (text[start] == '|')
                barsPassed++;
            start++;
        }
        end = start;
        while (end < len && text[end] != '|')
            end++;
    }

    if (barsPassed < position - 1) {
        if (kind->lastFieldOptional && position == 5)
            return;
        ReportErrorMsgToUser(kind->fieldMessage);
        SetResultOrReport(funcId, result, "Error");
        return;
    }
    int32_t fieldLen = end - start;
    int16_t err = SetFHandleSize(result, fieldLen);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    if (fieldLen > 0) {
        HandleLock lockStore(store);
        HandleLock lockResult(result);
        memcpy(*result, *store + start, size_t(fieldLen));
    }
}

void VSKO_SetDovaLookupInfo(int32_t funcId, FHandle param, FHandle result)
{
    SetDovaRecord(&kLookupRecord, funcId, param, result);
}

void VSKO_GetDovaLookupInfo(int32_t funcId, FHandle param, FHandle result)
{
    GetDovaRecordField(&kLookupRecord, funcId, param, result);
}

void VSKO_SetDovaLinkInfo(int32_t funcId, FHandle param, FHandle result)
{
    SetDovaRecord(&kLinkRecord, funcId, param, result);
}

void VSKO_GetDovaLinkInfo(int32_t funcId, FHandle param, FHandle result)
{
    GetDovaRecordField(&kLinkRecord, funcId, param, result);
}

void VSKO_SetUserIsAllowedToEdit(int32_t funcId, FHandle param, FHandle result)
{
    (void)funcId;
    (void)result;
    char text[256];
    strcpyFHandleToCStr(text, sizeof text, param);
    StrToUpper(text);
    // Upper-casing makes "true" match as well; any other text leaves the flag unchanged.
    if (strcmp(text, "TRUE") == 0)
        gUserIsAllowedToEdit = 1;
    else if (strcmp(text, "FALSE") == 0)
        gUserIsAllowedToEdit = 0;
    else
        ReportErrorMsgToUser(
            "Programmer error: MENU_SetUserIsAllowedToEdit parameter must be either TRUE or FALSE");
}

void VSKO_UserIsAllowedToEdit(int32_t funcId, FHandle param, FHandle result)
{
    (void)param;
    SetResultOrReport(funcId, result, gUserIsAllowedToEdit ? "TRUE" : "FALSE");
}
