/*
 * recordsets_test.cpp: the found set (ranges, repeats, long IDs, the progress
 * box), the saved and boolean sets with AND, OR and their expressions, the
 * datasheet records and the edit flag, all through QERN_External; the two
 * ways of removing repeats against each other; and out-of-memory runs that
 * fail every allocation of a session in turn.
 */
#include "recordsets/recordsets.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "test_host.h"

namespace {

using qern::test::RecordedDraw;
using qern::test::TestHost;
using IDs = std::vector<std::string>;

// Looked for as a substring of the whole alert, not compared with its first line, so the text may
// stand anywhere in the message.
const char kMemoryLine[] = "Not enough memory to complete this operation.";

// Used for the trace label of a case. An empty list and a list holding one empty ID both give an
// empty string, so the result cannot serve to compare lists.
std::string Join(const IDs& ids)
{
    std::string s;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            s += '\r';
        s += ids[i];
    }
    return s;
}

// Takes the return-separated text of VSKO_GetFoundID apart. Empty text gives no IDs at all, so a
// set holding a single empty ID would read as an empty list. A return at the end does count: "A\r"
// gives "A" and an empty ID, which the repeat-removal case with empty IDs relies on.
IDs Split(const std::string& text)
{
    IDs out;
    if (text.empty())
        return out;
    size_t from = 0;
    for (;;) {
        size_t cr = text.find('\r', from);
        // When no return is left, cr is npos and the length becomes huge; substr cuts it at the
        // end of the text, so the last ID needs no branch of its own.
        out.push_back(text.substr(from, cr - from));
        if (cr == std::string::npos)
            break;
        from = cr + 1;
    }
    return out;
}

/* The first line of an alert: the message of ReportErrorMsgToUser. */
std::string FirstLine(const std::string& alert)
{
    // With no return in the alert, find gives npos and the whole alert is taken as its first line.
    return alert.substr(0, alert.find('\r'));
}

// Fixture that drives the handlers by name through a test host, as a caller of the plug-in would.
// The sets, records and edit flag behind those handlers are shared by all tests of the process, so
// each test starts and ends with Reset. The helpers use the found set as their working place: a
// test that needs certain found IDs must fill them after any call to ToBooleanSet.
class RecordSets : public ::testing::Test {
protected:
    TestHost host;

    void SetUp() override
    {
        Reset();
        // Drops whatever Reset may have raised, so that a test can demand an empty alert list from
        // its first call on.
        host.TakeAlerts();
    }
    void TearDown() override { Reset(); }

    /* Sets and stores outlive a test host: empty them while this one runs. */
    void Reset()
    {
        // Switched off before anything else: a test that stopped at a failed ASSERT may have left
        // a failure armed, and it would hit one of the clearing calls below.
        host.services.FailAllocation(0);
        Call("VSKO_DisposeFoundSet", "");
        Call("VSKO_DisposeSavedSet", "");
        Call("VSKO_DisposeBooleanSets", "");
        // An empty record clears the store without an alert; EmptyRecordClearsSilently checks that
        // rule for both stores.
        Call("VSKO_SetDovaLookupInfo", "");
        Call("VSKO_SetDovaLinkInfo", "");
        // The flag has no dispose call, so it is set back to the value EditPermission expects to
        // find at its start.
        Call("VSKO_SetUserIsAllowedToEdit", "TRUE");
    }

    std::string Call(const std::string& name, const std::string& param)
    {
        return host.Call(name, param);
    }

    // Announces exactly as many IDs as it sends, so the set ends up full and a further
    // VSKO_SetNextFoundID is dropped. An empty list announces "0", which discards the previous set
    // and leaves nothing.
    void Fill(const IDs& ids)
    {
        Call("VSKO_InitFoundSet", std::to_string(ids.size()));
        for (const auto& id : ids)
            Call("VSKO_SetNextFoundID", id);
    }

    // Reads the whole set with one range call. The count is asked first because the range "1|0"
    // for an empty set would have its end before its start, which VSKO_GetFoundID reports with an
    // alert.
    IDs Found()
    {
        std::string n = Call("VSKO_GetNumFoundIDs", "");
        if (n == "0")
            return {};
        return Split(Call("VSKO_GetFoundID", "1|" + n));
    }

    // A boolean set can be loaded only by way of the found set, so the found set the test had
    // before is lost and is empty afterwards.
    void ToBooleanSet(int n, const IDs& ids)
    {
        Fill(ids);
        Call("VSKO_TransferFoundSetToBooleanSet", std::to_string(n));
    }

    // Takes the alerts away from the host as it reads them, so a second call reports just what was
    // raised in between.
    std::vector<std::string> AlertLines()
    {
        std::vector<std::string> lines;
        for (const auto& a : host.TakeAlerts())
            lines.push_back(FirstLine(a));
        return lines;
    }

    /* Exactly one alert with this first line, or none when message is null. */
    void ExpectAlertLine(const char* message)
    {
        // The ASSERT below leaves this helper but not the test that called it, so a loop over
        // cases goes on to its next case after a failure here.
        auto lines = AlertLines();
        if (message == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], message);
        }
    }
};

/* ------------------------------------------------------------------------- */
/* Found sets                                                                 */
/* ------------------------------------------------------------------------- */

TEST_F(RecordSets, VersionText)
{
    EXPECT_EQ(Call("VSKOVersion", "anything"), "VESKO plugin ver 8.0");
}

TEST_F(RecordSets, CountsThatAreNoPositiveNumberLeaveTheSetEmpty)
{
    // "x3" has no leading digits and " -5" is negative after its blank, so both count as no
    // positive number. None of these is an error: the call answers with an empty string, yet the
    // old set is gone and no ID is accepted afterwards.
    for (const char* count : {"0", "", "abc", "-5", " -5", "x3"}) {
        SCOPED_TRACE(std::string("count '") + count + "'");
        Fill({"A"});                               /* a previous set is discarded */
        EXPECT_EQ(Call("VSKO_InitFoundSet", count), "");
        Call("VSKO_SetNextFoundID", "B");
        EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
        EXPECT_TRUE(host.TakeAlerts().empty());
    }
}

TEST_F(RecordSets, CountsReadWithAtoiRules)
{
    // Leading blanks and a plus sign are skipped and reading stops at the first character that is
    // no digit, so "2|9" means 2. Four IDs are sent to each set, more than any count here, so the
    // number stored shows the count that was read.
    const struct { const char* count; const char* stored; } cases[] = {
        {"  3", "3"}, {"+3", "3"}, {"3abc", "3"}, {"2|9", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Call("VSKO_InitFoundSet", c.count);
        for (const char* id : {"A", "B", "C", "D"})
            Call("VSKO_SetNextFoundID", id);
        EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), c.stored);
    }
}

TEST_F(RecordSets, IDsBeyondTheAnnouncedCountAreDroppedSilently)
{
    // The fourth ID finds the three announced places taken. The call still answers with an empty
    // string, so a caller learns of the loss only by asking for the count.
    Call("VSKO_InitFoundSet", "3");
    for (const char* id : {"A", "B", "C", "D"})
        EXPECT_EQ(Call("VSKO_SetNextFoundID", id), "");
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "3");
    EXPECT_EQ(Found(), (IDs{"A", "B", "C"}));
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(RecordSets, IDsSentBeforeAnySetAreDropped)
{
    // Relies on Reset having disposed the found set: with no places announced there is nowhere to
    // store the ID, and asking for entry 1 gives an empty string, not an alert.
    Call("VSKO_SetNextFoundID", "A");
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
    EXPECT_EQ(Call("VSKO_GetFoundID", "1"), "");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(RecordSets, CountTooLargeToAllocateGivesErrorAndMemoryAlert)
{
    /* 2^31-1 entries of 28 bytes cannot be counted in a 32-bit size. */
    for (const char* count : {"2147483647", "99999999999", "76695845"}) {
        SCOPED_TRACE(count);
        // Refilled for each count to show that the old set is lost even when the new one cannot be
        // had. The last count is the smallest that passes the signed 32-bit limit: 76695845 * 28 =
        // 2147483660, against 2147483647, while one entry fewer gives 2147483632. The count of
        // eleven digits must likewise end in an error and not be taken for zero or a negative
        // number.
        Fill({"A"});
        EXPECT_EQ(Call("VSKO_InitFoundSet", count), "Error");
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos) << alerts[0];
        EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
    }
}

