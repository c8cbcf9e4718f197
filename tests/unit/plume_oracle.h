/*
 * plume_oracle.h: the plume request's field readers and one-decimal
 * formatting as they were before the request was read in one pass, kept
 * here as the reference the differential test compares with.
 */
#ifndef QERN_TESTS_PLUME_ORACLE_H
#define QERN_TESTS_PLUME_ORACLE_H

#include <charconv>
#include <cstring>

#include "plume/model.h"
#include "plume/request.h"

namespace oracle {

inline const char* GetParameter(const char* text, char* field, int32_t fieldSize)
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

inline char my_toupper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

inline void UpperCaseField(char* field)
{
    for (; *field != 0; field++)
        *field = my_toupper(*field);
}

inline unsigned char IsScreening(char* field)
{
    UpperCaseField(field);
    return std::strstr(field, "SCREEN") != nullptr ? 1 : 0;
}

inline double ParamStrToDouble(const char* field)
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

inline const UnitKeyword sUnitKeywords[] = {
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

inline int16_t ParamStrToUnits(char* field)
{
    UpperCaseField(field);
    if (field[0] == 0)
        return kPlumeUnitEmpty;
    for (const UnitKeyword& unit : sUnitKeywords)
        if (std::strcmp(field, unit.keyword) == 0)
            return unit.code;
    return kPlumeUnitUnknown;
}

inline int16_t NumTofString(double value, char* dest, int32_t destSize, int16_t digits)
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

/* Fields 4, 11 and 12: the upper-cased field tested for its words in order. */
inline char TerrainLetter(char* field)
{
    UpperCaseField(field);
    if (std::strstr(field, "OPEN") != nullptr)
        return 'O';
    if (std::strstr(field, "URBAN") != nullptr)
        return 'U';
    return 0;
}

inline char SolidFormLetter(char* field)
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

inline char LiquidTempLetter(char* field)
{
    UpperCaseField(field);
    if (std::strstr(field, "AMB") != nullptr)
        return 'A';
    if (std::strstr(field, "BOIL") != nullptr)
        return 'B';
    return 0;
}

inline void ParsePlumeRequest(const char* request, PlumeRequest* req)
{
    char field[kPlumeFieldSize];
    const char* p = request;

    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->screening = IsScreening(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->loc = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->phyState = my_toupper(field[0]); /* 0 when empty */
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->terrain = TerrainLetter(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->windSpeed = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->windUnits = ParamStrToUnits(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->amount = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->amountUnits = ParamStrToUnits(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->concentration = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->stabClass = my_toupper(field[0]);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->solidForm = SolidFormLetter(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->liquidTemp = LiquidTempLetter(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->lfa = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->lfb = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->lfm = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->duration = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->durationUnits = ParamStrToUnits(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->dikeArea = ParamStrToDouble(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->dikeAreaUnits = ParamStrToUnits(field);
    p = oracle::GetParameter(p, field, kPlumeFieldSize);
    req->distanceUnits = ParamStrToUnits(field);
}

} // namespace oracle

#endif
