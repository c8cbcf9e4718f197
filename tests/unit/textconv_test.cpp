/*
 * textconv_test.cpp: Mac OS Roman against Unicode, byte by byte and in bulk.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/textconv.h"

namespace {

// Each row is checked in both directions, so a character may stand in the table only with the byte
// it converts back to.
struct Pair {
    uint8_t byte;
    uint32_t ch;
};

/* Bytes whose characters older tables gave otherwise, and a few landmarks. */
const Pair kPairs[] = {
    {0x41, 0x0041}, {0x0D, 0x000D}, {0x7F, 0x007F}, {0x80, 0x00C4}, {0x8E, 0x00E9},
    {0xA5, 0x2022}, {0xC6, 0x2206}, {0xCA, 0x00A0}, {0xDB, 0x20AC}, {0xDE, 0xFB01},
    {0xF0, 0xF8FF}, {0xF5, 0x0131}, {0xFF, 0x02C7},
};

TEST(TextConv, AppleTableBothWays)
{
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(p.byte);
        EXPECT_EQ(TC_MacRomanToUnicode(p.byte), p.ch);
        EXPECT_EQ(TC_UnicodeToMacRoman(p.ch), p.byte);
    }
}

TEST(TextConv, EveryByteRoundTripsAndNoTwoShareACharacter)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        uint32_t ch = TC_MacRomanToUnicode(uint8_t(b));
        // If two bytes gave the same character, the way back could return only one of them and the
        // other would fail here.
        EXPECT_EQ(TC_UnicodeToMacRoman(ch), b) << "byte " << b;
    }
}

TEST(TextConv, OlderCharactersAreAcceptedOnTheWayIn)
{
    // This holds one way only: byte 0xC6 itself reads as 0x2206, as kPairs has it.
    EXPECT_EQ(TC_UnicodeToMacRoman(0x0394), 0xC6); /* GREEK CAPITAL DELTA */
    EXPECT_EQ(TC_UnicodeToMacRoman(0xE01E), 0xF0);
}

TEST(TextConv, CharactersWithoutAByteBecomeQuestionMarks)
{
    // 0x110000 is one past the last Unicode code point, 0x10FFFF.
    for (uint32_t ch : {0x4E2Du, 0x00A4u, 0x0100u, 0xFFFDu, 0x1F600u, 0x110000u, 0xFFFFFFFFu})
        EXPECT_EQ(TC_UnicodeToMacRoman(ch), '?') << std::hex << ch;
}

TEST(TextConv, BulkMatchesOneByOne)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(char(b));
    std::u32string text(bytes.size(), U'\0');
    TC_MacRomanToUnicodeN(bytes.data(), bytes.size(), text.data());
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(uint32_t(text[i]), TC_MacRomanToUnicode(uint8_t(bytes[i])));
    // The text grows to 260 characters, and the last two have no byte, hence the two question
    // marks.
    text += U"\u0394\uE01E\u4E2D\U0001F600";
    std::string back(text.size(), '\0');
    TC_UnicodeToMacRomanN(text.data(), text.size(), back.data());
    EXPECT_EQ(back, bytes + "\xC6\xF0??");
}

/* Texts of every length up to 40, all ASCII and with one other character at
 * each place: the blocks, the overlapping last block and the short texts give
 * what one by one gives, and write nothing outside the text. */
