/*
 * newid_test.cpp: new record IDs: the prefix, the base-34 fields and their
 * alphabet, local time, the counter and its wrap.
 */
#include "recordsets/recordsets.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_host.h"

namespace {

using qern::test::TestHost;

// Under UTC0 this instant is second 0 of an ID's seconds field, so a case can add to it the very
// count it expects.
const time_t k2000Utc = 946684800; /* 2000-01-01 00:00:00 UTC */

/* Runs the test in a time zone of its choosing and restores the old one. */
class NewID : public ::testing::Test {
protected:
    TestHost host;
    std::string oldTZ;
    bool hadTZ = false;

    void SetUp() override
    {
        // The old value is copied before UseTimeZone overwrites it, since the pointer from getenv
        // may not survive setenv. hadTZ keeps an unset TZ apart from an empty one, which means
        // something else to the C library.
        const char* tz = getenv("TZ");
        hadTZ = tz != nullptr;
        if (hadTZ)
            oldTZ = tz;
        UseTimeZone("UTC0");
        host.now = k2000Utc;
        host.ticks = 0;
    }
    void TearDown() override
    {
        if (hadTZ)
            setenv("TZ", oldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void UseTimeZone(const char* tz)
    {
        // setenv alone need not reach the C library's time conversions; tzset makes it read TZ
        // again.
        setenv("TZ", tz, 1);
        tzset();
    }
    std::string New(const std::string& prefix = "P") { return host.Call("VSKONewID", prefix); }
};

TEST(Base34, Digits)
{
    // Digits are right-aligned and filled up with 0: 100 = 2 * 34 + 32 and digit 32 is Y, hence
    // 02Y. 39303 is 34^3 - 1, the most that three digits hold.
    const struct { uint32_t value; int32_t width; const char* text; } cases[] = {
        {100, 3, "02Y"},
        {39303, 3, "ZZZ"},
        {34, 3, "010"},
        {0, 1, "0"},
        {33, 1, "Z"},
        {35, 1, "1"},        /* only the lowest digits are written */
        {17, 1, "H"},
        {18, 1, "J"},        /* no I */
        {22, 1, "N"},
        {23, 1, "P"},        /* no O */
        {4294967295u, 8, "02SHZKMH"},
        {4294967295u, 12, "02SHZKMH"}, /* wider than 8 is 8 */
        {1544804416u + 5, 6, "000005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " width " + std::to_string(c.width));
        char out[16];
        // The filler makes a missing terminator show up in the string comparison.
        memset(out, '#', sizeof out);
        GetNumAsBase34Str(c.value, out, c.width);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(NewID, Prefixes)
{
    const struct { const char* param; const char* prefix; } cases[] = {
        {"", "00000000"},
        {"AB", "AB000000"},
        {"ABCDEFGHIJ", "ABCDEFGH"},
        {"ab cd", "ab cd000"}, /* kept as given, case and blanks too */
        {"12345678", "12345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        std::string id = New(c.param);
        ASSERT_EQ(id.size(), 20u) << id;
        EXPECT_EQ(id.substr(0, 8), c.prefix);
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(NewID, Layout)
{
    host.now = k2000Utc + 100;
    host.ticks = 39304 + 34;
    // The counter is raised before it is written: 99 becomes 100, which is 02Y. The ticks keep
    // their lowest three digits, so 39304 + 34 leaves 34, written 010.
    gNewIDCounter = 99;
    EXPECT_EQ(New("VSK"), "VSK00000" "00002Y" "02Y" "010");
    EXPECT_EQ(gNewIDCounter, 100u);
}

TEST_F(NewID, SecondsCountInLocalTime)
{
    // 3600 = 3 * 34^2 + 3 * 34 + 30, hence 00033W. In the AEST case January is summer time,
    // UTC+11, so 14:00 UTC on 31 December is 01:00 local on 1 January.
    const struct { const char* tz; time_t now; const char* seconds; } cases[] = {
        {"UTC0", k2000Utc, "000000"},
        {"UTC0", k2000Utc + 3600, "00033W"},
        {"CET-1", k2000Utc, "00033W"},        /* 01:00 local on the first day */
        {"EST5", k2000Utc + 5 * 3600, "000000"},
        /* the zone decides whether its own midnight falls in summer time */
        {"CET-1CEST,M3.5.0,M10.5.0/3", k2000Utc, "00033W"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", k2000Utc - 10 * 3600, "00033W"},
        {"UTC0", 0, "000000"},                /* before 2000 counts as 0 */
        {"UTC0", k2000Utc + 1544804416 + 5, "000005"}, /* December 2048: six digits wrap */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.now));
        UseTimeZone(c.tz);
        host.now = c.now;
        // Well below the wrap, which would add a second to the field under test.
        gNewIDCounter = 7;
        EXPECT_EQ(New().substr(8, 6), c.seconds);
    }
}

TEST_F(NewID, SecondsStopAtTheTopOfTheRange)
{
    uint32_t s = 0;
    // More seconds than 32 bits hold: the result stays at 2^32 - 1 instead of wrapping.
    host.now = k2000Utc + time_t(5000000000LL);
    SecondsSince2000(&s);
    EXPECT_EQ(s, 4294967295u);
}

TEST_F(NewID, CallsOfTheSameSecondDifferInTheCounter)
{
    gNewIDCounter = 0;
    std::string a = New(), b = New();
    EXPECT_EQ(a.substr(0, 14), b.substr(0, 14));
    EXPECT_EQ(a.substr(14, 3), "001");
    EXPECT_EQ(b.substr(14, 3), "002");
    EXPECT_EQ(a.substr(17), b.substr(17)); /* same tick */
}

TEST_F(NewID, CounterWrapBumpsTheSeconds)
{
    host.now = k2000Utc + 100;
    // One step below the top: the first call writes 39303 as ZZZ, the second goes on at 1, not 0.
    // The added second keeps the wrapped ID apart from an earlier one with counter 001 in the same
    // second.
    gNewIDCounter = 39302;
    std::string last = New();
    EXPECT_EQ(last.substr(8, 9), "00002Y" "ZZZ");
    std::string wrapped = New();
    EXPECT_EQ(wrapped.substr(8, 9), "00002Z" "001"); /* one second more, for this ID only */
    std::string next = New();
    EXPECT_EQ(next.substr(8, 9), "00002Y" "002");
}

TEST_F(NewID, NoIOrOInTheCodedFields)
{
    const std::string alphabet = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::set<char> seen;
    for (uint32_t k = 0; k < 3000; ++k) {
        host.now = k2000Utc + time_t(k) * 7919 * 13;
        host.ticks = k * 104729u;
        std::string id = New("IOIOIOIO");
        ASSERT_EQ(id.size(), 20u);
        for (size_t i = 8; i < 20; ++i) {
            ASSERT_NE(alphabet.find(id[i]), std::string::npos) << id;
            seen.insert(id[i]);
        }
    }
    // All 34 digits have to turn up, so a coder that reaches only part of the alphabet fails too.
    EXPECT_EQ(seen.size(), alphabet.size());
    EXPECT_TRUE(host.TakeAlerts().empty());
}

} // namespace
