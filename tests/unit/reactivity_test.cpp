/*
 * reactivity_test.cpp: the reactive-group table against its listing (kept as
 * test data in tests/data/reactivity_table.txt and parsed here), the pair
 * codes of two chemicals, and the sentences that explain a code list.
 */
#include "reactivity/reactivity.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_host.h"

namespace {

using qern::test::TestHost;

/* ------------------------------------------------------------------------- */
/* The listing, parsed from the test data                                     */
/* ------------------------------------------------------------------------- */

struct Listing {
    std::vector<std::pair<int, std::string>> groups;         /* number, name; record order */
    std::vector<std::pair<std::string, std::string>> codes;  /* key, text; output order */
    std::map<std::pair<int, int>, std::string> pairs;        /* (later, earlier) numbers */
    std::map<int, int> cellsOfGroup;                         /* later number -> its pairs */
    std::vector<std::string> problems;                       /* lines that did not parse */

    // Group numbers have gaps, so a number is not its index plus one: group 14 is record 13, but
    // group 16 is record 14. The linear search returns the position in file order, or -1 for a
    // number the listing does not have.
    int IndexOf(int number) const
    {
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].first == number) return int(i);
        return -1;
    }
    /* The listed codes of the pair of records i and j, empty when none. */
    std::string Codes(int i, int j) const
    {
        // A pair is stored once, under the group with the higher record index, so the two indices
        // are sorted first and (i, j) and (j, i) find the same entry. Both must be valid indices
        // into groups; a -1 from IndexOf must not be passed on.
        int later = i > j ? i : j, earlier = i > j ? j : i;
        auto it = pairs.find({groups[size_t(later)].first, groups[size_t(earlier)].first});
        return it == pairs.end() ? std::string() : it->second;
    }
};

/* A small reader over one line of the listing. */
struct LineReader {
    // A reference, so the line must outlive the reader. The ok flag is sticky: after the first
    // mismatch the later reads leave pos alone and return -1 or an empty string, which lets a
    // caller chain reads and test the outcome once at the end.
    const std::string& s;
    size_t pos = 0;
    bool ok = true;

