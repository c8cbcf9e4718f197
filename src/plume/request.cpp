/*
 * request.cpp: reading the 20 fields of a plume request, the text of the
 * result, and the distance handler.
 */
#include "plume/request.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/* Powers of ten a double holds exactly. */
static const double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/* The value of the number text[0..length), by the rules of ParamStrToDouble.
 * Its digits make an integer and the point a power of ten: while both are
 * exact doubles, their quotient is the correctly rounded value, which is what
 * from_chars gives; longer texts go to from_chars itself. */
static double FieldToDouble(const char* text, int32_t length)
{
    if (length == 0)
        return MISSING_VALUE;
    bool digitSeen = false, pointSeen = false, negative = false;
    uint64_t digits = 0;
    int32_t decimals = 0;
    bool exact = true; /* digits has every digit, below 2^53 */
    for (int32_t i = 0; i < length; i++) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digitSeen = true;
            if (digits < (uint64_t(1) << 53) / 10 + 1)
                digits = digits * 10 + uint64_t(c - '0');
            else
                exact = false;
            if (pointSeen)
                decimals++;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
        } else if (c == '-' && !negative && !pointSeen && !digitSeen) {
            negative = true;
        } else {
            return INVALID_VALUE;
        }
    }
    /* The text is now a leading minus, digits and at most one point; a text
     * without any digit ("-", ".", "-.") reads as 0, as it always has. */
    if (!digitSeen)
        return 0.0;
    if (exact && digits <= (uint64_t(1) << 53) && decimals <= 22) {
        double value = double(digits) / kExactPowersOfTen[decimals];
        return negative ? -value : value;
    }
    double value = 0.0;
    std::from_chars_result r =
        std::from_chars(text, text + length, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return INVALID_VALUE; /* beyond the range of a double */
    return value;
}

double ParamStrToDouble(const char* field)
{
    size_t n = std::strlen(field);
    return FieldToDouble(field, n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n));
}

/* The unit keywords, matched against the whole field, upper-cased, by
 * length: the keywords of each length in turn. Each is held as its sixteen
 * bytes, zero-padded, in two words, and the field is compared in the same
 * form, a word at a time. */
enum { kLongestUnitKeyword = 13 };
static_assert(std::endian::native == std::endian::little, "words are read little-endian");

struct UnitKeyword {
    uint64_t low, high;
    int16_t code;
};

/* Bytes at..at+8 of text (length n), zero past its end, as a little-endian word. */
static constexpr uint64_t WordOf(const char* text, int32_t n, int32_t at)
{
    uint64_t w = 0;
    for (int32_t i = 7; i >= 0; i--)
        w = (w << 8) | (at + i < n ? uint8_t(text[at + i]) : 0u);
    return w;
}

