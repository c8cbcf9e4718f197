/*
 * name_hash_test.cpp: the hashed name index gives the answers of comparing
 * whole names in list order, for the operation list and for small lists of
 * short and repeated names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/families.h"
#include "frame/lookup.h"
#include "frame/name_hash.h"

namespace {

/* The position of the first listed name equal to probe, byte for byte. */
int32_t LinearFind(const std::vector<const char*>& names, const std::string& probe)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] != nullptr && probe == names[i])
            return int32_t(i);
    return NameHash::kNotFound;
}

/* Every name, and the names one step away from it: each prefix, each
 * character changed in case, raised by one or given its high bit, a character
 * added or a NUL put in anywhere. */
std::vector<std::string> NearMisses(const std::vector<const char*>& names)
{
    std::vector<std::string> probes = {"", "\xFF", std::string(200, 'K'), std::string(95, 'V')};
    for (const char* listed : names) {
        if (listed == nullptr)
            continue;
        std::string name = listed;
        probes.push_back(name);
        for (size_t k = 0; k < name.size(); ++k) {
            probes.push_back(name.substr(0, k));
            std::string changed = name;
            changed[k] = char(changed[k] ^ 0x20);
            probes.push_back(changed);
            changed[k] = char(name[k] + 1);
            probes.push_back(changed);
            changed[k] = char(name[k] | 0x80);
            probes.push_back(changed);
            probes.push_back(name.substr(0, k) + '\0' + name.substr(k));
            probes.push_back(name.substr(0, k) + 'x' + name.substr(k));
        }
        probes.push_back(name + '\0');
        probes.push_back(name + "x");
        probes.push_back(name + name);
    }
    return probes;
}

void ExpectSameAnswers(const std::vector<const char*>& names)
{
    NameHash index;
    index.Build(names.data(), int32_t(names.size()));
    for (const std::string& probe : NearMisses(names))
        EXPECT_EQ(index.Find(probe.data(), int32_t(probe.size())), LinearFind(names, probe))
            << "'" << probe << "' (" << probe.size() << " bytes)";
}

TEST(NameHash, FindsEveryOperationAtItsPositionAndNoNearMiss)
{
    std::vector<const char*> names;
    for (int32_t i = 0; i < QernOperationCount(); ++i)
        names.push_back(QernOperations()[i].name);
    ASSERT_EQ(names.size(), 118u);
    NameHash index;
    index.Build(names.data(), int32_t(names.size()));
    for (int32_t i = 0; i < QernOperationCount(); ++i)
        EXPECT_EQ(index.Find(names[size_t(i)], int32_t(strlen(names[size_t(i)]))), i) << names[size_t(i)];
    ExpectSameAnswers(names);
    /* The dispatcher's index over the families' list answers the same. */
    for (const std::string& probe : NearMisses(names))
        EXPECT_EQ(FindOperationName(probe.data(), int32_t(probe.size())), LinearFind(names, probe))
            << "'" << probe << "'";
}

TEST(NameHash, ShortNamesEmptyNamesAndRepeatsKeepListOrder)
{
    /* Shorter than the eight bytes the hash reads at once, the empty name,
     * names that differ only in their last byte or in length, a repeat (its
     * first position is found) and a gap. */
    ExpectSameAnswers({"A", "B", "AB", "ABCDEFG", "ABCDEFGH", "ABCDEFGI", "", "AB", nullptr,
                       "ABCDEFGHIJK", "ABCDEFGHIJKL", "XBCDEFGHIJKL", "ABCDEFGHIJKLMNOPQRSTU"});
}

TEST(NameHash, NullNameNegativeLengthAndARebuild)
{
    const char* first[] = {"KRT1TabChar", "KRT1ReturnChar"};
    const char* second[] = {"KRT1ReturnChar"};
    NameHash index;
    EXPECT_EQ(index.Find("KRT1TabChar", 11), NameHash::kNotFound) << "nothing built yet";
    index.Build(first, 2);
    EXPECT_EQ(index.Find("KRT1TabChar", 11), 0);
    EXPECT_EQ(index.Find(nullptr, 0), NameHash::kNotFound);
    EXPECT_EQ(index.Find("KRT1TabChar", -1), NameHash::kNotFound);
    EXPECT_EQ(index.Find("KRT1TabChar", 4), NameHash::kNotFound) << "a prefix";
    index.Build(second, 1);
    EXPECT_EQ(index.Find("KRT1TabChar", 11), NameHash::kNotFound) << "the old list is gone";
    EXPECT_EQ(index.Find("KRT1ReturnChar", 14), 0);
}

TEST(NameHash, AFullListIsFoundWhole)
{
    /* As many names as the index holds, all alike but for a counter. */
    std::vector<std::string> texts;
    for (int32_t i = 0; i < NameHash::kMaxNames; ++i)
        texts.push_back("VSKO_Operation" + std::to_string(i));
    std::vector<const char*> names;
    for (const std::string& t : texts)
        names.push_back(t.c_str());
    NameHash index;
    index.Build(names.data(), int32_t(names.size()));
    for (int32_t i = 0; i < NameHash::kMaxNames; ++i)
        EXPECT_EQ(index.Find(names[size_t(i)], int32_t(texts[size_t(i)].size())), i);
    EXPECT_EQ(index.Find("VSKO_Operation512", 17), NameHash::kNotFound);
}

} // namespace