TEST_F(RecordSets, GetFoundIDRanges)
{
    const char* positive = "startingIndex1Relative must be positive in VSKO_GetFoundID";
    const char* order = "startingIndex1Relative must be <= endingIndex1Relative in VSKO_GetFoundID";
    // A range is a 1-based start, then optionally a bar and an end. Without a bar the end equals
    // the start; with a bar and nothing behind it the end reads as 0, so "2|" fails the order
    // check. An end past the set is pulled back to the last ID, and a start past the set gives
    // empty text without an alert. A start that does not read as a positive number is reported,
    // whatever the end is.
    const struct { const char* range; const char* result; const char* message; } cases[] = {
        {"2|10", "B\rC\rD\rE", nullptr},
        {"4", "D", nullptr},
        {"1|1", "A", nullptr},
        {"1|5", "A\rB\rC\rD\rE", nullptr},
        {"5|9", "E", nullptr},
        {" 2| 3", "B\rC", nullptr},
        {"2|3|4", "B\rC", nullptr}, /* the end stops at the second bar */
        {"7", "", nullptr},
        {"6|8", "", nullptr},
        {"0", "", positive},
        {"|3", "", positive},
        {"-1|2", "", positive},
        {"abc", "", positive},
        {"", "", positive},
        {"3|2", "", order},
        {"2|", "", order},
    };
    Fill({"A", "B", "C", "D", "E"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("range '") + c.range + "'");
        EXPECT_EQ(Call("VSKO_GetFoundID", c.range), c.result);
        ExpectAlertLine(c.message);
    }
    // None of the reads above, refused or not, may change the set.
    EXPECT_EQ(Found(), (IDs{"A", "B", "C", "D", "E"}));
}

TEST_F(RecordSets, RemoveDuplicatesKeepsFirstOccurrencesInOrderOfArrival)
{
    // Expected lists follow the first arrival of each ID, not the alphabet: B, A, B, C, A gives B,
    // A, C. The empty list checks that removing repeats from a set without entries is harmless.
    const struct { IDs in; IDs out; } cases[] = {
        {{"B", "A", "B", "C", "A"}, {"B", "A", "C"}},
        {{"A"}, {"A"}},
        {{}, {}},
        {{"A", "A", "A"}, {"A"}},
        {{"Z", "Y", "X"}, {"Z", "Y", "X"}},
        {{"abc", "ABC", "abc"}, {"abc", "ABC"}},          /* case matters */
        {{"A", "", "A", ""}, {"A", ""}},                   /* the empty ID is an ID */
        {{"K1", "K2", "K1", "K3", "K2", "K4"}, {"K1", "K2", "K3", "K4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Join(c.in));
        Fill(c.in);
        EXPECT_EQ(Call("VSKO_RemoveDuplicateFoundIDs", ""), "");
        EXPECT_EQ(Found(), c.out);
    }
}

TEST_F(RecordSets, RemovingDuplicatesKeepsTheAnnouncedCount)
{
    // Five places were announced and three IDs remain after the removal, so D and E fit and F is
    // dropped. The freed places can be used again because the removal lowers the number of IDs but
    // not the capacity.
    Fill({"B", "A", "B", "C", "A"});
    Call("VSKO_RemoveDuplicateFoundIDs", "");
    for (const char* id : {"D", "E", "F"})
        Call("VSKO_SetNextFoundID", id);
    EXPECT_EQ(Found(), (IDs{"B", "A", "C", "D", "E"}));
}

TEST_F(RecordSets, LongIDsAreCutTo22Characters)
{
    const std::string id22 = "ABCDEFGHIJKLMNOPQRSTUV";
    // The cut happens on storing, before any comparison. The three IDs differ only after their
    // 22nd character, so they become equal and the removal keeps one of them.
    Fill({id22 + "WXYZ", id22, id22 + "1234567890"});
    EXPECT_EQ(Found(), (IDs{id22, id22, id22}));
    Call("VSKO_RemoveDuplicateFoundIDs", "");
    EXPECT_EQ(Found(), (IDs{id22}));
}

TEST_F(RecordSets, MacRomanBytesSurvive)
{
    // All three bytes are negative when char is signed, which would upset code that used them
    // unconverted as a table index or stopped at a value below zero.
    const std::string high = "\x80\xE9\xFF";
    Fill({high, "A", high});
    Call("VSKO_RemoveDuplicateFoundIDs", "");
    EXPECT_EQ(Found(), (IDs{high, "A"}));
}

TEST_F(RecordSets, GetFoundIDSizesItsResultForTheClampedRange)
{
    /* 23 bytes an ID and one for the terminator: five IDs need 116 bytes,
     * however far the asked-for end lies past the set */
    Fill({"A", "B", "C", "D", "E"});
    // The rows come in pairs that stand one byte on either side of the need. For "4|9" the end is
    // pulled back to 5, so two IDs need 2 * 23 + 1 = 47 bytes: 47 is enough and 46 is not. If the
    // size came from the end as asked, "1|100000" would want 2300001 bytes and fail under the
    // limit of 116.
    const struct { int64_t limit; const char* range; const char* result; bool memory; } cases[] = {
        {116, "1|5", "A\rB\rC\rD\rE", false},
        {116, "1|100000", "A\rB\rC\rD\rE", false},
        {115, "1|5", "", true},
        {47, "4|9", "D\rE", false},
        {46, "4|9", "", true},
        {24, "5", "E", false},
        {23, "5", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " bytes, range " + c.range);
        host.services.SetAllocationLimit(c.limit);
        EXPECT_EQ(Call("VSKO_GetFoundID", c.range), c.result);
        // Lifted before the checks, so that the limit bears on the one read under test and not on
        // the calls that follow.
        host.services.SetAllocationLimit(0);
        auto alerts = host.TakeAlerts();
        if (c.memory) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty());
        }
    }
    EXPECT_EQ(Found(), (IDs{"A", "B", "C", "D", "E"}));
}

TEST_F(RecordSets, DisposeEmptiesTheFoundSet)
{
    Fill({"A", "B"});
    // Disposing also takes away the announced places, so the ID sent afterwards is dropped as if
    // no set had ever been started.
    Call("VSKO_DisposeFoundSet", "");
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
    Call("VSKO_SetNextFoundID", "C");
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
}

/* ------------------------------------------------------------------------- */
/* Comparators and the two ways of removing repeats                           */
/* ------------------------------------------------------------------------- */

FoundID Entry(const std::string& id, int32_t tempIndex = 0)
{
    // Left uninitialised on purpose of the two writes that follow: MakeFoundID fills the text
    // field to its end and the position is set here, so no field keeps a stray value.
    FoundID e;
    MakeFoundID(&e, id.c_str());
    e.tempIndex = tempIndex;
    return e;
}

