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

} // namespace
