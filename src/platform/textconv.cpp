/*
 * textconv.cpp: Mac OS Roman against Unicode (see textconv.h).
 */
#include "platform/textconv.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* Bytes 0x80-0xFF; the lower half is ASCII. */
constexpr char16_t kUpperHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, /* 80 */
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, /* 88 */
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, /* 90 */
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, /* 98 */
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, /* A0 */
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, /* A8 */
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, /* B0 */
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, /* B8 */
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, /* C0 */
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, /* C8 */
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, /* D0 */
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, /* D8 */
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, /* E0 */
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, /* E8 */
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, /* F0 */
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, /* F8 */
};

constexpr std::array<char32_t, 256> MakeToUnicode()
{
    std::array<char32_t, 256> t{};
    for (int b = 0; b < 128; ++b)
        t[size_t(b)] = char32_t(b);
    for (int b = 128; b < 256; ++b)
        t[size_t(b)] = kUpperHalf[b - 128];
    return t;
}

/* Every character of the Basic Multilingual Plane to its byte; 0 where there
 * is none (U+0000 is byte 0 all the same). */
constexpr std::array<uint8_t, 0x10000> MakeFromUnicode()
{
    std::array<uint8_t, 0x10000> t{};
    for (int b = 1; b < 128; ++b)
        t[size_t(b)] = uint8_t(b);
    t[0x0394] = 0xC6; /* GREEK CAPITAL DELTA, in older tables for 0xC6 */
    t[0xE01E] = 0xF0; /* the Apple logo's older private-use place */
    for (int b = 128; b < 256; ++b)
        t[kUpperHalf[b - 128]] = uint8_t(b);
    return t;
}

constexpr std::array<char32_t, 256> kToUnicode = MakeToUnicode();
constexpr std::array<uint8_t, 0x10000> kFromUnicode = MakeFromUnicode();

inline char FromUnicode(char32_t ch)
{
    if (ch < 128)
        return char(ch);
    if (ch < 0x10000 && kFromUnicode[ch] != 0)
        return char(kFromUnicode[ch]);
    return '?';
}

} // namespace

uint32_t TC_MacRomanToUnicode(uint8_t byte)
{
    return uint32_t(kToUnicode[byte]);
}

uint8_t TC_UnicodeToMacRoman(uint32_t ch)
{
    return uint8_t(FromUnicode(char32_t(ch)));
}

#if defined(__SSE2__)
namespace {

/* Widens bytes u[0..count) (count 4, 8 or 16) when all are ASCII: false,
 * with nothing written, when one is not. Whole sixteen-byte stores. */
template <int count>
inline bool WidenAscii(const unsigned char* u, char32_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i bytes;
    if constexpr (count == 16) {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    } else if constexpr (count == 8) {
        bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u));
    } else {
        int32_t word;
        memcpy(&word, u, sizeof word);
        bytes = _mm_cvtsi32_si128(word);
    }
    if (_mm_movemask_epi8(bytes) != 0)
        return false;
    __m128i* o = reinterpret_cast<__m128i*>(out);
    __m128i lo = _mm_unpacklo_epi8(bytes, zero);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, zero));
    if constexpr (count >= 8)
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, zero));
    if constexpr (count == 16) {
        __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, zero));
    }
    return true;
}

/* Narrows characters in[0..count) (count 4 or 8) when all are ASCII: false,
 * with nothing written, when one is not. One whole store. */
template <int count>
inline bool NarrowAscii(const char32_t* in, char* out)
{
    const __m128i high = _mm_set1_epi32(~0x7F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i* p = reinterpret_cast<const __m128i*>(in);
    __m128i a = _mm_loadu_si128(p);
    __m128i b = count == 8 ? _mm_loadu_si128(p + 1) : a;
    __m128i over = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(over, zero)) != 0xFFFF)
        return false;
    __m128i words = _mm_packs_epi32(a, b);
    __m128i bytes = _mm_packus_epi16(words, words);
    if constexpr (count == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    } else {
        int32_t word = _mm_cvtsi128_si32(bytes);
        memcpy(out, &word, sizeof word);
    }
    return true;
}

} // namespace
#endif

/* ASCII goes through in blocks, the other bytes through the table. A text
 * that does not end on a block ends with one more block, overlapping the one
 * before; a short text is one or two such blocks. */
void TC_MacRomanToUnicodeN(const char* in, size_t n, char32_t* out)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
#if defined(__SSE2__)
    if (n >= 16) {
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
            if (!WidenAscii<16>(u + i, out + i))
                for (size_t k = i; k < i + 16; ++k)
                    out[k] = kToUnicode[u[k]];
        if (i < n && !WidenAscii<16>(u + n - 16, out + n - 16))
            for (size_t k = i; k < n; ++k)
                out[k] = kToUnicode[u[k]];
        return;
    }
    if (n >= 8 && WidenAscii<8>(u, out) && WidenAscii<8>(u + n - 8, out + n - 8))
        return;
    if (n >= 4 && n < 8 && WidenAscii<4>(u, out) && WidenAscii<4>(u + n - 4, out + n - 4))
        return;
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = kToUnicode[u[i]];
}

void TC_UnicodeToMacRomanN(const char32_t* in, size_t n, char* out)
{
#if defined(__SSE2__)
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            if (!NarrowAscii<8>(in + i, out + i))
                for (size_t k = i; k < i + 8; ++k)
                    out[k] = FromUnicode(in[k]);
        /* The last block ends the text in whole stores too, so that a reader
         * of its last eight bytes gets them from one store. */
        if (i < n && !NarrowAscii<8>(in + n - 8, out + n - 8))
            for (size_t k = i; k < n; ++k)
                out[k] = FromUnicode(in[k]);
        return;
    }
    if (n >= 4 && NarrowAscii<4>(in, out) && NarrowAscii<4>(in + n - 4, out + n - 4))
        return;
#endif
    for (size_t i = 0; i < n; ++i) {
        char32_t ch = in[i];
        out[i] = ch < 128 ? char(ch) : FromUnicode(ch);
    }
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