TEST(FoundIDRecord, IsZeroFilledAfterTheText)
{
    FoundID e;
    // Old contents other than zero make a byte that MakeFoundID left unwritten visible. The zero
    // fill matters to the comparators, which read places up to 21 however short the ID is; stray
    // bytes behind the text would make equal IDs differ.
    memset(&e, 0x5A, sizeof e);
    MakeFoundID(&e, "AB");
    for (size_t i = 2; i < sizeof e.idStr; ++i)
        EXPECT_EQ(e.idStr[i], 0) << "position " << i;
    MakeFoundID(&e, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(std::string(e.idStr), "ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(e.idStr[22], 0);
    EXPECT_EQ(e.idStr[23], 0);
}

TEST(FoundIDRecord, Comparators)
{
    // Nineteen letters between two at the front and one at the end make IDs of exactly 22
    // characters, so the last one lands at position 21, the second place the comparator reads.
    const std::string fill(19, 'A');
    const struct {
        const char* label;
        FoundID a, b;
        int idOnly, idThenIndex, indexOnly;
    } cases[] = {
        {"equal", Entry("AB", 1), Entry("AB", 1), 0, 0, 0},
        {"first position", Entry("AB"), Entry("BA"), -1, -1, 0},
        /* position 21 is read before position 1: not the alphabetical order */
        {"last before second", Entry("AZ" + fill + "A"), Entry("AA" + fill + "B"), -1, -1, 0},
        {"shorter is smaller", Entry("AB"), Entry("ABC"), -1, -1, 0},
        {"case", Entry("a"), Entry("A"), 1, 1, 0},
        {"signed bytes", Entry("\x80"), Entry("A"), -1, -1, 0},
        {"positions decide ties", Entry("X", 5), Entry("X", 3), 0, 1, 1},
        {"negative position", Entry("X", -7), Entry("Y", 2), -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The expected values are exactly -1, 0 and 1, not just a sign. For "shorter is smaller"
        // the first difference is at position 2, where the zero fill of "AB" meets the 'C' of
        // "ABC". Under "signed bytes" 0x80 counts as -128 and so comes before 'A'.
        EXPECT_EQ(CompareIDStrOnly(&c.a, &c.b), c.idOnly);
        // Swapping the arguments must turn the sign round; a sort given a comparator that breaks
        // this rule has no defined order.
        EXPECT_EQ(CompareIDStrOnly(&c.b, &c.a), -c.idOnly);
        EXPECT_EQ(CompareIDStrThenTempIndex(&c.a, &c.b), c.idThenIndex);
        EXPECT_EQ(CompareTempIndex(&c.a, &c.b), c.indexOnly);
    }
}

TEST(FoundIDRecord, ComparatorReadsFromBothEndsTowardsTheMiddle)
{
    /* Two IDs that differ at two neighbouring places of the reading order, in
     * opposite directions: the place read first decides. */
    const int order[22] = {0, 21, 1, 20, 2, 19, 3, 18, 4, 17, 5, 16, 6, 15, 7, 14, 8, 13, 9, 12, 10, 11};
    // For k = 0 the IDs differ at positions 0 and 21: x has 'A' against 'B' at 0 but 'Z' against
    // 'Y' at 21. The result is -1 if 0 is read first and 1 if 21 is. The 21 overlapping pairs
    // together pin down the whole reading order, and with it the order in which sorted entries
    // stand.
    for (int k = 0; k + 1 < 22; ++k) {
        SCOPED_TRACE("positions " + std::to_string(order[k]) + " then " + std::to_string(order[k + 1]));
        std::string a(22, 'M'), b(22, 'M');
        a[size_t(order[k])] = 'A';
        b[size_t(order[k])] = 'B';
        a[size_t(order[k + 1])] = 'Z';
        b[size_t(order[k + 1])] = 'Y';
        FoundID x = Entry(a), y = Entry(b);
        EXPECT_EQ(CompareIDStrOnly(&x, &y), -1);
        EXPECT_EQ(CompareIDStrOnly(&y, &x), 1);
    }
}

/* A set built in host memory, outside the handlers. */
struct LocalSet {
    // Owned by this object and disposed by its destructor, so a LocalSet must outlive its uses and
    // is handed on by pointer: a copy would share the array and dispose it a second time. As the
    // array comes from the host, a set can be built only in a test that has one.
    FoundSet set{};
    explicit LocalSet(const IDs& ids)
    {
        set.ids = NewFoundIDArray(int32_t(ids.size()));
        // If the array cannot be had, the capacity stays 0 and the loop below adds nothing, which
        // leaves a valid empty set instead of a count without entries.
        set.maxNumIDs = set.ids != nullptr ? int32_t(ids.size()) : 0;
        for (size_t i = 0; set.ids != nullptr && i < ids.size(); ++i)
            set.ids[set.numIDs++] = Entry(ids[i], -99);
    }
    ~LocalSet() { DisposeFoundSet(&set); }
    IDs Ids() const
    {
        IDs out;
        for (int32_t i = 0; i < set.numIDs; ++i)
            out.push_back(set.ids[i].idStr);
        return out;
    }
    // Gives the tempIndex of each entry, which after a removal should be the 0-based place the ID
    // had on arrival.
    std::vector<int32_t> Positions() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < set.numIDs; ++i)
            out.push_back(set.ids[i].tempIndex);
        return out;
    }
};

/* IDs with many repeats, many near-misses (one position apart, at either end
 * or in the middle) and bytes of every kind. */
IDs MixedIDs(size_t n, uint32_t seed)
{
    // Numbers are taken straight from the generator with %, because the sequence of mt19937 is
    // fixed by the standard while the results of the library's distributions are not. A seed
    // therefore gives the same IDs on each platform, and a failure can be repeated.
    std::mt19937 rng(seed);
    IDs out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t r = rng();
        // About one entry in four repeats an earlier one; the check for an empty list keeps the
        // modulus below from being zero.
        if (!out.empty() && r % 4 == 0) {
            out.push_back(out[rng() % out.size()]);
            continue;
        }
        // Length 1 to 22, so no ID is empty and none is cut on storing. A cut would make the
        // stored text differ from the string that Reference compares.
        std::string id(1 + rng() % 22, 'M');
        size_t pos = rng() % id.size();
        // The byte runs from 1 to 255. Zero is left out because IDs pass through c_str, and a zero
        // would end the text early.
        id[pos] = char(1 + rng() % 255);
        if (r % 7 == 0)
            id[id.size() - 1] = char('0' + r % 10);
        out.push_back(id);
    }
    return out;
}

/* First occurrence of each ID, in order, with its position. */
void Reference(const IDs& in, IDs* ids, std::vector<int32_t>* positions)
{
    // A plain model to judge both removals by: insert reports true just for the first copy of an
    // ID. It compares full strings, so its input must hold no ID longer than 22 characters.
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < in.size(); ++i) {
        if (seen.insert(in[i]).second) {
            ids->push_back(in[i]);
            positions->push_back(int32_t(i));
        }
    }
}

TEST_F(RecordSets, HashPassAndSortGiveTheSameEntries)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        IDs in = MixedIDs(4000, seed);
        IDs want;
        std::vector<int32_t> wantPositions;
        Reference(in, &want, &wantPositions);

        // Two separate sets from the same input, since each routine changes its set in place.
        LocalSet byHash(in), bySort(in);
        // With -1 the hash pass is expected to run to its end, whereas 0 makes it give up in the
        // next test. ASSERT is used because the comparison below means nothing if the pass
        // stopped.
        ASSERT_TRUE(RemoveDuplicatesByHash(&byHash.set, -1));
        SortAndRemoveDuplicatesBySort(&bySort.set);
        EXPECT_EQ(byHash.Ids(), want);
        EXPECT_EQ(bySort.Ids(), want);
        EXPECT_EQ(byHash.Positions(), wantPositions);
        EXPECT_EQ(bySort.Positions(), wantPositions);
        // The capacity still equals the number of IDs put in, repeats included, so a shortened set
        // can take new IDs.
        EXPECT_EQ(byHash.set.maxNumIDs, int32_t(in.size()));
    }
}

TEST_F(RecordSets, HashPassThatGivesUpLeavesTheEntriesForTheSort)
{
    IDs in = {"B", "A", "B", "C", "A", "D"};
    LocalSet s(in);
    EXPECT_FALSE(RemoveDuplicatesByHash(&s.set, 0));
    // A pass that gives up must not have moved or dropped an entry, or the sort that takes over
    // would work on a damaged list and lose IDs or their order.
    EXPECT_EQ(s.Ids(), in);
    SortAndRemoveDuplicatesBySort(&s.set);
    EXPECT_EQ(s.Ids(), (IDs{"B", "A", "C", "D"}));
}

