/*
 * lst2_test.cpp: LST2 lists through QERN_External: the incoming list
 * reformatted by format words and read by line, the outgoing list cleaned
 * (against a plain model of what cleaning keeps), copied and renamed, and
 * the helpers of the line format.
 */
#include "maplists/lst2.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/datalists.h"
#include "common/strings.h"
#include "leak_checked.h"
#include "test_host.h"

namespace {

using qern::test::TestHost;

// Searched for as a part of the alert text, so the tests pin this sentence and not the wording
// around it.
const char kMemoryLine[] = "Not enough memory to complete this operation.";
// Sixteen upper-case hexadecimal digits, a form ValidLST2Line accepts. Tests make bad IDs from it
// by cutting it to 15 characters or adding a 17th.
const std::string kID = "0123456789ABCDEF";

/* The plug-in holds the system-environment globals from its start-up on. */
class Lst2 : public qern::test::LeakCheckedTest {
protected:
    void Prepare() override { host.TakeAlerts(); }
    void Release() override
    {
        DisposeIncomingMessageParameterList();
        DisposeOutgoingMessageParameterList(kUserOutgoingList);
    }

    std::string Call(const std::string& name, const std::string& param) { return host.Call(name, param); }

    /* The incoming or outgoing parameter as raw bytes (embedded NULs kept). */
    static void SetParameter(DataNode** list, const char* name, const std::string& text)
    {
        // Stores a one-letter value just to create the entry; its handle is then resized and
        // overwritten in place, because a C string could not carry an embedded NUL. The ASSERT
        // macros leave only this helper, so a failure here does not stop the calling test.
        ASSERT_EQ(SetDataFromStr(name, false, "x", list), 0);
        FHandle h = GetTheDataHandleFromList_NotACopy(name, *list);
        // One byte more than the text for the closing NUL; an empty text gives a handle of size 1.
        ASSERT_EQ(SetFHandleSize(h, int32_t(text.size() + 1)), 0);
        // The data is reached through *h only after the resize, which may move the block.
        memcpy(*h, text.data(), text.size());
        (*h)[text.size()] = '\0';
    }
    void SetIncoming(const std::string& text, const char* name = "LST2")
    {
        SetParameter(&gIncomingMessageParameterDataNodeList, name, text);
    }
    void SetOutgoing(const std::string& text)
    {
        SetParameter(&gOutgoingUserMessageParameterDataNodeList, "LST2", text);
    }
    /* The outgoing LST2's bytes up to its NUL; "<none>" without a value. */
    std::string Outgoing()
    {
        // The handle still belongs to the list, so it is read here and not disposed.
        FHandle h = GetTheOutgoingMessageParameterDataHandleFromList_NotACopy("LST2", kUserOutgoingList);
        if (h == nullptr) return "<none>";
        int32_t size = HostGetHandleSize(h);
        EXPECT_GE(size, 1);
        EXPECT_EQ((*h)[size - 1], '\0') << "the list stays terminated";
        // The search for the NUL is bounded by the handle's size. An embedded NUL cuts the result,
        // so bytes behind it do not show up in comparisons.
        return std::string(*h, strnlen(*h, size_t(size)));
    }
    // Replaces the outgoing list, runs the cleaning and reads the list back. The call itself
    // returns an empty string, so the effect has to be read from the parameter; the text passed to
    // it plays no part.
    std::string Clean(const std::string& list)
    {
        SetOutgoing(list);
        EXPECT_EQ(Call("KRT1ProcessLST2ParameterForKartovo", "ignored"), "");
        return Outgoing();
    }
};

// Adds no line break, so callers choose the break and can leave the last line open.
std::string Line(const std::string& id, const std::string& layer, const std::string& map)
{
    return id + "\t" + layer + "\t" + map;
}

/* ------------------------------------------------------------------------- */
/* The line format                                                            */
/* ------------------------------------------------------------------------- */

TEST(Lst2Format, ValidLines)
{
    // Only the 16-character ID and the tab right after it decide: an ID and a tab with nothing
    // behind them is valid, while the same ID without the tab is not.
    const struct { std::string line; bool valid; } cases[] = {
        {kID + "\tBIRDS\tBay", true},
        {kID + "\t", true},
        {"1104561230100007\tx", true},
        {"0123456789abcdef\tBIRDS\tBay", false}, /* lower-case hexadecimal */
        {"0123456789ABCDEG\tBIRDS\tBay", false},
        {"0123456789ABCDE\tBIRDS\tBay", false},   /* 15 characters */
        {kID + "0\tBIRDS", false},                /* 17 */
        {kID + " BIRDS", false},
        {kID, false},
        {"", false},
        {"\x80" + kID.substr(1) + "\t", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ValidLST2Line(c.line.c_str()), c.valid);
    }
    EXPECT_FALSE(ValidLST2Line(nullptr));
}

TEST(Lst2Format, LinesMatchWithoutRegardToCase)
{
    // A line break counts as the end of the text, so an empty string equals one that starts with a
    // CR, and what follows the break is not compared. Spaces count exactly.
    const struct { std::string a, b; bool match; } cases[] = {
        {"ABC\tBay", "abc\tbay", true},
        {"ABC\rmore", "abc\nother", true},     /* each ends at its line end */
        {"Caf\x8E", "CAFE", true},              /* accents fold as in StrToUpper */
        {"ABC", "ABCD", false},
        {"", "", true},
        {"", "\r", true},
        {"A B", "A  B", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(LinesMatchNoCase(c.a.c_str(), c.b.c_str()), c.match);
        // Swapped arguments must give the same answer, for instance when only one side ends in a
        // break.
        EXPECT_EQ(LinesMatchNoCase(c.b.c_str(), c.a.c_str()), c.match);
    }
}

TEST(Lst2Format, OutputLinesAndCodes)
{
    TestHost host;
    /* a call fills the code table */
    host.Call("KRT1GetParameterLST2", "");
    EXPECT_EQ(StrToCode("KARTOVOID"), kCodeKartovoID);
    EXPECT_EQ(StrToCode("RETURN"), kCodeReturn);
    // The table lookup is case-sensitive, yet FormatWords expects lower-case words to work, so
    // words must be folded before they reach it. FILE has no code either, although a format
    // containing it is refused with an alert.
    EXPECT_EQ(StrToCode("return"), kCodeNone);
    EXPECT_EQ(StrToCode("FILE"), kCodeNone);
    EXPECT_EQ(StrToCode(""), kCodeNone);

    ClearOutputCodes();
    for (int16_t c : gOutputCodes) EXPECT_EQ(c, 0);
    // Indexes outside the table must be ignored; the loop below checks that no slot was changed by
    // either call.
    SetOutputCode(10, kCodeTab); /* no slot 10 */
    SetOutputCode(-1, kCodeTab);
    for (int16_t c : gOutputCodes) EXPECT_EQ(c, 0);
    // Ten slots of six characters ask for 60, but the 32-byte buffer holds 31 and the NUL: five
    // whole names make 30, and the last character is the "a" of the sixth.
    for (int32_t i = 0; i < kNumOutputCodes; ++i) SetOutputCode(i, kCodeMapName);
    char out[32];
    EXPECT_EQ(StrcpyOutputLine(out, int32_t(sizeof out), "ID", "L", "abcdef"), 31); /* cut to fit */
    EXPECT_EQ(std::string(out), "abcdefabcdefabcdefabcdefabcdefa");
    // A value the line writer does not know ends the line there. Slots 0 and 1 give "mm", and the
    // map names still set in the later slots are not reached.
    SetOutputCode(2, 7);
    EXPECT_EQ(StrcpyOutputLine(out, int32_t(sizeof out), "ID", "L", "m"), 2);
    EXPECT_STREQ(out, "mm");
    // The codes are global and would otherwise outlast this test.
    ClearOutputCodes();
}

/* ------------------------------------------------------------------------- */
/* Reformatting and reading the incoming list                                 */
/* ------------------------------------------------------------------------- */

TEST_F(Lst2, FormatWords)
{
    // The list has no break at its end, so a final CR in a result comes from the RETURN word and
    // not from the list.
    SetIncoming(Line(kID, "BIRDS", "Bay") + "\r" + Line("1104561230100007", "FISH", "North Sea"));
    // Words may be separated by runs of spaces and tabs, in either case. Output lines get a break
    // only from RETURN; without it they run together, as in "BayNorth Sea".
    const struct { const char* words; std::string result; } cases[] = {
        {"kartovoid tab mapname return", kID + "\tBay\r1104561230100007\tNorth Sea\r"},
        {"KARTOVOID RETURN", kID + "\r1104561230100007\r"},
        {"MAPNAME XYZ LAYERNAME", "BayNorth Sea"},  /* a word not in the table ends the line */
        {"  layername\t\tspace  Mapname ", "BIRDS BayFISH North Sea"},
        {"LayerName SPACE TAB RETURN", "BIRDS \t\rFISH \t\r"},
        {"", ""},
        {"nonsense", ""},
        /* the eleventh word is ignored */
        {"tab tab tab tab tab tab tab tab tab return mapname", "\t\t\t\t\t\t\t\t\t\r\t\t\t\t\t\t\t\t\t\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // The cases share one incoming list, so reformatting must leave it unchanged.
        EXPECT_EQ(Call("KRT1GetParameterLST2", c.words), c.result);
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Lst2, UsableLines)
{
    const std::string id15 = kID.substr(0, 15), id17 = kID + "0";
    // A usable line has an ID of exactly 16 characters, not checked for hexadecimal here, and a
    // layer and map of at most 63 each. Runs of tabs separate once, so an empty layer cannot be
    // expressed. In "cut at 255", ID, layer and two tabs take 16+1+60+1 = 78 characters, leaving
    // 177 for the map, which is over 63, so the line is dropped. In "cut within the limit" the map
    // ends long before the cut.
    const struct { const char* label; std::string list; std::string result; } cases[] = {
        {"15-character ID", Line(id15, "L", "M"), ""},
        {"17-character ID", Line(id17, "L", "M"), ""},
        {"64-character layer", Line(kID, std::string(64, 'l'), "M"), ""},
        {"63-character layer", Line(kID, std::string(63, 'l'), "M"), kID + "|" + std::string(63, 'l') + "|M\r"},
        {"64-character map", Line(kID, "L", std::string(64, 'm')), ""},
        {"two pieces", kID + "\tL", ""},
        {"two pieces and a tab", kID + "\tL\t", ""},
        {"runs of tabs", kID + "\t\t\tL\t\tM", kID + "|L|M\r"},
        {"an empty layer shifts the map", kID + "\t\tBay\tExtra", kID + "|Bay|Extra\r"},
        {"further pieces are ignored", Line(kID, "L", "M") + "\tmore\tand more", kID + "|L|M\r"},
        {"leading tabs", "\t\t" + Line(kID, "L", "M"), kID + "|L|M\r"},
        {"any 16 characters", Line("lower case id 16", "L", "M"), "lower case id 16|L|M\r"},
        {"8-bit ID", Line(std::string(16, '\xA5'), "L", "M"), std::string(16, '\xA5') + "|L|M\r"},
        {"CR, LF and CR LF", Line(kID, "A", "1") + "\r" + Line(kID, "B", "2") + "\n" + Line(kID, "C", "3") +
                                 "\r\n" + Line(kID, "D", "4") + "\r\n",
         kID + "|A|1\r" + kID + "|B|2\r" + kID + "|C|3\r" + kID + "|D|4\r"},
        {"empty lines", "\r\r" + Line(kID, "L", "M") + "\r\r", kID + "|L|M\r"},
        /* a line is read up to 255 characters: its map piece is then cut */
        {"a line of 10,000 characters", Line(kID, "L", std::string(10000, 'm')), ""},
        {"cut within the limit", Line(kID, std::string(60, 'l'), "M") + "\t" + std::string(10000, 'x'),
         kID + "|" + std::string(60, 'l') + "|M\r"},
        {"cut at 255", Line(kID, std::string(60, 'l'), std::string(200, 'm')), ""},
        {"a NUL ends the list", Line(kID, "A", "1") + "\r" + std::string(1, '\0') + Line(kID, "B", "2"),
         kID + "|A|1\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetIncoming(c.list);
        std::string r = Call("KRT1GetParameterLST2", "KARTOVOID TAB LAYERNAME TAB MAPNAME RETURN");
        // Tabs become bars so that the expected strings above stay readable.
        for (auto& ch : r)
            if (ch == '\t') ch = '|';
        EXPECT_EQ(r, c.result);
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Lst2, TheFileWordIsNotSupported)
{
    // The unusable first line is skipped; the refusal comes with the usable second one. The result
    // is empty although KARTOVOID stands before the refused word.
    SetIncoming("junk\r" + Line(kID, "BIRDS", "Bay"));
    EXPECT_EQ(Call("KRT1GetParameterLST2", "KARTOVOID file RETURN"), "");
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("\r\rError: -3\r"), std::string::npos) << alerts[0];

    /* without a usable line there is nothing to refuse */
    SetIncoming("junk\r\r" + kID);
    EXPECT_EQ(Call("KRT1GetParameterLST2", "FILE"), "");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Lst2, WithoutAnIncomingListTheResultIsEmpty)
{
    EXPECT_EQ(Call("KRT1GetParameterLST2", "KARTOVOID RETURN"), "");
    EXPECT_EQ(Call("KRT1GetParameterLST2Line", "0"), "");
    // A list stored under LSTA does not count as LST2 until it is renamed.
    SetIncoming(Line(kID, "L", "M"), "LSTA");
    EXPECT_EQ(Call("KRT1GetParameterLST2", "KARTOVOID RETURN"), "");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Lst2, ReadingOneLine)
{
    const std::string a = Line(kID, "BIRDS", "Bay"), b = Line("1104561230100007", "FISH", "Sea");
    SetIncoming(a + "\r\n" + b + "\n\r" + std::string(2000, 'z'));
    const struct { const char* n; std::string line; } cases[] = {
        {"0", a}, {"1", b}, {"2", ""}, {"3", std::string(1023, 'z')}, {"4", ""}, {"-1", ""},
        {"", a}, {"abc", a}, {" 1", b}, {"1.9", b}, {"99999999999", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Call("KRT1GetParameterLST2Line", c.n), c.line);
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Lst2, LargeListsAndFailures)
{
    std::string list, expected;
    for (int i = 0; i < 20000; ++i) {
        char id[17];
        // Zero-padded upper-case hexadecimal gives 16 characters that differ for each i, plus the
        // NUL.
        snprintf(id, sizeof id, "%016X", i);
        list += Line(id, "BIRDS", "Bay") + "\r";
        expected += std::string(id) + "\r";
    }
    SetIncoming(list);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both strings of 340,000 bytes.
    EXPECT_TRUE(Call("KRT1GetParameterLST2", "KARTOVOID RETURN") == expected);

    /* each allocation of the call in turn: a whole result, or an empty one
     * and the memory message */
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Arms the n-th allocation from here on. Once n exceeds the number the call makes, nothing
        // fails and the loop ends below.
        host.services.FailAllocation(n);
        std::string r = Call("KRT1GetParameterLST2", "KARTOVOID RETURN");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        // Taken in each pass, so that one pass's message is not counted in the next.
        auto alerts = host.TakeAlerts();
        if (!failed || r == expected) {
            /* a failure that did no harm (a resize to the size it had) */
            EXPECT_TRUE(r == expected) << r.size() << " bytes";
            EXPECT_TRUE(alerts.empty());
            if (!failed) break;
        } else {
            EXPECT_EQ(r, "");
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos);
        }
        // Stops the loop should the failure flag be set on every pass.
        ASSERT_LT(n, 100);
    }
}

/* ------------------------------------------------------------------------- */
/* Cleaning the outgoing list                                                 */
/* ------------------------------------------------------------------------- */

TEST_F(Lst2, CleaningDropsInvalidAndRepeatedLinesAndKeepsTheOrder)
{
    // The lower-case a repeats A in text but its ID is invalid, so it is dropped for that. Acase
    // keeps the valid ID and differs only in its names, so it is dropped as a repeat.
    const std::string A = Line(kID, "BIRDS", "Bay"), B = Line("1104561230100007", "FISH", "Sea"),
                      a = Line("0123456789abcdef", "birds", "bay"), C = Line("1104561230200009", "FISH", "Sea"),
                      Acase = Line(kID, "Birds", "BAY");
    // A break belongs to the line before it: dropping an unterminated last line leaves the
    // previous break in place, and a kept last line gets none added. A list of a single line is
    // left as it is, even if invalid.
    const struct { const char* label; std::string in, out; } cases[] = {
        {"A, B, a, blank, C", A + "\r" + B + "\r" + a + "\r\r" + C, A + "\r" + B + "\r" + C},
        {"a repeat in other case", A + "\r" + Acase + "\r" + B + "\r", A + "\r" + B + "\r"},
        {"the first of the repeats stays", Acase + "\r" + B + "\r" + A + "\r", Acase + "\r" + B + "\r"},
        {"an invalid line matches nothing", a + "\r" + A + "\r", A + "\r"},
        {"a last line repeated", A + "\r" + B + "\r" + A, A + "\r" + B + "\r"},
        {"lower-case ID", B + "\r" + a, B + "\r"},
        {"same ID, other names", A + "\r" + Line(kID, "FISH", "Bay") + "\r", A + "\r" + Line(kID, "FISH", "Bay") + "\r"},
        {"only blanks", "\r\r\r", ""},
        {"one line stays, even invalid", "junk", "junk"},
        {"one line and its break", "junk\r", "junk\r"},
        {"CR LF lines", A + "\r\n" + "junk\r\n" + B + "\r\n" + Acase + "\r\n" + C + "\r\n",
         A + "\r\n" + B + "\r\n" + C + "\r\n"},
        {"LF lines", A + "\n" + B + "\n" + A + "\n", A + "\n" + B + "\n"},
        {"kept lines keep their bytes", A + "\x01\r" + "x\x01\r" + B, A + "\x01\r" + B},
        {"a NUL ends the list", A + "\r" + A + "\r" + std::string(1, '\0') + B, A + "\r"},
        {"accents fold", Line(kID, "Caf\x8E", "x") + "\r" + Line(kID, "CAFE", "X"), Line(kID, "Caf\x8E", "x") + "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Clean(c.in), c.out);
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

/* What cleaning keeps, plainly: valid lines not equal without regard to case
 * to a valid line before them, with their breaks. */
std::string CleanModel(const std::string& list)
{
    // Holds the folded text of the lines kept so far, while out collects their original bytes.
    std::vector<std::string> kept;
    std::string out;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find_first_of("\r\n", at);
        if (end == std::string::npos) end = list.size();
        size_t next = end;
        // Steps over the break, two bytes for CR LF and one otherwise. At the end of the list
        // there is no break and next stays at end. Each pass moves forward, since an empty line
        // still has its break.
        if (next < list.size()) next += list[next] == '\r' && next + 1 < list.size() && list[next + 1] == '\n' ? 2 : 1;
        std::string line = list.substr(at, end - at);
        std::string upper = line;
        StrToUpper(upper.data());
        // Tested on the line as it stands. The folded copy would turn a lower-case ID into a valid
        // one.
        bool keep = ValidLST2Line(line.c_str());
        for (const auto& k : kept) keep = keep && k != upper;
        if (keep) {
            // Only kept lines are remembered, so an invalid line cannot cause a later valid one to
            // be dropped.
            kept.push_back(upper);
            out += list.substr(at, next - at);
        }
        at = next;
    }
    return out;
}

TEST_F(Lst2, CleaningAgreesWithThePlainRuleOnRandomLists)
{
    // The fixed seed gives the same lists on every run, so a failing round can be repeated.
    std::mt19937 rng(5);
    const char* layers[] = {"BIRDS", "birds", "Fish", "FISH", "caf\x8E"};
    const char* breaks[] = {"\r", "\r", "\r", "\n", "\r\n"};
    for (int round = 0; round < 20; ++round) {
        std::string list;
        int n = 1 + int(rng() % 400);
        for (int i = 0; i < n; ++i) {
            char id[17];
            // Forty IDs, three layers and one map after folding allow at most 120 different valid
            // lines of the usual form, so long lists are sure to contain repeats.
            snprintf(id, sizeof id, "%016X", unsigned(rng() % 40));
            std::string line;
            switch (rng() % 10) {
            case 0: line = ""; break;
            case 1: line = std::string(id).substr(0, 15) + "\tx\ty"; break;
            // Lower case makes an ID invalid only if it has a letter: 0A becomes 0a and fails,
            // while 12 stays valid and is a line to keep.
            case 2: for (char& c : id) c = char(tolower(c)); line = Line(id, "L", "M"); break;
            default: line = Line(id, layers[rng() % 5], rng() % 2 ? "Bay" : "BAY"); break;
            }
            // The last line gets a break in about half the lists. An empty line ended by LF after
            // a line ended by CR forms a single CR LF, which is why the model works from the
            // finished text and not from the lines made here.
            list += line + (i + 1 < n || rng() % 2 ? breaks[rng() % 5] : "");
        }
        SCOPED_TRACE(round);
        // CleanModel would drop a single invalid line, whereas cleaning leaves a list of one line
        // untouched, so that case is settled before the model is asked.
        std::string expected = NumLinesInText(list.c_str()) <= 1 ? list : CleanModel(list);
        EXPECT_EQ(Clean(list), expected);
    }
}

TEST_F(Lst2, CleaningWithoutMemoryLeavesTheList)
{
    EXPECT_EQ(Call("KRT1ProcessLST2ParameterForKartovo", ""), ""); /* no list: nothing */
    const std::string list = Line(kID, "A", "1") + "\r" + Line(kID, "a", "1") + "\r";
    SetOutgoing(list);
    host.services.FailAllocation(3); /* param (at its size), result, then the table */
    Call("KRT1ProcessLST2ParameterForKartovo", "");
    host.services.FailAllocation(0);
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos);
    EXPECT_EQ(Outgoing(), list);
    EXPECT_EQ(Clean(list), Line(kID, "A", "1") + "\r");
}

/* ------------------------------------------------------------------------- */
/* Copying and renaming                                                       */
/* ------------------------------------------------------------------------- */

TEST_F(Lst2, CopyIncomingToOutgoing)
{
    const std::string list = Line(kID, "BIRDS", "Bay") + "\r" + Line(kID, "FISH", "Sea");
    SetIncoming(list);
    EXPECT_EQ(Call("KRT1CopyIncomingLST2ToOutgoingLST2", "x"), "");
    EXPECT_EQ(Outgoing(), list);
    /* a copy: cleaning the outgoing list leaves the incoming one */
    Call("KRT1ProcessLST2ParameterForKartovo", "");
    EXPECT_EQ(Call("KRT1GetParameterLST2Line", "1"), Line(kID, "FISH", "Sea"));

    // With no incoming list, copying must replace the outgoing list from the first copy with an
    // empty value, not leave it standing.
    DisposeIncomingMessageParameterList();
    EXPECT_EQ(Call("KRT1CopyIncomingLST2ToOutgoingLST2", ""), "");
    // Filled beforehand, so that a read which leaves the buffer untouched would be noticed.
    char value[8] = "x";
    EXPECT_EQ(GetOutgoingMessageParameterInListAsStr("LST2", value, int32_t(sizeof value), kUserOutgoingList), 0);
    EXPECT_STREQ(value, "");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Lst2, RenameLSTAToLST2)
{
    SetIncoming(Line(kID, "BIRDS", "Bay"), "LSTA");
    EXPECT_EQ(Call("KRT1RenameIncomingLSTAtoLST2", ""), "");
    EXPECT_EQ(Call("KRT1GetParameterLST2", "KARTOVOID TAB MAPNAME"), kID + "\tBay");
    // The value moves to the new name, so nothing may remain under the old one.
    EXPECT_EQ(GetTheIncomingMessageParameterDataHandleFromList_NotACopy("LSTA"), nullptr);
    /* nothing to rename: nothing happens, nothing is shown */
    EXPECT_EQ(Call("KRT1RenameIncomingLSTAtoLST2", ""), "");
    // The second rename finds no LSTA and must not remove or empty the LST2 made by the first.
    EXPECT_EQ(Call("KRT1GetParameterLST2Line", "0"), Line(kID, "BIRDS", "Bay"));
    EXPECT_TRUE(host.TakeAlerts().empty());
}

} // namespace
