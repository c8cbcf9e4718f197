/*
 * textconv.h: Mac OS Roman, the plug-in's character set, against Unicode.
 * The table is taken once from iconv's MACINTOSH converter.
 */
#ifndef QERN_PLATFORM_TEXTCONV_H
#define QERN_PLATFORM_TEXTCONV_H

#include <cstdint>

extern "C" {

/* The Unicode character of a Mac OS Roman byte. */
uint32_t TC_MacRomanToUnicode(uint8_t byte);

/* The Mac OS Roman byte of a Unicode character, '?' when it has none. */
uint8_t TC_UnicodeToMacRoman(uint32_t ch);

/* Decodes one UTF-8 character from s (at most n bytes) into *ch; returns the
 * number of bytes used (at least 1; a malformed sequence yields U+FFFD). */
int32_t TC_DecodeUtf8(const char* s, int32_t n, uint32_t* ch);

/* Encodes ch as UTF-8 into out (4 bytes); returns the byte count. */
int32_t TC_EncodeUtf8(uint32_t ch, char* out);

} /* extern "C" */

#endif