TEST_F(RecordSets, EveryWayOfRemovingRepeatsKeepsTheFirstOccurrences)
{
    const std::string id22 = "ABCDEFGHIJKLMNOPQRSTUV";
    const struct { const char* label; IDs in; IDs out; std::vector<int32_t> positions; } cases[] = {
        {"ties", {"X", "Y", "X", "X", "Y"}, {"X", "Y"}, {0, 1}},
        {"prefixes", {"ABC", "AB", "A", "AB", "ABCD", "ABC"}, {"ABC", "AB", "A", "ABCD"}, {0, 1, 2, 4}},
        {"same ends", {"A0000B", "A000B", "A00B", "A000B"}, {"A0000B", "A000B", "A00B"}, {0, 1, 2}},
        {"cut at 22", {id22 + "1", id22 + "2", id22, id22.substr(0, 21) + "W"},
         {id22, id22.substr(0, 21) + "W"}, {0, 3}},
        {"8-bit bytes", {"\xE9", "e", "\x80\xFF", "\xE9", "\xFF\x80", "\x80\xFF"},
         {"\xE9", "e", "\x80\xFF", "\xFF\x80"}, {0, 1, 2, 4}},
        {"case", {"abc", "ABC", "Abc", "abc"}, {"abc", "ABC", "Abc"}, {0, 1, 2}},
        {"no repeats, reversed", {"E", "D", "C", "B", "A"}, {"E", "D", "C", "B", "A"}, {0, 1, 2, 3, 4}},
        {"all one", {"Q", "Q", "Q", "Q"}, {"Q"}, {0}},
        {"repeat at the end", {"A", "B", "C", "A"}, {"A", "B", "C"}, {0, 1, 2}},
        {"two kept, out of sorted order", {"Y", "X", "Y"}, {"Y", "X"}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LocalSet byHash(c.in), bySort(c.in), fallback(c.in);
        ASSERT_TRUE(RemoveDuplicatesByHash(&byHash.set, -1));
        SortAndRemoveDuplicatesBySort(&bySort.set);
        host.services.FailAllocation(1); /* no table: the public entry sorts */
        SortAndRemoveDuplicates(&fallback.set);
        EXPECT_TRUE(host.services.AllocationFailed());
        host.services.FailAllocation(0);
        for (const LocalSet* s : {&byHash, &bySort, &fallback}) {
            EXPECT_EQ(s->Ids(), c.out);
            EXPECT_EQ(s->Positions(), c.positions);
            EXPECT_EQ(s->set.maxNumIDs, int32_t(c.in.size()));
        }
    }
}

TEST_F(RecordSets, NoTableForTheHashPassFallsBackToTheSort)
{
    IDs in = {"B", "A", "B", "C", "A"};
    LocalSet s(in);
    // Counted after the local set exists, so that the comparison at the end covers just what the
    // removal itself allocated and must have released.
    int32_t pointers = host.LivePointers();
    host.services.FailAllocation(1);
    SortAndRemoveDuplicates(&s.set);
    EXPECT_TRUE(host.services.AllocationFailed());
    host.services.FailAllocation(0);
    EXPECT_EQ(s.Ids(), (IDs{"B", "A", "C"}));
    EXPECT_EQ(s.Positions(), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(host.LivePointers(), pointers);
}

TEST_F(RecordSets, AndWithoutHashTableGivesTheSameResult)
{
    // 0 arms no failure and gives the normal way; 1 refuses the first allocation of the AND, the
    // one for its table. The result may not show which way was taken.
    for (int64_t failAt : {int64_t(0), int64_t(1)}) {
        SCOPED_TRACE(failAt);
        LocalSet a(IDs{"A", "B", "C", "B", "E", "C"}), b(IDs{"C", "B", "D", "C"});
        host.services.FailAllocation(failAt);
        EXPECT_EQ(AndBooleanSets(&a.set, &b.set), 0);
        host.services.FailAllocation(0);
        EXPECT_EQ(a.Ids(), (IDs{"B", "C"}));
        // Places refer to the first set: B stands at 1 and C at 2 there, though C comes before B
        // in the second set. The order of an AND is that of its first operand.
        EXPECT_EQ(a.Positions(), (std::vector<int32_t>{1, 2}));
        // The second set is used up by the AND. Its array pointer must be cleared as well, since
        // the destructor of b disposes the set again.
        EXPECT_EQ(b.set.ids, nullptr);
        EXPECT_EQ(b.set.numIDs, 0);
    }
}

TEST_F(RecordSets, AndByHashAndBySortAgreeOnMixedSets)
{
    IDs inA = MixedIDs(3000, 11), inB = MixedIDs(3000, 12);
    /* share a good part of the IDs */
    for (size_t i = 0; i < inB.size(); i += 3)
        inB[i] = inA[(i * 7) % inA.size()];
    IDs want;
    // The expected result walks the first list, keeps an ID that the second also has, and takes it
    // once. Order and removal of repeats thus both follow the first list.
    std::unordered_set<std::string> inSetB(inB.begin(), inB.end()), taken;
    for (const auto& id : inA)
        if (inSetB.count(id) && taken.insert(id).second)
            want.push_back(id);

    LocalSet a1(inA), b1(inB), a2(inA), b2(inB);
    AndBooleanSets(&a1.set, &b1.set);
    AndBooleanSetsBySort(&a2.set, &b2.set);
    EXPECT_EQ(a1.Ids(), want);
    EXPECT_EQ(a2.Ids(), want);
    // The places have no reference of their own here; the two ways are held against each other.
    EXPECT_EQ(a1.Positions(), a2.Positions());
}

/* ------------------------------------------------------------------------- */
/* The progress box                                                           */
/* ------------------------------------------------------------------------- */

class Progress : public RecordSets {
protected:
    // Reference given to the test's document window; the drawings are checked against it to see
    // which window they went to.
    const UI_WindowRef kDoc = 501;

    void SetUp() override
    {
        // The base must run first: it clears the sets left by an earlier test before the window
        // and the clock are set up for this one.
        RecordSets::SetUp();
        AddDocument(kDoc, "Chemicals");
        // VSKO_InitFoundSet takes its start time from this clock, so the box is due from tick 1120
        // on. Tests move the clock by hand and never wait.
        host.ticks = 1000;
    }

    // The host's window list runs from front to back, hence the insertion at the beginning. The
    // record is zeroed first, so copying one character less than the title field holds leaves a
    // terminator.
    void AddDocument(UI_WindowRef ref, const char* title)
    {
        UI_WindowInfo w{};
        w.ref = ref;
        w.kind = 9;
        strncpy(w.title, title, sizeof w.title - 1);
        w.portTop = 0;
        w.portLeft = 0;
        w.portBottom = 400;
        w.portRight = 600;
        host.windows.insert(host.windows.begin(), w); /* in front */
    }

    // Copies the recorded drawings and empties the record, so each check sees just what was drawn
    // since the one before.
    std::vector<RecordedDraw> TakeDraws()
    {
        auto d = host.draws;
        host.draws.clear();
        return d;
    }

    // The IDs repeat from call to call, which does no harm: adding does not look for repeats, and
    // the box depends on the number of IDs alone.
    void Next(int k = 1)
    {
        for (int i = 0; i < k; ++i)
            Call("VSKO_SetNextFoundID", "ID" + std::to_string(i));
    }
};

// An expected drawing without its window, which ExpectDraws is given once for the whole list. The
// text stays empty for operations that draw none.
struct Draw {
    UI_DrawOp op;
    int16_t top, left, bottom, right;
    const char* text;
};

/* The box of a 600 x 400 port: top 165, left 100. */
const Draw kInval = {kUI_Invalidate, 165, 100, 235, 500, ""};
const Draw kErase = {kUI_EraseRect, 165, 100, 235, 500, ""};
const Draw kFrame = {kUI_FrameRect, 165, 100, 235, 500, ""};
// The bar is set 20 pixels in from the sides of the box and starts 30 below its top, so it is 480
// - 120 = 360 pixels wide. The fill widths expected below are shares of these 360.
const Draw kBar = {kUI_FrameRect, 195, 120, 215, 480, ""};

Draw Text(const char* text) { return {kUI_DrawText, 185, 120, 215, 480, text}; }
// The fill lies one pixel inside the frame, so its right edge is 120 + width - 1. The width is 360
// * stored / announced, rounded down: 22 of 200 gives 39 and a right edge of 158. It comes from
// the counts and not from the rounded percentage, as 3 of 9 shows: 120 pixels, where 33 % would
// give 118.
Draw BarFill(int16_t right) { return {kUI_FillRect, 196, 121, 214, right, ""}; }

void ExpectDraws(const std::vector<RecordedDraw>& got, const std::vector<Draw>& want,
                 UI_WindowRef window)
{
    // Must stop here when the numbers differ, because the loop indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("draw " + std::to_string(i));
        EXPECT_EQ(got[i].window, window);
        EXPECT_EQ(got[i].op, want[i].op);
        EXPECT_EQ(got[i].rect.top, want[i].top);
        EXPECT_EQ(got[i].rect.left, want[i].left);
        EXPECT_EQ(got[i].rect.bottom, want[i].bottom);
        EXPECT_EQ(got[i].rect.right, want[i].right);
        EXPECT_EQ(got[i].text, want[i].text);
    }
}

TEST_F(Progress, NothingDuringTheFirstTwoSeconds)
{
    Call("VSKO_InitFoundSet", "100");
    for (int i = 0; i < 100; ++i) {
        // All 100 IDs arrive within 99 ticks, so the set is full before a box could be due. Later
        // calls store nothing and therefore draw nothing, however late they come.
        host.ticks = 1000 + uint32_t(i);  /* up to 1099 */
        Next();
    }
    host.ticks = 1119;
    Call("VSKO_SetNextFoundID", "past the end");
    host.ticks = 5000; /* a full set never starts a box */
    Call("VSKO_SetNextFoundID", "past the end");
    EXPECT_TRUE(host.draws.empty());
}

TEST_F(Progress, BoxBarAndUpdatesOnlyWhenThePercentChanges)
{
    Call("VSKO_InitFoundSet", "200");
    // Stored before the wait is over, so these IDs draw nothing, but they count: the first box
    // opens at 11 % and not at zero.
    Next(21); /* 10.5 % */
    EXPECT_TRUE(host.draws.empty());
    host.ticks = 1120;
    Next(); /* 22 of 200: 11 %, the first drawing erases the box */
    ExpectDraws(TakeDraws(),
                {kInval, kErase, kFrame, Text("Collecting 200 found IDs"), BarFill(158), kBar}, kDoc);
    // 23 of 200 is 11.5 %, which rounds down to the 11 already shown, so the bar is not drawn
    // again. Later updates also leave out the erase, which belongs to the first drawing.
    Next(); /* 23 of 200: still 11 % */
    EXPECT_TRUE(TakeDraws().empty());
    Next(); /* 24 of 200: 12 % */
    ExpectDraws(TakeDraws(), {kInval, kFrame, Text("Collecting 200 found IDs"), BarFill(162), kBar},
                kDoc);
    // 24 + 175 = 199, one short of full. The drawings on the way are thrown away so that the last
    // ID can be checked alone.
    Next(175); /* 199 of 200 */
    TakeDraws();
    Next(); /* the last one */
    // The box is erased again because the text changes and the bar goes away.
    ExpectDraws(TakeDraws(), {kInval, kErase, kFrame, Text("Processing found IDs")}, kDoc);
}

TEST_F(Progress, ASetMoreThanAThirdFullAfterTwoSecondsGetsNoBox)
{
    Call("VSKO_InitFoundSet", "9");
    Next(4);
    host.ticks = 2000;
    // The first of these is the fifth of nine, past the limit of three. No box is opened then or
    // later, and the last ID does not bring up the "Processing" text either, since that needs a
    // box already showing.
    Next(5);
    EXPECT_TRUE(host.draws.empty());
}

TEST_F(Progress, AnEmptyBarPaintsNoFill)
{
    Call("VSKO_InitFoundSet", "1000");
    host.ticks = 1200;
    Next(); /* 0.1 %: the fill would be 0 pixels wide */
    // 360 * 1 / 1000 rounds down to 0. A fill rectangle would then have its right edge at 119,
    // left of its own left edge 121, so just the frame is drawn.
    ExpectDraws(TakeDraws(), {kInval, kErase, kFrame, Text("Collecting 1000 found IDs"), kBar},
                kDoc);
}

TEST_F(Progress, StaysInTheWindowWhereItStarted)
{
    Call("VSKO_InitFoundSet", "100");
    host.ticks = 1200;
    Next();
    EXPECT_FALSE(TakeDraws().empty());
    AddDocument(777, "Other");
    // The box belongs to the window it was opened in. While another document is in front nothing
    // is drawn, neither there nor behind it; collecting goes on all the same.
    Next(5);
    EXPECT_TRUE(TakeDraws().empty());
    host.windows.erase(host.windows.begin()); /* the first window is in front again */
    Next();
    auto draws = TakeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].window, kDoc);
}

