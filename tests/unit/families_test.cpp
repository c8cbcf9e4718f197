/*
 * families_test.cpp: the families' records and what the frame builds from
 * them: every operation once, in the order callers see, and the lifecycle in
 * the order MENU, KRT1, VSKO, ZEB.
 */
#include "frame/families.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

TEST(Families, PositionsNumberTheOperationsFromOneWithoutGapOrRepeat)
{
    std::vector<std::string> atPosition(size_t(QernOperationCount()) + 1);
    int32_t total = 0;
    for (int32_t f = 0; f < kQernFamilyCount; ++f) {
        const QernFamily* family = kQernFamilies[f];
        for (int32_t i = 0; i < family->operationCount; ++i) {
            const QernOperation& op = family->operations[i];
            ++total;
            ASSERT_GE(op.position, 1) << family->room << ": " << op.name;
            ASSERT_LE(op.position, QernOperationCount()) << family->room << ": " << op.name;
            EXPECT_EQ(atPosition[size_t(op.position)], "")
                << op.name << " and " << atPosition[size_t(op.position)] << " both take "
                << op.position;
            atPosition[size_t(op.position)] = op.name;
            EXPECT_NE(op.handler, nullptr) << op.name;
        }
    }
    EXPECT_EQ(total, QernOperationCount()) << "every family's operations are in the list";
    for (int32_t i = 0; i < QernOperationCount(); ++i)
        EXPECT_EQ(QernOperations()[i].position, i + 1) << QernOperations()[i].name;
}

TEST(Families, RoomsAreNamedOnceAndLifecycleRunsMenuKrt1VskoZeb)
{
    std::set<std::string> rooms;
    std::vector<std::string> withLifecycle;
    for (int32_t f = 0; f < kQernFamilyCount; ++f) {
        const QernFamily* family = kQernFamilies[f];
        ASSERT_NE(family->room, nullptr);
        EXPECT_TRUE(rooms.insert(family->room).second) << family->room << " is listed twice";
        if (family->startup != nullptr || family->idle != nullptr || family->shutdown != nullptr)
            withLifecycle.push_back(family->room);
    }
    /* The menu watch, messaging, the record sets and the map lists. */
    EXPECT_EQ(withLifecycle,
              (std::vector<std::string>{"menus", "messaging", "recordsets", "maplists"}));
}

TEST(Families, EachOperationIsFoundAtItsOwnHandler)
{
    for (int32_t i = 0; i < QernOperationCount(); ++i) {
        const QernOperation& op = QernOperations()[i];
        EXPECT_EQ(FindQernHandler(op.name, int32_t(strlen(op.name))), op.handler) << op.name;
    }
}
