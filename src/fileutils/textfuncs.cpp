/*
 * textfuncs.cpp: the character, line and text conversion handlers and the
 * plain message box. Every result is written with SetResultsHandle; a result
 * that cannot be stored, or a work handle that cannot be had, is reported with
 * ReportErrorToUser.
 */
#include "fileutils/textfuncs.h"

#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "common/strings.h"
#include "core/errors.h"


/* Stores text as the result; a failure goes to the user. */
static void SetResultOrReport(int32_t funcId, FHandle result, const char* text)
{
    int16_t err = SetResultsHandle(result, text);
    if (err != 0) ReportErrorToUser(funcId, err);
}

void KRT1TabChar(int32_t funcId, FHandle /*param*/, FHandle result)
{
    SetResultOrReport(funcId, result, "\t");
}

void KRT1ReturnChar(int32_t funcId, FHandle /*param*/, FHandle result)
{
    SetResultOrReport(funcId, result, "\r");
}

void KRT1DoubleQuoteChar(int32_t funcId, FHandle /*param*/, FHandle result)
{
    SetResultOrReport(funcId, result, "\"");
}

/* The lowest 8 bits of the number are the character: "65" and "321" both give
 * "A"; a code of 0 gives the empty text. */
void KRT1Ascii2Char(int32_t funcId, FHandle param, FHandle result)
{
    char number[32];
    strcpyFHandleToCStr(number, int32_t(sizeof number), param);
    uint32_t code = uint32_t(qern_atol(number)) & 0xFFu;
    if (code == 0) return;
    char text[2] = {char(code), '\0'};
    SetResultOrReport(funcId, result, text);
}

/* "n|text": line n of the text, counting from 1, cut to 4999 characters. */
void KRT1GetNthLine(int32_t funcId, FHandle param, FHandle result)
{
    char name[256];
    unsigned char noDupes = 0;
    int16_t err = GetAndStripNameAndDupes(param, name, &noDupes);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    int32_t lineNumber = qern_atol(name);
    if (lineNumber < 1) return;

    char line[kNthLineBufferSize];
    {
        HandleLock lock(param);
        NthLineInTextNonOptimized(*param, lineNumber - 1, line, int32_t(sizeof line));
    }
    SetResultOrReport(funcId, result, line);
}

char SuppressedValue(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 128) return c;
    switch (u) {
    case 128: case 129: case 203: case 204: case 229: case 231: return 'A';
    case 130: return 'C';
    case 131: case 230: case 232: case 233: return 'E';
    case 234: case 235: case 236: case 237: return 'I';
    case 132: return 'N';
    case 133: case 175: case 205: case 238: case 239: case 241: return 'O';
    case 134: case 242: case 243: case 244: return 'U';
    case 217: return 'Y';
    case 167: return 'S';
    case 135: case 136: case 137: case 138: case 139: case 140: return 'a';
    case 141: return 'c';
    case 142: case 143: case 144: case 145: return 'e';
    case 146: case 147: case 148: case 149: return 'i';
    case 150: return 'n';
    case 151: case 152: case 153: case 154: case 155: case 191: return 'o';
    case 156: case 157: case 158: case 159: return 'u';
    case 216: return 'y';
    case 199: return '<';
    case 200: return '>';
    case 210: case 211: return '"';
    case 212: case 213: return '\'';
    case 202: return ' ';
    default: return 0;
    }
}

/* A work handle of at least size bytes, or null when memory is short. */
static OwnedHandle NewWorkHandle(int32_t size)
{
    OwnedHandle work(HostNewHandle(size));
    if (work != nullptr && HostGetHandleSize(work.get()) < size) work.reset();
    return work;
}

/*
 * Converts the parameter's text into a work handle of outSize bytes with
 * convert (which returns the bytes it wrote) and makes that the result. A
 * failure, a work handle that cannot be had included, is reported once the
 * work handle is given back.
 */
static void ConvertIntoResult(int32_t funcId, FHandle param, FHandle result, int32_t length,
                              int32_t outSize, int32_t (*convert)(const char*, int32_t, char*))
{
    int16_t err = kErrNoMemory;
    {
        OwnedHandle work = NewWorkHandle(outSize);
        if (work != nullptr) {
            HandleLock lockParam(param);
            HandleLock lockWork(work.get());
            int32_t n = convert(*param, length, *work);
            (*work)[n] = '\0';
            err = SetResultsHandle(result, *work);
        }
    }
    if (err != 0) ReportErrorToUser(funcId, err);
}

static int32_t SuppressExtended(const char* in, int32_t length, char* out)
{
    int32_t n = 0;
    for (int32_t i = 0; i < length; i++) {
        char c = SuppressedValue(in[i]);
        if (c != 0) out[n++] = c;
    }
    return n;
}

void KRT1SuppressExtendedAscii(int32_t funcId, FHandle param, FHandle result)
{
    int32_t length = FHandleContentLength(param);
    if (length <= 0) return;
    ConvertIntoResult(funcId, param, result, length, length + 1, SuppressExtended);
}

/* Line breaks become vertical tabs (a CR LF pair two of them) and every double
 * quotation mark is doubled; no quotation marks are added around the text. */
static int32_t ToMerText(const char* in, int32_t length, char* out)
{
    int32_t n = 0;
    for (int32_t i = 0; i < length; i++) {
        char c = in[i];
        if (c == '\r' || c == '\n') {
            out[n++] = '\v';
        } else if (c == '"') {
            out[n++] = '"';
            out[n++] = '"';
        } else {
            out[n++] = c;
        }
    }
    return n;
}

void KRT1FieldContentsToMerText(int32_t funcId, FHandle param, FHandle result)
{
    int32_t length = FHandleContentLength(param);
    if (length <= 0) return;
    if (length > (INT32_MAX - 1) / 2) {
        ReportErrorToUser(funcId, kErrNoMemory);
        return;
    }
    ConvertIntoResult(funcId, param, result, length, 2 * length + 1, ToMerText);
}

/* The whole parameter in a message box with one "OK" button; "1" once it is
 * closed, empty when nothing was shown. */
void KRT1ShowMessage(int32_t funcId, FHandle param, FHandle result)
{
    if (gNoUserInterface || param == nullptr) return;
    int16_t err = EnsureHandleIsNullTerminated(param);
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    int16_t button = 0;
    {
        HandleLock lock(param);
        button = VariableDlg('M', *param, "OK", "", "");
    }
    if (button < 1) return;
    char number[256];
    my_numtostring(button, number);
    SetResultOrReport(funcId, result, number);
}