TEST_F(Progress, FloatingAndUntitledWindowsArePassedOver)
{
    // One window is ruled out by its kind and the other by its empty title. Both are put in front
    // of the document, so the search has to pass them to reach it.
    UI_WindowInfo floating{};
    floating.ref = 900;
    floating.kind = 20000;
    UI_WindowInfo untitled{};
    untitled.ref = 901;
    untitled.kind = 9;
    host.windows.insert(host.windows.begin(), untitled);
    host.windows.insert(host.windows.begin(), floating);
    Call("VSKO_InitFoundSet", "100");
    host.ticks = 1200;
    Next();
    auto draws = TakeDraws();
    ASSERT_FALSE(draws.empty());
    for (const auto& d : draws)
        EXPECT_EQ(d.window, kDoc);
}

TEST_F(Progress, NoDocumentWindowNoBox)
{
    // With no window to draw in, collecting must still work; the ten IDs are sent well after the
    // wait and with few of the 100 places taken, so only the missing window holds the box back.
    host.windows.clear();
    Call("VSKO_InitFoundSet", "100");
    host.ticks = 1200;
    Next(10);
    EXPECT_TRUE(host.draws.empty());
}

TEST_F(Progress, TickCountWrapsDuringTheSet)
{
    host.ticks = 0xFFFFFF00u;
    Call("VSKO_InitFoundSet", "100");
    // Unsigned 32-bit subtraction gives 0x10 - 0xFFFFFF00 = 0x110 = 272, which is past 120.
    // Comparing the two times directly would put the present before the start, and the box would
    // not appear.
    host.ticks = 0x10; /* 272 ticks later */
    Next();
    EXPECT_FALSE(host.draws.empty());
}

TEST_F(Progress, TheBoxWaitsExactly120Ticks)
{
    Call("VSKO_InitFoundSet", "100");
    // 119 ticks after the start, one too few. At 1120 the difference is 120, which is enough, so
    // the limit itself counts as elapsed.
    host.ticks = 1119;
    Next();
    EXPECT_TRUE(host.draws.empty());
    host.ticks = 1120;
    Next(); /* 2 of 100 */
    ExpectDraws(TakeDraws(),
                {kInval, kErase, kFrame, Text("Collecting 100 found IDs"), BarFill(126), kBar}, kDoc);
}

TEST_F(Progress, ExactlyAThirdStillGetsABox)
{
    Call("VSKO_InitFoundSet", "9");
    Next(2);
    host.ticks = 1200;
    // 360 * 3 / 9 = 120 pixels, so the fill ends at 120 + 120 - 1 = 239.
    Next(); /* 3 of 9: not more than a third */
    ExpectDraws(TakeDraws(),
                {kInval, kErase, kFrame, Text("Collecting 9 found IDs"), BarFill(239), kBar}, kDoc);
}

TEST_F(Progress, TheBoxIsCentredWithCoordinatesHalvedTowardsZero)
{
    // The corner is (top + bottom - 70) / 2 and (left + right - 400) / 2, with the size taken off
    // before halving. For the third port that is -19 / 2 = -9 and -99 / 2 = -49. Halving the sum
    // first would give 25 - 35 = -10, and so would a shift, which rounds down. The second port
    // gives 351 / 2 = 175 and 241 / 2 = 120.
    const struct { int16_t top, left, bottom, right; int16_t boxTop, boxLeft; } cases[] = {
        {0, 0, 400, 600, 165, 100},
        {10, 20, 411, 621, 175, 120}, /* odd sums */
        {0, 0, 51, 301, -9, -49},     /* a port smaller than the box */
        {-40, -30, 10, 50, -50, -190},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("port " + std::to_string(c.top) + "," + std::to_string(c.left) + "," +
                     std::to_string(c.bottom) + "," + std::to_string(c.right));
        // Leaves the sized port as the one window, so the box cannot land in the document that
        // SetUp added.
        host.windows.clear();
        UI_WindowInfo w{};
        w.ref = 321;
        w.kind = 9;
        strncpy(w.title, "Sized", sizeof w.title - 1);
        w.portTop = c.top;
        w.portLeft = c.left;
        w.portBottom = c.bottom;
        w.portRight = c.right;
        host.windows.push_back(w);
        host.ticks = 1000;
        Call("VSKO_InitFoundSet", "4");
        host.ticks = 1200;
        Next(); /* a quarter: the bar is 90 pixels full */
        // All expected rectangles are offsets from this corner: a box of 400 by 70, text and bar
        // 20 pixels in from the sides. One ID of four fills 360 / 4 = 90 pixels and is still under
        // the limit of a third.
        const int16_t t = c.boxTop, l = c.boxLeft;
        const Draw box = {kUI_Invalidate, t, l, int16_t(t + 70), int16_t(l + 400), ""};
        const Draw erase = {kUI_EraseRect, t, l, int16_t(t + 70), int16_t(l + 400), ""};
        const Draw frame = {kUI_FrameRect, t, l, int16_t(t + 70), int16_t(l + 400), ""};
        const Draw text = {kUI_DrawText, int16_t(t + 20), int16_t(l + 20), int16_t(t + 50),
                           int16_t(l + 380), "Collecting 4 found IDs"};
        const Draw fill = {kUI_FillRect, int16_t(t + 31), int16_t(l + 21), int16_t(t + 49),
                           int16_t(l + 20 + 90 - 1), ""};
        const Draw bar = {kUI_FrameRect, int16_t(t + 30), int16_t(l + 20), int16_t(t + 50),
                          int16_t(l + 380), ""};
        ExpectDraws(TakeDraws(), {box, erase, frame, text, fill, bar}, 321);
    }
}

TEST_F(Progress, ANewSetStartsItsOwnBox)
{
    Call("VSKO_InitFoundSet", "100");
    host.ticks = 1200;
    Next();
    EXPECT_FALSE(TakeDraws().empty());
    // A new window in front plus a new set must shift the box there. Were the window or the
    // "already drawn" state kept from the first set, the next drawing would go to the old window
    // or lack its erase.
    AddDocument(777, "Other");
    Call("VSKO_InitFoundSet", "100"); /* started at 1200 */
    host.ticks = 1319;
    Next();
    EXPECT_TRUE(TakeDraws().empty());
    host.ticks = 1320;
    Next(); /* 2 of 100, in the window now in front, erased as a first drawing */
    ExpectDraws(TakeDraws(),
                {kInval, kErase, kFrame, Text("Collecting 100 found IDs"), BarFill(126), kBar}, 777);
}

/* ------------------------------------------------------------------------- */
/* Boolean and saved sets                                                     */
/* ------------------------------------------------------------------------- */

