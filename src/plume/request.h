/*
 * request.h: the plume request string, its field parsers and the result text.
 *
 * A request is up to 319 characters of 20 fields separated by "|":
 *   1 mode (contains "SCREEN" for a screening)   11 form of a solid
 *   2 level of concern, g/m3                      12 temperature of a liquid
 *   3 physical state (first letter)               13 liquid factor ambient
 *   4 terrain ("OPEN" / "URBAN")                  14 liquid factor boiling
 *   5 wind speed          6 its unit              15 liquid factor molten
 *   7 amount released     8 its unit              16 release duration  17 its unit
 *   9 concentration, weight percent               18 diked area        19 its unit
 *  10 stability class (first letter)              20 distance unit of the result
 * Each field is cut to 63 characters; missing fields are empty; fields after
 * the 20th are ignored. Malformed numbers become INVALID_VALUE, empty ones
 * MISSING_VALUE, and the checks judge them; nothing here rejects anything.
 */
#ifndef QERN_PLUME_REQUEST_H
#define QERN_PLUME_REQUEST_H

#include <cstdint>

/* Buffers of the plume handlers: the request (319 characters are used), the
 * message for the user, the distance result, the field work buffer. */
enum {
    kPlumeRequestSize = 320,
    kPlumeMessageSize = 320,
    kPlumeResultSize = 256,
    kPlumeFieldSize = 64
};

/* One parsed request, fields 1 to 20 in order. */
typedef struct PlumeRequest {
    unsigned char screening; /* 1 */
    double loc;              /* 2 */
    char phyState;           /* 3: 'G', 'L', 'S', another first character, or 0 */
    char terrain;            /* 4: 'O', 'U' or 0 */
    double windSpeed;        /* 5 */
    int16_t windUnits;       /* 6 */
    double amount;           /* 7 */
    int16_t amountUnits;     /* 8 */
    double concentration;    /* 9 */
    char stabClass;          /* 10: first character, upper-cased */
    char solidForm;          /* 11: 'S', 'P', 'M', 'O' or 0 */
    char liquidTemp;         /* 12: 'A', 'B' or 0 */
    double lfa;              /* 13 */
    double lfb;              /* 14 */
    double lfm;              /* 15 */
    double duration;         /* 16 */
    int16_t durationUnits;   /* 17 */
    double dikeArea;         /* 18 */
    int16_t dikeAreaUnits;   /* 19 */
    int16_t distanceUnits;   /* 20 */
} PlumeRequest;

/* Copies the next field of text (up to a "|" or the end) into field, keeping at
 * most fieldSize - 1 characters and passing over the rest; field is always
 * terminated when fieldSize >= 1. Returns where the following field starts: just
 * after the "|", or the terminating NUL of text, so that every further call
 * yields an empty field. */
const char* GetParameter(const char* text, char* field, int32_t fieldSize);

/* Upper-cases field in place (a to z only); true when it contains "SCREEN". */
unsigned char IsScreening(char* field);

/* MISSING_VALUE for an empty field; INVALID_VALUE unless every character is a
 * digit, at most one point, or a minus before any digit or point; otherwise the
 * text's value, read the same whatever the process's locale ("-" and "." alone
 * give 0, "5." gives 5, "-.5" gives -0.5). A text beyond the range of a double
 * (more than 300 digits) is INVALID_VALUE. */
double ParamStrToDouble(const char* field);

/* Upper-cases field in place; the unit code of the keyword it equals exactly,
 * -1 for any other text, -2 when it is empty. */
int16_t ParamStrToUnits(char* field);

/* a to z become A to Z; every other byte is returned unchanged. */
char my_toupper(char c);

/* Writes value with digits decimals (0 to 9; others are held to that range)
 * into dest of destSize bytes, formatted as the C locale's "%.Nf" does.
 * Returns 0, or 1 when the text does not fit: dest is then empty. */
int16_t NumTofString(double value, char* dest, int32_t destSize, int16_t digits);

/* Appends text to the terminated text in dest of destSize bytes. Returns 0, or
 * 1 when it does not fit: dest is then unchanged. */
int16_t PlumeAppendText(char* dest, int32_t destSize, const char* text);

/* Parses fields 1 to 20 of request into req. */
void ParsePlumeRequest(const char* request, PlumeRequest* req);

/* Runs the checks and the model on a parsed request: the distance in metres,
 * or *errorCode > 0 with message and *entryFlag describing the rejection. */
double CalculateParsedRequest(const PlumeRequest* req, char* message, int32_t* errorCode,
                              unsigned char* entryFlag);

/* The rejection text "ERROR <code> TRUE" or "ERROR <code> FALSE" into
 * resultText of resultSize bytes. */
void PlumeErrorText(int32_t errorCode, unsigned char entryFlag, char* resultText,
                    int32_t resultSize);

/* The display text of a distance in metres, in miles (units 8: "< .1", "> 10"
 * or one decimal) or kilometres (units 9: "< .1", "> 16" or one decimal), into
 * resultText (kPlumeResultSize bytes). Any other unit leaves resultText empty
 * and puts the programmer-error text into message (kPlumeMessageSize bytes). */
void PlumeDistanceText(double distance, int16_t distanceUnits, char* resultText, char* message);

/* Parses request (not changed), validates it, runs the model, and writes the
 * result text into resultText (kPlumeResultSize bytes) and, when there is one,
 * the message for the user into message (kPlumeMessageSize bytes). Both start
 * empty. */
void GetPlumeDistanceStrOrErrorStr(const char* request, char* resultText, char* message);

#endif
