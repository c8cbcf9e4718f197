/*
 * maplists_test.cpp: map-object and record identifiers (readings, bad IDs,
 * texts, orders, layers), the sorts against the comparators, and the ZEB
 * family's list handlers through QERN_External: appends and their repeat
 * rules, reading back, the layer names, and out-of-memory runs on the list;
 * show-on-map and get-info on real files of a temporary volume.
 */
#include "maplists/mapids.h"
#include "maplists/zeb.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "files_fixture.h"
#include "leak_checked.h"
#include "test_host.h"

namespace {

using qern::test::TempVolume;
using qern::test::TestHost;

// Looked for with find instead of compared whole, so the tests accept other text around this
// sentence in an out-of-memory alert.
const char kMemoryLine[] = "Not enough memory to complete this operation.";

// The buffer is filled with 'x' before the call, so a character or terminating NUL that the writer
// leaves out shows up as wrong text. In a zeroed buffer a missing terminator would go unseen.
std::string KText(const KartovoID& id)
{
    char out[kKartovoIDBytes];
    memset(out, 'x', sizeof out);
    KartovoID2Str(&id, out);
    return out;
}

std::string ZText(const ZebID& id)
{
    char out[kZebIDBytes];
    memset(out, 'x', sizeof out);
    ZebID2Str(&id, out);
    return out;
}

KartovoID K(const char* text) { return KartovoStr2ID(text); }
ZebID Z(const char* text) { return ZebStr2ID(text); }

/* ------------------------------------------------------------------------- */
/* Identifiers                                                                */
/* ------------------------------------------------------------------------- */

TEST(KartovoIDs, Readings)
{
    // The columns follow the digits of the ID: "11", four of item, three of group, two of layer,
    // five of object. "1104561230100007" splits into 11 0456 123 01 00007, so item 456 comes
    // before group 123 in the text though the record's text has the group first. Layers 10 and 11
    // give kind 'S', and the other layers here, 12 included, give 'B'.
    const struct {
        const char* text;
        int32_t object;
        int16_t group, item, layer;
        char kind;
        const char* record;
    } cases[] = {
        {"1104561230100007", 7, 123, 456, 1, 'B', "B123000456"},
        {"1104561231000007", 7, 123, 456, 10, 'S', "S123000456"},
        {"1104561231100007", 7, 123, 456, 11, 'S', "S123000456"},
        {"1104561231200007", 7, 123, 456, 12, 'B', "B123000456"},
        {"1199999999999999", 99999, 999, 9999, 99, 'B', "B999009999"},
        {"1100010010100001", 1, 1, 1, 1, 'B', "B1000001"},
        /* only the first 16 characters are read */
        {"1104561230100007\tBIRDS\tBay", 7, 123, 456, 1, 'B', "B123000456"},
        {"1104561230100007XYZ", 7, 123, 456, 1, 'B', "B123000456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        KartovoID id = K(c.text);
        EXPECT_EQ(id.objectNum, c.object);
        EXPECT_EQ(id.groupNum, c.group);
        EXPECT_EQ(id.itemNum, c.item);
        EXPECT_EQ(id.layerNum, c.layer);
        EXPECT_EQ(id.kind, c.kind);
        EXPECT_FALSE(IsBadKartovoID(&id));
        // Writing the ID back must give the 16 characters that were read. This also shows that the
        // layer keeps its special coding: layer 12 comes back as 12 and is not reduced to 2.
        EXPECT_EQ(KText(id), std::string(c.text, 16));
        ZebID z = KartovoID2ZebID(&id);
        EXPECT_EQ(ZText(z), c.record);
    }
}

TEST(KartovoIDs, BadIDs)
{
    // Each text breaks one or more conditions of a readable ID: the "11" prefix, 16 characters,
    // digits throughout, and a nonzero item, group, layer and object.
    const char* cases[] = {
        "1204561230100007", /* does not begin "11" */
        "2104561230100007",
        "1100001230100007", /* item 0 */
        "1104560000100007", /* group 0 */
        "1104561230000007", /* layer 0 */
        "1104561230100000", /* object 0 */
        "11045612301000A7", /* a letter */
        "110456123010000",  /* 15 characters */
        " 104561230100007",
        "11-4561230100007",
        "",
        "11",
        "0123456789ABCDEF",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        KartovoID id = K(text);
        EXPECT_TRUE(IsBadKartovoID(&id));
        // A refused text leaves zeros, with nothing of the digits read before the fault. The zero
        // ID still has a text of its own, "11" and fourteen zeros, and that is what a bad index
        // line becomes in a sorted copy.
        EXPECT_EQ(id.objectNum, 0);
        EXPECT_EQ(id.kind, 0);
        EXPECT_EQ(KText(id), "1100000000000000");
    }
    // A null pointer has to be accepted and read as a bad ID, like an empty text.
    KartovoID none = KartovoStr2ID(nullptr);
    EXPECT_TRUE(IsBadKartovoID(&none));
}

TEST(ZebIDs, ReadingsAndTexts)
{
    // The last six digits are the item, and the one to three digits between the kind and them are
    // the group. Leading zeros of the group are read but not written, so "B007000456" comes back
    // as "B7000456". The "\xA5" literals are split because a hex escape takes in as many hex
    // digits as follow, and would swallow the "5000001".
    const struct { const char* text; char kind; int16_t group, item; const char* written; } cases[] = {
        {"B123000456", 'B', 123, 456, "B123000456"},
        {"B12000456", 'B', 12, 456, "B12000456"},
        {"B1000456", 'B', 1, 456, "B1000456"},
        {"B007000456", 'B', 7, 456, "B7000456"},
        {"X123000456", 'X', 123, 456, "X123000456"},
        {"S999032767", 'S', 999, 32767, "S999032767"},
        {"\xA5" "5000001", '\xA5', 5, 1, "\xA5" "5000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZebID id = Z(c.text);
        EXPECT_EQ(id.kind, c.kind);
        EXPECT_EQ(id.groupNum, c.group);
        EXPECT_EQ(id.itemNum, c.item);
        EXPECT_FALSE(IsBadZebID(&id));
        EXPECT_EQ(ZText(id), c.written);
    }
}

TEST(ZebIDs, BadIDs)
{
    const char* cases[] = {
        "B0123000456", /* 11 characters */
        "B12345",      /* 6 characters */
        "B123456",     /* 7 characters */
        "B000000456",  /* group 0 */
        "B123000000",  /* item 0 */
        "B12A000456",  /* a letter in the group */
        "B1230004X6",  /* a letter in the item */
        "B 23000456",
        "B123-00456",
        "",
        "XYZ",
        /* items that do not fit the 16-bit field are refused, never cut to
         * another record's number (32768 would become -32768, 65992 456) */
        "B123032768",
        "B123065992",
        "B123999999",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        ZebID id = Z(text);
        EXPECT_TRUE(IsBadZebID(&id));
        // As with the object IDs, a refused text must leave no half-read field: "B12A000456" may
        // not keep its kind or its item.
        EXPECT_EQ(id.kind, 0);
        EXPECT_EQ(id.groupNum, 0);
        EXPECT_EQ(id.itemNum, 0);
    }
}

TEST(MapIDs, Orders)
{
    /* each list is in ascending order */
    const std::vector<const char*> objects = {
        "1100000000000000", /* the bad ID first: group 0 */
        "1199990010100001", /* group 1 before group 2, whatever the item */
        "1100010020100001",
        "1104561230100007", /* B123000456: layers 1, 21, 2, 12, 3 */
        "1104561230100008",
        "1104561232100001",
        "1104561230200009",
        "1104561231200001",
        "1104561230300001",
        "1104571230100001", /* B123000457 */
        "1104561231000007", /* S123000456 after every B123 record */
        "1104561231100001",
        "1100011240100001", /* group 124 */
    };
    // Comparing each pair both ways, and each ID with itself, checks that the comparator is
    // antisymmetric and returns exactly -1, 0 or 1. The list fixes the order of the keys: group,
    // kind, item, base layer, layer as coded, object number. Hence layer 21 (base 1) comes before
    // layer 2, and layer 12 between layers 2 and 3.
    for (size_t i = 0; i < objects.size(); ++i)
        for (size_t j = 0; j < objects.size(); ++j) {
            SCOPED_TRACE(std::string(objects[i]) + " against " + objects[j]);
            KartovoID a = K(objects[i]), b = K(objects[j]);
            int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(CompareKartovoIDs(&a, &b), expected);
        }

    // Records use the same leading keys as objects: group, then kind, then item. B1000999 comes
    // before S1000001 because the kind decides before the item is looked at. Matching the two
    // files' orders depends on this agreement.
    const std::vector<ZebID> records = {Z("B1000999"), Z("S1000001"), Z("B2000001"), Z("B2000002"),
                                        Z("S2000001"), Z("B123000456"), Z("S123000456")};
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = 0; j < records.size(); ++j) {
            SCOPED_TRACE(ZText(records[i]) + " against " + ZText(records[j]));
            EXPECT_EQ(CompareZebIDs(&records[i], &records[j]), i < j ? -1 : (i > j ? 1 : 0));
        }
}

TEST(MapIDs, Layers)
{
    // Layers up to 11 stand for themselves. Above that the tens are dropped, so 12 gives 2, 21
    // gives 1 and 99 gives 9. Layer 20 gives 0, which has no name, and a negative layer keeps its
    // sign: -13 gives -3. A layer without a name must still write an empty, terminated text over
    // the 'x' filling.
    const struct { int16_t layer; int16_t base; const char* name; } cases[] = {
        {1, 1, "BIRDS"},     {2, 2, "FISH"},     {3, 3, "HABITATS"}, {4, 4, "M_MAMMAL"},
        {5, 5, "NESTS"},     {6, 6, "REPTILES"}, {7, 7, "INVERT"},   {8, 8, "SPECIAL"},
        {9, 9, "T_MAMMAL"},  {10, 10, "SOCECON"}, {11, 11, "MGT"},   {12, 2, "FISH"},
        {13, 3, "HABITATS"}, {21, 1, "BIRDS"},   {99, 9, "T_MAMMAL"}, {20, 0, ""},
        {0, 0, ""},          {-3, -3, ""},       {-13, -3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(LayerNumMinusSpecialCoding(c.layer), c.base);
        char out[kLayerNameBytes];
        memset(out, 'x', sizeof out);
        LayerNum2Str(c.layer, out);
        EXPECT_STREQ(out, c.name);
    }
    // Slot 0 of the table does hold a text, but layer 0 gave an empty name above, so the table's
    // "zero" must not reach the output.
    EXPECT_STREQ(gLayerNames[0], "zero");
}

/* ------------------------------------------------------------------------- */
/* Sorts                                                                      */
/* ------------------------------------------------------------------------- */

std::vector<KartovoID> RandomObjects(size_t n, uint32_t seed)
{
    // The generator is seeded by the caller, so a second call with the same arguments gives the
    // same unsorted list again. The sort test uses this for its second pass.
    std::mt19937 rng(seed);
    std::vector<KartovoID> out;
    char text[17];
    for (size_t i = 0; i < n; ++i) {
        // About one record in fifty is the bad ID. Such records are equal to one another and
        // belong at the front, since their group is 0.
        if (rng() % 50 == 0) {
            out.push_back(K("junk"));
            continue;
        }
        // The widths add up to the 16 characters of an ID: 2 + 4 + 3 + 2 + 5, which with the NUL
        // fills the array of 17. The ranges are narrow, 30 * 4 * 30 * 40 = 144000 combinations, so
        // lists of 20000 contain repeats, and layers up to 30 bring in kind 'S' and the special
        // coding.
        snprintf(text, sizeof text, "11%04u%03u%02u%05u", unsigned(1 + rng() % 30),
                 unsigned(1 + rng() % 4), unsigned(1 + rng() % 30), unsigned(1 + rng() % 40));
        out.push_back(K(text));
    }
    return out;
}

// The kind is compared apart from the comparator, so that a record whose fields were mixed up in
// sorting is found even if the comparator overlooked it. The size test comes first because the
// loop indexes both lists by the length of a.
bool SameObjects(const std::vector<KartovoID>& a, const std::vector<KartovoID>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (CompareKartovoIDs(&a[i], &b[i]) != 0 || a[i].kind != b[i].kind) return false;
    return true;
}

class Sorts : public ::testing::Test {
protected:
    TestHost host;
    /* what the plug-in holds after start-up (the system-environment globals) */
    const int32_t handles0 = host.LiveHandles();
    const int32_t pointers0 = host.LivePointers();
};

TEST_F(Sorts, KartovoIDsSortAsTheComparatorOrdersThem)
{
    // The sizes cover nothing to sort, one record, the smallest lists that can be out of order,
    // and lists long enough to hold many equal keys.
    for (size_t n : {0u, 1u, 2u, 3u, 1000u, 20000u}) {
        SCOPED_TRACE(n);
        auto ids = RandomObjects(n, uint32_t(n) + 7);
        auto expected = ids;
        // std::sort does not keep the order of equal elements, but that cannot disturb the
        // comparison: records that compare equal count as the same in SameObjects.
        std::sort(expected.begin(), expected.end(),
                  [](const KartovoID& a, const KartovoID& b) { return CompareKartovoIDs(&a, &b) < 0; });
        SortKartovoIDs(ids.data(), int32_t(ids.size()));
        EXPECT_TRUE(SameObjects(ids, expected));
        /* without work arrays the records are sorted in place, to the same result */
        ids = RandomObjects(n, uint32_t(n) + 7);
        // The failure is armed just around the sort and holds from the first allocation on, so the
        // sort cannot get its work arrays later either. It must be switched off before the next
        // round, or that round's first pass would also run without them.
        host.services.FailAllocation(1, true);
        SortKartovoIDs(ids.data(), int32_t(ids.size()));
        host.services.FailAllocation(0);
        EXPECT_TRUE(SameObjects(ids, expected));
    }
    // The work arrays have to be given back after the sort, so the pointer count is what it was
    // before the rounds.
    EXPECT_EQ(host.LivePointers(), pointers0);
}

TEST_F(Sorts, KartovoIDsOutsideTheTextFieldsStillSort)
{
    /* records no text gives (negative or wide fields, another kind) */
    std::vector<KartovoID> ids(4);
    // Clearing the array first makes the fields set below the sole differences between the
    // records, and gives the fields that are not set a known value.
    memset(ids.data(), 0, ids.size() * sizeof(KartovoID));
    ids[0].groupNum = 5, ids[0].kind = 'B', ids[0].objectNum = 200000;
    ids[1].groupNum = -5, ids[1].kind = 'B';
    ids[2].groupNum = 5, ids[2].kind = 'A';
    ids[3].groupNum = 2000, ids[3].kind = 'S';
    // The expected order is -5, then group 5 with kind 'A', then group 5 with kind 'B', then 2000.
    // So the group must be compared as a signed number over its full width, and an object number
    // of 200000, too wide for five digits, must come through unchanged.
    SortKartovoIDs(ids.data(), 4);
    EXPECT_EQ(ids[0].groupNum, -5);
    EXPECT_EQ(ids[1].kind, 'A');
    EXPECT_EQ(ids[2].objectNum, 200000);
    EXPECT_EQ(ids[3].groupNum, 2000);
}

TEST_F(Sorts, ZebIDsSortWithoutRepeats)
{
    std::mt19937 rng(11);
    for (size_t n : {0u, 1u, 2u, 5000u}) {
        SCOPED_TRACE(n);
        std::vector<ZebID> ids;
        for (size_t i = 0; i < n; ++i) {
            ZebID z;
            memset(&z, 0, sizeof z);
            // The remainder is unsigned, so it is cast before 1000 is taken away; otherwise 0 -
            // 1000 would wrap round to a huge value. The groups run from -1000 to 999.
            z.groupNum = int16_t(int32_t(rng() % 2000) - 1000); /* signed fields and kinds too */
            // Half of these values lie above 32767 and turn negative in the 16-bit field, for
            // instance 65535 into -1.
            z.itemNum = int16_t(rng() % 65536);
            // Where char is signed, '\xA5' is a negative kind. The sort must place it where the
            // comparator does, whichever sign char has.
            z.kind = "BSX\xA5"[rng() % 4];
            ids.push_back(z);
            // About a third of the records are stored twice. Accidental repeats among so many
            // possible values would be too rare to test the removal.
            if (rng() % 3 == 0) ids.push_back(z);
        }
        auto expected = ids;
        std::sort(expected.begin(), expected.end(),
                  [](const ZebID& a, const ZebID& b) { return CompareZebIDs(&a, &b) < 0; });
        // std::unique drops equal neighbours and nothing else, so the list must be sorted before
        // it.
        expected.erase(std::unique(expected.begin(), expected.end(),
                                   [](const ZebID& a, const ZebID& b) { return CompareZebIDs(&a, &b) == 0; }),
                       expected.end());
        for (bool withWork : {true, false}) {
            auto v = ids;
            if (!withWork) host.services.FailAllocation(1, true);
            // The sort works in the array it is given and returns how many records remain at its
            // front. What lies after that count is not looked at here.
            int32_t kept = SortUniqueZebIDs(v.data(), int32_t(v.size()));
            host.services.FailAllocation(0);
            // This is an ASSERT because the loop below indexes the sorted array by the expected
            // size; with a wrong count its comparisons would mean nothing.
            ASSERT_EQ(size_t(kept), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(CompareZebIDs(&v[i], &expected[i]), 0) << "record " << i;
                EXPECT_EQ(v[i].kind, expected[i].kind);
            }
        }
    }
    EXPECT_EQ(host.LivePointers(), pointers0);
}

/* ------------------------------------------------------------------------- */
/* The list handlers                                                          */
/* ------------------------------------------------------------------------- */

/* The plug-in holds the system-environment globals from its start-up on. */
class ZebList : public qern::test::LeakCheckedTest {
protected:
    void Prepare() override { host.TakeAlerts(); }
    void Release() override
    {
        Call("ZEB_FindIDsDispose", "");
        for (int i = 1; i <= 11; ++i) Call("ZEB_SetLayerName", std::to_string(i) + "|" + kDefaultNames[i]);
        host.TakeAlerts();
    }

    // The position in the array is the layer number, so the order must be that of the plug-in's
    // table. TearDown sends these names back by index.
    static constexpr const char* kDefaultNames[12] = {"zero",     "BIRDS",    "FISH",   "HABITATS",
                                                      "M_MAMMAL", "NESTS",    "REPTILES", "INVERT",
                                                      "SPECIAL",  "T_MAMMAL", "SOCECON", "MGT"};

    std::string Call(const std::string& name, const std::string& param) { return host.Call(name, param); }

    // The count is asked for first because that call sorts the list and removes its repeats; the
    // positions read afterwards start at 1. A count that is not a number makes std::stoi throw,
    // which fails the test.
    std::vector<std::string> FoundIDs()
    {
        std::vector<std::string> out;
        int n = std::stoi(Call("ZEB_FindIDsGetNumIDs", ""));
        for (int i = 1; i <= n; ++i) out.push_back(Call("ZEB_FindIDsGetID", std::to_string(i)));
        return out;
    }

    /* Exactly one alert, whose first line is message. */
    void ExpectAlert(const std::string& message)
    {
        // A failed ASSERT leaves this helper but not the test that called it. It keeps alerts[0]
        // from being read when no alert came.
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], message + "\r\r\r\r");
    }
};

TEST_F(ZebList, Version)
{
    // The parameter is filled in to show that it has no effect on the answer.
    EXPECT_EQ(Call("ZEB_Version", "x"), "ZEB plugin ver 8.0");
}

TEST_F(ZebList, RepeatsOfThePreviousIDAreNotStoredAndTheCountHasNoRepeats)
{
    Call("ZEB_FindIDsInit", "");
    EXPECT_EQ(Call("ZEB_FindIDsAppendID", "B123000456"), "");
    EXPECT_EQ(Call("ZEB_FindIDsAppendID", "B123000456"), "");
    // The second append equals the record stored just before it, so it adds nothing.
    EXPECT_EQ(gNumZebIDs, 1);
    Call("ZEB_FindIDsAppendID", "B124000001");
    Call("ZEB_FindIDsAppendID", "B123000456");
    // Here B123000456 comes again after another record. An append looks back no further than the
    // previous ID, so it is stored a second time, and the repeat goes when the count sorts the
    // list: 3 stored, 2 counted.
    EXPECT_EQ(gNumZebIDs, 3);
    EXPECT_EQ(Call("ZEB_FindIDsGetNumIDs", ""), "2");
    EXPECT_EQ(Call("ZEB_FindIDsGetID", "1"), "B123000456");
    EXPECT_EQ(Call("ZEB_FindIDsGetID", "2"), "B124000001");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(ZebList, IDsComeBackSortedWithoutRepeats)
{
    Call("ZEB_FindIDsInit", "");
    // Eight appends make six records: S5000001 comes twice but not in a row, and B7000456 and
    // B007000456 are two texts of one record. The numbers are ordered as numbers, group 7 before
    // 12 before 123, which an order by text would not give.
    for (const char* id : {"S5000001", "B123000456", "B7000456", "B007000456", "X1000002", "B1000002",
                           "S5000001", "B12000456"})
        Call("ZEB_FindIDsAppendID", id);
    EXPECT_EQ(FoundIDs(), (std::vector<std::string>{"B1000002", "X1000002", "S5000001", "B7000456",
                                                    "B12000456", "B123000456"}));
    /* appends go on after a count, and the next count sorts again */
    Call("ZEB_FindIDsAppendID", "B2000001");
    // The six records from before and the new one make 7. B2000001 falls into place 3, after the
    // two records of group 1.
    EXPECT_EQ(Call("ZEB_FindIDsGetNumIDs", ""), "7");
    EXPECT_EQ(Call("ZEB_FindIDsGetID", "3"), "B2000001");
}

TEST_F(ZebList, GetIDOutsideTheListIsEmpty)
{
    Call("ZEB_FindIDsInit", "");
    Call("ZEB_FindIDsAppendID", "B123000456");
    Call("ZEB_FindIDsGetNumIDs", "");
    // Positions just below and just above the list, a negative one, texts without a number, and a
    // number too large for 32 bits, which must not be cut down to a valid position.
    for (const char* n : {"0", "2", "-1", "", "abc", "99999999999"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Call("ZEB_FindIDsGetID", n), "");
        // The find and get-info handlers read one shared list, so the same positions must fail in
        // both.
        EXPECT_EQ(Call("ZEB_GetInfoGetID", n), "");
    }
    // The position is read as a leading number: blanks before it are skipped, and reading stops at
    // the first character that is not a digit.
    EXPECT_EQ(Call("ZEB_GetInfoGetID", " 1"), "B123000456");
    EXPECT_EQ(Call("ZEB_FindIDsGetID", "1xyz"), "B123000456");
    // As the list is shared, disposing of it through the get-info handler empties it for the find
    // handlers too.
    Call("ZEB_GetInfoDispose", "");
    EXPECT_EQ(Call("ZEB_FindIDsGetID", "1"), "");
    EXPECT_EQ(Call("ZEB_FindIDsGetNumIDs", ""), "0");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(ZebList, BadAndOverlongIDsEndTheSequence)
{
    // The limit for the parameter is 31 characters. At 31 it is still judged as an ID and refused
    // as a bad one, with its text in the alert; at 32 it is refused for its length, and the text
    // is left out.
    const struct { const char* fn; std::string param; std::string message; } cases[] = {
        {"ZEB_FindIDsAppendID", "XYZ", "Bad ZEB ID sent to ZEB_FindIDsAppendID:\rXYZ"},
        {"ZEB_ShownOnMapAppendID", "B123032768", "Bad ZEB ID sent to ZEB_ShownOnMapAppendID:\rB123032768"},
        {"ZEB_FindIDsAppendID", "", "Bad ZEB ID sent to ZEB_FindIDsAppendID:\r"},
        {"ZEB_FindIDsAppendID", std::string(31, '1'), "Bad ZEB ID sent to ZEB_FindIDsAppendID:\r" + std::string(31, '1')},
        {"ZEB_FindIDsAppendID", std::string(32, '1'), "Parameter sent to ZEB_FindIDsAppendID is too long."},
        {"ZEB_ShownOnMapAppendID", std::string(10000, 'B'), "Parameter sent to ZEB_ShownOnMapAppendID is too long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param.substr(0, 40));
        // The list is made anew for each case, with one good record in it, so that the checks
        // below show a filled list being discarded.
        Call("ZEB_FindIDsInit", "");
        Call("ZEB_FindIDsAppendID", "B123000456");
        EXPECT_EQ(Call(c.fn, c.param), "Error");
        ExpectAlert(c.message);
        // One bad ID discards the records appended before it as well. A caller who ignores "Error"
        // gets an empty list and not a part of one.
        EXPECT_EQ(gZebIDsH, nullptr);
        EXPECT_EQ(Call("ZEB_FindIDsGetNumIDs", ""), "0");
        EXPECT_EQ(Call("ZEB_FindIDsGetID", "1"), "");
        /* without a list a bad ID is not looked at; a long one still is */
        EXPECT_EQ(Call(c.fn, c.param), c.param.size() > 31 ? "Error" : "");
        // The call without a list raises another alert when the parameter is too long; it is
        // cleared so that the next case counts its own alert alone.
        host.TakeAlerts();
    }
}

TEST_F(ZebList, AppendsWithoutAListAreIgnored)
{
    // The list is a global of the plug-in, so it is disposed of here and the test does not rest on
    // the state it finds.
    Call("ZEB_FindIDsDispose", "");
    EXPECT_EQ(Call("ZEB_FindIDsAppendID", "B123000456"), "");
    EXPECT_EQ(Call("ZEB_ShownOnMapAppendID", "B123000456"), "");
    EXPECT_EQ(Call("ZEB_FindIDsGetNumIDs", ""), "0");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(ZebList, ManyAppendsKeepEveryRecord)
{
    Call("ZEB_FindIDsInit", "");
    for (int i = 1; i <= 3000; ++i) {
        char id[16];
        // The items run down from 3000 to 1 without a repeat, so no record is dropped and the list
        // has to be sorted. The groups go round from 1 to 7.
        snprintf(id, sizeof id, "B%d%06d", 1 + i % 7, 3001 - i);
        Call("ZEB_FindIDsAppendID", id);
    }
    EXPECT_EQ(Call("ZEB_FindIDsGetNumIDs", ""), "3000");
    // A record takes 6 bytes, so the handle must be exactly 18000 bytes once the count has been
    // asked for.
    EXPECT_EQ(HostGetHandleSize(gZebIDsH), 3000 * 6); /* the room left by the appends is gone */
    // Group 1 has the rounds where i is a multiple of 7; the last of them, 2996, gives the
    // smallest item, 3001 - 2996 = 5. Group 7 has i = 6, 13 and so on, and the first of these
    // gives the largest item, 2995.
    EXPECT_EQ(Call("ZEB_FindIDsGetID", "1"), "B1000005");
    EXPECT_EQ(Call("ZEB_FindIDsGetID", "3000"), "B7002995");
}

TEST_F(ZebList, SetLayerName)
{
    // The cases run in order and build on one another: "DUNES" from the first is what the later
    // refused calls for layer 3 must leave in place. A null message means that no alert is
    // expected, a null name that no slot is checked. A name may have 31 characters but not 32, and
    // "99|A|B" shows that the second bar is reported before the layer number is judged.
    const struct { const char* param; const char* message; int slot; const char* name; } cases[] = {
        {"3|DUNES", nullptr, 3, "DUNES"},
        {"11|" "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", nullptr, 11, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {" 1|Seabirds here", nullptr, 1, "Seabirds here"},
        {"0|X", "Bad layer number in ZEB_SetLayerName parameter", 0, "zero"},
        {"12|X", "Bad layer number in ZEB_SetLayerName parameter", 0, nullptr},
        {"-1|X", "Bad layer number in ZEB_SetLayerName parameter", 0, nullptr},
        {"3|", "Bad layer name in ZEB_SetLayerName parameter", 3, "DUNES"},
        {"2|ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "Bad layer name in ZEB_SetLayerName parameter", 2, "FISH"},
        {"3|A|B", "Only one vertical bar is allowed in ZEB_SetLayerName parameter.  Use a separate call for each layer you wish to set.", 3, "DUNES"},
        {"99|A|B", "Only one vertical bar is allowed in ZEB_SetLayerName parameter.  Use a separate call for each layer you wish to set.", 0, nullptr},
        {"3", "Missing vertical bar in ZEB_SetLayerName parameter", 3, "DUNES"},
        {"", "Missing vertical bar in ZEB_SetLayerName parameter", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        // The handler returns an empty text whether it took the name or refused it; the alert is
        // the sole sign of a refusal.
        EXPECT_EQ(Call("ZEB_SetLayerName", c.param), "");
        if (c.message == nullptr)
            EXPECT_TRUE(host.TakeAlerts().empty());
        else
            ExpectAlert(c.message);
        if (c.name != nullptr) {
            EXPECT_STREQ(gLayerNames[c.slot], c.name);
        }
    }
    char out[kLayerNameBytes];
    // Layer 13 reduces to layer 3, so a name set for a base layer also serves its special codings.
    LayerNum2Str(13, out);
    EXPECT_STREQ(out, "DUNES");
    /* only the first 63 characters are read: a bar after them is not seen */
    EXPECT_EQ(Call("ZEB_SetLayerName", "4|" + std::string(61, 'n') + "|x"), "");
    // "4|" and 61 letters make up the 63 characters, so the second bar is cut off. What remains is
    // a name of 61 characters, which is refused for its length and not for the bar.
    ExpectAlert("Bad layer name in ZEB_SetLayerName parameter");
}

TEST_F(ZebList, OutOfMemoryOnTheListReportsAndDiscardsIt)
{
    /* the list's creation */
    host.services.FailAllocation(1, true);
    EXPECT_EQ(Call("ZEB_FindIDsInit", ""), "");
    host.services.FailAllocation(0);
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos);
    EXPECT_EQ(gZebIDsH, nullptr);
    // Without a list the append is ignored, so a failed creation gives one alert and not one more
    // for each append that follows.
    EXPECT_EQ(Call("ZEB_FindIDsAppendID", "B1000001"), "");

    /* each allocation of a run of appends in turn: the append that fails
     * reports, returns "Error" and discards the list; a failure in the
     * dispatcher's own handles leaves the list whole */
    for (int64_t n = 1;; ++n) {
        // The failing allocation moves on by one in each round, until a whole run of 150 appends
        // ends before reaching it.
        SCOPED_TRACE(n);
        Call("ZEB_FindIDsInit", "");
        // Armed after the list has been created, so the count starts with the appends; the
        // creation was tested above.
        host.services.FailAllocation(n);
        std::string last;
        std::vector<std::string> alerts;
        int calls = 0;
        // The run stops at the first alert, so last and calls describe the append during which the
        // allocation failed.
        while (calls < 150 && alerts.empty()) {
            ++calls;
            // The number is padded with zeros to six digits, as in B1000012 for call 12. The IDs
            // differ from one another, so none is dropped as a repeat and the list has to grow.
            last = Call("ZEB_FindIDsAppendID", "B1" + std::string(6 - std::to_string(calls).size(), '0') +
                                                   std::to_string(calls));
            alerts = host.TakeAlerts();
        }
        // The flag is read before the failure is switched off. It tells a run that met the failure
        // from one that was too short to reach it, which is how the loop ends.
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        if (!failed) {
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(Call("ZEB_FindIDsGetNumIDs", ""), "150");
            break;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos) << alerts[0];
        int count = std::stoi(Call("ZEB_FindIDsGetNumIDs", ""));
        if (last == "Error") {
            EXPECT_EQ(gZebIDsH, nullptr);
            EXPECT_EQ(count, 0);
        } else {
            // If the dispatcher failed before the handler ran, the last ID is missing and the
            // count is calls - 1. If it failed afterwards, on the way back, the ID is stored and
            // the count is calls.
            EXPECT_TRUE(count == calls || count == calls - 1) << count << " of " << calls;
        }
        Call("ZEB_FindIDsDispose", "");
        EXPECT_EQ(host.LiveHandles(), handles0);
        // This bound ends the test if a run without a failure is never reached; otherwise the loop
        // would not stop.
        ASSERT_LT(n, 2000);
    }
}

/* ------------------------------------------------------------------------- */
/* Show on map and get info, on files                                         */
/* ------------------------------------------------------------------------- */

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n")
{
    // The line end follows the last line too. Texts without a final line end are put together by
    // hand in the tests.
    std::string s;
    for (const auto& l : lines) s += l + end;
    return s;
}

/* The plug-in holds the system-environment globals from its start-up on. */
class ZebFiles : public qern::test::LeakCheckedTest {
protected:
    TempVolume disk;

    void Prepare() override
    {
        gDebugLst2Files = 0;
        disk.MakeFolder("Maps");
        host.TakeAlerts();
    }
    void Release() override
    {
        gDebugLst2Files = 0;
        Call("ZEB_FindIDsDispose", "");
        Call("ZEB_SetLayerName", "1|BIRDS");
        host.TakeAlerts();
    }
    void TearDown() override
    {
        LeakCheckedTest::TearDown();
        EXPECT_EQ(disk.TemporaryFiles("Maps"), 0);
        EXPECT_EQ(disk.TemporaryFiles("Apps/Host"), 0);
    }

    std::string Call(const std::string& name, const std::string& param) { return host.Call(name, param); }

    /* A show-on-map sequence over the index file Maps/<index>. */
    std::string ShowOnMap(const std::vector<std::string>& records, const std::string& index = "index.txt",
                          const std::string& map = "Bay")
    {
        // The calls must come in this order: Init sets the map name and starts the list, the
        // appends fill it, and the last call reads the index and uses the list up.
        Call("ZEB_ShowOnMapInit", map);
        for (const auto& r : records) Call("ZEB_ShownOnMapAppendID", r);
        return Call("ZEB_ShowOnMapGetLST2", "Disk:Maps:" + index);
    }

    /* Installs the files seam so that every call after reading the file at
     * path fails: the read succeeds, the writing that follows does not. */
    void FailIOAfterReading(const std::string& path)
    {
        // A failure set this far away is not reached, so this first reading serves to count the
        // file calls it takes. If it took 4, the failure is then armed from call 5 on. Counting
        // keeps the tests free of a fixed number that would change with the reader.
        disk.FailIO(1 << 30);
        FHandle h = ReadFileIntoTerminatedFHandle(path.c_str(), 0);
        int32_t calls = FS_FaultCount();
        // The handle is given back here because TearDown compares the number of live handles with
        // that at start-up.
        if (h != nullptr) HostDisposeHandle(h);
        disk.FailIO(calls + 1, true);
    }

    // An alert is cut at its first double CR, so a message with a single CR inside, such as one
    // with a path on its second line, is kept whole.
    std::vector<std::string> FirstLines()
    {
        std::vector<std::string> out;
        for (const auto& a : host.TakeAlerts()) out.push_back(a.substr(0, a.find("\r\r")));
        return out;
    }
};

TEST_F(ZebFiles, ShowOnMapListsTheObjectsOfTheRecordsInObjectOrder)
{
    disk.Write("Maps/index.txt", Lines({"1104561230100007", "1104561231000007", "1104561230200009"}));
    // Layer 1 comes first, then layer 2 of the same record, then the 'S' record, though the index
    // has the 'S' object in the middle. Each line holds the object ID, the layer name and the map
    // name, parted by tabs.
    EXPECT_EQ(ShowOnMap({"B123000456", "S123000456"}),
              "1104561230100007\tBIRDS\tBay\r\n"
              "1104561230200009\tFISH\tBay\r\n"
              "1104561231000007\tSOCECON\tBay\r\n");
    EXPECT_TRUE(host.TakeAlerts().empty());
    /* the index was not in order: its sorted IDs are written next to it */
    EXPECT_EQ(disk.Read("Maps/index.txt.sorted"),
              Lines({"1104561230100007", "1104561230200009", "1104561231000007"}));
    // The call that makes the list uses it up. An append after it is ignored and must not start a
    // new list, so the next sequence needs its own Init.
    EXPECT_EQ(gZebIDsH, nullptr);
    EXPECT_EQ(Call("ZEB_ShownOnMapAppendID", "B123000456"), "");
    EXPECT_EQ(gZebIDsH, nullptr);
}

TEST_F(ZebFiles, OnlyAnUnsortedIndexGetsASortedCopy)
{
    // In order means strictly ascending by the comparator, so a repeat counts as out of order.
    // Layer 12 reduces to 2 but comes after layer 2 itself. Junk reads as the zero ID, which
    // belongs at the front, so in the middle it breaks the order.
    const struct { const char* label; std::string index; bool sorted; } cases[] = {
        {"ascending", Lines({"1104561230100007", "1104561230200009", "1104561231000007"}), false},
        {"one line", Lines({"1104561231000007"}), false},
        {"descending", Lines({"1104561230200009", "1104561230100007"}), true},
        {"a repeat", Lines({"1104561230100007", "1104561230100007", "1104561230200009"}), true},
        {"layer 12 before layer 2", Lines({"1104561231200001", "1104561230200009"}), true},
        {"junk in the middle", Lines({"1104561230100007", "junk", "1104561230200009"}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        disk.Write("Maps/index.txt", c.index);
        // A copy left by an earlier case would make the check below pass or fail for the wrong
        // reason.
        if (disk.Exists("Maps/index.txt.sorted")) std::remove(disk.Posix("Maps/index.txt.sorted").c_str());
        ShowOnMap({"B123000456"});
        EXPECT_EQ(disk.Exists("Maps/index.txt.sorted"), c.sorted);
        EXPECT_TRUE(host.TakeAlerts().empty());
    }
    /* a sorted copy of the bad lines too: they read as the all-zero ID */
    EXPECT_EQ(disk.Read("Maps/index.txt.sorted"),
              Lines({"1100000000000000", "1104561230100007", "1104561230200009"}));
}

TEST_F(ZebFiles, IndexFilesOfEveryShape)
{
    // The object of group 124 stands between the two that are wanted but sorts after both, so the
    // cases with it also go through the sorting of the index.
    const std::string a = "1104561230100007", b = "1104561230200009", other = "1100011240100001";
    const std::string expected = a + "\tBIRDS\tBay\r\n" + b + "\tFISH\tBay\r\n";
    // Every shape that holds both objects must give the same result. The case with 15 characters
    // loses its first line, which is too short for an ID, and in the NUL case the second object
    // lies past the end of the text and is not found.
    const struct { const char* label; std::string index; std::string result; } cases[] = {
        {"CR LF", Lines({a, other, b}), expected},
        {"CR", Lines({a, other, b}, "\r"), expected},
        {"LF", Lines({a, other, b}, "\n"), expected},
        {"no final line end", a + "\r" + other + "\r" + b, expected},
        {"the rest of a line is not read", a + "\tBIRDS\tOld\r" + b + std::string(10000, 'x') + "\r", expected},
        {"long lines and junk", std::string(10000, '7') + "\r" + a + "\r\r\r" + b + "\r\xff\xfe\x01\r", expected},
        {"16 characters only", a.substr(0, 15) + "\r" + b, b + "\tFISH\tBay\r\n"},
        {"a NUL ends the text", a + "\r" + std::string(1, '\0') + b + "\r", a + "\tBIRDS\tBay\r\n"},
        {"empty", "", ""},
        {"no object of the records", Lines({other}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        disk.Write("Maps/index.txt", c.index);
        EXPECT_EQ(ShowOnMap({"B123000456"}), c.result);
        EXPECT_TRUE(host.TakeAlerts().empty());
    }
}

TEST_F(ZebFiles, RecordsAndTheirObjects)
{
    /* records without objects, objects without records, layers with special
     * coding next to their base layer, repeats of records */
    disk.Write("Maps/index.txt",
               Lines({"1100010010100001", "1100020010100001", "1100010010300002", "1100010011300001",
                      "1100010011000005", "1100030010100001", "1100010020100001"}));
    // Renaming the layer shows that the lines take the current name and not the built-in one.
    Call("ZEB_SetLayerName", "1|Seabirds");
    // B9000009 has no object and gives no line, and the object of item 2 in group 1 has no record
    // and is left out. B1000001 is asked for twice, not in a row, yet its objects are listed once.
    // Layer 3 comes before layer 13, both named HABITATS, though the object numbers are 2 and 1.
    // The map name has the longest permitted length, 41.
    EXPECT_EQ(ShowOnMap({"B1000003", "B1000001", "S1000001", "B1000001", "B9000009", "B2000001"}, "index.txt",
                        std::string(41, 'M')),
              "1100010010100001\tSeabirds\t" + std::string(41, 'M') + "\r\n" +
              "1100010010300002\tHABITATS\t" + std::string(41, 'M') + "\r\n" +
              "1100010011300001\tHABITATS\t" + std::string(41, 'M') + "\r\n" +
              "1100030010100001\tSeabirds\t" + std::string(41, 'M') + "\r\n" +
              "1100010011000005\tSOCECON\t" + std::string(41, 'M') + "\r\n" +
              "1100010020100001\tSeabirds\t" + std::string(41, 'M') + "\r\n");
}

TEST_F(ZebFiles, ListsOver63999CharactersGoToAFile)
{
    /* 39 characters a line: ID, tab, BIRDS, tab, 14 characters of map name, CR LF */
    const std::string map = "Sensitive Bays";
    // The fixed part "11000100101" is item 1, group 1, layer 1; the object number completes the 16
    // characters. The IDs ascend, and they all belong to B1000001.
    auto index = [](int n) {
        std::string s;
        char id[17];
        for (int i = 1; i <= n; ++i) {
            snprintf(id, sizeof id, "11000100101%05d", i);
            s += std::string(id) + "\r";
        }
        return s;
    };
    // 1641 lines of 39 characters make exactly 63999, the longest result that is returned as text.
    disk.Write("Maps/index.txt", index(1641));
    std::string result = ShowOnMap({"B1000001"}, "index.txt", map);
    EXPECT_EQ(result.size(), 63999u);
    EXPECT_EQ(result.substr(0, 39), "1100010010100001\tBIRDS\tSensitive Bays\r\n");
    EXPECT_FALSE(disk.Exists("Apps/Host/LST2.txt"));

    // One line more makes 64038 characters, so the result is the path of the file in place of the
    // list, and the file must hold the list whole, down to its last line.
    disk.Write("Maps/index.txt", index(1642));
    EXPECT_EQ(ShowOnMap({"B1000001"}, "index.txt", map), "Disk:Apps:Host:LST2.txt");
    std::string file = disk.Read("Apps/Host/LST2.txt");
    EXPECT_EQ(file.size(), 64038u);
    EXPECT_EQ(file.substr(file.size() - 39), "1100010010101642\tBIRDS\tSensitive Bays\r\n");
    EXPECT_TRUE(host.TakeAlerts().empty());

    /* the next sequence's Init deletes it */
    Call("ZEB_ShowOnMapInit", map);
    EXPECT_FALSE(disk.Exists("Apps/Host/LST2.txt"));
}

TEST_F(ZebFiles, DebugModeWritesEveryListToAFile)
{
    disk.Write("Apps/Host/DebugLst2.yes", "");
    // The marker file is looked for at start-up, so start-up is run again after the file is
    // written, and once more after it is removed.
    ZEB_Plugin_Startup();
    EXPECT_EQ(gDebugLst2Files, 1);
    disk.Write("Maps/index.txt", Lines({"1104561230100007"}));
    EXPECT_EQ(ShowOnMap({"B123000456"}), "Disk:Apps:Host:LST2.txt");
    EXPECT_EQ(disk.Read("Apps/Host/LST2.txt"), "1104561230100007\tBIRDS\tBay\r\n");
    // With no object found, debug mode still returns the path and writes an empty file over the
    // former list. Without debug mode the same case returns an empty text.
    EXPECT_EQ(ShowOnMap({"B999000001"}), "Disk:Apps:Host:LST2.txt");
    EXPECT_EQ(disk.Read("Apps/Host/LST2.txt"), "");

    std::remove(disk.Posix("Apps/Host/DebugLst2.yes").c_str());
    ZEB_Plugin_Startup();
    EXPECT_EQ(gDebugLst2Files, 0);
}

TEST_F(ZebFiles, ShowOnMapFailures)
{
    disk.Write("Maps/index.txt", Lines({"1104561231000007", "1104561230100007"}));

    /* a missing index: its message, then code -4 */
    EXPECT_EQ(ShowOnMap({"B123000456"}, "missing.txt"), "");
    auto alerts = host.TakeAlerts();
    // Two alerts come for one failure: the first names the file, the second carries the code.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "File does not exist:\rDisk:Maps:missing.txt\r\r\r\r");
    EXPECT_NE(alerts[1].find("\r\rError: -4\r"), std::string::npos) << alerts[1];
    EXPECT_EQ(gZebIDsH, nullptr);

    /* no list, or an empty one: nothing is read or written */
    Call("ZEB_FindIDsDispose", "");
    EXPECT_EQ(Call("ZEB_ShowOnMapGetLST2", "Disk:Maps:index.txt"), "");
    EXPECT_EQ(ShowOnMap({}), "");
    // The index is out of order at this point, so reading it would have left a sorted copy; its
    // absence shows that the call stopped before that.
    EXPECT_FALSE(disk.Exists("Maps/index.txt.sorted"));
    EXPECT_TRUE(host.TakeAlerts().empty());

    /* a folder exists but cannot be read: the reader's message */
    EXPECT_EQ(ShowOnMap({"B123000456"}, ""), "");
    // With an empty file name the path ends at the folder, "Disk:Maps:". It passes the test for
    // existence and fails on opening, so the alert differs from that of a missing file.
    EXPECT_EQ(FirstLines(), (std::vector<std::string>{"Unable to open file: \rDisk:Maps:"}));

    /* the sorted copy cannot be written: the old one stays, nothing is shown */
    disk.Write("Maps/index.txt.sorted", "old");
    // The index is still the one in descending order, so the first writing after the reading is
    // that of the sorted copy.
    FailIOAfterReading("Disk:Maps:index.txt");
    EXPECT_EQ(ShowOnMap({"B123000456"}), "");
    disk.FailIO(0);
    auto lines = FirstLines();
    ASSERT_FALSE(lines.empty());
    // Just the last alert is compared, so the writer may report its own trouble before it.
    EXPECT_EQ(lines.back(), "Error writing sorted list of IDs to the disk.");
    EXPECT_EQ(gZebIDsH, nullptr);
    EXPECT_EQ(disk.Read("Maps/index.txt.sorted"), "old");

    /* "LST2.txt" cannot be written */
    gDebugLst2Files = 1;
    // An index of one line is in order and gets no sorted copy, so "LST2.txt" is the first file to
    // be written. Debug mode sends even this short list to the file.
    disk.Write("Maps/index.txt", Lines({"1104561230100007"}));
    disk.Write("Apps/Host/LST2.txt", "old");
    Call("ZEB_ShowOnMapInit", "Bay");
    Call("ZEB_ShownOnMapAppendID", "B123000456");
    // Armed after Init, which deletes an existing "LST2.txt" and so makes file calls of its own.
    // Armed earlier, the failure would be reached at another point.
    FailIOAfterReading("Disk:Maps:index.txt");
    EXPECT_EQ(Call("ZEB_ShowOnMapGetLST2", "Disk:Maps:index.txt"), "");
    disk.FailIO(0);
    EXPECT_EQ(FirstLines(), (std::vector<std::string>{"Error writing the list of IDs to the disk."}));
    EXPECT_EQ(gZebIDsH, nullptr);
}

TEST_F(ZebFiles, ShowOnMapInitChecksTheMapName)
{
    for (const std::string& name : {std::string(), std::string(42, 'm'), std::string(1000, 'm')}) {
        SCOPED_TRACE(name.size());
        // A list is started first to show that a refused map name discards the one already there,
        // so the appends that follow are ignored and do not go into an old list.
        Call("ZEB_FindIDsInit", "");
        EXPECT_EQ(Call("ZEB_ShowOnMapInit", name), "");
        EXPECT_EQ(FirstLines(), (std::vector<std::string>{"ZEB_ShowOnMapInit error: Map name must be between 1 and 41 chars"}));
        EXPECT_EQ(gZebIDsH, nullptr);
        EXPECT_EQ(Call("ZEB_ShownOnMapAppendID", "B123000456"), "");
        EXPECT_EQ(gZebIDsH, nullptr);
    }
    EXPECT_EQ(Call("ZEB_ShowOnMapInit", "M"), "");
    EXPECT_STREQ(gMapName, "M");
    EXPECT_EQ(Call("ZEB_ShowOnMapInit", std::string(41, 'n')), "");
    // The longest name, 41 characters, must be kept whole with its terminator.
    EXPECT_EQ(std::string(gMapName), std::string(41, 'n'));
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(ZebFiles, GetInfoFindsTheRecordsOfAGroupAndDeletesTheFile)
{
    // Group 123 has five objects but three records: three of the objects share B123000456, one
    // gives S123000456 and one B123000001. The other lines are an object of group 124 and a line
    // of junk.
    const std::string objects = Lines({"1104561230100007", "1100011240100001", "1104561230200009", "junk",
                                       "1104561231000007", "1100011230100001", "1104561230100008"},
                                      "\r");
    disk.Write("Maps/objects.txt", objects);
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt"), "3");
    EXPECT_EQ(Call("ZEB_GetInfoGetID", "1"), "B123000001");
    EXPECT_EQ(Call("ZEB_GetInfoGetID", "2"), "B123000456");
    EXPECT_EQ(Call("ZEB_GetInfoGetID", "3"), "S123000456");
    EXPECT_EQ(Call("ZEB_GetInfoGetID", "4"), "");
    // The file is used up by the call: once its records are in the list it is deleted, and outside
    // debug mode no file of records is written.
    EXPECT_FALSE(disk.Exists("Maps/objects.txt"));
    EXPECT_FALSE(disk.Exists("Maps/objects.txt.zebIDs"));
    EXPECT_TRUE(host.TakeAlerts().empty());

    // The group is read as a leading number, so " 124" and "124abc" both mean 124. An empty group
    // reads as 0 and must find nothing, although the junk line reads as an ID with group 0.
    const struct { const char* group; const char* count; } cases[] = {
        {"124", "1"}, {" 124", "1"}, {"124abc", "1"}, {"125", "0"}, {"", "0"}, {"0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // The file is written again in each round because the call before deleted it; it is
        // deleted even when no record was found.
        disk.Write("Maps/objects.txt", objects);
        EXPECT_EQ(Call("ZEB_GetInfoInit", std::string(c.group) + "|Disk:Maps:objects.txt"), c.count);
        EXPECT_FALSE(disk.Exists("Maps/objects.txt"));
    }
    Call("ZEB_GetInfoDispose", "");
    EXPECT_EQ(Call("ZEB_GetInfoGetID", "1"), "");
}

TEST_F(ZebFiles, GetInfoInDebugModeKeepsTheFileAndWritesItsRecords)
{
    gDebugLst2Files = 1;
    disk.Write("Maps/objects.txt", Lines({"1104561231000007", "1104561230100007", "1104561230200009"}));
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt"), "2");
    EXPECT_TRUE(disk.Exists("Maps/objects.txt"));
    // Two of the three objects share a record, so two records are written, in sorted order.
    EXPECT_EQ(disk.Read("Maps/objects.txt.zebIDs"), "B123000456\r\nS123000456\r\n");

    FailIOAfterReading("Disk:Maps:objects.txt");
    // A failed write returns an empty text and discards the list, while the records file of the
    // call before stays as it was.
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt"), "");
    disk.FailIO(0);
    EXPECT_EQ(FirstLines(), (std::vector<std::string>{"Error writing sorted list of IDs to the disk."}));
    EXPECT_EQ(gZebIDsH, nullptr);
    EXPECT_EQ(disk.Read("Maps/objects.txt.zebIDs"), "B123000456\r\nS123000456\r\n");
}

TEST_F(ZebFiles, GetInfoFailures)
{
    // A list is filled first, so that the null handle below shows the refused call discarding it
    // and not just failing to make one.
    Call("ZEB_FindIDsInit", "");
    Call("ZEB_FindIDsAppendID", "B1000001");
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123 Disk:Maps:objects.txt"), "");
    EXPECT_EQ(FirstLines(), (std::vector<std::string>{"Missing vertical bar in ZEB_GetInfoInit parameter"}));
    EXPECT_EQ(gZebIDsH, nullptr);

    Call("ZEB_FindIDsInit", "");
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123|Disk:Maps:missing.txt"), "");
    EXPECT_EQ(FirstLines(), (std::vector<std::string>{"Unable to open file: \rDisk:Maps:missing.txt"}));
    EXPECT_EQ(gZebIDsH, nullptr);

    /* a file that could not be read is kept, to be read again */
    disk.Write("Maps/objects.txt", Lines({"1104561230100007"}));
    // The first file call passes and those from the second on fail, so the file opens but cannot
    // be read. The alert is therefore the one for reading, not the one for opening.
    disk.FailIO(2, true);
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt"), "");
    disk.FailIO(0);
    EXPECT_EQ(FirstLines(), (std::vector<std::string>{"Error reading file: \rDisk:Maps:objects.txt"}));
    EXPECT_TRUE(disk.Exists("Maps/objects.txt"));
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt"), "1");

    /* an empty file has one empty line and no records */
    disk.Write("Maps/objects.txt", "");
    // "0" means that the file was read and held no records; a failure returns an empty text, so
    // the caller can tell them apart.
    EXPECT_EQ(Call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt"), "0");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(ZebFiles, OutOfMemoryAtEachAllocationDiscardsTheList)
{
    disk.Write("Maps/index.txt", Lines({"1104561231000007", "1104561230100007", "1104561230200009"}));
    const std::string full = "1104561230100007\tBIRDS\tBay\r\n1104561230200009\tFISH\tBay\r\n"
                             "1104561231000007\tSOCECON\tBay\r\n";
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        // The list is built before the failure is armed, so n counts the allocations of the last
        // call alone.
        Call("ZEB_ShowOnMapInit", "Bay");
        Call("ZEB_ShownOnMapAppendID", "B123000456");
        Call("ZEB_ShownOnMapAppendID", "S123000456");
        host.TakeAlerts();
        host.services.FailAllocation(n);
        std::string result = Call("ZEB_ShowOnMapGetLST2", "Disk:Maps:index.txt");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        auto alerts = host.TakeAlerts();
        // Once its handler runs, this call discards the list whether it succeeds or fails. A list
        // that is still there therefore means the handler was not reached.
        if (gZebIDsH != nullptr) {
            /* the dispatcher's own handles failed: no handler ran */
            EXPECT_EQ(gNumZebIDs, 2);
            EXPECT_EQ(result, "");
            EXPECT_EQ(alerts.size(), 1u);
            Call("ZEB_FindIDsDispose", "");
        }
        EXPECT_EQ(host.LiveHandles(), handles0);
        EXPECT_EQ(host.LivePointers(), pointers0);
        // No failure means that n lies past the last allocation of the call. This last round must
        // give the full result, and the loop ends here.
        if (!failed) {
            EXPECT_EQ(result, full);
            EXPECT_TRUE(alerts.empty());
            break;
        }
        /* the sorts do without their work arrays: the result may be whole */
        if (result != full) {
            // A result that is not whole must be empty. A shortened list would look to the caller
            // like a complete one.
            EXPECT_EQ(result, "");
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos) << alerts[0];
        }
        ASSERT_LT(n, 100);
    }

    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Written in each round, since a round that gets its records into the list deletes the
        // file.
        disk.Write("Maps/objects.txt", Lines({"1104561231000007", "1104561230100007"}));
        host.services.FailAllocation(n);
        std::string result = Call("ZEB_GetInfoInit", "123|Disk:Maps:objects.txt");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        auto alerts = host.TakeAlerts();
        if (!failed) {
            EXPECT_EQ(result, "2");
            break;
        }
        // A failure with the result "2" is accepted, as when a sort goes on without its work
        // arrays.
        if (result != "2") {
            EXPECT_EQ(result, "");
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(kMemoryLine), std::string::npos) << alerts[0];
            /* the file goes only with its records in the list */
            EXPECT_EQ(disk.Exists("Maps/objects.txt"), gZebIDsH == nullptr);
            /* the list is gone, or whole when only the result could not be had */
            if (gZebIDsH != nullptr) {
                EXPECT_EQ(gNumZebIDs, 2);
            }
        }
        // Disposes of the list of a round that succeeded, or whose result text alone could not be
        // made, before the counts are compared. The round that leaves the loop by break skips
        // this, and its list goes in TearDown.
        Call("ZEB_GetInfoDispose", "");
        EXPECT_EQ(host.LiveHandles(), handles0);
        EXPECT_EQ(host.LivePointers(), pointers0);
        ASSERT_LT(n, 100);
    }
}

} // namespace