TEST_F(RecordSets, MakeFoundSetFromBooleanSets)
{
    // Repeats are put in on purpose: AND and OR remove them, while the empty expression hands set
    // 1 over untouched. The order of each expected list is that of the left operand, followed for
    // OR by what the right one adds.
    const IDs s1 = {"A", "B", "C", "B"}, s2 = {"C", "B", "D"}, s3 = {"E", "A", "E"}, s4 = {"A", "Z"};
    const struct {
        const char* expr;
        IDs sets[4];
        IDs found;
    } cases[] = {
        {"AND", {s1, s2, {}, {}}, {"B", "C"}},
        {"OR", {s1, s2, {}, {}}, {"A", "B", "C", "D"}},
        {"and", {s1, s2, {}, {}}, {"B", "C"}},
        {"Or", {s1, s2, {}, {}}, {"A", "B", "C", "D"}},
        {"AND", {s1, {}, {}, {}}, {}},
        {"AND", {{}, s2, {}, {}}, {}},
        {"OR", {{}, {"C", "B", "C", "D"}, {}, {}}, {"C", "B", "D"}},
        {"OR", {s1, {}, {}, {}}, {"A", "B", "C"}},
        {"", {s1, s2, s3, s4}, s1},                       /* set 1 as it was, repeats too */
        {" \t\r\n", {s1, s2, s3, s4}, s1},
        {"and or", {s1, s2, s3, s4}, {"B", "C", "E", "A"}}, /* set 4 discarded */
        {"ANDOR", {s1, s2, s3, s4}, {"B", "C", "E", "A"}},
        {"AND AND", {s1, s2, {"C", "X"}, {}}, {"C"}},
        {"OR AND OR", {s1, s2, s3, s4}, {"A"}},
        {"OR OR OR", {s1, s2, s3, s4}, {"A", "B", "C", "D", "E", "Z"}},
        {"AND OR AND XYZ", {s1, s2, s3, s4}, {"B", "C", "A"}},
        {"OR AND AND", {s1, s2, {"D", "A", "Q"}, {"Q", "D"}}, {"D"}},
        {"OR AND", {{}, {}, s3, s4}, {}},
    };
    for (const auto& c : cases) {
        // The first word joins sets 1 and 2, the third joins 3 and 4, and the second joins the two
        // halves. "OR AND OR" shows it: (A B C D) AND (E A Z) gives A, whereas working from left
        // to right would also give Z. In "AND OR" set 3 stands alone as the right half. Case and
        // the blank between words do not matter, and text after the third word is ignored.
        SCOPED_TRACE(std::string("expression '") + c.expr + "'");
        // Sets listed as empty are not sent; they are empty because the previous case used up or
        // cleared all four.
        for (int n = 0; n < 4; ++n)
            if (!c.sets[n].empty())
                ToBooleanSet(n + 1, c.sets[n]);
        // Must come after the transfers, which go through the found set. It shows that the old
        // found set is replaced even when the result is empty.
        Fill({"previous"});
        EXPECT_EQ(Call("VSKO_MakeFoundSetFromBooleanSets", c.expr), "");
        EXPECT_EQ(Found(), c.found);
        EXPECT_TRUE(host.TakeAlerts().empty());
        /* every boolean set is empty afterwards */
        for (const char* expr : {"", "OR OR OR"}) {
            Call("VSKO_MakeFoundSetFromBooleanSets", expr);
            EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0") << expr;
        }
    }
}

TEST_F(RecordSets, BadExpressionsEmptyEverything)
{
    // Set numbers, a half-written word, a comma or a stray letter each spoil the whole expression,
    // even when its beginning could be read. The alert shows the complete text, not just the part
    // that failed.
    const struct { const char* expr; const char* shown; } cases[] = {
        {"1 AND 2", "1 AND 2"},
        {"and x", "AND X"},
        {"AN", "AN"},
        {"AND, OR", "AND, OR"},
        {"or 3", "OR 3"},
        {"x caf\x8e", "X CAFE"}, /* shown upper-cased, accents folded */
        {"a", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        // Both sets hold the same ID, so the closing "OR" would return it if either had been kept.
        ToBooleanSet(1, {"A"});
        ToBooleanSet(2, {"A"});
        Fill({"previous"});
        EXPECT_EQ(Call("VSKO_MakeFoundSetFromBooleanSets", c.expr), "");
        auto lines = AlertLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("Bad parameter in VSKO_MakeFoundSetFromBooleanSets:") + c.shown);
        EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
        Call("VSKO_MakeFoundSetFromBooleanSets", "OR");
        EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
    }
}

TEST_F(RecordSets, TransferToBooleanSetNumbers)
{
    // Text that is no number reads as 0 and is refused like it. The eleven-digit number must be
    // refused as well and not be wrapped into the range 1 to 4.
    for (const char* n : {"0", "5", "x", "-1", "", "99999999999"}) {
        SCOPED_TRACE(n);
        ToBooleanSet(1, {"S1"});
        // Comes after set 1 is loaded, so that both the found set and a boolean set hold known IDs
        // that a refused transfer may not touch.
        Fill({"A", "B"});
        Call("VSKO_TransferFoundSetToBooleanSet", n);
        auto lines = AlertLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  "Error: num1Relative must be between 1 and 4 in VSKO_TransferFoundSetToBooleanSet");
        EXPECT_EQ(Found(), (IDs{"A", "B"}));
        /* the boolean sets are untouched too */
        Call("VSKO_MakeFoundSetFromBooleanSets", "");
        EXPECT_EQ(Found(), (IDs{"S1"}));
    }
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // Gives N1 to N4, one name for each target, so the final list tells which set received
        // what.
        Fill({std::string(1, 'N').append(std::to_string(n))});
        Call("VSKO_TransferFoundSetToBooleanSet", std::to_string(n));
        EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
    }
    /* each set landed where it was sent: (1 OR 2) OR (3 OR 4) keeps their order */
    Call("VSKO_MakeFoundSetFromBooleanSets", "OR OR OR");
    // Sets that had been swapped would show in the order of the names, and one overwritten would
    // leave a name out.
    EXPECT_EQ(Found(), (IDs{"N1", "N2", "N3", "N4"}));
}

TEST_F(RecordSets, ATransferReplacesTheBooleanSet)
{
    ToBooleanSet(1, {"OLD"});
    // A second transfer to the same number takes the place of the first; the IDs are not added to
    // it. The empty expression then shows set 1 as it is.
    ToBooleanSet(1, {"NEW"});
    Call("VSKO_MakeFoundSetFromBooleanSets", "");
    EXPECT_EQ(Found(), (IDs{"NEW"}));
}

TEST_F(RecordSets, DisposeBooleanSets)
{
    ToBooleanSet(1, {"A"});
    ToBooleanSet(3, {"C"});
    Call("VSKO_DisposeBooleanSets", "");
    Call("VSKO_MakeFoundSetFromBooleanSets", "OR OR OR");
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
}

TEST_F(RecordSets, SavedSetMovesAndCopies)
{
    // Holds a repeat so that a move or copy that tidied the list on the way would be noticed.
    Fill({"A", "B", "A"});
    Call("VSKO_TransferFoundSetToSavedSet", "");
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");

    EXPECT_EQ(Call("VSKO_CopySavedSetToFoundSet", ""), "");
    EXPECT_EQ(Found(), (IDs{"A", "B", "A"}));
    Call("VSKO_DisposeFoundSet", "");
    Call("VSKO_CopySavedSetToFoundSet", ""); /* the saved set is unchanged by a copy */
    EXPECT_EQ(Found(), (IDs{"A", "B", "A"}));
    /* a copy is full: nothing more goes in */
    Call("VSKO_SetNextFoundID", "C");
    // The copy has just as many places as IDs. That differs from a transfer, which takes the
    // announced places along, as the next test shows.
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "3");

    Fill({"X"});
    Call("VSKO_TransferSavedSetToFoundSet", "");
    EXPECT_EQ(Found(), (IDs{"A", "B", "A"}));
    Call("VSKO_CopySavedSetToFoundSet", ""); /* moved away: nothing to copy */
    // Copying an empty saved set is no error, but it still replaces the found set: the three IDs
    // in it a moment ago are gone.
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");

    Fill({"Y"});
    Call("VSKO_TransferFoundSetToSavedSet", "");
    Call("VSKO_DisposeSavedSet", "");
    Call("VSKO_TransferSavedSetToFoundSet", "");
    EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(RecordSets, TransferredSetKeepsFilling)
{
    /* a set moves with its count: collecting can go on after a round trip */
    Call("VSKO_InitFoundSet", "3");
    // One of three places is used before the set travels to the saved set and back. B fits
    // afterwards only because both moves carry the capacity along with the IDs.
    Call("VSKO_SetNextFoundID", "A");
    Call("VSKO_TransferFoundSetToSavedSet", "");
    Call("VSKO_TransferSavedSetToFoundSet", "");
    Call("VSKO_SetNextFoundID", "B");
    EXPECT_EQ(Found(), (IDs{"A", "B"}));
}

