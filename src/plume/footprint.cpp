/*
 * footprint.cpp: the plume distance and 25 points of the hazard zone's
 * half-width, and the footprint handler.
 */
#include "plume/footprint.h"

#include <cmath>

#include "common/dialogs.h"
#include "common/handles.h"
#include "common/strings.h"
#include "plume/model.h"
#include "plume/plume.h"
#include "plume/request.h"
#include "plume/validate.h"

/* Appends value with one decimal and then tail. Returns 0, or the code of
 * the footprint's failure: no finite number, or no more room. */
static int32_t AppendNumber(char* resultText, double value, const char* tail)
{
    if (!std::isfinite(value))
        return kPlumeNoFiniteDistance;
    char number[kPlumePointsSize];
    if (NumTofString(value, number, kPlumePointsSize, 1) != 0 ||
        PlumeAppendText(resultText, kPlumePointsSize, number) != 0 ||
        PlumeAppendText(resultText, kPlumePointsSize, tail) != 0)
        return kPlumeFootprintTooLong;
    return 0;
}

void GetPlumePoints(const char* request, char* resultText, char* message)
{
    message[0] = 0;
    resultText[0] = 0;

    PlumeRequest req;
    ParsePlumeRequest(request, &req); /* the distance unit is read and not used */

    int32_t errorCode = 0;
    unsigned char entryFlag = 0;
    double distance = CalculateParsedRequest(&req, message, &errorCode, &entryFlag);
    if (errorCode > 0) {
        PlumeErrorText(errorCode, entryFlag, resultText, kPlumePointsSize);
        return;
    }

    /* yDIST measures the plume of the run just made. */
    int32_t err = AppendNumber(resultText, distance, "\r");
    double step = distance / 25.0;
    double x = step;
    for (int32_t k = 1; k <= 25 && err == 0; k++) {
        err = AppendNumber(resultText, x, ",");
        if (err == 0)
            err = AppendNumber(resultText, yDIST(x), "\r");
        x = x + step;
    }
    if (err == 0)
        return;

    /* A partial outline would mislead whoever draws it: give none. */
    if (err == kPlumeNoFiniteDistance)
        BoundedCopy(message, kPlumeNoFiniteDistanceText, kPlumeMessageSize);
    else
        BoundedCopy(message,
                    "Unable to list the plume's points: the plume distance is too large for "
                    "its footprint.",
                    kPlumeMessageSize);
    PlumeErrorText(err, 0, resultText, kPlumePointsSize);
}

void VSKOGetPlumePoints(int32_t funcId, FHandle param, FHandle result)
{
    char request[kPlumeRequestSize];
    char resultText[kPlumePointsSize];
    char message[kPlumeMessageSize];

    strcpyFHandleToCStr(request, kPlumeRequestSize, param);
    GetPlumePoints(request, resultText, message); /* the message is not shown */
    int16_t err = SetResultsHandle(result, resultText);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}