static constexpr int32_t LengthOf(const char* text)
{
    int32_t n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

static constexpr UnitKeyword Keyword(const char* text, int16_t code)
{
    return UnitKeyword{WordOf(text, LengthOf(text), 0), WordOf(text, LengthOf(text), 8), code};
}

static constexpr UnitKeyword sUnitKeywords[] = {
    Keyword("MI", kPlumeUnitMiles),
    Keyword("KM", kPlumeUnitKilometers),
    Keyword("SQM", kPlumeUnitSquareMeters),
    Keyword("LBS", kPlumeUnitPounds),
    Keyword("KGS", kPlumeUnitKilograms),
    Keyword("MPH", kPlumeUnitMilesPerHour),
    Keyword("MPS", kPlumeUnitMetersPerSecond),
    Keyword("SQFT", kPlumeUnitSquareFeet),
    Keyword("SQ M", kPlumeUnitSquareMeters),
    Keyword("SQ FT", kPlumeUnitSquareFeet),
    Keyword("MILES", kPlumeUnitMiles),
    Keyword("HOURS", kPlumeUnitHours),
    Keyword("POUNDS", kPlumeUnitPounds),
    Keyword("SQ FEET", kPlumeUnitSquareFeet),
    Keyword("MINUTES", kPlumeUnitMinutes),
    Keyword("SQ METERS", kPlumeUnitSquareMeters),
    Keyword("KILOGRAMS", kPlumeUnitKilograms),
    Keyword("MILES/HOUR", kPlumeUnitMilesPerHour),
    Keyword("KILOMETERS", kPlumeUnitKilometers),
    Keyword("METERS/SECOND", kPlumeUnitMetersPerSecond),
};
/* The keywords of length n are sUnitKeywords[sFirstOfLength[n]] up to
 * sFirstOfLength[n + 1]. */
static const uint8_t sFirstOfLength[kLongestUnitKeyword + 2] = {0,  0,  0,  2,  7,  9,  12, 13,
                                                               15, 15, 17, 19, 19, 19, 20};

/* a to z of the eight bytes of w become A to Z, as my_toupper does; bytes
 * from 0x80 stay as they are. */
static inline uint64_t UpperWord(uint64_t w)
{
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t low7 = w & ~highs;
    uint64_t aboveZ = low7 + ones * (0x7F - 'z'); /* high bit: above 'z' */
    uint64_t fromA = low7 + ones * (0x80 - 'a');  /* high bit: 'a' or above */
    uint64_t lower = fromA & ~aboveZ & ~w & highs;
    return w ^ (lower >> 2); /* 0x80 >> 2 is the case bit */
}

/* The unit code of text[0..length) in any case. */
static int16_t FieldToUnits(const char* text, int32_t length)
{
    if (length == 0)
        return kPlumeUnitEmpty;
    if (length > kLongestUnitKeyword)
        return kPlumeUnitUnknown;
    unsigned char bytes[16] = {};
    for (int32_t i = 0; i < length; i++)
        bytes[i] = static_cast<unsigned char>(text[i]);
    uint64_t low, high;
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, bytes + 8, 8);
    low = UpperWord(low);
    high = UpperWord(high);
    for (int32_t k = sFirstOfLength[length]; k < sFirstOfLength[length + 1]; k++)
        if (sUnitKeywords[k].low == low && sUnitKeywords[k].high == high)
            return sUnitKeywords[k].code;
    return kPlumeUnitUnknown;
}

int16_t ParamStrToUnits(char* field)
{
    UpperCaseField(field);
    size_t n = std::strlen(field);
    return FieldToUnits(field, n > size_t(kLongestUnitKeyword) ? kLongestUnitKeyword + 1
                                                                : int32_t(n));
}

/* value (0 to 1e15) with one decimal, as "%.1f" writes it, into dest of
 * destSize bytes; false when the rounding is too close to call, and the
 * general path decides. The rounding of 10 * value to a whole number is that
 * of "%.1f": the one fused multiply-add below measures how far 10 * value is
 * from the whole number nearest it, with an error far below the margin kept
 * from one half. */
