/*
 * strings.h: small text routines on caller-owned buffers: length-prefixed
 * strings, four-character codes, upper-casing with accent folding in Mac OS
 * Roman, truth words, lines, decimal numbers and menu item texts. Nothing here
 * allocates or reports.
 */
#ifndef QERN_COMMON_STRINGS_H
#define QERN_COMMON_STRINGS_H

#include <cstdint>

typedef uint32_t OSType;

int32_t my_p2cstr(char* s);
int32_t my_c2pstr(char* s);
unsigned char* pstrcpy(unsigned char* dst, const unsigned char* src);
unsigned char* pstrcat(unsigned char* dst, const unsigned char* src);
void BlockMove(const void* src, void* dst, int32_t count);
void BlockMoveData(const void* src, void* dst, int32_t count);

bool NeedToReverseOSTypes(void);
void SwapOSType(OSType* code);
OSType StringToOSType(const char* s);
void OSTypeToString(OSType code, char* out); /* out holds 5 bytes */
bool IsAllSpacesOSType(OSType code);

char UpperCaseChar(char c);
char mytoupper(char c);
char* StrToUpper(char* s);
bool StringToBoolean(char* s);

int32_t NumLinesInText(const char* text);
char* NthLineInTextNonOptimized(const char* text, int32_t n, char* out, int32_t outSize);
char* NthLineInTextOptimizedForUseInLoop(const char* text, int32_t n, char* out, int32_t outSize);
char* NthLineInTextHelper(const char* text, int32_t n, char* out, unsigned char optimized,
                          int32_t outSize);

void mylong2str(int32_t value, char* out); /* out holds 12 bytes */
void strcpyCleanedUpMenuItemStr(char* dst, const char* src); /* dst holds 256 bytes */
bool MenuStrMatches(const char* a, const char* b);

/* The atoi and atol rules of a 32-bit machine: leading white space, an optional
 * sign, digits; no digits gives 0. A value past the 32-bit range stops at the
 * nearest limit instead of overflowing. */
int32_t qern_atol(const char* s);

/* Copies src into dst of dstSize bytes, cut to dstSize - 1 characters, always
 * terminated (dstSize >= 1). Returns dst. */
char* BoundedCopy(char* dst, const char* src, int32_t dstSize);

/* For QernResetForTests: forgets the line walk of NthLineInTextHelper. */
void StringsResetForTests(void);

#endif
