/*
 * datalists_test.cpp: named data lists on the test host's handle and pointer
 * services: set and append with the unchanged-value and script rules, remove
 * with "*" and locked nodes, the outgoing order, the listing, the outgoing
 * selectors, the globals' name index against a plain model, and allocation
 * failures at every step.
 */
#include "common/datalists.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/strings.h"
#include "leak_checked.h"
#include "test_host.h"

namespace {

using qern::test::TestHost;

// Checks the named data lists by driving them through small helpers and comparing a plain copy of
// the list with the expected one. The fixture empties the plug-in's lists, notes how many handles
// and pointers are live, and demands the same numbers after each test. Set and Append change the
// fixture's own list, and Nodes turns a list into values that can be compared and printed. Tables
// of cases cover the fixed rules, while two tests with seeded random input compare sorting and the
// globals' index with simple models. The last part repeats operations with one allocation after
// another failing.
constexpr int16_t kNoScript = -1;
constexpr int16_t kBadSelector = -2;
constexpr int16_t kMemFull = -108;
constexpr int16_t kLocked = -117;
constexpr int16_t kNoSuchNode = -2802;

// A copy of what the tests compare in a DataNode. It stays valid after the list has changed or
// been disposed, and a whole list can be checked with one comparison of vectors.
struct Node {
    std::string name;
    std::string value; /* "<none>" when the node has no value handle */
    bool locked;
    bool operator==(const Node&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the nodes of a
// failed comparison.
std::ostream& operator<<(std::ostream& os, const Node& n)
{
    return os << "{" << n.name << "=" << n.value << (n.locked ? " locked" : "") << "}";
}

std::string HandleText(FHandle h)
{
    if (h == nullptr) return "<none>";
    int32_t size = HostGetHandleSize(h);
    // The handle stays locked while its bytes are copied, so that the block cannot move under the
    // pointer *h.
    HostLockHandle(h);
    std::string s(*h, size_t(size));
    HostUnlockHandle(h);
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

std::vector<Node> Nodes(const DataNode* list)
{
    std::vector<Node> out;
    for (const DataNode* n = list; n != nullptr; n = n->next)
        out.push_back(Node{n->name, HandleText(n->data), n->locked != 0});
    return out;
}

/* A host whose lists start empty; everything made is checked for leaks. */
class DataLists : public qern::test::LeakCheckedTest {
protected:
    void Prepare() override { DisposeDataLists(); }
    void Release() override
    {
        DisposeDataList(&list);
        DisposeDataLists();
    }

    /* A temporary handle holding text and its NUL, disposed at once. */
    int16_t Set(const std::string& name, const std::string& value, bool locked = false)
    {
        return SetDataFromStr(name.c_str(), locked, value.c_str(), &list);
    }
    // Adds value to the node through a temporary handle; merge selects the mode that adds just the
    // lines the node does not have yet. The handle is disposed whether or not the append worked,
    // so a failing run leaks nothing of its own.
    int16_t Append(const std::string& name, const std::string& value, bool merge = false)
    {
        FHandle h = HostNewHandle(0);
        // Under injected failures this helper's own allocation may be the one that fails. It then
        // reports the same code as the list functions, so callers need not tell the two apart.
        if (h == nullptr) return kMemFull;
        int16_t err = SetHandleContentsAndIncludeTerminator(h, value.c_str());
        if (err == 0) err = AppendToDataInList(name.c_str(), false, merge, h, &list);
        HostDisposeHandle(h);
        return err;
    }

    DataNode* list = nullptr;
};

/* ------------------------------------------------------------------------- */
/* Set and append                                                             */
/* ------------------------------------------------------------------------- */

struct Step {
    // The first two operations go through the Set helper, the other two through Append; code is
    // the result the call must give.
    enum Op { kSet, kSetLocked, kAppend, kMerge } op;
    std::string name, value;
    int16_t code;
};

// The steps run in order on an empty list, and expected is the whole list afterwards, in order.
struct SetCase {
    const char* label;
    std::vector<Step> steps;
    std::vector<Node> expected;
};

TEST_F(DataLists, SetAndAppendCases)
{
    // Names are kept to 255 characters. These 300 and the same with an "x" behind them agree in
    // the first 255, so the second set has to change the first one's node instead of adding
    // another.
    const std::string longName(300, 'n');
    // In the merge case "a\r" meets "a\rb\r" and gains just "b\r"; then "b\rc" adds "c", which
    // receives the return it lacked, giving "a\rb\rc\r". A line of 511 characters is refused with
    // -345, yet the node made for it stays, with an empty value. An empty set leaves a new node
    // without a value handle, but gives an existing node an empty value.
    const std::vector<SetCase> cases = {
        {"order of first setting", {{Step::kSet, "A", "1", 0}, {Step::kSet, "B", "2", 0},
                                    {Step::kSet, "A", "3", 0}},
         {{"A", "3", false}, {"B", "2", false}}},
        {"a new name set to empty has no value",
         {{Step::kSet, "E", "", 0}}, {{"E", "<none>", false}}},
        {"empty after a value", {{Step::kSet, "E", "x", 0}, {Step::kSet, "E", "", 0}},
         {{"E", "", false}}},
        {"append creates", {{Step::kAppend, "L", "a\r", 0}}, {{"L", "a\r", false}}},
        {"append adds", {{Step::kSet, "L", "a", 0}, {Step::kAppend, "L", "bc", 0}},
         {{"L", "abc", false}}},
        {"append empty to a new name writes an empty value",
         {{Step::kAppend, "L", "", 0}}, {{"L", "", false}}},
        {"merge adds only new lines",
         {{Step::kSet, "L", "a\r", 0}, {Step::kMerge, "L", "a\rb\r", 0},
          {Step::kMerge, "L", "b\rc", 0}},
         {{"L", "a\rb\rc\r", false}}},
        {"merge twice keeps one line",
         {{Step::kMerge, "L", "a", 0}, {Step::kMerge, "L", "a", 0}}, {{"L", "a\r", false}}},
        {"merge of an over-long line", {{Step::kMerge, "L", std::string(511, 'x'), -345}},
         {{"L", "", false}}},
        {"locked only at creation",
         {{Step::kSetLocked, "S", "1", 0}, {Step::kSet, "S", "2", 0},
          {Step::kSet, "U", "1", 0}, {Step::kSetLocked, "U", "2", 0}},
         {{"S", "2", true}, {"U", "2", false}}},
        {"names compare byte for byte", {{Step::kSet, "a", "1", 0}, {Step::kSet, "A", "2", 0}},
         {{"a", "1", false}, {"A", "2", false}}},
        {"a long name is kept and found by its first 255 characters",
         {{Step::kSet, longName, "1", 0}, {Step::kSet, longName + "x", "2", 0}},
         {{std::string(255, 'n'), "2", false}}},
        {"any bytes in a value",
         {{Step::kSet, "B", "\xFF\x01\r\n\t|", 0}}, {{"B", "\xFF\x01\r\n\t|", false}}},
    };
    for (const SetCase& c : cases) {
        DisposeDataList(&list);
        for (const Step& s : c.steps) {
            int16_t err = 0;
            switch (s.op) {
            case Step::kSet: err = Set(s.name, s.value); break;
            case Step::kSetLocked: err = Set(s.name, s.value, true); break;
            case Step::kAppend: err = Append(s.name, s.value); break;
            case Step::kMerge: err = Append(s.name, s.value, true); break;
            }
            // A wrong code does not end the case, so the final list is compared as well. The value
            // is cut to 20 characters because one case uses a line of 511.
            EXPECT_EQ(err, s.code) << c.label << ": step " << s.name << "=" << s.value.substr(0, 20);
        }
        EXPECT_EQ(Nodes(list), c.expected) << c.label;
    }
}

TEST_F(DataLists, ValueHandleIsTerminatedAndOwned)
{
    /* An unterminated value gets its NUL; the list keeps a copy of its own. */
    FHandle v = HostNewHandle(3);
    HostLockHandle(v);
    memcpy(*v, "abc", 3);
    HostUnlockHandle(v);
    EXPECT_EQ(SetDataInList("K", false, v, &list), 0);
    // The NUL was added to the caller's own handle, which grew from 3 to 4 bytes. A caller has to
    // expect this change to the handle it passes in.
    EXPECT_EQ(HostGetHandleSize(v), 4);
    FHandle own = GetTheDataHandleFromList_NotACopy("K", list);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, v);
    // With the caller's handle gone, the node's value can only be read correctly if it was a
    // separate copy.
    HostDisposeHandle(v);
    EXPECT_EQ(HandleText(own), "abc");
    EXPECT_EQ(HostGetHandleSize(own), 4);
}

TEST_F(DataLists, AppendingANodesOwnValueToItself)
{
    ASSERT_EQ(Set("K", "abc"), 0);
    FHandle own = GetTheDataHandleFromList_NotACopy("K", list);
    // Source and destination are the same handle here. The append has to add the three bytes the
    // value had at the start, even though the block it reads from grows meanwhile: "abc" becomes
    // "abcabc".
    EXPECT_EQ(AppendToDataInList("K", false, false, own, &list), 0);
    EXPECT_EQ(Nodes(list), (std::vector<Node>{{"K", "abcabc", false}}));
    // Setting a node to its own value must not empty or free the handle before it has been read.
    EXPECT_EQ(SetDataInList("K", false, GetTheDataHandleFromList_NotACopy("K", list), &list), 0);
    EXPECT_EQ(Nodes(list), (std::vector<Node>{{"K", "abcabc", false}}));
}

TEST_F(DataLists, ChangedValueStartsTheEnabledScript)
{
    ASSERT_EQ(Set("G", "1"), 0);
    // There is no script on G yet, so enabling reports -1; a name that is not in the list gives
    // -2802 instead, as the end of this test shows.
    EXPECT_EQ(SetEnableOfDataScript("G", true, list), kNoScript);
    EXPECT_EQ(AttachScriptToDataInList("G", "OnChange", list), 0);
    EXPECT_EQ(list->scriptEnabled, 0) << "a script starts out disabled";
    // This buffer is how the test sees a start: it is cleared here, and a started script leaves
    // the name of its node in it.
    gNameOfGlobalThatTriggeredScript[0] = '\0';

    ASSERT_EQ(Set("G", "2"), 0);
    EXPECT_STREQ(gNameOfGlobalThatTriggeredScript, "") << "a disabled script is not started";

    ASSERT_EQ(SetEnableOfDataScript("G", true, list), 0);
    // The value became "2" while the script was still disabled, so this set changes nothing and
    // must not start the script, although it is enabled by now.
    ASSERT_EQ(Set("G", "2"), 0);
    EXPECT_STREQ(gNameOfGlobalThatTriggeredScript, "") << "an unchanged value starts nothing";
    ASSERT_EQ(Set("G", "3"), 0);
    EXPECT_STREQ(gNameOfGlobalThatTriggeredScript, "G");

    // The buffer still holds "G" from the set before. Without clearing it, the next check would
    // pass even if the append started nothing.
    gNameOfGlobalThatTriggeredScript[0] = '\0';
    // Appending an empty text leaves the value at "3" and yet starts the script: unlike a set, an
    // append does not depend on a change.
    ASSERT_EQ(Append("G", ""), 0);
    EXPECT_STREQ(gNameOfGlobalThatTriggeredScript, "G") << "appending always starts it";

    /* Attaching again keeps the enabled state. */
    ASSERT_EQ(AttachScriptToDataInList("G", "Other", list), 0);
    EXPECT_EQ(list->scriptEnabled, 1);
    EXPECT_STREQ(list->script, "Other");
    EXPECT_EQ(AttachScriptToDataInList("H", "S", list), kNoSuchNode);
    EXPECT_EQ(SetEnableOfDataScript("H", true, list), kNoSuchNode);
}

TEST_F(DataLists, ReadingValues)
{
    // Letter case does not matter for a Boolean, but the length does: "tRuE" is true, while "TRUE
    // " with its trailing space is false, as is an absent name.
    ASSERT_EQ(Set("T", "tRuE"), 0);
    ASSERT_EQ(Set("F", "TRUE "), 0);
    ASSERT_EQ(Set("C", "AB"), 0);
    ASSERT_EQ(Set("L", "KRT1X"), 0);
    EXPECT_TRUE(GetDataFromListAsBoolean("T", list));
    EXPECT_FALSE(GetDataFromListAsBoolean("F", list));
    EXPECT_FALSE(GetDataFromListAsBoolean("absent", list));
    // Short values are filled up with spaces and long ones cut to four characters, so "AB" reads
    // as "AB  " and "KRT1X" as "KRT1". An absent name gives four spaces.
    EXPECT_EQ(GetDataFromListAsOSType("C", list), StringToOSType("AB  "));
    EXPECT_EQ(GetDataFromListAsOSType("L", list), StringToOSType("KRT1"));
    EXPECT_EQ(GetDataFromListAsOSType("absent", list), StringToOSType("    "));

    char buf[4] = "zzz";
    // The result is the full length of "KRT1X", not the number of characters copied. The buffer of
    // 4 takes three of them and the NUL, so a result of 4 or more tells the caller that the text
    // was cut.
    EXPECT_EQ(GetDataFromListAsStr("L", buf, 4, list), 5);
    EXPECT_STREQ(buf, "KRT");
    EXPECT_EQ(GetDataFromListAsStr("absent", buf, 4, list), 0);
    EXPECT_STREQ(buf, "");

    // Renaming does not look for an existing node of the new name, so the list now has two nodes
    // called T. The one set first still answers, with "tRuE"; the renamed one holds "AB" and would
    // read as false.
    EXPECT_TRUE(RenameDataInList(list, "C", "T"));
    EXPECT_TRUE(GetDataFromListAsBoolean("T", list)) << "the first node of a name is found";
    EXPECT_FALSE(RenameDataInList(list, "C", "X"));
    // T, F, the renamed node and L: the duplicate name still counts as a node of its own.
    EXPECT_EQ(NumDataItemsInList(list), 4);
    EXPECT_EQ(NumDataItemsInList(nullptr), 0);
}

/* ------------------------------------------------------------------------- */
/* Remove                                                                     */
/* ------------------------------------------------------------------------- */

struct RemoveCase {
    // left holds the names that must remain, in list order, after name has been removed from a
    // list built out of start.
    const char* label;
    std::vector<Node> start; /* values are set; locked as given */
    const char* name;
    int16_t code;
    std::vector<std::string> left;
};

TEST_F(DataLists, RemoveCases)
{
    const std::vector<Node> mixed = {
        {"A", "1", false}, {"Sys", "s", true}, {"B", "2", false}, {"C", "3", false}};
    // A locked node answers -117 when it is named, but "*" passes over it and still returns 0. A
    // name that is not there also gives 0, so the code does not tell whether anything was removed.
    const std::vector<RemoveCase> cases = {
        {"one unlocked", mixed, "B", 0, {"A", "Sys", "C"}},
        {"the head", mixed, "A", 0, {"Sys", "B", "C"}},
        {"the tail", mixed, "C", 0, {"A", "Sys", "B"}},
        {"absent", mixed, "Z", 0, {"A", "Sys", "B", "C"}},
        {"locked by name", mixed, "Sys", kLocked, {"A", "Sys", "B", "C"}},
        {"every unlocked", mixed, "*", 0, {"Sys"}},
        {"two asterisks is a name", mixed, "**", 0, {"A", "Sys", "B", "C"}},
        {"empty list", {}, "*", 0, {}},
        {"all locked", {{"S1", "", true}, {"S2", "", true}}, "*", 0, {"S1", "S2"}},
    };
    for (const RemoveCase& c : cases) {
        DisposeDataList(&list);
        for (const Node& n : c.start) ASSERT_EQ(Set(n.name, n.value, n.locked), 0);
        EXPECT_EQ(RemoveDataFromList(c.name, &list), c.code) << c.label;
        std::vector<std::string> left;
        for (const Node& n : Nodes(list)) left.push_back(n.name);
        EXPECT_EQ(left, c.left) << c.label;
    }
}

TEST_F(DataLists, RemoveStopsAtALockedNodeOfTheName)
{
    /* Two nodes named A (made by renaming): the unlocked one before the locked
     * one is removed, the walk then stops. */
    ASSERT_EQ(Set("A", "1"), 0);
    ASSERT_EQ(Set("X", "2", true), 0);
    ASSERT_EQ(Set("B", "3"), 0);
    ASSERT_TRUE(RenameDataInList(list, "X", "A"));
    ASSERT_TRUE(RenameDataInList(list, "B", "A"));
    // The error does not mean that nothing changed: A=1 was removed before the walk met the locked
    // A=2, and A=3 behind it was never reached.
    EXPECT_EQ(RemoveDataFromList("A", &list), kLocked);
    EXPECT_EQ(Nodes(list), (std::vector<Node>{{"A", "2", true}, {"A", "3", false}}));
}

/* ------------------------------------------------------------------------- */
/* Order of outgoing parameters                                               */
/* ------------------------------------------------------------------------- */

/* The order that repeated exchanges of neighbours give. */
std::vector<std::string> ReferenceOrder(DataNode* list)
{
    std::vector<DataNode*> v;
    for (DataNode* n = list; n != nullptr; n = n->next) v.push_back(n);
    // Passes repeat until one of them exchanges nothing. Only the pointers in v move, so the list
    // itself keeps its order and can be handed to the real sort afterwards.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Adding 1 to i, rather than taking 1 from the size, keeps the comparison right for an
        // empty vector, whose unsigned size would wrap around.
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (NeedToSwitchNodes(v[i], v[i + 1])) {
                std::swap(v[i], v[i + 1]);
                swapped = true;
            }
    }
    // The value goes along with the name so that nodes sharing a name can still be told apart when
    // the orders are compared.
    std::vector<std::string> names;
    for (DataNode* n : v) names.push_back(std::string(n->name) + "=" + HandleText(n->data));
    return names;
}

std::vector<std::string> NamesAndValues(const DataNode* list)
{
    std::vector<std::string> out;
    for (const Node& n : Nodes(list)) out.push_back(n.name + "=" + n.value);
    return out;
}

TEST_F(DataLists, SortCases)
{
    // size is the length of the value that is made for the parameter, since its length and not its
    // text decides the order.
    struct Param {
        const char* name;
        size_t size;
    };
    struct SortCase {
        std::vector<Param> params;
        std::vector<std::string> order;
    };
    // MSSG, SIGN and PSIG lead in that order whatever their length; the others follow from short
    // to long. SIGN with 50 bytes thus comes before Z with none. Equal lengths keep their order: B
    // and A with 5 bytes stay as they were, behind C with 1. MSSGX gets no special place, although
    // it begins with MSSG.
    const std::vector<SortCase> cases = {
        {{{"LST2", 100}, {"XTRA", 0}, {"INFO", 10}, {"MSSG", 4}}, {"MSSG", "XTRA", "INFO", "LST2"}},
        {{{"B", 5}, {"A", 5}, {"C", 1}}, {"C", "B", "A"}},
        {{{"XTRA", 9}, {"PSIG", 4}, {"SIGN", 4}, {"MSSG", 4}}, {"MSSG", "SIGN", "PSIG", "XTRA"}},
        {{{"Z", 0}, {"Y", 3}, {"SIGN", 50}}, {"SIGN", "Z", "Y"}},
        {{{"ONE", 2}}, {"ONE"}},
        {{{"MSSGX", 1}, {"MSSG", 9}}, {"MSSG", "MSSGX"}},
    };
    for (const SortCase& c : cases) {
        DisposeDataList(&list);
        for (const Param& p : c.params) ASSERT_EQ(Set(p.name, std::string(p.size, 'v')), 0);
        DataNode* head = list;
        SortOutgoingMessageParameters(list);
        // The node at the front stays there and the walk below starts from it, so the sort has to
        // move contents between nodes. In the first case this node held LST2 and holds MSSG
        // afterwards. A node pointer kept across the sort may therefore stand for another
        // parameter.
        EXPECT_EQ(list, head) << "the head node stays first";
        std::vector<std::string> names;
        for (const Node& n : Nodes(list)) names.push_back(n.name);
        EXPECT_EQ(names, c.order);
    }
}

TEST_F(DataLists, SortMatchesNeighbourExchanges)
{
    // The fixed seed makes each run produce the same lists, so a failing round can be repeated.
    std::mt19937 rng(12345);
    const char* const names[] = {"MSSG", "SIGN", "PSIG", "XTRA", "P1", "P2", "P3", "P4"};
    for (int round = 0; round < 300; ++round) {
        DisposeDataList(&list);
        // Between 0 and 39 nodes, so the empty list and the single node occur too.
        int count = int(rng() % 40);
        for (int i = 0; i < count; ++i) {
            /* Distinct nodes of any name: set a fresh name, then rename it. */
            std::string unique = "n" + std::to_string(i);
            // The index in front makes the values differ, while zero to three added letters let
            // many of them share a length. Nodes of equal length that change places are therefore
            // noticed.
            std::string value = std::to_string(i) + std::string(rng() % 4, 'v');
            // About one value in five is empty. Set on a fresh name, it leaves the node without a
            // handle, which the sort has to accept as well.
            if (rng() % 5 == 0) value.clear();
            ASSERT_EQ(Set(unique, value), 0);
            ASSERT_TRUE(RenameDataInList(list, unique.c_str(), names[rng() % 8]));
        }
        // The reference reads the list as it is now, so it has to be taken before the sort changes
        // it.
        std::vector<std::string> expected = ReferenceOrder(list);
        DataNode* head = list;
        SortOutgoingMessageParameters(list);
        EXPECT_EQ(list, head);
        EXPECT_EQ(NamesAndValues(list), expected) << "round " << round;
    }
}

/* ------------------------------------------------------------------------- */
/* Listing                                                                    */
/* ------------------------------------------------------------------------- */

TEST_F(DataLists, ListingCases)
{
    // The three lengths surround the limit of the listing: 31 characters are shown whole, while 32
    // or more are cut to 32 and followed by "...". A value of exactly 32 gets the dots too,
    // although nothing was left out. The d's at the end of v40 must not appear.
    const std::string v31(31, 'a'), v32(32, 'b'), v40 = std::string(32, 'c') + "dddddddd";
    ASSERT_EQ(Set("Short", v31), 0);
    ASSERT_EQ(Set("Exact", v32), 0);
    ASSERT_EQ(Set("Long", v40), 0);
    ASSERT_EQ(Set("Sys", "on", true), 0);
    ASSERT_EQ(Set("Empty", ""), 0);
    ASSERT_EQ(AttachScriptToDataInList("Short", "Scr", list), 0);
    ASSERT_EQ(SetEnableOfDataScript("Short", true, list), 0);
    ASSERT_EQ(AttachScriptToDataInList("Sys", "Watch", list), 0);

    // Without options a line has the name and the value in quotes with a tab between them, and
    // ends in a return. The locked node Sys is left out.
    const std::string user = "'Short'\t'" + v31 + "'\r'Exact'\t'" + v32 + "...'\r'Long'\t'" +
                             std::string(32, 'c') + "...'\r'Empty'\t''\r";
    const std::string all = "'Short'\t'" + v31 + "'\r'Exact'\t'" + v32 + "...'\r'Long'\t'" +
                            std::string(32, 'c') + "...'\r'Sys'\t'on'\r'Empty'\t''\r";
    // DETAIL adds User for an unlocked and SysEnv for a locked node. The script's name and its
    // state follow only where a script is attached, so the lines do not all have the same number
    // of fields.
    const std::string detail = "'Short'\t'" + v31 + "'\tUser\tScr\tEnabled\r'Exact'\t'" + v32 +
                               "...'\tUser\r'Long'\t'" + std::string(32, 'c') +
                               "...'\tUser\r'Sys'\t'on'\tSysEnv\tWatch\tDisabled\r'Empty'\t''\tUser\r";
    const std::string detailUser = "'Short'\t'" + v31 + "'\tUser\tScr\tEnabled\r'Exact'\t'" + v32 +
                                   "...'\tUser\r'Long'\t'" + std::string(32, 'c') +
                                   "...'\tUser\r'Empty'\t''\tUser\r";
    struct Case {
        const char* options;
        std::string text;
    };
    // Spaces and tabs both separate the option words, and their order does not matter, but their
    // case does: "sysenv" is not recognised, while the DETAIL after it still is. A word has to
    // match as a whole, so SYSENVX selects nothing.
    const std::vector<Case> cases = {
        {"", user},
        {"SYSENV", all},
        {"DETAIL SYSENV", detail},
        {"SYSENV\tDETAIL", detail},
        {"  DETAIL   SYSENV  ", detail},
        {"sysenv DETAIL", detailUser},
        {"DETAIL", detailUser},
        {"X DETAIL SYSENV", detailUser}, /* only the first two words count */
        {"SYSENVX", user},
    };
    for (const Case& c : cases) {
        FHandle options = HostNewHandle(0);
        SetHandleContentsAndIncludeTerminator(options, c.options);
        FHandle result = HostNewHandle(0);
        // The handle starts with other text, so the comparison shows that the listing replaces the
        // old contents instead of adding to them.
        SetResultsHandle(result, "old text");
        EXPECT_EQ(GetDataListInfo(options, result, list), 0) << c.options;
        EXPECT_EQ(HandleText(result), c.text) << "options '" << c.options << "'";
        HostDisposeHandle(options);
        HostDisposeHandle(result);
    }
}

TEST_F(DataLists, ListingNothingLeavesTheResult)
{
    ASSERT_EQ(Set("Sys", "on", true), 0);
    // Two ways of having nothing to list: no list at all, and a list whose single node is locked
    // while SYSENV is not given.
    for (DataNode* l : {static_cast<DataNode*>(nullptr), list}) {
        FHandle result = HostNewHandle(0);
        SetResultsHandle(result, "old");
        // Null options count as none. The call reports success but keeps the old text, so a caller
        // that wants an empty text in this case has to empty the handle first.
        EXPECT_EQ(GetDataListInfo(nullptr, result, l), 0);
        EXPECT_EQ(HandleText(result), "old");
        HostDisposeHandle(result);
    }
}

/* ------------------------------------------------------------------------- */
/* Globals, outgoing and incoming wrappers                                    */
/* ------------------------------------------------------------------------- */

TEST_F(DataLists, OutgoingSelectors)
{
    FHandle v = HostNewHandle(0);
    SetHandleContentsAndIncludeTerminator(v, "x");
    char buf[8] = "zz";
    // The two outgoing lists are chosen by 1 and 2. The values tried here lie on both sides of
    // that range, plus 0.
    for (int16_t which : {int16_t(0), int16_t(3), int16_t(-1)}) {
        EXPECT_EQ(SetOutgoingMessageParameterInList("A", v, which), kBadSelector);
        EXPECT_EQ(SetOutgoingMessageParameterFromStr("A", "x", which), kBadSelector);
        EXPECT_EQ(AppendToOutgoingMessageParameterInList("A", false, v, which), kBadSelector);
        EXPECT_EQ(RemoveOutgoingMessageParameterFromList("A", which), kBadSelector);
        EXPECT_EQ(GetOutgoingMessageParameterInListAsStr("A", buf, 8, which), kBadSelector);
        // These two getters have no room for an error code, so a wrong selector looks just like an
        // absent parameter: four spaces here, a null handle below.
        EXPECT_EQ(GetOutgoingMessageParameterInListAsOSType("A", which), StringToOSType("    "));
        EXPECT_EQ(GetTheOutgoingMessageParameterDataHandleFromList_NotACopy("A", which), nullptr);
        DisposeOutgoingMessageParameterList(which);
    }
    EXPECT_EQ(SetOutgoingMessageParameterFromStr("MSSG", "HOLA", 1), 0);
    // List 2 gets "x" and then the same handle appended, which makes "xx". List 1 must keep
    // "HOLA", so the two lists do not share nodes.
    EXPECT_EQ(SetOutgoingMessageParameterInList("MSSG", v, 2), 0);
    EXPECT_EQ(AppendToOutgoingMessageParameterInList("MSSG", false, v, 2), 0);
    EXPECT_EQ(GetOutgoingMessageParameterInListAsOSType("MSSG", 1), StringToOSType("HOLA"));
    EXPECT_EQ(GetOutgoingMessageParameterInListAsStr("MSSG", buf, 8, 2), 0);
    EXPECT_STREQ(buf, "xx");
    // A result of 1 says that the text was cut: "HOLA" does not fit into 2 bytes. This differs
    // from GetDataFromListAsStr, which returns a length.
    EXPECT_EQ(GetOutgoingMessageParameterInListAsStr("MSSG", buf, 2, 1), 1);
    EXPECT_EQ(Nodes(gOutgoingUserMessageParameterDataNodeList),
              (std::vector<Node>{{"MSSG", "HOLA", false}}));
    EXPECT_EQ(RemoveOutgoingMessageParameterFromList("MSSG", 1), 0);
    // Removing the last node sets the list's head back to null, so no pointer to a disposed node
    // is left behind.
    EXPECT_EQ(gOutgoingUserMessageParameterDataNodeList, nullptr);
    DisposeOutgoingMessageParameterList(2);
    EXPECT_EQ(gOutgoingStdBevaviorMessageParameterDataNodeList, nullptr);
    HostDisposeHandle(v);
}

TEST_F(DataLists, IncomingAndGlobalWrappers)
{
    EXPECT_EQ(SetIncomingMessageParameterFromStr("LAT ", "45.5"), 0);
    char buf[5];
    // The flag means that the text was cut. "45.5" needs 5 bytes with its NUL, so a size of 5
    // gives false and a size of 4 gives true.
    EXPECT_FALSE(GetIncomingMessageParameterInListAsStr("LAT ", buf, 5));
    EXPECT_TRUE(GetIncomingMessageParameterInListAsStr("LAT ", buf, 4));
    FHandle result = HostNewHandle(0);
    EXPECT_EQ(GetIncomingMessageParameterInListAsResultHandle("LAT ", result), 0);
    EXPECT_EQ(HandleText(result), "45.5");
    // An absent parameter is no error, but it empties the result handle: the "45.5" from the call
    // before must not be left in it.
    EXPECT_EQ(GetIncomingMessageParameterInListAsResultHandle("NONE", result), 0);
    EXPECT_EQ(HostGetHandleSize(result), 0);
    EXPECT_NE(GetTheIncomingMessageParameterDataHandleFromList_NotACopy("LAT "), nullptr);
    DisposeIncomingMessageParameterList();
    EXPECT_EQ(gIncomingMessageParameterDataNodeList, nullptr);

    EXPECT_EQ(SetGlobalFromStr("Sys", true, "TRUE"), 0);
    EXPECT_EQ(SetGlobalFromStr("User", false, "KRT1"), 0);
    EXPECT_TRUE(GetGlobalInListAsBoolean("Sys"));
    EXPECT_EQ(GetGlobalInListAsOSType("User"), StringToOSType("KRT1"));
    EXPECT_EQ(GetGlobalInListAsResultHandle("User", result), 0);
    EXPECT_EQ(HandleText(result), "KRT1");
    // The asterisk removes User and passes over the locked Sys. DisposeDataLists, further down,
    // takes the locked node as well.
    EXPECT_EQ(RemoveGlobalFromList("*"), 0);
    EXPECT_EQ(RemoveGlobalFromList("Sys"), kLocked);
    EXPECT_EQ(Nodes(gUserGlobalsDataNodeList), (std::vector<Node>{{"Sys", "TRUE", true}}));
    HostDisposeHandle(result);

    /* Every archive slot is emptied by DisposeDataLists. */
    for (int i = 0; i < kNumArchivedMessages; ++i)
        ASSERT_EQ(SetDataFromStr("MSSG", false, "HOLA",
                                 &gArchivedIncomingMessageParameterDataNodeList[i]), 0);
    DisposeDataLists();
    for (int i = 0; i < kNumArchivedMessages; ++i)
        EXPECT_EQ(gArchivedIncomingMessageParameterDataNodeList[i], nullptr);
    EXPECT_EQ(gUserGlobalsDataNodeList, nullptr);
}

/* The globals carry a name index; it must answer as a walk of the list would,
 * through removals, renames and duplicates. */
TEST_F(DataLists, GlobalsIndexAgreesWithAPlainModel)
{
    std::mt19937 rng(777);
    // A vector allows several entries of one name, as the list does after a rename, and keeps them
    // in order. The search below returns the first of them, as a walk from the head would.
    std::vector<std::pair<std::string, std::string>> model; /* in list order */
    auto find = [&](const std::string& name) {
        return std::find_if(model.begin(), model.end(),
                            [&](const auto& e) { return e.first == name; });
    };
    for (int step = 0; step < 4000; ++step) {
        // With 300 names and 4000 steps, names come back often, so the index has to deal with
        // existing, removed and renamed entries again and again.
        std::string name = "g" + std::to_string(rng() % 300);
        switch (rng() % 10) {
        case 0: {
            // No global in this test is locked, so a removal returns 0 even for an absent name. It
            // takes out all nodes of that name, duplicates included, and the model does the same.
            ASSERT_EQ(RemoveGlobalFromList(name.c_str()), 0);
            model.erase(std::remove_if(model.begin(), model.end(),
                                       [&](const auto& e) { return e.first == name; }),
                        model.end());
            break;
        }
        case 1: {
            std::string to = "g" + std::to_string(rng() % 300);
            auto it = find(name);
            // The target name may already exist, which is how duplicates arise. Only the first
            // node of the old name changes, and it keeps its place, so it can end up before or
            // behind the node that already had the name.
            EXPECT_EQ(RenameDataInList(gUserGlobalsDataNodeList, name.c_str(), to.c_str()),
                      it != model.end());
            if (it != model.end()) it->first = to;
            break;
        }
        case 2:
            // Reached in about one step of 200, so the list has time to fill up before it is
            // emptied.
            if (rng() % 20 == 0) {
                ASSERT_EQ(RemoveGlobalFromList("*"), 0);
                model.clear();
            }
            break;
        default: {
            // The step number gives each set a value of its own, so an answer taken from the wrong
            // node shows up as a wrong number.
            std::string value = std::to_string(step);
            ASSERT_EQ(SetGlobalFromStr(name.c_str(), false, value.c_str()), 0);
            // As in the list, a set changes the first node of the name or adds a new one at the
            // end.
            auto it = find(name);
            if (it == model.end())
                model.emplace_back(name, value);
            else
                it->second = value;
        }
        }
        // A second random name is looked up after each step, so a mistake is caught close to the
        // change that caused it. An absent name must read as an empty text.
        std::string probe = "g" + std::to_string(rng() % 300);
        char buf[32];
        GetGlobalInListAsStr(probe.c_str(), buf, int32_t(sizeof buf));
        auto it = find(probe);
        ASSERT_EQ(std::string(buf), it == model.end() ? "" : it->second) << "step " << step;
    }
    // Lookups reach just the first node of a name. Comparing the whole list with the model also
    // checks the order and the duplicates behind it.
    std::vector<std::string> names;
    for (const Node& n : Nodes(gUserGlobalsDataNodeList)) names.push_back(n.name + "=" + n.value);
    std::vector<std::string> expected;
    for (const auto& e : model) expected.push_back(e.first + "=" + e.second);
    EXPECT_EQ(names, expected);
}

/* ------------------------------------------------------------------------- */
/* Allocation failures                                                        */
/* ------------------------------------------------------------------------- */

/* Runs scenario with the nth allocation failing, n = 1, 2, ... until it runs
 * through: every run gives 0 or -108, leaves a walkable list and, once the
 * list is disposed, nothing behind. */
template <typename Scenario, typename Check>
void EveryAllocationFails(TestHost& host, DataNode** list, Scenario scenario, Check check)
{
    // scenario runs with list as TearDown or the previous round left it, which is empty, and
    // returns its code; check then receives the code and the list, after failed runs too. If a
    // scenario makes five allocations, n = 1 to 5 each make one fail, and n = 6 runs through and
    // ends the loop.
    int32_t handles = host.LiveHandles(), pointers = host.LivePointers();
    for (int64_t n = 1; n < 100; ++n) {
        host.services.FailAllocation(n);
        int16_t err = scenario();
        bool failed = host.services.AllocationFailed();
        // Injection ends before check and the disposal below, so a failure cannot fall into them.
        host.services.FailAllocation(0);
        if (failed)
            EXPECT_EQ(err, kMemFull) << "allocation " << n;
        else
            EXPECT_EQ(err, 0) << "allocation " << n;
        check(err, *list);
        DisposeDataList(list);
        EXPECT_EQ(host.LiveHandles(), handles) << "allocation " << n;
        EXPECT_EQ(host.LivePointers(), pointers) << "allocation " << n;
        if (!failed) return;
    }
    // Reached when an allocation still failed at n = 99, so that a scenario which never finishes
    // is reported instead of looping for ever.
    ADD_FAILURE() << "the scenario never ran through";
}

TEST_F(DataLists, AllocationFailures)
{
    /* A set into a list of two: a failure leaves the old nodes and values. */
    auto prepare = [&] {
        // ASSERT_EQ returns from the function it stands in, here the lambda, which therefore
        // returns nothing; the test itself goes on after such a failure.
        ASSERT_EQ(Set("A", "1"), 0);
        ASSERT_EQ(Set("B", "2"), 0);
    };
    // n lives outside the loop because its final value is checked below.
    int64_t n = 1;
    for (;; ++n) {
        prepare();
        host.services.FailAllocation(n);
        int16_t err = Set("C", "3");
        // The failing allocation may fall into either set, so both codes are kept and judged
        // separately. A run in which one fails and the other succeeds is valid.
        int16_t err2 = Set("A", "changed");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        std::vector<Node> nodes = Nodes(list);
        // The checks below index the first two nodes, so a shorter list has to end the test here.
        ASSERT_GE(nodes.size(), 2u);
        EXPECT_EQ(nodes[1], (Node{"B", "2", false})) << n;
        EXPECT_TRUE(err == 0 || err == kMemFull) << n;
        EXPECT_TRUE(err2 == 0 || err2 == kMemFull) << n;
        // A failed set must leave the old value whole: A reads "changed" or "1", never an empty or
        // partly written text.
        EXPECT_EQ(nodes[0].value, err2 == 0 ? "changed" : "1") << n;
        // C is checked only if its set succeeded. After a failure, A and B have to be intact,
        // while nothing is demanded about what follows them.
        if (err == 0) {
            EXPECT_EQ(nodes.back(), (Node{"C", "3", false})) << n;
        }
        DisposeDataList(&list);
        if (!failed) break;
    }
    // The loop ends at the first n that no allocation reached. A value above 3 shows that at least
    // three runs really had a failure, so the checks above were put to use.
    EXPECT_GT(n, 3) << "allocations were made";

    /* Appending, merging and listing under failure. */
    for (bool merge : {false, true}) {
        // On an empty list a plain append and a merge of "a\rb\r" give the same text, so one check
        // serves both modes. The value is looked at only after success, since a failed run may
        // leave no node to read.
        EveryAllocationFails(
            host, &list, [&] { return Append("L", "a\rb\r", merge); },
            [](int16_t err, DataNode* l) {
                if (err == 0) {
                    EXPECT_EQ(HandleText(l->data), "a\rb\r");
                }
            });
    }
    EveryAllocationFails(
        host, &list,
        [&] {
            int16_t err = Set("A", "1");
            // An early return leaves the node for EveryAllocationFails to dispose; no other handle
            // has been made by this point.
            if (err != 0) return err;
            FHandle result = HostNewHandle(0);
            if (result == nullptr) return kMemFull;
            err = GetDataListInfo(nullptr, result, list);
            // The result is disposed whether the listing worked or not. Otherwise the comparison
            // of live handles would blame the listing for a leak of the test's own.
            HostDisposeHandle(result);
            return err;
        },
        [](int16_t, DataNode*) {});
}

} // namespace
