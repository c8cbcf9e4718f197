/*
 * textconv.cpp: Mac OS Roman against Unicode. The upper half of the table is
 * taken once from iconv's MACINTOSH converter; the lower half is ASCII.
 */
#include "platform/textconv.h"

#include <iconv.h>

#include <cstring>
#include <mutex>

static uint32_t sToUnicode[256];
static uint8_t sFromUnicode[0x10000]; /* 0: no Mac OS Roman byte (except for U+0000) */
static std::once_flag sTableOnce;

static void BuildTable()
{
    for (int b = 0; b < 128; ++b)
        sToUnicode[b] = uint32_t(b);
    iconv_t cd = iconv_open("UTF-32LE", "MACINTOSH");
    for (int b = 128; b < 256; ++b) {
        sToUnicode[b] = 0xFFFD;
        if (cd == (iconv_t)-1)
            continue;
        char in[1] = {char(b)};
        unsigned char out[8] = {0};
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == sizeof out - 4)
            sToUnicode[b] = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
                            uint32_t(out[3]) << 24;
    }
    if (cd != (iconv_t)-1)
        iconv_close(cd);
    for (int b = 1; b < 256; ++b)
        if (sToUnicode[b] < 0x10000 && sToUnicode[b] != 0xFFFD)
            sFromUnicode[sToUnicode[b]] = uint8_t(b);
}

uint32_t TC_MacRomanToUnicode(uint8_t byte)
{
    std::call_once(sTableOnce, BuildTable);
    return sToUnicode[byte];
}

uint8_t TC_UnicodeToMacRoman(uint32_t ch)
{
    if (ch < 128)
        return uint8_t(ch);
    std::call_once(sTableOnce, BuildTable);
    if (ch < 0x10000 && sFromUnicode[ch] != 0)
        return sFromUnicode[ch];
    return '?';
}

int32_t TC_DecodeUtf8(const char* s, int32_t n, uint32_t* ch)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    if (n <= 0) {
        *ch = 0xFFFD;
        return 1;
    }
    unsigned char c = u[0];
    int32_t len;
    uint32_t v;
    if (c < 0x80) {
        *ch = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, v = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, v = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, v = c & 0x07;
    } else {
        *ch = 0xFFFD;
        return 1;
    }
    if (len > n) {
        *ch = 0xFFFD;
        return 1;
    }
    for (int32_t i = 1; i < len; ++i) {
        if ((u[i] & 0xC0) != 0x80) {
            *ch = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (u[i] & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        v = 0xFFFD;
    *ch = v;
    return len;
}

int32_t TC_EncodeUtf8(uint32_t ch, char* out)
{
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        ch = 0xFFFD;
    if (ch < 0x80) {
        out[0] = char(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = char(0xC0 | (ch >> 6));
        out[1] = char(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = char(0xE0 | (ch >> 12));
        out[1] = char(0x80 | ((ch >> 6) & 0x3F));
        out[2] = char(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (ch >> 18));
    out[1] = char(0x80 | ((ch >> 12) & 0x3F));
    out[2] = char(0x80 | ((ch >> 6) & 0x3F));
    out[3] = char(0x80 | (ch & 0x3F));
    return 4;
}