/* ------------------------------------------------------------------------- */
/* Datasheet records and the edit flag                                        */
/* ------------------------------------------------------------------------- */

TEST_F(RecordSets, LookupRecordFields)
{
    // The fields are, in order, CB_NUMBER, CN_NUMBER, CAS_NUMBER, CHEMICALNAME and PREFEREDLAYOUT.
    // Three bars are enough: a missing fifth field reads as empty, and text after a fourth bar
    // ends at the next one. Keywords match in either case but must otherwise be exact, with no
    // blank in front and PREFEREDLAYOUT spelled just so. An unknown keyword gives "Error" and an
    // alert, unlike an empty field.
    const struct { const char* record; const char* keyword; const char* result; const char* message; } cases[] = {
        {"A1|B2|C3|D4|", "cas_number", "C3", nullptr},
        {"A1|B2|C3|D4|", "CB_NUMBER", "A1", nullptr},
        {"A1|B2|C3|D4|", "CN_NUMBER", "B2", nullptr},
        {"A1|B2|C3|D4|", "ChemicalName", "D4", nullptr},
        {"A1|B2|C3|D4|", "PREFEREDLAYOUT", "", nullptr},
        {"A1|B2|C3|D4", "PREFEREDLAYOUT", "", nullptr},
        {"A1|B2|C3|D4|L5|extra", "PREFEREDLAYOUT", "L5", nullptr},
        {"||||", "CAS_NUMBER", "", nullptr},
        {"A1|B2|C3|D4|L5", " CAS_NUMBER", "Error",
         "Programmer error, parameter does not match keyword in VSKO_GetDovaLookupInfo."},
        {"A1|B2|C3|D4|L5", "PREFERREDLAYOUT", "Error",
         "Programmer error, parameter does not match keyword in VSKO_GetDovaLookupInfo."},
        {"A1|B2|C3|D4|L5", "RECORDID", "Error",
         "Programmer error, parameter does not match keyword in VSKO_GetDovaLookupInfo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.record) + " / " + c.keyword);
        EXPECT_EQ(Call("VSKO_SetDovaLookupInfo", c.record), "");
        EXPECT_EQ(Call("VSKO_GetDovaLookupInfo", c.keyword), c.result);
        ExpectAlertLine(c.message);
    }
}

TEST_F(RecordSets, LinkRecordFields)
{
    // The order differs from the lookup record: CB_NUMBER is third here and first there, so the
    // two cannot share a table of positions. RECORDID, refused as a lookup keyword above, is the
    // first field here.
    const char* record = "R1|L2|B3|C4|N5";
    const struct { const char* keyword; const char* result; } cases[] = {
        {"RECORDID", "R1"}, {"linktype", "L2"}, {"CB_NUMBER", "B3"},
        {"CAS_NUMBER", "C4"}, {"CHEMICALNAME", "N5"},
    };
    EXPECT_EQ(Call("VSKO_SetDovaLinkInfo", record), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(Call("VSKO_GetDovaLinkInfo", c.keyword), c.result);
    }
    EXPECT_EQ(Call("VSKO_GetDovaLinkInfo", "CN_NUMBER"), "Error");
    EXPECT_EQ(AlertLines(), (std::vector<std::string>{
                                "Programmer error, parameter does not match keyword in VSKO_GetDovaLinkInfo."}));
    /* the two records are kept apart */
    EXPECT_EQ(Call("VSKO_GetDovaLookupInfo", "CB_NUMBER"), "");
}

TEST_F(RecordSets, TooFewBarsRefuseTheRecordAndDropTheOldOne)
{
    // Each record has one bar too few: two instead of three, and three instead of four.
    const struct { const char* set; const char* get; const char* record; const char* keyword; const char* message; } cases[] = {
        {"VSKO_SetDovaLookupInfo", "VSKO_GetDovaLookupInfo", "1|2|3", "CB_NUMBER",
         "Programmer error, there must be 3 vertical bars in the VSKO_SetDovaLookupInfo parameter."},
        {"VSKO_SetDovaLinkInfo", "VSKO_GetDovaLinkInfo", "1|2|3|4", "RECORDID",
         "Programmer error, there must be 4 vertical bars in the VSKO_SetDovaLinkInfo parameter."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        Call(c.set, "OLD|b|c|d|e");
        EXPECT_EQ(Call(c.set, c.record), "Error");
        EXPECT_EQ(AlertLines(), (std::vector<std::string>{c.message}));
        // The refused record must not leave the old one readable, or a caller that missed the
        // "Error" would take its fields for the new ones. Reading from the empty store is silent.
        EXPECT_EQ(Call(c.get, c.keyword), "");
        EXPECT_TRUE(host.TakeAlerts().empty());
    }
}

TEST_F(RecordSets, EmptyRecordClearsSilently)
{
    for (const char* set : {"VSKO_SetDovaLookupInfo", "VSKO_SetDovaLinkInfo"}) {
        SCOPED_TRACE(set);
        // Counted before the record is set, so the next lines can show that a stored record holds
        // exactly one handle and that clearing gives it back.
        int32_t handles = host.LiveHandles();
        Call(set, "a|b|c|d|e");
        EXPECT_EQ(host.LiveHandles(), handles + 1);
        EXPECT_EQ(Call(set, ""), "");
        EXPECT_EQ(host.LiveHandles(), handles);
        EXPECT_TRUE(host.TakeAlerts().empty());
    }
    EXPECT_EQ(Call("VSKO_GetDovaLookupInfo", "CB_NUMBER"), "");
    EXPECT_EQ(Call("VSKO_GetDovaLinkInfo", "RECORDID"), "");
}

TEST_F(RecordSets, LongFieldsComeBackWhole)
{
    // Far longer than any fixed buffer is likely to be, and followed by another bar, so the field
    // must end at that bar and not at the end of the record.
    std::string name(100000, 'n');
    Call("VSKO_SetDovaLinkInfo", "R|L|B|C|" + name + "|tail");
    EXPECT_EQ(Call("VSKO_GetDovaLinkInfo", "CHEMICALNAME"), name);
}

TEST_F(RecordSets, EditPermission)
{
    EXPECT_EQ(Call("VSKO_UserIsAllowedToEdit", ""), "TRUE");
    // The rows depend on their order, since the flag carries over from one to the next. A value
    // that is neither word raises the alert and leaves the flag alone: "no" keeps the FALSE of the
    // row before it, and "1" keeps TRUE. Case is ignored, but a leading blank is not.
    const struct { const char* value; const char* after; bool message; } cases[] = {
        {"false", "FALSE", false}, {"no", "FALSE", true}, {"TRUE", "TRUE", false},
        {"", "TRUE", true}, {"FALSE", "FALSE", false}, {" TRUE", "FALSE", true},
        {"True", "TRUE", false}, {"1", "TRUE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        EXPECT_EQ(Call("VSKO_SetUserIsAllowedToEdit", c.value), "");
        EXPECT_EQ(Call("VSKO_UserIsAllowedToEdit", ""), c.after);
        auto lines = AlertLines();
        if (c.message) {
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 "Programmer error: MENU_SetUserIsAllowedToEdit parameter must be "
                                 "either TRUE or FALSE"}));
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

/* ------------------------------------------------------------------------- */
/* Out of memory                                                              */
/* ------------------------------------------------------------------------- */

bool ShowsMemoryAlert(const std::vector<std::string>& alerts)
{
    // One matching alert is enough; others may stand beside it. The check that no other kind
    // appears is made at the end of the session sweep.
    for (const auto& a : alerts)
        if (a.find(kMemoryLine) != std::string::npos)
            return true;
    return false;
}

TEST_F(RecordSets, OrOutOfMemoryEmptiesEverything)
{
    bool sawOrFailure = false;
    // Moves the failure through the allocations of one call, a single place per round. The sweep
    // ends at the first n the call does not reach; 40 is just a stop in case that never comes.
    for (int64_t n = 1; n < 40; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        // Built anew each round because the call uses the boolean sets up, and before the failure
        // is armed, so that it can strike just the call under test.
        ToBooleanSet(1, {"A"});
        ToBooleanSet(2, {"B"});
        Fill({"previous"});
        host.services.FailAllocation(n);
        Call("VSKO_MakeFoundSetFromBooleanSets", "OR");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        auto alerts = host.TakeAlerts();
        if (!failed)
            break;
        IDs found = Found();
        // The failure struck while the call was still being passed on, so nothing changed. The
        // boolean sets left over are replaced at the start of the next round.
        if (found == IDs{"previous"})
            continue; /* the call never reached the handler */
        // Three outcomes are allowed: nothing happened, everything is empty and reported, or the
        // full result arrived. A partial result such as A alone fails in the last branch.
        if (found.empty()) {
            /* the OR could not have its entries: it was reported, nothing is kept */
            sawOrFailure = true;
            EXPECT_TRUE(ShowsMemoryAlert(alerts));
            Call("VSKO_MakeFoundSetFromBooleanSets", "OR OR OR");
            EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0") << "boolean sets left over";
        } else {
            // The failed allocation was one the work could do without, or one made after the set
            // was finished.
            EXPECT_EQ(found, (IDs{"A", "B"}));
        }
    }
    // Keeps the sweep honest: if no round had reached the failing OR, the branch with the real
    // checks would never have run and the test would pass for nothing.
    EXPECT_TRUE(sawOrFailure);
}

TEST_F(RecordSets, CopyOutOfMemoryKeepsTheSavedSet)
{
    bool sawError = false;
    for (int64_t n = 1; n < 40; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        Fill({"A", "B"});
        Call("VSKO_TransferFoundSetToSavedSet", "");
        Fill({"previous"});
        host.services.FailAllocation(n);
        std::string r = Call("VSKO_CopySavedSetToFoundSet", "");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        auto alerts = host.TakeAlerts();
        if (!failed)
            break;
        // Demanded in each round that met a failure, since a copy has no second way to reach its
        // result as the removal of repeats has.
        EXPECT_TRUE(ShowsMemoryAlert(alerts));
        if (r == "Error") {
            sawError = true;
            // The old found set is given up before the copy is made, so after an error it is empty
            // and not "previous".
            EXPECT_EQ(Call("VSKO_GetNumFoundIDs", ""), "0");
        }
        // Moves the saved set back to look at it, whether or not the call reported an error: a
        // failed copy may not cost the original.
        Call("VSKO_TransferSavedSetToFoundSet", "");
        EXPECT_EQ(Found(), (IDs{"A", "B"}));
    }
    EXPECT_TRUE(sawError);
}

TEST_F(RecordSets, RecordOutOfMemoryLeavesTheStoreEmpty)
{
    const struct { const char* set; const char* get; const char* keyword; } kinds[] = {
        {"VSKO_SetDovaLookupInfo", "VSKO_GetDovaLookupInfo", "CB_NUMBER"},
        {"VSKO_SetDovaLinkInfo", "VSKO_GetDovaLinkInfo", "RECORDID"},
    };
    for (const auto& k : kinds) {
        bool sawError = false;
        for (int64_t n = 1; n < 40; ++n) {
            SCOPED_TRACE(std::string(k.set) + ", allocation " + std::to_string(n));
            Call(k.set, "OLD|b|c|d|e");
            // Taken while the old record is stored, so an error must end with one handle fewer:
            // the old one released and no new one kept.
            int32_t handles = host.LiveHandles();
            host.services.FailAllocation(n);
            std::string r = Call(k.set, "NEW|b|c|d|e");
            bool failed = host.services.AllocationFailed();
            host.services.FailAllocation(0);
            auto alerts = host.TakeAlerts();
            if (!failed)
                break;
            std::string field = Call(k.get, k.keyword);
            if (r == "Error") {
                sawError = true;
                EXPECT_TRUE(ShowsMemoryAlert(alerts));
                EXPECT_EQ(field, ""); /* never the old record */
                EXPECT_EQ(host.LiveHandles(), handles - 1);
            } else if (field != "OLD") {
                EXPECT_EQ(field, "NEW");
            }
        }
        EXPECT_TRUE(sawError);
    }
}

/* A session of every kind of call; what each call returned, in order. */
IDs Session(TestHost& host)
{
    // The answers are collected in order and compared as a whole, so a run with a failure can be
    // told from a clean one whatever call it changed. Nothing is asserted here, because during the
    // sweep wrong answers are expected.
    IDs out;
    auto call = [&](const char* name, const std::string& param) {
        out.push_back(host.Call(name, param));
    };
    call("VSKO_InitFoundSet", "6");
    for (const char* id : {"B", "A", "B", "C", "A", "D"})
        call("VSKO_SetNextFoundID", id);
    // Leaves B, A, C, D. With C, E, D as set 2, the OR further down gives B, A, C, D, E, which is
    // saved and then copied twice, to become set 3 and set 1.
    call("VSKO_RemoveDuplicateFoundIDs", "");
    call("VSKO_TransferFoundSetToBooleanSet", "1");
    call("VSKO_InitFoundSet", "3");
    for (const char* id : {"C", "E", "D"})
        call("VSKO_SetNextFoundID", id);
    call("VSKO_TransferFoundSetToBooleanSet", "2");
    call("VSKO_MakeFoundSetFromBooleanSets", "OR");
    call("VSKO_GetFoundID", "1|10");
    call("VSKO_TransferFoundSetToSavedSet", "");
    call("VSKO_CopySavedSetToFoundSet", "");
    call("VSKO_TransferFoundSetToBooleanSet", "3");
    call("VSKO_CopySavedSetToFoundSet", "");
    call("VSKO_TransferFoundSetToBooleanSet", "1");
    call("VSKO_InitFoundSet", "2");
    call("VSKO_SetNextFoundID", "E");
    call("VSKO_SetNextFoundID", "B");
    call("VSKO_TransferFoundSetToBooleanSet", "2");
    // Set 1 is B, A, C, D, E and set 2 is E, B. Their AND keeps the order of set 1, so it gives B,
    // E; the OR with set 3 then adds A, C, D.
    call("VSKO_MakeFoundSetFromBooleanSets", "AND OR");
    call("VSKO_GetFoundID", "1|10");
    call("VSKO_GetNumFoundIDs", "");
    call("VSKO_SetDovaLookupInfo", "A1|B2|C3|D4|L5");
    call("VSKO_GetDovaLookupInfo", "CAS_NUMBER");
    call("VSKO_SetDovaLinkInfo", "R1|L2|B3|C4|N5");
    call("VSKO_GetDovaLinkInfo", "CHEMICALNAME");
    call("VSKO_UserIsAllowedToEdit", "");
    call("VSKOVersion", "");
    return out;
}

TEST_F(RecordSets, EveryAllocationFailureIsReportedAndNothingLeaks)
{
    // The level to return to after each round, taken once SetUp has emptied all sets and stores.
    int32_t handles = host.LiveHandles(), pointers = host.LivePointers();
    const IDs reference = Session(host);
    ASSERT_TRUE(host.TakeAlerts().empty());
    // The eighth answer from the end is the second VSKO_GetFoundID. Calls added to the session
    // behind it shift this index.
    EXPECT_EQ(reference[reference.size() - 8], "B\rE\rA\rC\rD"); /* (S1 AND S2) OR S3 */
    Reset();
    // ASSERT, because the leak checks of the sweep compare with these numbers and would all be
    // wrong if even a clean session did not get back to them.
    ASSERT_EQ(host.LiveHandles(), handles);
    ASSERT_EQ(host.LivePointers(), pointers);

    // Declared outside the loop because its last value is checked at the end: one more than the
    // number of allocations a session makes.
    int64_t n = 1;
    for (; n < 10000; ++n) {
        host.services.FailAllocation(n);
        IDs got = Session(host);
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        auto alerts = host.TakeAlerts();
        if (!failed) {
            // The first round without a failure must match the reference, which also shows that
            // the failed sessions before it left nothing behind that changes an answer.
            EXPECT_EQ(got, reference);
            break;
        }
        /* a failure that changed nothing (a hash table given up for the
         * sort) need not be shown; any other must be */
        if (got != reference) {
            EXPECT_TRUE(ShowsMemoryAlert(alerts)) << "allocation " << n;
        }
        // A set lost to a failure may lead to empty answers later in the session, but not to
        // alerts that blame the caller, such as one about a bad range or a missing bar.
        for (const auto& a : alerts)
            EXPECT_NE(a.find(kMemoryLine), std::string::npos) << "allocation " << n << ": " << a;
        // The session ends with a saved set and both records still stored, so they must be cleared
        // before handles and pointers are compared.
        Reset();
        host.TakeAlerts();
        EXPECT_EQ(host.LiveHandles(), handles) << "allocation " << n;
        EXPECT_EQ(host.LivePointers(), pointers) << "allocation " << n;
        EXPECT_EQ(host.services.FirstViolation(), "") << "allocation " << n;
    }
    // Guards against a sweep that ended too early, for instance because the failures were no
    // longer armed; such a run would leave the loop at n = 1 without having tested a single
    // failure.
    EXPECT_GT(n, 50);
}

} // namespace