static bool OneDecimal(double value, char* dest, int32_t destSize, int16_t* status)
{
    double tenths = std::nearbyint(value * 10.0);
    double off = std::fma(value, 10.0, -tenths);
    if (!(off > -0.4999 && off < 0.4999))
        return false;
    uint64_t n = uint64_t(tenths);
    char digits[24];
    int32_t k = 0;
    digits[k++] = char('0' + n % 10);
    digits[k++] = '.';
    n /= 10;
    do {
        digits[k++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (k > destSize - 1) {
        dest[0] = 0;
        *status = 1;
        return true;
    }
    for (int32_t i = 0; i < k; i++)
        dest[i] = digits[k - 1 - i];
    dest[k] = 0;
    *status = 0;
    return true;
}

int16_t NumTofString(double value, char* dest, int32_t destSize, int16_t digits)
{
    if (destSize < 1)
        return 1;
    if (digits < 0)
        digits = 0;
    if (digits > 9)
        digits = 9;
    int16_t status = 0;
    if (digits == 1 && value >= 0.0 && value < 1e15 && !std::signbit(value) &&
        OneDecimal(value, dest, destSize, &status))
        return status;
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

/* True when text[0..length), upper-cased, holds word (upper case). */
static bool FieldHolds(const char* text, int32_t length, const char* word)
{
    int32_t n = int32_t(std::strlen(word));
    for (int32_t at = 0; at + n <= length; at++) {
        if (my_toupper(text[at]) != word[0])
            continue;
        int32_t k = 1;
        while (k < n && my_toupper(text[at + k]) == word[k])
            k++;
        if (k == n)
            return true;
    }
    return false;
}

/* Fields 4, 11 and 12: the field tested for its words in order. */
static char TerrainLetter(const char* text, int32_t length)
{
    if (FieldHolds(text, length, "OPEN"))
        return 'O';
    if (FieldHolds(text, length, "URBAN"))
        return 'U';
    return 0;
}

static char SolidFormLetter(const char* text, int32_t length)
{
    if (FieldHolds(text, length, "SOLUTION"))
        return 'S';
    if (FieldHolds(text, length, "POWDER"))
        return 'P';
    if (FieldHolds(text, length, "MOLTEN"))
        return 'M';
    if (FieldHolds(text, length, "OTHER"))
        return 'O';
    return 0;
}

static char LiquidTempLetter(const char* text, int32_t length)
{
    if (FieldHolds(text, length, "AMB"))
        return 'A';
    if (FieldHolds(text, length, "BOIL"))
        return 'B';
    return 0;
}

/* The request is cut into its fields in one pass, each field kept as a place
 * in the request and a length of at most kPlumeFieldSize - 1, and each field
 * is read there, without a copy. The separators are found sixteen bytes at
 * a time. */
void ParsePlumeRequest(const char* request, PlumeRequest* req)
{
    enum { kFields = 20 };
    const char* at[kFields];
    int32_t len[kFields];
    const char* end = request + std::strlen(request);
    const char* start = request;
    int32_t field = 0;
    auto endField = [&](const char* separator) {
        at[field] = start;
        len[field] = separator - start < kPlumeFieldSize - 1 ? int32_t(separator - start)
                                                             : kPlumeFieldSize - 1;
        field++;
        start = separator + 1;
    };
    const char* q = request;
#if defined(__SSE2__)
    const __m128i bar = _mm_set1_epi8('|');
    for (; q + 16 <= end && field < kFields; q += 16) {
        unsigned bars = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), bar)));
        for (; bars != 0 && field < kFields; bars &= bars - 1)
            endField(q + __builtin_ctz(bars));
    }
#endif
    for (; q < end && field < kFields; q++)
        if (*q == '|')
            endField(q);
    if (field < kFields)
        endField(end); /* the last field runs to the end */
    for (; field < kFields; field++) {
        at[field] = end;
        len[field] = 0;
    }

    req->screening = FieldHolds(at[0], len[0], "SCREEN") ? 1 : 0;
    req->loc = FieldToDouble(at[1], len[1]);
    req->phyState = len[2] > 0 ? my_toupper(at[2][0]) : 0;
    req->terrain = TerrainLetter(at[3], len[3]);
    req->windSpeed = FieldToDouble(at[4], len[4]);
    req->windUnits = FieldToUnits(at[5], len[5]);
    req->amount = FieldToDouble(at[6], len[6]);
    req->amountUnits = FieldToUnits(at[7], len[7]);
    req->concentration = FieldToDouble(at[8], len[8]);
    req->stabClass = len[9] > 0 ? my_toupper(at[9][0]) : 0;
    req->solidForm = SolidFormLetter(at[10], len[10]);
    req->liquidTemp = LiquidTempLetter(at[11], len[11]);
    req->lfa = FieldToDouble(at[12], len[12]);
    req->lfb = FieldToDouble(at[13], len[13]);
    req->lfm = FieldToDouble(at[14], len[14]);
    req->duration = FieldToDouble(at[15], len[15]);
    req->durationUnits = FieldToUnits(at[16], len[16]);
    req->dikeArea = FieldToDouble(at[17], len[17]);
    req->dikeAreaUnits = FieldToUnits(at[18], len[18]);
    req->distanceUnits = FieldToUnits(at[19], len[19]);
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
