/*
 * operations_doc_test.cpp: docs/operations.md, the reference page of the
 * operations, has one entry ("### NAME") for every operation of the families'
 * list and none for an operation the list does not hold, in the order callers
 * see them (the order of the bundle's Operations.txt).
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    for (int32_t i = 0; i < QernOperationCount(); ++i) {
        std::string name = QernOperations()[i].name;
        table.insert(name);
        size_t count = entries.count(name);
        EXPECT_EQ(count, 1u) << name << " has " << count << " entries in " << kPage
                             << " (wanted one \"### " << name << "\")";
    }
    for (const auto& [name, line] : entries)
        EXPECT_TRUE(table.count(name) == 1)
            << kPage << ":" << line << ": \"" << name << "\" is not an operation of the families' list";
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

TEST(OperationsPage, EntriesStandInTheOrderCallersSee)
{
    std::ifstream in(kPage);
    std::string line;
    std::vector<std::string> page;
    while (std::getline(in, line))
        if (line.rfind("### ", 0) == 0)
            page.push_back(line.substr(4, line.find_last_not_of(" \r") - 3));
    std::vector<std::string> list;
    for (int32_t i = 0; i < QernOperationCount(); ++i)
        list.push_back(QernOperations()[i].name);
    EXPECT_EQ(page, list);
}
