/*
 * textconv.h: Mac OS Roman, the plug-in's character set, against Unicode, by
 * Apple's published Mac OS Roman table (0xC6 is U+2206 INCREMENT, 0xF0 the
 * Apple logo U+F8FF, 0xDB the euro sign). On the way in, U+0394 and U+E01E,
 * which older tables give for 0xC6 and 0xF0, are taken as those bytes too.
 * The tables are constant: nothing is built or guarded at run time.
 */
#ifndef QERN_PLATFORM_TEXTCONV_H
#define QERN_PLATFORM_TEXTCONV_H

#include <cstddef>
#include <cstdint>

extern "C" {

/* The Unicode character of a Mac OS Roman byte. */
uint32_t TC_MacRomanToUnicode(uint8_t byte);

/* The Mac OS Roman byte of a Unicode character, '?' when it has none. */
uint8_t TC_UnicodeToMacRoman(uint32_t ch);

/* Whole buffers: n bytes into n characters, n characters into n bytes ('?'
 * where Mac OS Roman has no byte). */
void TC_MacRomanToUnicodeN(const char* in, size_t n, char32_t* out);
void TC_UnicodeToMacRomanN(const char32_t* in, size_t n, char* out);

/* Decodes one UTF-8 character from s (at most n bytes) into *ch; returns the
 * number of bytes used (at least 1; a malformed sequence yields U+FFFD). */
int32_t TC_DecodeUtf8(const char* s, int32_t n, uint32_t* ch);

/* Encodes ch as UTF-8 into out (4 bytes); returns the byte count. */
int32_t TC_EncodeUtf8(uint32_t ch, char* out);

} /* extern "C" */

#endif
