/*
 * request.cpp: reading the 20 fields of a plume request, the text of the
 * result, and the distance handler.
 */
#include "plume/request.h"

#include <charconv>
#include <cstring>

#include "common/dialogs.h"
#include "common/handles.h"
#include "common/strings.h"
#include "plume/model.h"
#include "plume/plume.h"
#include "plume/validate.h"

const char* GetParameter(const char* text, char* field, int32_t fieldSize)
{
    int32_t kept = 0;
    while (*text != 0 && *text != '|') {
        if (kept < fieldSize - 1)
            field[kept++] = *text;
        text++;
    }
    if (fieldSize >= 1)
        field[kept] = 0;
    return *text == '|' ? text + 1 : text;
}

char my_toupper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

static void UpperCaseField(char* field)
{
    for (; *field != 0; field++)
        *field = my_toupper(*field);
}

unsigned char IsScreening(char* field)
{
    UpperCaseField(field);
    return std::strstr(field, "SCREEN") != nullptr ? 1 : 0;
}

double ParamStrToDouble(const char* field)
{
    if (field[0] == 0)
        return MISSING_VALUE;

    bool digitSeen = false, pointSeen = false, minusSeen = false;
    const char* p = field;
    for (; *p != 0; p++) {
        char c = *p;
        if (c >= '0' && c <= '9')
            digitSeen = true;
        else if (c == '.' && !pointSeen)
            pointSeen = true;
        else if (c == '-' && !minusSeen && !pointSeen && !digitSeen)
            minusSeen = true;
        else
            return INVALID_VALUE;
    }

    /* The text is now a leading minus, digits and at most one point; a text
     * without any digit ("-", ".", "-.") reads as 0, as it always has. */
    if (!digitSeen)
        return 0.0;
    double value = 0.0;
    std::from_chars_result r = std::from_chars(field, p, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return INVALID_VALUE; /* beyond the range of a double */
    return value;
}

/* The unit keywords, matched against the whole upper-cased field. */
struct UnitKeyword {
    const char* keyword;
    int16_t code;
};

static const UnitKeyword sUnitKeywords[] = {
    {"SQFT", kPlumeUnitSquareFeet},       {"SQ FT", kPlumeUnitSquareFeet},
    {"SQ FEET", kPlumeUnitSquareFeet},    {"SQM", kPlumeUnitSquareMeters},
    {"SQ M", kPlumeUnitSquareMeters},     {"SQ METERS", kPlumeUnitSquareMeters},
    {"LBS", kPlumeUnitPounds},            {"POUNDS", kPlumeUnitPounds},
    {"KGS", kPlumeUnitKilograms},         {"KILOGRAMS", kPlumeUnitKilograms},
    {"MPH", kPlumeUnitMilesPerHour},      {"MILES/HOUR", kPlumeUnitMilesPerHour},
    {"MPS", kPlumeUnitMetersPerSecond},   {"METERS/SECOND", kPlumeUnitMetersPerSecond},
    {"MI", kPlumeUnitMiles},              {"MILES", kPlumeUnitMiles},
    {"KM", kPlumeUnitKilometers},         {"KILOMETERS", kPlumeUnitKilometers},
    {"MINUTES", kPlumeUnitMinutes},       {"HOURS", kPlumeUnitHours},
};

int16_t ParamStrToUnits(char* field)
{
    UpperCaseField(field);
    if (field[0] == 0)
        return kPlumeUnitEmpty;
    for (const UnitKeyword& unit : sUnitKeywords)
        if (std::strcmp(field, unit.keyword) == 0)
            return unit.code;
    return kPlumeUnitUnknown;
}

int16_t NumTofString(double value, char* dest, int32_t destSize, int16_t digits)
{
    if (destSize < 1)
        return 1;
    if (digits < 0)
        digits = 0;
    if (digits > 9)
        digits = 9;
    /* Fixed notation with a precision is exactly the C locale's "%.Nf". */
    std::to_chars_result r =
        std::to_chars(dest, dest + destSize - 1, value, std::chars_format::fixed, digits);
    if (r.ec != std::errc()) {
        dest[0] = 0;
        return 1;
    }
    *r.ptr = 0;
    return 0;
}

int16_t PlumeAppendText(char* dest, int32_t destSize, const char* text)
{
    size_t used = std::strlen(dest);
    size_t add = std::strlen(text);
    if (destSize < 1 || used + add > size_t(destSize) - 1)
        return 1;
    std::memcpy(dest + used, text, add + 1);
    return 0;
}

/* Fields 4, 11 and 12: the upper-cased field tested for its words in order. */
static char TerrainLetter(char* field)
{
    UpperCaseField(field);
    if (std::strstr(field, "OPEN") != nullptr)
        return 'O';
    if (std::strstr(field, "URBAN") != nullptr)
        return 'U';
    return 0;
}

static char SolidFormLetter(char* field)
{
    UpperCaseField(field);
    if (std::strstr(field, "SOLUTION") != nullptr)
        return 'S';
    if (std::strstr(field, "POWDER") != nullptr)
        return 'P';
    if (std::strstr(field, "MOLTEN") != nullptr)
        return 'M';
    if (std::strstr(field, "OTHER") != nullptr)
        return 'O';
    return 0;
}

static char LiquidTempLetter(char* field)
{
    UpperCaseField(field);
    if (std::strstr(field, "AMB") != nullptr)
        return 'A';
    if (std::strstr(field, "BOIL") != nullptr)
        return 'B';
    return 0;
}

void ParsePlumeRequest(const char* request, PlumeRequest* req)
{
    char field[kPlumeFieldSize];
    const char* p = request;

    p = GetParameter(p, field, kPlumeFieldSize);
    req->screening = IsScreening(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->loc = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->phyState = my_toupper(field[0]); /* 0 when empty */
    p = GetParameter(p, field, kPlumeFieldSize);
    req->terrain = TerrainLetter(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->windSpeed = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->windUnits = ParamStrToUnits(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->amount = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->amountUnits = ParamStrToUnits(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->concentration = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->stabClass = my_toupper(field[0]);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->solidForm = SolidFormLetter(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->liquidTemp = LiquidTempLetter(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->lfa = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->lfb = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->lfm = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->duration = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->durationUnits = ParamStrToUnits(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->dikeArea = ParamStrToDouble(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->dikeAreaUnits = ParamStrToUnits(field);
    p = GetParameter(p, field, kPlumeFieldSize);
    req->distanceUnits = ParamStrToUnits(field);
}

void PlumeErrorText(int32_t errorCode, unsigned char entryFlag, char* resultText,
                    int32_t resultSize)
{
    char number[12];
    mylong2str(errorCode, number);
    BoundedCopy(resultText, "ERROR ", resultSize);
    PlumeAppendText(resultText, resultSize, number);
    PlumeAppendText(resultText, resultSize, entryFlag ? " TRUE" : " FALSE");
}

void PlumeDistanceText(double distance, int16_t distanceUnits, char* resultText, char* message)
{
    double d = 0.0, cap = 0.0;
    const char* capText = "";
    if (distanceUnits == kPlumeUnitMiles) {
        d = distance / 1609.0;
        cap = 10.0;
        capText = "> 10";
    } else if (distanceUnits == kPlumeUnitKilometers) {
        d = distance / 1000.0;
        cap = 16.0;
        capText = "> 16";
    } else {
        resultText[0] = 0;
        BoundedCopy(message, "Programmer error in GetPlumeDistanceStrOrErrorStr",
                    kPlumeMessageSize);
        return;
    }
    if (d < 0.1)
        BoundedCopy(resultText, "< .1", kPlumeResultSize);
    else if (d > cap)
        BoundedCopy(resultText, capText, kPlumeResultSize);
    else
        NumTofString(d, resultText, kPlumeResultSize, 1); /* 0.1 to the cap: a few characters */
}

double CalculateParsedRequest(const PlumeRequest* req, char* message, int32_t* errorCode,
                              unsigned char* entryFlag)
{
    return CalculatePlumeDistance(
        req->screening, req->loc, req->phyState, req->terrain, req->windSpeed, req->windUnits,
        req->amount, req->amountUnits, req->concentration, req->stabClass, req->solidForm,
        req->liquidTemp, req->lfa, req->lfb, req->lfm, req->duration, req->durationUnits,
        req->dikeArea, req->dikeAreaUnits, message, errorCode, entryFlag);
}

void GetPlumeDistanceStrOrErrorStr(const char* request, char* resultText, char* message)
{
    message[0] = 0;
    resultText[0] = 0;

    PlumeRequest req;
    ParsePlumeRequest(request, &req);

    int32_t errorCode = 0;
    unsigned char entryFlag = 0;
    double distance = CalculateParsedRequest(&req, message, &errorCode, &entryFlag);
    if (errorCode > 0) {
        PlumeErrorText(errorCode, entryFlag, resultText, kPlumeResultSize);
        return;
    }
    PlumeDistanceText(distance, req.distanceUnits, resultText, message);
}

void VSKOCalculatePlumeDistance(int32_t funcId, FHandle param, FHandle result)
{
    char request[kPlumeRequestSize];
    char resultText[kPlumeResultSize];
    char message[kPlumeMessageSize];

    strcpyFHandleToCStr(request, kPlumeRequestSize, param);
    GetPlumeDistanceStrOrErrorStr(request, resultText, message);
    if (message[0] != 0)
        ReportErrorMsgToUser(message);
    int16_t err = SetResultsHandle(result, resultText);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}
