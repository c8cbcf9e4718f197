/*
 * textfuncs_test.cpp: the character functions, one line of a text, extended
 * characters replaced or removed, merge-file text and the message box, all
 * through the dispatcher. Text is Mac OS Roman bytes.
 */
#include "fileutils/textfuncs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_host.h"

namespace {

using qern::test::TestHost;

struct Case {
    std::string param;
    std::string result;
};

// Runs all rows on the one host, so a row must not depend on what an earlier one left behind.
// EXPECT_EQ lets the rest run after a mismatch, and the label shows at most 40 bytes because some
// parameters are 100,000 bytes long.
void CheckCases(TestHost& host, const char* name, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(host.Call(name, c.param), c.result)
            << name << " of '" << c.param.substr(0, 40) << "' (" << c.param.size() << " bytes)";
}

/* ------------------------------------------------------------------------- */
/* Characters                                                                 */
/* ------------------------------------------------------------------------- */

TEST(TextChars, ParameterIgnored)
{
    TestHost host;
    for (const char* param : {"", "anything", "65", "\xC8\xC7"}) {
        EXPECT_EQ(host.Call("KRT1TabChar", param), "\t");
        EXPECT_EQ(host.Call("KRT1ReturnChar", param), "\r");
        EXPECT_EQ(host.Call("KRT1DoubleQuoteChar", param), "\"");
    }
    // Ignoring a parameter must also be silent: none of the twelve calls may have raised an alert.
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST(TextChars, Ascii2Char)
{
    TestHost host;
    // The number is read first and then cut to its low byte: 321 is 256 + 65 and -191 is 65 - 256,
    // so both give 'A'. A low byte of 0, as from 0 or 256, gives an empty result, not a NUL
    // character. The overlong number is held at 2147483647, whose low byte is 0xFF. Of 31 zeros
    // and "65" only the zeros are read, giving 0, while 29 zeros and "65" just fit. "\x8E" stands
    // apart from "65" because a hex escape would swallow the digits.
    CheckCases(host, "KRT1Ascii2Char", {
        {"65", "A"},
        {"321", "A"},   /* lowest 8 bits */
        {"-191", "A"},
        {"9", "\t"},
        {"13", "\r"},
        {"0", ""},
        {"256", ""},
        {"x", ""},
        {"", ""},
        {"  66", "B"},
        {"+67", "C"},
        {"68abc", "D"},
        {"200", "\xC8"},
        {"255", "\xFF"},
        {"-1", "\xFF"},
        {"99999999999999999999", "\xFF"}, /* past the 32-bit range: its largest value */
        {std::string(31, '0') + "65", ""}, /* only the first 31 characters are read */
        {std::string(29, '0') + "65", "A"},
        {"\x8E" "65", ""},
    });
}

/* ------------------------------------------------------------------------- */
/* KRT1GetNthLine                                                             */
/* ------------------------------------------------------------------------- */

TEST(GetNthLine, Lines)
{
    TestHost host;
    std::string many;
    for (int i = 1; i <= 300; ++i) many += "line " + std::to_string(i) + "\r";
    CheckCases(host, "KRT1GetNthLine", {
        {"2|alpha\rbeta\rgamma", "beta"},
        {"1|alpha\rbeta\rgamma", "alpha"},
        {"3|alpha\rbeta\rgamma", "gamma"},
        {"5|alpha", ""},
        {"1|", ""},
        {"0|abc", ""},
        {"-1|abc", ""},
        {"x|abc", ""},
        {"|abc", ""},
        {"", ""},
        {"2|a\r\nb", "b"},
        {"2|a\nb\nc", "b"},
        {"2|a\r\rb", ""},
        {"3|a\r\rb", "b"},
        {"2|a\r", ""},
        {"1|a|b", "a|b"},
        {"1||a", "|a"},
        {"1|NODUPES|x", "x"}, /* the option word after the number is taken off, as everywhere */
        {"1|nodupes|x", "nodupes|x"},
        {"2", ""},
        {"1|\ra", ""},
        {"2|\ra", "a"},
        {" 2 |a\rb", "b"},
        {"2x|a\rb", "b"},
        {"99999999999|a\rb", ""},
        {"2|Cr\x8Fme\rbr\x9El\x8E" "e", "br\x9El\x8E" "e"},
        {"300|" + many, "line 300"}, /* the text may be longer than 255 characters */
        {"301|" + many, ""},
    });
}

TEST(GetNthLine, LongLineCutTo4999)
{
    TestHost host;
    std::string line(6000, 'x');
    // Index 4998 is the 4999th character; the 'L' there shows that the cut keeps the start of the
    // line and stops neither early nor late.
    line[4998] = 'L'; /* the last character kept */
    std::string got = host.Call("KRT1GetNthLine", "2|first\r" + line + "\rlast");
    ASSERT_EQ(got.size(), 4999u);
    EXPECT_EQ(got.back(), 'L');
    EXPECT_EQ(host.Call("KRT1GetNthLine", "3|first\r" + line + "\rlast"), "last");
}

/* ------------------------------------------------------------------------- */
/* KRT1SuppressExtendedAscii                                                  */
/* ------------------------------------------------------------------------- */

/* The replacements, one row per result with the codes that give it. */
const struct { char result; std::vector<int> codes; } kSuppressed[] = {
    {'A', {128, 129, 203, 204, 229, 231}},
    {'C', {130}},
    {'E', {131, 230, 232, 233}},
    {'I', {234, 235, 236, 237}},
    {'N', {132}},
    {'O', {133, 175, 205, 238, 239, 241}},
    {'U', {134, 242, 243, 244}},
    {'Y', {217}},
    {'S', {167}},
    {'a', {135, 136, 137, 138, 139, 140}},
    {'c', {141}},
    {'e', {142, 143, 144, 145}},
    {'i', {146, 147, 148, 149}},
    {'n', {150}},
    {'o', {151, 152, 153, 154, 155, 191}},
    {'u', {156, 157, 158, 159}},
    {'y', {216}},
    {'<', {199}},
    {'>', {200}},
    {'"', {210, 211}},
    {'\'', {212, 213}},
    {' ', {202}},
};

// Checks each mapped code alone, through the dispatcher and through SuppressedValue, and then all
// 128 upper codes in one text. The rows of kSuppressed supply the expectations, and a code in no
// row counts as removed.
TEST(SuppressExtendedAscii, EveryMappedCode)
{
    TestHost host;
    // Zero means removed, which is also what SuppressedValue returns for such a code, so entries
    // left untouched already hold the right expectation.
    char expected[256] = {};
    for (const auto& row : kSuppressed)
        for (int code : row.codes) {
            expected[code] = row.result;
            EXPECT_EQ(host.Call("KRT1SuppressExtendedAscii", std::string(1, char(code))),
                      std::string(1, row.result))
                << "code " << code;
            EXPECT_EQ(SuppressedValue(char(code)), row.result) << "code " << code;
        }
    /* Every other code from 128 to 255 is removed. */
    std::string all, want;
    // Both strings are built in ascending code order, so the comparison below also shows that
    // replacements keep their places when neighbours are dropped. For 128 to 131, all of them
    // mapped, want begins "AACE".
    for (int code = 128; code < 256; ++code) {
        all += char(code);
        if (expected[code] != 0) want += expected[code];
        else EXPECT_EQ(SuppressedValue(char(code)), 0) << "code " << code;
    }
    // The plain brackets at both ends must survive, whatever happens to the bytes between them.
    EXPECT_EQ(host.Call("KRT1SuppressExtendedAscii", "<" + all + ">"), "<" + want + ">");
    // The loop above follows kSuppressed, so it would accept a row added there together with a
    // matching change in the function. These codes are fixed here and must stay removed regardless
    // of the table.
    for (int dropped : {174, 190, 206, 207, 201, 160, 161, 245, 255})
        EXPECT_EQ(SuppressedValue(char(dropped)), 0) << "code " << dropped;
}

TEST(SuppressExtendedAscii, Texts)
{
    TestHost host;
    std::string ascii;
    // Plain ASCII passes unchanged, control characters such as tab and return included.
    for (int c = 1; c < 128; ++c) ascii += char(c);
    // A replacement is always one character, so \xA7 becomes a single "S" and "Straße" typed with
    // it reads "StraSe". A text made up only of removed codes ends up empty.
    CheckCases(host, "KRT1SuppressExtendedAscii", {
        {"Cr\x8Fme br\x9El\x8E" "e", "Creme brulee"},
        {"Stra\xA7" "e", "StraSe"},
        {"\xAEon", "on"},
        {"\xC7" "Bonjour\xC8", "<Bonjour>"},
        {"\xD2quoted\xD3 \xD4it\xD5s\xCA" "end", "\"quoted\" 'it's end"},
        {"\xC9\xA0\xA1", ""},
        {"", ""},
        {ascii, ascii},
    });
    EXPECT_TRUE(host.TakeAlerts().empty());
}

/* ------------------------------------------------------------------------- */
/* KRT1FieldContentsToMerText                                                 */
/* ------------------------------------------------------------------------- */

TEST(FieldContentsToMerText, Texts)
{
    TestHost host;
    // A text of nothing but quotes is the worst case for growth: 100,000 bytes go in and 200,000
    // come out, so room for the input size alone would not do.
    std::string big(100000, '"');
    // Each break character is turned into a vertical tab by itself, so "\r\n" gives two of them,
    // unlike KRT1GetNthLine, which counts that pair as one break. Quotes are doubled, but the
    // curly ones, \xD2 and \xD3, pass through as they are.
    CheckCases(host, "KRT1FieldContentsToMerText", {
        {"He said \"hi\"\rbye", "He said \"\"hi\"\"\vbye"},
        {"plain text, no breaks", "plain text, no breaks"},
        {"\"", "\"\""},
        {"a\r\nb", "a\v\vb"},
        {"a\nb\n", "a\vb\v"},
        {"\r\r", "\v\v"},
        {"Cr\x8Fme \xD2" "br\x9El\x8E" "e\xD3", "Cr\x8Fme \xD2" "br\x9El\x8E" "e\xD3"},
        {"", ""},
        {big, big + big}, /* every character doubles */
    });
}

/* ------------------------------------------------------------------------- */
/* Work handles that cannot be had                                            */
/* ------------------------------------------------------------------------- */

const std::string kMemoryFullAlert =
    "An error occurred in the plug-in function QERN_External.\r\r"
    "Not enough memory to complete this operation.\r\r";

// Makes allocation 1 fail, then 2, and so on, until a call finishes without reaching the failing
// one. That last run must give the normal result; the earlier ones must release every handle and
// leave either nothing or the complete result.
TEST(TextConversions, AllocationFailuresAreReportedAndNothingLeaks)
{
    const struct { const char* name; std::string param, result; } cases[] = {
        {"KRT1SuppressExtendedAscii", "Cr\x8Fme", "Creme"},
        {"KRT1FieldContentsToMerText", "a\"b", "a\"\"b"},
        {"KRT1GetNthLine", "2|a\rb", "b"},
        {"KRT1Ascii2Char", "65", "A"},
    };
    for (const auto& c : cases) {
        bool sawReport = false;
        for (int64_t n = 1; n < 50; ++n) {
            // A fresh host for every round keeps alerts and handle counts of one failure out of
            // the next.
            TestHost host;
            // Taken before the failure is armed, so that the handles the host itself holds are
            // part of the baseline.
            int32_t handles = host.LiveHandles();
            host.services.FailAllocation(n);
            std::string got = host.Call(c.name, c.param);
            bool failed = host.services.AllocationFailed();
            // Switched off before the checks and the host's teardown, so that only the call under
            // test meets the failure.
            host.services.FailAllocation(0);
            EXPECT_EQ(host.LiveHandles(), handles) << c.name << ", allocation " << n;
            if (!failed) {
                EXPECT_EQ(got, c.result) << c.name;
                break;
            }
            // A shortened text would be worse than none, since the caller could not tell it from a
            // real answer.
            EXPECT_TRUE(got.empty() || got == c.result) << c.name << ", allocation " << n;
            std::vector<std::string> alerts = host.TakeAlerts();
            // A failure may go unreported, but one failure must not raise two alerts. The check
            // after the loop then asks that at least one failure per function was reported.
            EXPECT_LE(alerts.size(), 1u) << c.name << ", allocation " << n;
            for (const std::string& a : alerts) {
                EXPECT_EQ(a, kMemoryFullAlert) << c.name << ", allocation " << n;
                sawReport = true;
            }
        }
        EXPECT_TRUE(sawReport) << c.name;
    }
}

/* ------------------------------------------------------------------------- */
/* KRT1ShowMessage                                                            */
/* ------------------------------------------------------------------------- */

TEST(ShowMessage, ShowsTheWholeTextWithOneOkButton)
{
    TestHost host;
    // More than 3000 bytes with a return and accented characters inside, to show that the box gets
    // the text uncut and unconverted.
    std::string message = "Cr\x8Fme br\x9El\x8E" "e\rline two " + std::string(3000, 'x');
    EXPECT_EQ(host.Call("KRT1ShowMessage", message), "1");
    ASSERT_EQ(host.dialogs.size(), 1u);
    const auto& d = host.dialogs[0];
    EXPECT_EQ(d.kind, 'M');
    EXPECT_EQ(d.iconID, -1);
    EXPECT_EQ(d.kindWord, "");
    EXPECT_EQ(d.message, message);
    EXPECT_EQ(d.buttons[0], "OK");
    // buttons and shown count from 0, so these are the second and third buttons; the "1" returned
    // above goes with the first.
    EXPECT_FALSE(d.shown[1]);
    EXPECT_FALSE(d.shown[2]);
    EXPECT_EQ(host.beeps, 0);

    // An empty text is still a message: the box appears and the result is "1".
    EXPECT_EQ(host.Call("KRT1ShowMessage", ""), "1");
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[1].message, "");
}

TEST(ShowMessage, NothingShown)
{
    TestHost host;
    // A box that could not be shown gives an empty result, so a caller can tell it from one that
    // was answered.
    host.dialogsFail = true;
    EXPECT_EQ(host.Call("KRT1ShowMessage", "hello"), "");
    host.dialogsFail = false;

    host.Call("KRT1SetNoUserInterface", "TRUE");
    // Counted after the failed attempt, so it does not matter whether the host recorded that one.
    size_t before = host.dialogs.size();
    EXPECT_EQ(host.Call("KRT1ShowMessage", "hello"), "");
    EXPECT_EQ(host.dialogs.size(), before);
    host.Call("KRT1SetNoUserInterface", "FALSE");
    EXPECT_EQ(host.Call("KRT1ShowMessage", "hello"), "1");
    EXPECT_EQ(host.dialogs.size(), before + 1);
}

// Only "0" and "FALSE", in any mix of cases, let the box appear. Anything else in the table
// suppresses it, the empty text included, and blanks are not trimmed: " 0" and "FALSE " both
// suppress.
TEST(ShowMessage, FollowsTheNoUserInterfaceSwitch)
{
    TestHost host;
    const struct { const char* param; bool shown; } cases[] = {
        {"TRUE", false}, {"false", true}, {"", false},  {"0", true},   {"1", false},
        {"FALSE", true}, {"NO", false},   {" 0", false}, {"fAlSe", true}, {"FALSE ", false},
    };
    // All rows share one host, so each setting must replace the one before it.
    for (const auto& c : cases) {
        host.Call("KRT1SetNoUserInterface", c.param);
        size_t before = host.dialogs.size();
        std::string got = host.Call("KRT1ShowMessage", "hello");
        EXPECT_EQ(got, c.shown ? "1" : "") << "after '" << c.param << "'";
        EXPECT_EQ(host.dialogs.size(), before + (c.shown ? 1u : 0u)) << "after '" << c.param << "'";
    }
    // The last row leaves the box suppressed, so the switch is put back explicitly.
    host.Call("KRT1SetNoUserInterface", "FALSE");
}

TEST(ShowMessage, NoParameterHandle)
{
    TestHost host;
    FHandle result = HostNewHandle(0);
    ASSERT_NE(result, nullptr);
    // Called directly, not through the dispatcher, to pass a null parameter handle. The result
    // must stay empty and no box may appear; the test made the result handle and disposes of it
    // itself.
    KRT1ShowMessage(2, nullptr, result);
    EXPECT_EQ(HostGetHandleSize(result), 0);
    EXPECT_TRUE(host.dialogs.empty());
    HostDisposeHandle(result);
}

} // namespace