    // Moves past text only on an exact match. When fewer characters are left than text has,
    // compare sees unequal lengths and the reader fails instead of running past the end.
    void Expect(const char* text)
    {
        size_t n = strlen(text);
        if (ok && s.compare(pos, n, text) == 0) pos += n;
        else ok = false;
    }
    // Takes unsigned decimal digits only; a sign or a blank in front leaves no digits and fails
    // the reader.
    int Number()
    {
        size_t start = pos;
        while (ok && pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        if (!ok || pos == start) {
            ok = false;
            return -1;
        }
        return std::stoi(s.substr(start, pos - start));
    }
    // The text runs to the next quote, with no escape sequences, so a listed name cannot itself
    // contain a quote. An empty pair of quotes is accepted; an unclosed one fails.
    std::string Quoted()
    {
        Expect("\"");
        size_t close = ok ? s.find('"', pos) : std::string::npos;
        if (close == std::string::npos) {
            ok = false;
            return "";
        }
        std::string text = s.substr(pos, close - pos);
        pos = close + 1;
        return text;
    }
    // True only when every read succeeded and nothing is left over, so trailing characters make a
    // line count as unparsed.
    bool AtEnd() const { return ok && pos == s.size(); }
};

// Each section has its own line grammar, and whatever does not fit is collected in problems
// instead of stopping the parse. That way one run can report all the bad lines. A data line before
// the first section header, or under an unknown one, also ends up there.
Listing ReadListing()
{
    Listing listing;
    std::ifstream in(std::string(QERN_TEST_DATA_DIR) + "/reactivity_table.txt");
    if (!in) {
        listing.problems.push_back("cannot open reactivity_table.txt");
        return listing;
    }
    std::string section, line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        LineReader r{line};
        if (section == "[groups]") {
            /* 1 "Acids, Inorganic Non-oxidizing" */
            int number = r.Number();
            r.Expect(" ");
            std::string name = r.Quoted();
            if (r.AtEnd()) listing.groups.emplace_back(number, name);
        } else if (section == "[codes]") {
            /* | 1 | "A1" | "Explosive when dry." | */
            r.Expect("| ");
            int order = r.Number();
            r.Expect(" | ");
            std::string key = r.Quoted();
            r.Expect(" | ");
            std::string text = r.Quoted();
            r.Expect(" |");
            // Codes must be numbered 1, 2, 3 and so on. The entry is added even when out of order,
            // so one gap shows up on every later line: with 3 missing, 4 arrives where 3 is due,
            // then 5 where 4 is due.
            if (r.AtEnd() && order != int(listing.codes.size()) + 1)
                listing.problems.push_back("code out of order: " + line);
            if (r.AtEnd()) listing.codes.emplace_back(key, text);
        } else if (section == "[pairs]") {
            /* - 3: 1 "C, B6"; 2 "C, B1, B6" */
            r.Expect("- ");
            int later = r.Number();
            r.Expect(": ");
            // For the sample line above, later is 3 and two rounds store the keys (3, 1) and (3,
            // 2), leaving cellsOfGroup[3] at 2. The loop ends at the end of the line or when a
            // read fails; a trailing semicolon fails because no number follows it.
            while (r.ok) {
                int earlier = r.Number();
                r.Expect(" ");
                std::string codes = r.Quoted();
                // Leaves before a half-read pair is stored. Pairs already read from the same line
                // stay in the listing, and the line is still reported below.
                if (!r.ok) break;
                // emplace keeps the first entry when the key exists and returns false in second,
                // which is how a repeated pair is noticed.
                if (!listing.pairs.emplace(std::make_pair(later, earlier), codes).second)
                    listing.problems.push_back("pair listed twice: " + line);
                ++listing.cellsOfGroup[later];
                if (r.AtEnd()) break;
                r.Expect("; ");
            }
        } else {
            r.ok = false;
        }
        if (!r.AtEnd()) listing.problems.push_back("unrecognised: " + line);
    }
    return listing;
}

const Listing& TheListing()
{
    // Parsed on first use and then shared by all the tests in this process. Parse problems are
    // reported by the ParsesWholeAndIsLowerTriangular test only; the other tests work with
    // whatever was read.
    static const Listing listing = ReadListing();
    return listing;
}

/* The output the listing gives for the groups (by number) of two chemicals. */
std::string ListedHits(const std::vector<int>& a, const std::vector<int>& b)
{
    const Listing& l = TheListing();
    // Sets of record indices give the order and uniqueness expected of the real function: {21, 10}
    // is walked as 10 then 21, {2, 2} counts once, and unlisted numbers drop out.
    std::set<int> ia, ib;
    for (int n : a) if (l.IndexOf(n) >= 0) ia.insert(l.IndexOf(n));
    for (int n : b) if (l.IndexOf(n) >= 0) ib.insert(l.IndexOf(n));
    std::string out;
    // The first chemical drives the outer loop, so swapping the two arguments can change the order
    // of the lines though not their content.
    for (int i : ia)
        for (int j : ib) {
            std::string codes = l.Codes(i, j);
            if (!codes.empty()) out += codes + "\r";
        }
    return out;
}

/* ------------------------------------------------------------------------- */
/* The compiled tables against the listing                                    */
/* ------------------------------------------------------------------------- */

