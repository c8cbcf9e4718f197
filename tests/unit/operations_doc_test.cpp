/*
 * operations_doc_test.cpp: docs/operations.md, the reference page of the
 * operations, has one entry ("### NAME") for every operation in the dispatch
 * table and none for an operation the table does not hold.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "frame/dispatch.h"

namespace {

const char kPage[] = QERN_SOURCE_BUNDLE "/../docs/operations.md";

/* The entries of the page: name → the line of its heading. */
std::multimap<std::string, int> Entries(const std::string& path)
{
    std::multimap<std::string, int> out;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("### ", 0) != 0)
            continue;
        std::string name = line.substr(4);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\r'))
            name.pop_back();
        out.emplace(name, number);
    }
    return out;
}

} // namespace

TEST(OperationsPage, HasOneEntryForEveryOperationAndNoOther)
{
    std::ifstream probe(kPage);
    ASSERT_TRUE(probe.good()) << "cannot read " << kPage;
    std::multimap<std::string, int> entries = Entries(kPage);
    ASSERT_FALSE(entries.empty()) << "no \"### NAME\" entries in " << kPage;

    std::set<std::string> table;
    for (int32_t i = 0; i < gQernOperationCount; ++i) {
        std::string name = gQernOperations[i].name;
        table.insert(name);
        size_t count = entries.count(name);
        EXPECT_EQ(count, 1u) << name << " has " << count << " entries in " << kPage
                             << " (wanted one \"### " << name << "\")";
    }
    for (const auto& [name, line] : entries)
        EXPECT_TRUE(table.count(name) == 1)
            << kPage << ":" << line << ": \"" << name << "\" is not an operation of the dispatch table";
}

TEST(OperationsPage, EntriesStandUnderTheirFamily)
{
    /* The family is the name's prefix; the page's "## " headings name it. */
    std::ifstream in(kPage);
    std::string line, family;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("## ", 0) == 0)
            family = line.substr(3, line.find(' ', 3) - 3);
        else if (line.rfind("### ", 0) == 0) {
            EXPECT_EQ(line.compare(4, family.size(), family), 0)
                << kPage << ":" << number << ": " << line.substr(4) << " stands under the "
                << family << " family";
        }
    }
}
