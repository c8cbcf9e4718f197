/*
 * textfuncs.h: characters that are awkward to type in a calculation, one line
 * of a multi-line text, Mac OS Roman text without its extended characters,
 * text for a field of a merge file, and a plain message box.
 */
#ifndef QERN_FILEUTILS_TEXTFUNCS_H
#define QERN_FILEUTILS_TEXTFUNCS_H

#include <cstdint>

#include "common/handles.h"

enum {
    kNthLineBufferSize = 5000 /* KRT1GetNthLine returns at most 4999 characters */
};

/* The replacement of a Mac OS Roman character when extended characters are
 * suppressed: 0 to 127 unchanged, accented letters without their accent (case
 * kept, ß as S), typographic quotes and guillemets as plain ones, the
 * non-breaking space as a space; 0 for every other character (dropped). */
char SuppressedValue(char c);

void KRT1TabChar(int32_t funcId, FHandle param, FHandle result);
void KRT1ReturnChar(int32_t funcId, FHandle param, FHandle result);
void KRT1DoubleQuoteChar(int32_t funcId, FHandle param, FHandle result);
void KRT1Ascii2Char(int32_t funcId, FHandle param, FHandle result);
void KRT1ShowMessage(int32_t funcId, FHandle param, FHandle result);
void KRT1GetNthLine(int32_t funcId, FHandle param, FHandle result);
void KRT1SuppressExtendedAscii(int32_t funcId, FHandle param, FHandle result);
void KRT1FieldContentsToMerText(int32_t funcId, FHandle param, FHandle result);

#endif
