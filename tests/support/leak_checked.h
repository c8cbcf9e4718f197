/*
 * leak_checked.h: the unit tests' leak-checking fixture. A test runs on a
 * fresh TestHost; the host's live handles and pointers are counted when the
 * test starts and must be the same when it ends, after the fixture has given
 * back, in Release(), what the plug-in may rightly keep between calls.
 * Allocation failures are switched off before Release(), so that giving back
 * never fails. A fixture with more to check at the end overrides TearDown and
 * calls LeakCheckedTest::TearDown first.
 */
#ifndef QERN_TEST_LEAK_CHECKED_H
#define QERN_TEST_LEAK_CHECKED_H

#include <gtest/gtest.h>

#include "test_host.h"

namespace qern::test {

class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepare();
        handles0 = host.LiveHandles();
        pointers0 = host.LivePointers();
    }

    void TearDown() override
    {
        host.services.FailAllocation(0);
        Release();
        EXPECT_EQ(host.LiveHandles(), handles0) << "handles leaked";
        EXPECT_EQ(host.LivePointers(), pointers0) << "pointers leaked";
    }

    /* Before the count: the state the test starts from. */
    virtual void Prepare() {}
    /* Before the check: what the plug-in keeps between calls, given back. */
    virtual void Release() {}

    TestHost host;
    /* The counts when the test started, for checks on the way. */
    int32_t handles0 = 0;
    int32_t pointers0 = 0;
};

} // namespace qern::test

#endif