TEST(ReactivityListing, ParsesWholeAndIsLowerTriangular)
{
    const Listing& l = TheListing();
    for (const std::string& p : l.problems) ADD_FAILURE() << p;
    ASSERT_EQ(l.groups.size(), 55u);
    ASSERT_EQ(l.codes.size(), 23u);
    // The other 9 of the 55 groups have no reaction with an earlier group. The first record must
    // be among them, as nothing comes before it; such groups can still appear as the earlier half
    // of a pair.
    EXPECT_EQ(l.cellsOfGroup.size(), 46u); /* groups with a line of their own */
    for (const auto& [key, codes] : l.pairs) {
        int later = l.IndexOf(key.first), earlier = l.IndexOf(key.second);
        EXPECT_GE(earlier, 0) << "unknown earlier group in pair " << key.first << "-" << key.second;
        // Strictly greater also rules out a group paired with itself, which is why Codes(i, i)
        // comes back empty.
        EXPECT_GT(later, earlier) << "pair " << key.first << "-" << key.second
                                  << " is not stored with the later group";
        // H has a sentence in the code table, but no pair of groups may carry it.
        EXPECT_EQ(codes.find('H'), std::string::npos) << "pair " << key.first << "-" << key.second;
    }
}

TEST(ReactivityTable, GroupsMatchListing)
{
    const Listing& l = TheListing();
    ASSERT_EQ(l.groups.size(), size_t(kReacGroupCount));
    // Called before the numeric fields and the number lookup are checked, so this test does not
    // depend on another one having run first.
    SetReacTableGroupNums();
    for (int i = 0; i < kReacGroupCount; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(gReacTable[i].groupNumText, std::to_string(l.groups[size_t(i)].first));
        EXPECT_EQ(gReacTable[i].groupNum, l.groups[size_t(i)].first);
        EXPECT_STREQ(gReacTable[i].name, l.groups[size_t(i)].second.c_str());
        // The lookup must be the exact inverse of the table order: the number of record i leads
        // back to i.
        EXPECT_EQ(ReactivityGroupNumToIndexNum(l.groups[size_t(i)].first), i);
    }
}

TEST(ReactivityTable, EveryCellMatchesListing)
{
    const Listing& l = TheListing();
    ASSERT_EQ(l.groups.size(), size_t(kReacGroupCount));
    for (int i = 0; i < kReacGroupCount; ++i) {
        /* No stray cells: a row holds exactly the pairs listed for its group. */
        int cells = 0;
        while (cells < kReacMaxRowCells && gReacTable[i].pairCodes[cells].group != 0) ++cells;
        // The row ends at the first cell with group 0 or at kReacMaxRowCells, so a full row needs
        // no end mark. A group without a line in the listing has no map entry and must have an
        // empty row.
        auto listed = l.cellsOfGroup.find(l.groups[size_t(i)].first);
        EXPECT_EQ(cells, listed == l.cellsOfGroup.end() ? 0 : listed->second)
            << "cells in the row of group " << l.groups[size_t(i)].first;
        // Runs over all 55 x 55 ordered pairs, so each reaction is looked up from both sides and
        // the diagonal is covered too.
        for (int j = 0; j < kReacGroupCount; ++j) {
            const char* got = ReacTablePairCodes(i, j);
            std::string want = l.Codes(i, j);
            // A pair without a reaction must give a null pointer, not an empty string.
            if (want.empty())
                EXPECT_EQ(got, nullptr) << "pair " << l.groups[size_t(i)].first << "-"
                                        << l.groups[size_t(j)].first << " has codes " << got;
            else
                EXPECT_STREQ(got, want.c_str()) << "pair " << l.groups[size_t(i)].first << "-"
                                                << l.groups[size_t(j)].first;
        }
    }
    // An index just outside either end, -1 or 55, is answered with null as well.
    EXPECT_EQ(ReacTablePairCodes(-1, 0), nullptr);
    EXPECT_EQ(ReacTablePairCodes(1, kReacGroupCount), nullptr);
}

TEST(ReactivityTable, HazardCodesMatchListing)
{
    const Listing& l = TheListing();
    ASSERT_EQ(l.codes.size(), size_t(kReacKeyCount));
    for (int k = 0; k < kReacKeyCount; ++k) {
        SCOPED_TRACE("code " + std::to_string(k + 1));
        EXPECT_STREQ(gKeyAndTextTable[k].key, l.codes[size_t(k)].first.c_str());
        EXPECT_STREQ(gKeyAndTextTable[k].text, l.codes[size_t(k)].second.c_str());
    }
    // One entry past the counted ones has null pointers. Loops such as the one in Sentence stop on
    // it instead of using the count.
    EXPECT_EQ(gKeyAndTextTable[kReacKeyCount].key, nullptr);
    EXPECT_EQ(gKeyAndTextTable[kReacKeyCount].text, nullptr);
}

