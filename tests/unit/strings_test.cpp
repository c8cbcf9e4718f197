/*
 * strings_test.cpp: length-prefixed strings, four-character codes, upper-casing
 * with accent folding, truth words, lines, decimal numbers and menu texts.
 * Text is Mac OS Roman bytes.
 */
#include "common/strings.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

/* ------------------------------------------------------------------------- */
/* Length-prefixed strings and moves                                          */
/* ------------------------------------------------------------------------- */

std::string PString(const unsigned char* p)
{
    // The count comes from byte 0 and not from a terminator, so the text needs none. As the byte
    // is unsigned, lengths of 128 to 255 are read as they are.
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Writes the size into byte 0 and the text behind it, with no terminator. The buffer needs
// s.size() + 1 bytes, and s may have at most 255 characters: at 256 the length byte would wrap to
// 0 while all the characters were still copied.
void MakePString(unsigned char* buf, const std::string& s)
{
    buf[0] = static_cast<unsigned char>(s.size());
    memcpy(buf + 1, s.data(), s.size());
}

// Both forms take the same 13 bytes for this text: 12 characters plus either a length byte in
// front or a terminator behind. That is why the conversion can work inside one buffer, shifting
// the text by one place each way.
TEST(PascalStrings, RoundTripInPlace)
{
    char buf[256];
    strcpy(buf, "Hello, world");
    EXPECT_EQ(my_c2pstr(buf), 12);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 12);
    EXPECT_EQ(std::string(buf + 1, 12), "Hello, world");
    EXPECT_EQ(my_p2cstr(buf), 12);
    EXPECT_STREQ(buf, "Hello, world");

    // For empty text the length byte and the terminator are the same single zero byte, so the
    // buffer looks alike in both forms.
    strcpy(buf, "");
    EXPECT_EQ(my_c2pstr(buf), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(my_p2cstr(buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST(PascalStrings, C2PCutsTo255)
{
    std::string longText(300, 'x');
    longText[254] = 'L'; /* the 255th character, the last one kept */
    std::vector<char> buf(longText.begin(), longText.end());
    // The vector was filled from the string's characters alone, so the terminator that marks the
    // end of the text has to be added by hand.
    buf.push_back('\0');
    EXPECT_EQ(my_c2pstr(buf.data()), 255);
    // Where char is signed, a stored 255 reads as -1, so the cast is needed before comparing.
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 255);
    // Text index 254 sits at buffer index 255, as the length byte moves everything up by one.
    EXPECT_EQ(buf[255], 'L');
    EXPECT_EQ(my_p2cstr(buf.data()), 255);
    EXPECT_EQ(strlen(buf.data()), 255u);
}

TEST(PascalStrings, P2CWithLengthByteAbove127)
{
    unsigned char buf[256];
    MakePString(buf, std::string(200, 'q'));
    // A length of 200 held in a signed char would be -56. Getting 200 back shows that the length
    // byte is taken as unsigned.
    EXPECT_EQ(my_p2cstr(reinterpret_cast<char*>(buf)), 200);
    EXPECT_EQ(strlen(reinterpret_cast<char*>(buf)), 200u);
}

TEST(PascalStrings, Pstrcpy)
{
    unsigned char src[256], dst[256];
    // The filler makes a stray write visible. "KARTOVO" has 7 characters, so the copy fills dst[0]
    // to dst[7] and dst[8] is the first byte that must keep its '*'.
    memset(dst, '*', sizeof dst);
    MakePString(src, "KARTOVO");
    EXPECT_EQ(pstrcpy(dst, src), dst);
    EXPECT_EQ(PString(dst), "KARTOVO");
    EXPECT_EQ(dst[8], '*'); /* nothing past the text */
}

// The joined text is limited to 250 characters, not to the 255 a length byte could hold. The limit
// also applies to what was there before: a destination of 252 or 255 characters is shortened to
// 250, even when the source is empty.
TEST(PascalStrings, PstrcatCutsAt250)
{
    struct Case {
        const char* label;
        size_t dstLength;
        size_t srcLength;
        size_t expected;
    };
    const Case cases[] = {
        {"short", 10, 5, 15},
        {"248 + 5", 248, 5, 250},
        {"250 + 1", 250, 1, 250},
        {"empty + 250", 0, 250, 250},
        {"empty + 255", 0, 255, 250},
        {"252 already", 252, 3, 250},
        {"255 already", 255, 0, 250},
        {"nothing added", 7, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        unsigned char dst[256], src[256];
        memset(dst, '#', sizeof dst);
        MakePString(dst, std::string(c.dstLength, 'd'));
        MakePString(src, std::string(c.srcLength, 's'));
        EXPECT_EQ(pstrcat(dst, src), dst);
        EXPECT_EQ(dst[0], c.expected);
        // The destination's own text comes first and the source fills what is left. For 248 + 5
        // the expected 250 is made of 248 'd' and 2 's'; for 252 + 3 only 250 'd' are kept and no
        // 's' is added.
        size_t keptDst = c.dstLength < c.expected ? c.dstLength : c.expected;
        EXPECT_EQ(PString(dst), std::string(keptDst, 'd') + std::string(c.expected - keptDst, 's'));
    }
}

TEST(BlockMove, OverlapSafeAndNothingForZeroOrNegative)
{
    char buf[16];
    strcpy(buf, "abcdefgh");
    // The source is the first argument and the destination the second, the reverse of memcpy. A
    // plain copy from the low end would read bytes it had just overwritten and give "abababab".
    BlockMove(buf, buf + 2, 6); /* forwards over itself */
    EXPECT_STREQ(buf, "ababcdef");

    strcpy(buf, "abcdefgh");
    // Here a copy from the high end would go wrong, giving "ghghghgh". The last two characters lie
    // outside the destination and stay, hence the second "gh".
    BlockMoveData(buf + 2, buf, 6); /* backwards over itself */
    EXPECT_STREQ(buf, "cdefghgh");

    strcpy(buf, "abcdefgh");
    // A count of zero or less must copy nothing. If a negative count were passed on as an unsigned
    // size, it would become an enormous one.
    BlockMove("zz", buf, 0);
    BlockMove("zz", buf, -5);
    BlockMoveData("zz", buf, -1);
    EXPECT_STREQ(buf, "abcdefgh");
}

/* ------------------------------------------------------------------------- */
/* Four-character codes                                                       */
/* ------------------------------------------------------------------------- */

TEST(OSTypes, FromAndToText)
{
    // The first character becomes the highest byte of the code. Short text is filled up with
    // spaces on the right and long text is cut after four characters, so "AB" gives 41 42 20 20 in
    // hexadecimal and comes back as "AB" with two spaces.
    struct Case {
        const char* text;
        OSType code;
        const char* back;
    };
    const Case cases[] = {
        {"KRT1", 0x4B525431u, "KRT1"},
        {"AB", 0x41422020u, "AB  "},
        {"", 0x20202020u, "    "},
        {"MSSGTOOLONG", 0x4D535347u, "MSSG"},
        {"a b", 0x61206220u, "a b "},
        {"\xA9\x8E\x80X", 0xA98E8058u, "\xA9\x8E\x80X"}, /* high bytes are not sign-extended */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToOSType(c.text), c.code);
        // Room for four characters and the terminator. The filler ensures that the terminator
        // found by the comparison was written by OSTypeToString.
        char out[5];
        memset(out, '*', sizeof out);
        OSTypeToString(c.code, out);
        EXPECT_STREQ(out, c.back);
    }
}

TEST(OSTypes, AllSpaces)
{
    // Empty text is padded to 0x20202020, the same code as four typed spaces. One other character
    // is enough to fail the check, and a code of zero does not count as blank.
    EXPECT_TRUE(IsAllSpacesOSType(StringToOSType("")));
    EXPECT_TRUE(IsAllSpacesOSType(StringToOSType("    ")));
    EXPECT_FALSE(IsAllSpacesOSType(StringToOSType("   x")));
    EXPECT_FALSE(IsAllSpacesOSType(0));
}

TEST(OSTypes, SwapAndByteOrder)
{
    OSType code = StringToOSType("KRT1");
    // Swapping reverses the four bytes, 4B 52 54 31 into 31 54 52 4B, so a second swap restores
    // the first value.
    SwapOSType(&code);
    EXPECT_EQ(code, 0x3154524Bu);
    SwapOSType(&code);
    EXPECT_EQ(code, 0x4B525431u);

    /* In memory the characters come reversed exactly when the machine asks
     * for reversing. */
    OSType krt1 = StringToOSType("KRT1");
    // Copying the value out shows its real layout in memory. A little-endian machine stores the
    // low byte 0x31, '1', first and 'K' last, so the function must return true; on a big-endian
    // one both comparisons are false and so must the answer be.
    char bytes[4];
    memcpy(bytes, &krt1, 4);
    EXPECT_EQ(NeedToReverseOSTypes(), bytes[0] == '1');
    EXPECT_EQ(NeedToReverseOSTypes(), bytes[3] == 'K');
}

/* ------------------------------------------------------------------------- */
/* Case and truth                                                             */
/* ------------------------------------------------------------------------- */

TEST(UpperCase, AccentTableAndEveryOtherCodeUnchanged)
{
    /* The folding table, row by row as Mac OS Roman codes. */
    struct Row {
        // Several codes may fold to one target. Characters stand in the rows as numbers from 0 to
        // 255, so they can index the expected table directly.
        unsigned char to;
        std::vector<int> from;
    };
    const Row rows[] = {
        {'A', {128, 129, 135, 136, 137, 138, 139, 140, 203, 204, 229, 231}},
        {'E', {131, 142, 143, 144, 145, 230, 232, 233}},
        {'I', {146, 147, 148, 149, 234, 235, 236, 237}},
        {'O', {133, 151, 152, 153, 154, 155, 175, 191, 205, 238, 239, 241}},
        {'U', {134, 156, 157, 158, 159, 242, 243, 244}},
        {'Y', {216, 217}},
        {130, {141}},
        {132, {150}},
        {184, {185}},
        {174, {190}},
        {206, {207}},
        {32, {202}},
    };
    // The table starts with each code mapped to itself, then the plain letters are set 32 lower
    // ('a' is 97, 'A' is 65), and the accent rows go on top. Any code that none of these steps
    // touches is thereby expected to come back unchanged.
    int expected[256];
    for (int i = 0; i < 256; ++i) expected[i] = i;
    for (int i = 'a'; i <= 'z'; ++i) expected[i] = i - 32;
    for (const Row& r : rows)
        for (int from : r.from) expected[from] = r.to;

    // All 256 codes go through both functions, which must agree with one table. Codes from 128 up
    // may be negative as char, so results are cast back to unsigned before the comparison.
    for (int i = 0; i < 256; ++i) {
        char c = static_cast<char>(i);
        EXPECT_EQ(static_cast<unsigned char>(UpperCaseChar(c)), expected[i]) << "UpperCaseChar of " << i;
        EXPECT_EQ(static_cast<unsigned char>(mytoupper(c)), expected[i]) << "mytoupper of " << i;
    }
    /* Capitals without a plain form stay as they are. */
    EXPECT_EQ(UpperCaseChar('\x82'), '\x82'); /* Ç */
    EXPECT_EQ(UpperCaseChar('\x84'), '\x84'); /* Ñ */
}

TEST(UpperCase, StrToUpperInPlace)
{
    // Each character is replaced by exactly one other, so the text keeps its length and can be
    // changed where it stands. Digits, brackets and ordinary spaces pass through.
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"caf\x8E cr\x8Fme", "CAFE CREME"}, /* café crème */
        {"na\x95ve", "NAIVE"},              /* naïve */
        {"\x8D", "\x82"},                   /* ç to Ç */
        {"\x83", "E"},                      /* É */
        {"\x96o\xCA\xCF", "\x84O \xCE"},    /* ño, non-breaking space, œ */
        {"Already UPPER 123 [x]", "ALREADY UPPER 123 [X]"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        char buf[64];
        strcpy(buf, c.in);
        // The function returns the pointer it was given, so a call can be used directly as an
        // argument.
        EXPECT_EQ(StrToUpper(buf), buf);
        EXPECT_STREQ(buf, c.out);
    }
}

TEST(Truth, StringToBoolean)
{
    // Only the whole word counts, in any mix of cases. Nothing is trimmed, so a space before or
    // after makes the answer false, and other usual words for yes, such as "1" or "yes", are false
    // too.
    struct Case {
        const char* in;
        bool expected;
    };
    const Case cases[] = {
        {"true", true},   {"True", true},  {"TRUE", true},   {"tRuE", true},
        {" TRUE", false}, {"TRUE ", false}, {"1", false},    {"yes", false},
        {"", false},      {"TRUEX", false}, {"TRU", false},  {"FALSE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // StringToBoolean changes its argument, so it gets a writable copy; handing it the string
        // literal itself would mean writing to constant memory.
        char buf[16];
        strcpy(buf, c.in);
        EXPECT_EQ(StringToBoolean(buf), c.expected);
    }
    char buf[16];
    strcpy(buf, "yes");
    StringToBoolean(buf);
    EXPECT_STREQ(buf, "YES"); /* the caller's text is upper-cased */
}

/* ------------------------------------------------------------------------- */
/* Lines                                                                      */
/* ------------------------------------------------------------------------- */

TEST(Lines, NumLinesInText)
{
    // A break ends a line, and one at the very end of the text does not begin another: "a\r" is 1
    // line and "\r\r" is 2. Empty text still counts as 1. In "a\n\rb" the LF ends "a" and the CR
    // ends an empty line, so "b" is the third.
    struct Case {
        const char* label;
        const char* text;
        int32_t lines;
    };
    const Case cases[] = {
        {"empty", "", 1},
        {"one line", "abc", 1},
        {"CR", "a\rb", 2},
        {"LF", "a\nb", 2},
        {"CR LF is one break", "a\r\nb", 2},
        {"LF CR is two breaks", "a\n\rb", 3},
        {"trailing CR", "a\r", 1},
        {"trailing CR LF", "a\r\n", 1},
        {"trailing LF", "a\n", 1},
        {"empty middle line CR", "a\r\rb", 3},
        {"empty middle line LF", "a\n\nb", 3},
        {"only a break", "\r", 1},
        {"two breaks", "\r\r", 2},
        {"leading break", "\rb", 2},
        {"mixed", "a\r\nb\rc\nd", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NumLinesInText(c.text), c.lines);
    }
}

TEST(Lines, NthLinePlainForm)
{
    // Lines are numbered from 0 and outSize includes the terminator, so "abc" with outSize 2 gives
    // "a" and needs 4 to come out whole. A negative number or one past the last line gives the
    // empty string and not an error.
    struct Case {
        const char* text;
        int32_t n;
        int32_t outSize;
        const char* expected;
    };
    const Case cases[] = {
        {"a\r\nb\rc", 0, 64, "a"},
        {"a\r\nb\rc", 1, 64, "b"},
        {"a\r\nb\rc", 2, 64, "c"},
        {"a\r\nb\rc", 3, 64, ""},
        {"a\r\nb\rc", 0, 2, "a"},
        {"abc", 0, 2, "a"},  /* cut to outSize - 1 */
        {"abc", 0, 1, ""},
        {"abc", 0, 4, "abc"},
        {"abc", 0, 3, "ab"},
        {"a\n\rb", 1, 64, ""}, /* LF CR: an empty line between */
        {"a\n\rb", 2, 64, "b"},
        {"a\r\rb", 1, 64, ""},
        {"a\r\rb", 2, 64, "b"},
        {"a\r", 1, 64, ""},
        {"", 0, 64, ""},
        {"\rx", 0, 64, ""},
        {"\rx", 1, 64, "x"},
        {"a\rb", -1, 64, ""},
        {"a\rb", 1000, 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.n << " outSize " << c.outSize);
        char out[64];
        // With the filler in place, an empty result is seen only if the function really wrote a
        // terminator.
        memset(out, '*', sizeof out);
        EXPECT_EQ(NthLineInTextNonOptimized(c.text, c.n, out, c.outSize), out);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(Lines, OutSizeZeroOrNegativeWritesNothing)
{
    // A size of 0 has no room even for a terminator, so the buffer must stay as it was. It does
    // not hold a string after such a call, which is why only its first byte is looked at.
    char out[4];
    memset(out, '*', sizeof out);
    NthLineInTextNonOptimized("abc", 0, out, 0);
    EXPECT_EQ(out[0], '*');
    NthLineInTextNonOptimized("abc", 0, out, -7);
    EXPECT_EQ(out[0], '*');
    NthLineInTextOptimizedForUseInLoop("abc", 0, out, -1);
    EXPECT_EQ(out[0], '*');
}

TEST(Lines, LoopFormMatchesPlainForm)
{
    std::string longLine(300, 'L');
    const std::string texts[] = {
        "a\r\nb\rc",
        "first\r\rthird\n\nfifth\r\n\r\nseventh",
        "\r\n\r\n",
        "one",
        "",
        "x\n\ry\r",
        "cut " + longLine + "\rafter",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        int32_t lines = NumLinesInText(text.c_str());
        /* One line past the last too: both forms give the empty string. */
        for (int32_t n = 0; n <= lines; ++n) {
            char loop[32], plain[32];
            memset(loop, '*', sizeof loop);
            NthLineInTextOptimizedForUseInLoop(text.c_str(), n, loop, int32_t(sizeof loop));
            // The plain form, tested with fixed answers above, serves as the reference here.
            NthLineInTextNonOptimized(text.c_str(), n, plain, int32_t(sizeof plain));
            EXPECT_STREQ(loop, plain) << "line " << n;
        }
    }
}

TEST(Lines, LoopFormOutOfSequenceStillRight)
{
    const char* text = "l0\rl1\rl2\rl3\rl4\rl5\rl6";
    char out[8];
    struct Step {
        int32_t n;
        const char* expected;
    };
    /* Restart, skip ahead, go back, repeat a line, run past the end. */
    const Step steps[] = {
        {0, "l0"}, {1, "l1"}, {3, "l3"}, {4, "l4"}, {6, "l6"}, {2, "l2"},
        {2, "l2"}, {3, "l3"}, {7, ""},   {8, ""},   {5, "l5"}, {-1, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        NthLineInTextOptimizedForUseInLoop(text, s.n, out, int32_t(sizeof out));
        EXPECT_STREQ(out, s.expected);
    }
}

TEST(Lines, LoopFormOnANewTextWithoutRestart)
{
    char out[8];
    /* A walk left in the middle of one text ... */
    std::string first = "a\rb\rc\rd";
    NthLineInTextOptimizedForUseInLoop(first.c_str(), 0, out, int32_t(sizeof out));
    NthLineInTextOptimizedForUseInLoop(first.c_str(), 1, out, int32_t(sizeof out));
    EXPECT_STREQ(out, "b");
    /* ... never leads a loop over another text astray, even when that text
     * is never started with line 0 and the first one is gone. */
    first.assign(1000, 'z');
    std::string second = "p\rq\rr\rs";
    NthLineInTextOptimizedForUseInLoop(second.c_str(), 2, out, int32_t(sizeof out));
    EXPECT_STREQ(out, "r");
    NthLineInTextOptimizedForUseInLoop(second.c_str(), 3, out, int32_t(sizeof out));
    EXPECT_STREQ(out, "s");
}

/* ------------------------------------------------------------------------- */
/* Numbers                                                                    */
/* ------------------------------------------------------------------------- */

TEST(Numbers, MyLong2Str)
{
    struct Case {
        int32_t value;
        const char* text;
    };
    // INT32_MIN is the critical value: its positive counterpart does not fit in 32 bits, so simply
    // negating it would overflow. INT32_MIN + 1 is the lowest value that can be negated.
    const Case cases[] = {
        {0, "0"},          {-1, "-1"},       {7, "7"},
        {10, "10"},        {-100, "-100"},   {1234567890, "1234567890"},
        {INT32_MAX, "2147483647"},           {INT32_MIN, "-2147483648"},
        {INT32_MIN + 1, "-2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Exactly enough for the longest result: "-2147483648" has 11 characters, plus the
        // terminator.
        char out[12];
        memset(out, '*', sizeof out);
        mylong2str(c.value, out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(Numbers, QernAtol)
{
    // White space in front is skipped, then one sign may follow, then digits are read up to the
    // first other character. With no digit directly after the sign the result is 0, so " - 5" and
    // "+-5" both give 0, and "0x10" stops at the 'x'.
    struct Case {
        const char* text;
        int32_t value;
    };
    // Values out of range stop at the nearest limit and do not wrap: 2147483648 is one too many
    // and gives INT32_MAX. The row with many leading zeros shows that the value decides this, not
    // the number of digits.
    const Case cases[] = {
        {"42", 42},
        {"  42", 42},
        {"\t\n\v\f\r 7", 7},
        {"-17abc", -17},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {" - 5", 0},
        {"+-5", 0},
        {"0x10", 0},
        {"007", 7},
        {"12 34", 12},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
        {"00000000000000000000000012", 12},
        {"\xCA" "5", 0}, /* a non-breaking space is not white space */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qern_atol(c.text), c.value);
    }
}

TEST(Numbers, BoundedCopy)
{
    // dstSize counts the terminator as well: "hello" needs 6, and with 5 it is cut to "hell".
    struct Case {
        const char* src;
        int32_t dstSize;
        const char* expected;
    };
    const Case cases[] = {
        {"hello", 16, "hello"},
        {"hello", 6, "hello"},
        {"hello", 5, "hell"},
        {"hello", 1, ""},
        {"", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dstSize);
        // One byte more than the largest dstSize used, 16, so that dst[c.dstSize] is still inside
        // the array.
        char dst[17];
        memset(dst, '*', sizeof dst);
        EXPECT_EQ(BoundedCopy(dst, c.src, c.dstSize), dst);
        EXPECT_STREQ(dst, c.expected);
        EXPECT_EQ(dst[c.dstSize], '*'); /* nothing written past dstSize */
    }
    char dst[4] = "abc";
    // A null source is treated as empty text.
    BoundedCopy(dst, nullptr, 4);
    EXPECT_STREQ(dst, "");
    strcpy(dst, "abc");
    // With a size of 0 the destination is not touched, not even to end it.
    BoundedCopy(dst, "x", 0);
    EXPECT_STREQ(dst, "abc");
}

/* ------------------------------------------------------------------------- */
/* Menu item texts                                                            */
/* ------------------------------------------------------------------------- */

TEST(MenuItems, CleanedUp)
{
    // Each '&' is dropped wherever it stands, three dots at the end are removed, and the rest is
    // upper-cased with accents folded. Two dots are not enough and stay.
    struct Case {
        const char* src;
        const char* cleaned;
    };
    const Case cases[] = {
        {"&Save As...", "SAVE AS"},
        {"Print...", "PRINT"},
        {"Print..", "PRINT.."},
        {"...", ""},
        {"..", ".."},
        {"Save As\xC9", "SAVE AS\xC9"}, /* the ellipsis character stays */
        {"Pa&ge Setup", "PAGE SETUP"},
        {"&&&", ""},
        {"A&...", "A"},
        {"R\x8E" "glages...", "REGLAGES"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        // Holds the longest result, 255 characters and the terminator.
        char dst[256];
        memset(dst, '*', sizeof dst);
        strcpyCleanedUpMenuItemStr(dst, c.src);
        EXPECT_STREQ(dst, c.cleaned);
    }
}

TEST(MenuItems, CleanedUpCutsTo255)
{
    std::string longItem(400, 'm');
    char dst[256];
    strcpyCleanedUpMenuItemStr(dst, longItem.c_str());
    EXPECT_EQ(std::string(dst), std::string(255, 'M'));

    /* The cut comes first: dots past the 255th character are not seen. */
    std::string dotted = std::string(254, 'm') + "...";
    // The item has 254 + 3 = 257 characters. The cut to 255 leaves one dot, which is no longer a
    // run of three and therefore stays.
    strcpyCleanedUpMenuItemStr(dst, dotted.c_str());
    EXPECT_EQ(std::string(dst), std::string(254, 'M') + ".");
}

TEST(MenuItems, Matches)
{
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // Some literals are split because a hexadecimal escape takes in every hex digit that follows:
    // the 'd' of "dition" would otherwise become part of the escape.
    const Case cases[] = {
        {"Print...", "PRINT", true},
        {"Pa&ge Setup", "page setup", true},
        {"&Save As...", "save as", true},
        {"Print..", "Print", false},
        {"Save As\xC9", "Save As...", false},
        {"Print ", "Print", false},
        {"\x8E" "dition", "EDITION", true}, /* accents fold */
        {"", "", true},
        {"", "x", false},
    };
    // A pair matches when both sides are equal after the clean-up. A space at the end is not
    // removed, so "Print " and "Print" differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(MenuStrMatches(c.a, c.b), c.match);
        // The same pair the other way round, as the order of the arguments must not matter.
        EXPECT_EQ(MenuStrMatches(c.b, c.a), c.match);
    }
}

} // namespace
