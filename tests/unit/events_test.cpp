/*
 * events_test.cpp: event objects: parameters by keyword and by position, a
 * keyword given again replacing its value in place, however many there are.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/events.h"

namespace {

// The parameter type accepts only literals of four characters plus the terminator. The first
// character lands in the top byte, so "misc" gives 0x6D697363. Going through uint8_t keeps a
// character above 0x7F from spreading sign bits over the others.
constexpr OSType Code(const char (&s)[5])
{
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

std::string ValueOf(const EV_Event* ev, OSType keyword)
{
    const void* data = nullptr;
    int32_t size = 0;
    OSType type = 0;
    if (EV_GetParam(ev, keyword, &type, &data, &size) != 0)
        return "<none>";
    return std::string(static_cast<const char*>(data), size_t(size));
}

TEST(Events, AKeywordGivenAgainKeepsItsPlaceAndTakesTheNewValue)
{
    /* Below and above the point where a keyword index is used. */
    const int32_t counts[] = {1, 7, 8, 9, 100, 1000, 5000};
    for (int32_t n : counts) {
        EV_Event* ev = nullptr;
        ASSERT_EQ(EV_Create(Code("QERN"), Code("AEVT"), Code("KRT1"), &ev), 0);
        for (int32_t i = 0; i < n; ++i) {
            std::string v = "v";
            v += std::to_string(i);
            // The step of 7919 keeps the keywords distinct, and even 4999 steps stay within a
            // signed 32-bit value. The string v is gone after this pass, so the values checked
            // later must be held by the event.
            ASSERT_EQ(EV_PutParam(ev, OSType(0x41000000 + i * 7919), kEV_TypeText, v.data(),
                                  int32_t(v.size())),
                      0);
        }
        ASSERT_EQ(EV_CountParams(ev), n);
        // First, middle and last places are replaced: 0, 3 and 6 for seven parameters. With one
        // parameter the three coincide, and it is replaced three times.
        int32_t again[] = {0, n / 2, n - 1};
        for (int32_t i : again)
            ASSERT_EQ(EV_PutParam(ev, OSType(0x41000000 + i * 7919), kEV_TypeText, "new", 3), 0);
        EXPECT_EQ(EV_CountParams(ev), n) << n << " parameters: a repeat adds none";
        for (int32_t i = 0; i < n; ++i) {
            OSType key = 0;
            const void* data = nullptr;
            int32_t size = 0;
            // Positions count from 1, hence i + 1. Checking the keyword as well as the value shows
            // that a replacement did not move its parameter.
            ASSERT_EQ(EV_GetNthParam(ev, i + 1, &key, nullptr, &data, &size), 0);
            ASSERT_EQ(key, OSType(0x41000000 + i * 7919)) << n << " parameters, position " << i;
            bool replaced = i == 0 || i == n / 2 || i == n - 1;
            std::string expected = replaced ? "new" : "v";
            if (!replaced)
                expected += std::to_string(i);
            ASSERT_EQ(std::string(static_cast<const char*>(data), size_t(size)), expected)
                << n << " parameters, position " << i;
            ASSERT_EQ(ValueOf(ev, key), expected) << n << " parameters, keyword at " << i;
        }
        // This keyword is larger than the ones put in, so the lookup must end in a miss whatever
        // the number of parameters.
        EXPECT_EQ(ValueOf(ev, Code("none")), "<none>") << n << " parameters";
        EV_Dispose(ev);
    }
}

TEST(Events, KeywordsThatCollideAreAllFound)
{
    /* Keywords that differ only in their high bits share index slots. */
    EV_Event* ev = nullptr;
    ASSERT_EQ(EV_Create(Code("QERN"), Code("AEVT"), Code("KRT1"), &ev), 0);
    // Shifting by 26 leaves only the top six bits in use, so the 64 values fill them exactly
    // without overflow, and keyword 0 is among them.
    for (uint32_t i = 0; i < 64; ++i) {
        std::string v = std::to_string(i);
        ASSERT_EQ(EV_PutParam(ev, i << 26, kEV_TypeText, v.data(), int32_t(v.size())), 0);
    }
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(ValueOf(ev, i << 26), std::to_string(i)) << "keyword " << (i << 26);
    EV_Dispose(ev);
}

} // namespace

namespace {

// Tells which handler ran last: 0 for none, 1 for Exact, 2 for Wild. It is reset before each
// delivery so an earlier case cannot answer for a later one.
int sLastHandler = 0;
int16_t Exact(const EV_Event*, void*) { sLastHandler = 1; return 0; }
int16_t Wild(const EV_Event*, void*) { sLastHandler = 2; return 0; }

} // namespace

TEST(Events, AWildCardHandlerTakesWhatNoOwnHandlerTakes)
{
    const OSType kQERN = Code("QERN"), kAEVT = Code("AEVT"), kMisc = Code("misc"), kDosc = Code("dosc");
    struct Case { OSType evClass, evID; bool wildInstalled; int16_t result; int handler; };
    // The order matters: the wild card stays installed once a case asks for it, so the cases
    // without it must come first.
    const Case cases[] = {
        {kQERN, kAEVT, false, 0, 1},     /* its own handler */
        {kMisc, kDosc, false, -1708, 0}, /* none */
        {kQERN, kAEVT, true, 0, 1},      /* its own handler before the wild card */
        {kMisc, kDosc, true, 0, 2},      /* the wild card */
        {kQERN, kDosc, true, 0, 2},      /* a class with another ID: the wild card */
    };
    ASSERT_EQ(EV_InstallHandler(kQERN, kAEVT, Exact, nullptr), 0);
    for (const Case& c : cases) {
        if (c.wildInstalled) {
            // The last three cases each install the same handler again, and each repeat must
            // succeed too.
            ASSERT_EQ(EV_InstallHandler(kEV_WildCard, kEV_WildCard, Wild, nullptr), 0);
        }
        EV_Event* ev = nullptr;
        ASSERT_EQ(EV_CreateReceived(c.evClass, c.evID, Code("KRT1"), 0, &ev), 0);
        sLastHandler = 0;
        EXPECT_EQ(EV_Deliver(ev), c.result);
        EXPECT_EQ(sLastHandler, c.handler);
        EV_Dispose(ev);
    }
    // Handlers are not tied to an event object, so disposing of the events does not remove them;
    // they are taken out here to keep them from later tests.
    EV_RemoveHandler(kEV_WildCard, kEV_WildCard);
    EV_RemoveHandler(kQERN, kAEVT);
}