TEST(ReactivityTable, GroupNumberLookup)
{
    SetReacTableGroupNums();
    // The misses include gaps in the numbering (15, 100), negatives, and 65537, which would pass
    // for group 1 if the number were cut to 16 bits.
    const struct { int32_t number; int32_t index; } cases[] = {
        {1, 0}, {14, 13}, {16, 14}, {400, 54}, {103, 48},
        {15, -1}, {0, -1}, {-1, -1}, {-400, -1}, {100, -1}, {65537, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReactivityGroupNumToIndexNum(c.number), c.index) << "group " << c.number;
}

TEST(ReactivityTable, MembershipTokens)
{
    SetReacTableGroupNums();
    // Blanks, tabs, line ends, commas and semicolons separate tokens, and runs of them count as
    // one. A token gives its leading number, so "5|6" is group 5. A vertical tab in front of a
    // number is skipped, and a number too large to be a group matches nothing.
    const struct { const char* text; std::vector<int> groups; } cases[] = {
        {"", {}},
        {"1 2", {1, 2}},
        {"4, 7; 21", {4, 7, 21}},
        {"\t10\n\r22,,;;  23 ", {10, 22, 23}},
        {"12abc abc 15 0 -3 5|6", {12, 5}}, /* leading number only; unknown ones ignored */
        {"2 2 2", {2}},
        {"+3 \v4", {3, 4}},
        {"99999999999 400", {400}},
    };
    for (const auto& c : cases) {
        unsigned char members[kReacGroupCount];
        // Filled with a value that is neither 0 nor 1, so an element the function forgets to write
        // is caught by the check below.
        memset(members, 0xAA, sizeof members);
        GetGroupMembershipFromString(c.text, members);
        std::vector<int> got;
        for (int i = 0; i < kReacGroupCount; ++i) {
            EXPECT_TRUE(members[i] == 0 || members[i] == 1) << c.text;
            if (members[i]) got.push_back(gReacTable[i].groupNum);
        }
        // The result is gathered in record order, which for these groups is ascending by number,
        // so the expected list is sorted to match.
        std::vector<int> want = c.groups;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "text '" << c.text << "'";
    }

    /* Only the first 255 characters are read. */
    std::string longText = std::string(255, ' ') + "2 3";
    // After 255 blanks the "2" is character 256 and is not seen. With 253 blanks, as below, it is
    // character 254 and counts, while the "3" at 256 is still cut off.
    unsigned char members[kReacGroupCount];
    GetGroupMembershipFromString(longText.c_str(), members);
    EXPECT_EQ(members[1], 0);
    EXPECT_EQ(members[2], 0);
    longText = std::string(253, ' ') + "2 3";
    GetGroupMembershipFromString(longText.c_str(), members);
    EXPECT_EQ(members[1], 1);
    EXPECT_EQ(members[2], 0);
}

/* ------------------------------------------------------------------------- */
/* VSKO_GetReactivityCodes                                                    */
/* ------------------------------------------------------------------------- */

const std::string kMissingBarAlert = "Missing vertical bar char in VSKO_GetReactivityCodes\r\r\r\r";
// Alerts are compared whole, so the wording and the number of trailing CRs both matter.
const std::string kTooManyPairsAlert =
    "An error occurred in the plug-in function QERN_External.\r\r"
    "Error: 1\r"
    "Too many group pairs in VSKO_GetReactivityCodes: the result holds only the lines that fit.\r";
const std::string kMemoryFullAlert =
    "An error occurred in the plug-in function QERN_External.\r\r"
    "Not enough memory to complete this operation.\r\r";

TEST(GetReactivityCodes, DocumentedCases)
{
    TestHost host;
    // Each reacting pair adds one line ending in a CR, the first list being the outer loop. "1 2|1
    // 2" meets 1-1, 1-2, 2-1 and 2-2; the self pairs give nothing and the other two give the same
    // line twice.
    const struct { const char* param; const char* result; } cases[] = {
        {"2|1", "C, B6, A9, B1\r"},
        {"1|2", "C, B6, A9, B1\r"},
        {"1 2|1 2", "C, B6, A9, B1\rC, B6, A9, B1\r"},
        {"10|21 22 23", "C, B5\rC, B1, B5, A6\rC, B5\r"},
        {"4, 7; 21|22", "C, B5\r"},
        {"101|1", ""},
        {"15|1", ""},
        {"1|1", ""},
        {"|", ""},
        {"2|", ""},
        {"1|2|3", "C, B6, A9, B1\r"}, /* "2|3" is one token: group 2 */
        {"2 2|1", "C, B6, A9, B1\r"},
        {"abc|1", ""},
        {"12abc|1", "C, B1, B6\r"},
        {"1|10 21", "C, B4, G\rA6, C, B1, B5\r"}, /* second list in table order */
        {"21 10|1", "C, B4, G\rA6, C, B1, B5\r"}, /* first list in table order */
        {"400|1 2 3 99 103", ""},
        {"99|103 2", "F\r"},
        {"2\xC8|1", "C, B6, A9, B1\r"}, /* an extended byte ends the number */
        /* Upper-casing comes first: a non-breaking space becomes a blank and
         * separates 2 from 3. */
        {"2\xCA" "3|1", "C, B6, A9, B1\rC, B6\r"},
        {"1|2\xCA" "3", "C, B6, A9, B1\rC, B6\r"},
        {"1|2\v3", "C, B6, A9, B1\r"}, /* a vertical tab is no separator */
        {"1|+2 -2 02", "C, B6, A9, B1\r"},
        {"3|1 2", "C, B6\rC, B1, B6\r"},
        {"2 3|1", "C, B6, A9, B1\rC, B6\r"},
        {"98|2", "C\r"},
        {"400|99", ""},
        {"99|59", "F\r"},
        {"59|99", "F\r"},
        {"55|59", "A9, B4, D3\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.Call("VSKO_GetReactivityCodes", c.param), c.result)
            << "param '" << c.param << "'";
    }
    // Empty lists, unknown groups and pairs without a reaction are ordinary input: the result is
    // empty and no alert appears.
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST(GetReactivityCodes, AgreesWithListingForManyPairs)
{
    TestHost host;
    // The expected text is built from the listing, and several lists are given in descending order
    // to exercise the sorting into table order.
    const struct { const char* param; std::vector<int> a, b; } cases[] = {
        {"44|1 2 3 4 5 6 7 8 9 10", {44}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"59 55 51|35 30 27 22 21", {59, 55, 51}, {35, 30, 27, 22, 21}},
        {"98 99 103|2 44 59", {98, 99, 103}, {2, 44, 59}},
        {"47 46 45|44 42 40 39 38 37", {47, 46, 45}, {44, 42, 40, 39, 38, 37}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.Call("VSKO_GetReactivityCodes", c.param), ListedHits(c.a, c.b))
            << "param '" << c.param << "'";
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST(GetReactivityCodes, MissingBar)
{
    TestHost host;
    for (const char* param : {"1,2", "", "1 2 3 4"}) {
        EXPECT_EQ(host.Call("VSKO_GetReactivityCodes", param), "") << param;
        // Taken inside the loop, so each call is held to exactly one alert of its own. The empty
        // parameter raises it too, unlike a lone "|", which is two empty lists.
        std::vector<std::string> alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u) << param;
        EXPECT_EQ(alerts[0], kMissingBarAlert) << param;
    }
    /* The bar must lie within the first 255 characters. */
    std::string late = std::string(255, ' ') + "|1";
    // The "2" and 255 blanks put the bar at character 257, beyond what is searched.
    EXPECT_EQ(host.Call("VSKO_GetReactivityCodes", "2" + late), "");
    EXPECT_EQ(host.TakeAlerts(), std::vector<std::string>{kMissingBarAlert});
}

TEST(GetReactivityCodes, OverlongOutputKeepsWholeLines)
{
    TestHost host;
    /* Every group on both sides: far more than 2047 characters of lines. */
    std::string all;
    std::vector<int> numbers;
    for (const auto& g : TheListing().groups) {
        // Holds each side to 127 characters, so that both lists and the bar between them come to
        // at most 127 + 1 + 127 = 255, the length that is read.
        if (all.size() + std::to_string(g.first).size() + 1 > 127) break;
        all += std::to_string(g.first) + " ";
        numbers.push_back(g.first);
    }
    std::string full = ListedHits(numbers, numbers);
    // A precondition: without an overlong full output the checks below would prove nothing about
    // the limit.
    ASSERT_GT(full.size(), 2047u);

    std::string got = host.Call("VSKO_GetReactivityCodes", all + "|" + all);
    EXPECT_LE(got.size(), 2047u);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\r');
    // Together with the final CR checked above, being a prefix means that lines were dropped from
    // the end only, none skipped or cut.
    EXPECT_EQ(full.compare(0, got.size(), got), 0) << "not a prefix of the full output";
    /* The next line would not have fitted. */
    size_t nextEnd = full.find('\r', got.size());
    ASSERT_NE(nextEnd, std::string::npos);
    // nextEnd is the index of the CR closing the first dropped line, so nextEnd + 1 is the length
    // with that line included. If 2040 characters were returned and a 5-character line came next,
    // the length would be 2045 and dropping it would fail here.
    EXPECT_GT(nextEnd + 1, 2047u);

    EXPECT_EQ(host.TakeAlerts(), std::vector<std::string>{kTooManyPairsAlert});

    /* A single group on the first side fits whole, and then nothing is shown. */
    EXPECT_EQ(host.Call("VSKO_GetReactivityCodes", "1|" + all), ListedHits({1}, numbers));
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST(GetReactivityCodes, HitsStopAtBufferEnd)
{
    SetReacTableGroupNums();
    unsigned char a[kReacGroupCount] = {}, b[kReacGroupCount] = {};
    a[1] = 1; /* group 2 */
    b[0] = 1; /* group 1: "C, B6, A9, B1" and a CR, 14 characters */
    char out[32];
    memset(out, '#', sizeof out);
    // The size counts the terminating null: 14 characters plus 1 just fit in 15.
    EXPECT_TRUE(GetReacTableHits(a, b, out, 15));
    EXPECT_STREQ(out, "C, B6, A9, B1\r");
    memset(out, '#', sizeof out);
    // One byte less and the whole line is left out. The result is a terminated empty string, the
    // return value reports the loss, and out[1] shows that no part of the line was written.
    EXPECT_FALSE(GetReacTableHits(a, b, out, 14));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[1], '#');
}

/* ------------------------------------------------------------------------- */
/* CodeListContainsKey and VSKO_ReactivityCodesToText                         */
/* ------------------------------------------------------------------------- */

TEST(CodeListContainsKey, DigitRule)
{
    // A match followed by a digit is rejected and the search goes on: in "A10, A1" the first hit
    // is followed by 0, the second by the end of the text. Other characters after a match do not
    // matter, and an empty key is never found.
    const struct { const char* list; const char* key; bool found; } cases[] = {
        {"A10", "A1", false},
        {"A10, A1", "A1", true},
        {"A1, A10", "A1", true},
        {"A1", "A1", true},
        {"A10", "A10", true},
        {"A100", "A10", false},
        {"A1X", "A1", true},
        {"XA1", "A1", true}, /* nothing is checked before a match */
        {"C, B6", "C", true},
        {"B6, A9", "C", false},
        {"", "C", false},
        {"C", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeListContainsKey(c.list, c.key), c.found)
            << "key '" << c.key << "' in '" << c.list << "'";
    EXPECT_FALSE(CodeListContainsKey(nullptr, "C"));
    EXPECT_FALSE(CodeListContainsKey("C", nullptr));
}

// Takes the text from the compiled table, so the tests that use it check which sentences appear
// and in what order, not their wording. An unknown key fails the test instead of quietly expecting
// nothing.
std::string Sentence(const char* key)
{
    for (int k = 0; gKeyAndTextTable[k].key != nullptr; ++k)
        if (strcmp(gKeyAndTextTable[k].key, key) == 0)
            return std::string("- ") + gKeyAndTextTable[k].text + "\r";
    ADD_FAILURE() << "no key " << key;
    return "";
}

TEST(ReactivityCodesToText, DocumentedCases)
{
    TestHost host;
    // Sentences come in table order, not input order, once per code however often it occurs, and
    // lower case is accepted. F is left out as soon as another code is found, hence its absence
    // from the last expected list.
    const struct { const char* param; std::vector<const char*> keys; } cases[] = {
        {"C, B6, A9, B1", {"A9", "B1", "B6", "C"}},
        {"F", {"F"}},
        {"C, F", {"C"}},
        {"A10", {"A10"}},
        {"A10, A1", {"A1", "A10"}},
        {"A1", {"A1"}},
        {"c", {"C"}},
        {"b6, a9", {"A9", "B6"}},
        {"H", {"H"}},
        {"F\rF\r", {"F"}},
        {"C, B6\rC, B6, A9, B1\r", {"A9", "B1", "B6", "C"}},
        {"A1, A2, A3, A4, A5, A6, A8, A9, A10, B1, B3, B4, B5, B6, C, D1, D3, D4, D5, E, F, G, H",
         {"A1", "A2", "A3", "A4", "A5", "A6", "A8", "A9", "A10", "B1", "B3", "B4", "B5", "B6",
          "C", "D1", "D3", "D4", "D5", "E", "G", "H"}},
    };
    for (const auto& c : cases) {
        std::string want;
        for (const char* k : c.keys) want += Sentence(k);
        EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", c.param), want)
            << "param '" << c.param << "'";
    }
    // Input without any known key, such as A7, is not an error but gets this fixed sentence.
    for (const char* none : {"", "A7", "X, Y", "12, 34"})
        EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", none), "- No reaction expected.\r")
            << "param '" << none << "'";
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST(ReactivityCodesToText, ExactTexts)
{
    TestHost host;
    // Spelled out in full, because Sentence would read the same table as the code under test.
    EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", "F"), "- May be hazardous but unknown.\r");
    EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", "C"),
              "- Exothermic reaction. May generate heat and/or cause pressurization.\r");
}

TEST(ReactivityCodesToText, LengthLimit)
{
    TestHost host;
    // The longest accepted input. The code sits at the front and the rest is blank, so only the
    // length can make the result differ.
    std::string fits(4998, ' ');
    fits[0] = 'C';
    ASSERT_EQ(fits.size(), 4998u);
    EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", fits), Sentence("C"));
    // 4999 is the first refused length. 70000 would shrink to 4464 if cut to 16 bits and wrongly
    // pass. The error text is returned as the result, with no alert.
    for (size_t length : {size_t(4999), size_t(5000), size_t(70000)}) {
        std::string tooLong(length, ' ');
        tooLong[0] = 'C';
        EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", tooLong),
                  "Error: Input parameter is too long in VSKO_ReactivityCodesToText().")
            << length;
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST(ReactivityCodesToText, ExtendedBytes)
{
    TestHost host;
    /* Every byte from 128 to 255: upper-casing folds accented letters, and of
     * the keys only E comes out of that (from \x83 and the other E letters);
     * no digit follows, so no numbered key can match. */
    std::string all;
    for (int c = 128; c < 256; ++c) all += char(c);
    EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", all), Sentence("E"));
    EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", "\x8D"), "- No reaction expected.\r")
        << "c with cedilla upper-cases to C with cedilla, not to C";
}

TEST(Reactivity, CodesThenSentences)
{
    TestHost host;
    // The three CR-ended lines are passed on unchanged, which shows that the output of one
    // function is valid input for the other; C and B5 occur in each line but are explained once.
    std::string codes = host.Call("VSKO_GetReactivityCodes", "10|21 22 23");
    EXPECT_EQ(host.Call("VSKO_ReactivityCodesToText", codes),
              Sentence("A6") + Sentence("B1") + Sentence("B5") + Sentence("C"));
}

TEST(Reactivity, ResultMemoryFailureIsReported)
{
    /* Fail each allocation of the call in turn: nothing leaks, and the result is
     * either whole or empty. */
    bool sawReport = false;
    // The loop ends at the first n for which no allocation failed, since by then every allocation
    // the call makes has been failed once. The bound of 50 only keeps it finite.
    for (int64_t n = 1; n < 50; ++n) {
        TestHost host;
        int32_t handles = host.LiveHandles();
        host.services.FailAllocation(n);
        std::string got = host.Call("VSKO_GetReactivityCodes", "2|1");
        // Read before the failure is switched off, and that in turn happens before the handle and
        // alert checks, so these run with allocation working normally.
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        EXPECT_EQ(host.LiveHandles(), handles) << "allocation " << n;
        if (!failed) {
            EXPECT_EQ(got, "C, B6, A9, B1\r") << "allocation " << n;
            break;
        }
        // Some failures may leave the result intact, so a whole result is accepted as well as an
        // empty one, but never a partial one.
        EXPECT_TRUE(got.empty() || got == "C, B6, A9, B1\r") << "allocation " << n << ": " << got;
        std::vector<std::string> alerts = host.TakeAlerts();
        EXPECT_LE(alerts.size(), 1u) << "allocation " << n;
        for (const std::string& a : alerts) {
            EXPECT_EQ(a, kMemoryFullAlert) << "allocation " << n;
            sawReport = true;
        }
    }
    // Guards against the loop passing without a single report, as each round on its own also
    // accepts no alert.
    EXPECT_TRUE(sawReport);
}

TEST(Reactivity, NoUserInterfaceSilencesTheAlerts)
{
    TestHost host;
    host.Call("KRT1SetNoUserInterface", "TRUE");
    EXPECT_EQ(host.Call("VSKO_GetReactivityCodes", "1 2"), "");
    // 25 groups in 67 characters, so both lists and the bar take 135 and stay within the 255 that
    // are read, while the output still exceeds 2047.
    std::string all = "1 2 3 4 5 7 8 10 11 12 13 14 16 17 18 19 20 21 22 23 26 27 28 30 31";
    std::string got = host.Call("VSKO_GetReactivityCodes", all + "|" + all);
    std::vector<int> numbers = {1,  2,  3,  4,  5,  7,  8,  10, 11, 12, 13, 14, 16,
                                17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 30, 31};
    // Collected before the interface is switched on again, so it covers both silent calls: the
    // missing bar and the overlong output.
    std::vector<std::string> alerts = host.TakeAlerts();
    host.Call("KRT1SetNoUserInterface", "FALSE");
    EXPECT_TRUE(alerts.empty());
    std::string full = ListedHits(numbers, numbers);
    ASSERT_GT(full.size(), 2047u);
    EXPECT_FALSE(got.empty());
    EXPECT_LE(got.size(), 2047u);
    // Silence changes only the alert; the result is still cut to a prefix of the full output.
    EXPECT_EQ(full.compare(0, got.size(), got), 0);
    // The same faulty call now raises its alert, which shows that the setting caused the earlier
    // silence and that it can be undone.
    EXPECT_EQ(host.Call("VSKO_GetReactivityCodes", "1 2"), "");
    EXPECT_EQ(host.TakeAlerts(), std::vector<std::string>{kMissingBarAlert});
}

} // namespace
