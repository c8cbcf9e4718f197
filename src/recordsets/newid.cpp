/*
 * newid.cpp: new record IDs.
 *
 * An ID is 20 characters: an 8-character prefix from the caller (padded with
 * "0"), then in base 34 (digits and letters without I and O) six digits of
 * the seconds since the start of 2000 in local time, three of a call counter
 * (1..39303) and three of the tick count. Two IDs of the same second differ
 * in the counter; when the counter wraps to 1 the seconds are bumped by one
 * for that ID, so the wrap cannot repeat an ID of the same second.
 */
#include "recordsets/recordsets.h"

#include <cstring>
#include <ctime>

#include "common/dialogs.h"
#include "common/handles.h"
#include "platform/clock.h"

uint32_t gNewIDCounter;

enum { kPrefixChars = 8, kNewIDChars = 20, kCounterLimit = 39303, kTickModulus = 39304 };

static const char kBase34Digits[35] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";

void GetNumAsBase34Str(uint32_t value, char* out, int32_t width)
{
    if (out == nullptr)
        return;
    if (width > 8)
        width = 8;
    if (width < 1) {
        out[0] = 0;
        return;
    }
    for (int32_t k = width - 1; k >= 0; k--) {
        out[k] = kBase34Digits[value % 34];
        value /= 34;
    }
    out[width] = 0;
}

void SecondsSince2000(uint32_t* out)
{
    time_t now = CLK_Now();
    struct tm start;
    memset(&start, 0, sizeof start);
    start.tm_year = 100;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1; /* midnight as the local zone has it that day */
    time_t epoch = mktime(&start);
    double d = difftime(now, epoch);
    if (!(d > 0.0))
        d = 0.0;
    if (d > 4294967295.0)
        d = 4294967295.0;
    *out = uint32_t(d);
}

void VSKONewID(int32_t funcId, FHandle param, FHandle result)
{
    char text[32];
    strcpyFHandleToCStr(text, sizeof text, param);

    char id[kNewIDChars + 16];
    memset(id, 0, sizeof id);
    size_t len = strnlen(text, kPrefixChars);
    memcpy(id, text, len);
    while (len < kPrefixChars)
        id[len++] = '0';

    uint32_t seconds = 0;
    SecondsSince2000(&seconds);
    /* The counter moves only with an ID handed out: an ID lost to a failure
     * to store the result uses up no number. */
    uint32_t counter = gNewIDCounter + 1;
    if (counter > kCounterLimit) {
        counter = 1;
        seconds++;
    }
    GetNumAsBase34Str(seconds, id + 8, 6);
    GetNumAsBase34Str(counter, id + 14, 3);
    GetNumAsBase34Str(TickCount() % kTickModulus, id + 17, 3);

    if (strlen(id) != kNewIDChars)
        ReportErrorMsgToUser("Programmer err: strlen(newID) != 20");
    id[kNewIDChars] = 0;
    int16_t err = SetResultsHandle(result, id);
    if (err != 0)
        ReportErrorToUser(funcId, err);
    else
        gNewIDCounter = counter;
}