TEST(TextConv, BulkMatchesOneByOneAtEveryLengthAndPlace)
{
    const char32_t kGuard = U'\U0010FFFF';
    for (size_t n = 0; n <= 40; ++n)
        for (size_t other = 0; other <= n; ++other) { /* other == n: all ASCII */
            std::string bytes;
            for (size_t i = 0; i < n; ++i)
                bytes.push_back(i == other ? char(0x80 + i) : char('a' + i % 26));
            std::u32string wide(n + 2, kGuard);
            TC_MacRomanToUnicodeN(bytes.data(), n, wide.data() + 1);
            ASSERT_EQ(wide[0], kGuard) << n;
            ASSERT_EQ(wide[n + 1], kGuard) << n;
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(uint32_t(wide[i + 1]), TC_MacRomanToUnicode(uint8_t(bytes[i])))
                    << "length " << n << ", place " << i;

            std::u32string text(wide.begin() + 1, wide.end() - 1);
            if (other < n)
                text[other] = U'\u4E2D'; /* no byte: '?' */
            std::string narrow(n + 2, '#');
            TC_UnicodeToMacRomanN(text.data(), n, narrow.data() + 1);
            ASSERT_EQ(narrow[0], '#') << n;
            ASSERT_EQ(narrow[n + 1], '#') << n;
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(uint8_t(narrow[i + 1]), TC_UnicodeToMacRoman(uint32_t(text[i])))
                    << "length " << n << ", place " << i;
        }
}

/* UTF-8 against fixed bytes and code points: the edges of each length, and
 * what is not UTF-8 (overlong forms, surrogates, beyond U+10FFFF, stray and
 * cut sequences) read as U+FFFD without taking the bytes after it. Each row is
 * followed by continuation bytes the decoder must not read. Rows marked
 * canonical are also what the encoder writes for their code points. */
TEST(TextConv, Utf8AgainstAFixedTable)
{
    const char32_t R = U'\uFFFD';
    const struct {
        const char* label;
        std::string bytes;
        std::u32string chars;
        bool canonical;
    } rows[] = {
        {"U+007F", "\x7F", U"\u007F", true},
        {"U+0080", "\xC2\x80", U"\u0080", true},
        {"U+07FF", "\xDF\xBF", U"\u07FF", true},
        {"U+0800", "\xE0\xA0\x80", U"\u0800", true},
        {"U+D7FF", "\xED\x9F\xBF", U"\uD7FF", true},
        {"U+E000", "\xEE\x80\x80", U"\uE000", true},
        {"U+FFFF", "\xEF\xBF\xBF", U"\uFFFF", true},
        {"U+10000", "\xF0\x90\x80\x80", U"\U00010000", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"overlong /", "\xC0\xAF", {R}, false},
        {"overlong U+007F", "\xC1\xBF", {R}, false},
        {"overlong U+07FF", "\xE0\x9F\xBF", {R}, false},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", {R}, false},
        {"first surrogate", "\xED\xA0\x80", {R}, false},
        {"last surrogate", "\xED\xBF\xBF", {R}, false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R}, false},
        {"lead byte F8", "\xF8\x88", {R, R}, false},
        {"stray continuation", "a\x80z", {U'a', R, U'z'}, false},
        {"cut at the end", "\xE2\x82", {R, R}, false},
        {"cut before ASCII", "\xF0\x9F\x98" "A", {R, R, R, U'A'}, false},
        {"two-byte lead before ASCII", "\xC3(", {R, U'('}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::u32string got;
        const std::string buffer = row.bytes + "\x80\x80\x80";
        int32_t n = int32_t(row.bytes.size());
        for (int32_t i = 0; i < n;) {
            uint32_t ch = 0;
            int32_t used = TC_DecodeUtf8(buffer.data() + i, n - i, &ch);
            ASSERT_GE(used, 1);
            ASSERT_LE(used, n - i);
            got.push_back(char32_t(ch));
            i += used;
        }
        EXPECT_EQ(got, row.chars);
        if (row.canonical) {
            char out[4];
            int32_t length = TC_EncodeUtf8(uint32_t(row.chars[0]), out);
            EXPECT_EQ(std::string(out, size_t(length)), row.bytes);
        }
    }
    /* What has no UTF-8 form is written as U+FFFD. */
    for (uint32_t ch : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        char out[4];
        int32_t length = TC_EncodeUtf8(ch, out);
        EXPECT_EQ(std::string(out, size_t(length)), "\xEF\xBF\xBD") << std::hex << ch;
    }
}

} // namespace
