/*
 * failed_call_test.cpp: a call that fails for want of memory has no effect.
 * Each case builds some state, then runs one operation with its Nth
 * allocation failing, for N = 1, 2, ... until the call no longer reaches the
 * failure. Whenever the failure was reached and reported, the family's state
 * must be what it was before the call (or, where an operation's failure is
 * defined to empty a set or a store, may be what failedSetup leaves), and the result
 * empty or the operation's failure word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/reset.h"
#include "recordsets/recordsets.h"
#include "test_host.h"

using qern::test::TestHost;

namespace {

std::string SetText(const FoundSet& set)
{
    std::string s = std::to_string(set.numIDs) + ":";
    for (int32_t i = 0; i < set.numIDs && set.ids != nullptr; ++i)
        s += std::string(set.ids[i].idStr) + ",";
    return s;
}

std::string RecordText(FHandle h)
{
    if (h == nullptr)
        return "none";
    return std::string(*h, size_t(HostGetHandleSize(h)));
}

/* Everything the families keep between calls, as text. */
std::string State()
{
    std::string s = "found " + SetText(gFoundSet) + " saved " + SetText(gSavedSet);
    for (const FoundSet& b : gBooleanSet)
        s += " boolean " + SetText(b);
    s += " lookup " + RecordText(gDovaLookupInfoH) + " link " + RecordText(gDovaLinkInfoH);
    s += " counter " + std::to_string(gNewIDCounter);
    s += " edit " + std::to_string(int(gUserIsAllowedToEdit));
    return s;
}

struct Step {
    const char* name;
    const char* param;
};

struct Case {
    const char* label;
    std::vector<Step> setup;
    Step call;
    /* The state a failure leaves, built from nothing: the found set emptied
     * by a failed Init, Copy or combination, a store emptied by a failed
     * Set. Without it, the state before the call. */
    std::vector<Step> failedSetup = {};
    bool definedFailureState = false;
    /* A read whose result is complete before a later step fails (a result
     * handle that will not shrink to its text) may keep it. */
    bool resultMayStand = false;
};

const char kPlume[] = "NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles";

const Case kCases[] = {
    {"add a found ID", {{"VSKO_InitFoundSet", "2"}, {"VSKO_SetNextFoundID", "A"}},
     {"VSKO_SetNextFoundID", "B"}},
    {"add a found ID past the announced count",
     {{"VSKO_InitFoundSet", "1"}, {"VSKO_SetNextFoundID", "A"}}, {"VSKO_SetNextFoundID", "B"}},
    {"add a found ID without a set", {}, {"VSKO_SetNextFoundID", "A"}},
    {"start a found set over one", {{"VSKO_InitFoundSet", "2"}, {"VSKO_SetNextFoundID", "A"}},
     {"VSKO_InitFoundSet", "5"}, {}, true},
    {"remove repeats",
     {{"VSKO_InitFoundSet", "3"}, {"VSKO_SetNextFoundID", "A"}, {"VSKO_SetNextFoundID", "B"},
      {"VSKO_SetNextFoundID", "A"}},
     {"VSKO_RemoveDuplicateFoundIDs", ""}},
    {"park in a boolean set", {{"VSKO_InitFoundSet", "1"}, {"VSKO_SetNextFoundID", "A"}},
     {"VSKO_TransferFoundSetToBooleanSet", "2"}},
    {"OR of boolean sets",
     {{"VSKO_InitFoundSet", "2"}, {"VSKO_SetNextFoundID", "A"}, {"VSKO_SetNextFoundID", "B"},
      {"VSKO_TransferFoundSetToBooleanSet", "1"}, {"VSKO_InitFoundSet", "2"},
      {"VSKO_SetNextFoundID", "C"}, {"VSKO_SetNextFoundID", "B"},
      {"VSKO_TransferFoundSetToBooleanSet", "2"}, {"VSKO_InitFoundSet", "1"},
      {"VSKO_SetNextFoundID", "Z"}},
     {"VSKO_MakeFoundSetFromBooleanSets", "OR"}, {}, true},
    {"AND of boolean sets",
     {{"VSKO_InitFoundSet", "2"}, {"VSKO_SetNextFoundID", "A"}, {"VSKO_SetNextFoundID", "B"},
      {"VSKO_TransferFoundSetToBooleanSet", "1"}, {"VSKO_InitFoundSet", "2"},
      {"VSKO_SetNextFoundID", "B"}, {"VSKO_TransferFoundSetToBooleanSet", "2"}},
     {"VSKO_MakeFoundSetFromBooleanSets", "AND"}},
    {"save the found set", {{"VSKO_InitFoundSet", "1"}, {"VSKO_SetNextFoundID", "A"}},
     {"VSKO_TransferFoundSetToSavedSet", ""}},
    {"copy the saved set back",
     {{"VSKO_InitFoundSet", "1"}, {"VSKO_SetNextFoundID", "A"},
      {"VSKO_TransferFoundSetToSavedSet", ""}, {"VSKO_InitFoundSet", "1"},
      {"VSKO_SetNextFoundID", "B"}},
     {"VSKO_CopySavedSetToFoundSet", ""},
     {{"VSKO_InitFoundSet", "1"}, {"VSKO_SetNextFoundID", "A"},
      {"VSKO_TransferFoundSetToSavedSet", ""}},
     true},
    {"take the saved set back",
     {{"VSKO_InitFoundSet", "1"}, {"VSKO_SetNextFoundID", "A"},
      {"VSKO_TransferFoundSetToSavedSet", ""}},
     {"VSKO_TransferSavedSetToFoundSet", ""}},
    {"read found IDs", {{"VSKO_InitFoundSet", "2"}, {"VSKO_SetNextFoundID", "A"},
                        {"VSKO_SetNextFoundID", "B"}},
     {"VSKO_GetFoundID", "1|2"}, {}, false, true},
    {"a new ID", {{"VSKONewID", "CHEM"}}, {"VSKONewID", "CHEM"}},
    {"store a lookup record", {{"VSKO_SetDovaLookupInfo", "CB1|CN2|7664-93-9|Sulfuric acid|"}},
     {"VSKO_SetDovaLookupInfo", "CB9|CN9|67-64-1|Acetone|L"}, {}, true},
    {"store a link record", {{"VSKO_SetDovaLinkInfo", "R1|MSDS|CB1|7664-93-9|Sulfuric acid"}},
     {"VSKO_SetDovaLinkInfo", "R2|MSDS|CB9|67-64-1|Acetone"}, {}, true},
    {"read a lookup field", {{"VSKO_SetDovaLookupInfo", "CB1|CN2|7664-93-9|Sulfuric acid|"}},
     {"VSKO_GetDovaLookupInfo", "CHEMICALNAME"}},
    {"plume distance", {}, {"VSKOCalculatePlumeDistance", kPlume}},
    {"plume points", {}, {"VSKOGetPlumePoints", kPlume}},
    {"reactivity codes", {}, {"VSKO_GetReactivityCodes", "1 2|3"}},
    {"reactivity text", {}, {"VSKO_ReactivityCodesToText", "HG"}},
    {"a line of a text", {}, {"KRT1GetNthLine", "2|a\rb\rc"}},
    {"extended characters", {}, {"KRT1SuppressExtendedAscii", "Gr\x9f\xa7" "e"}},
    {"field contents", {}, {"KRT1FieldContentsToMerText", "a\rb\tc"}},
    {"a character", {}, {"KRT1Ascii2Char", "142"}},
};

TEST(FailedCall, LeavesNoEffectBehind)
{
    TestHost host;
    for (const Case& c : kCases) {
        for (int64_t n = 1;; ++n) {
            ASSERT_LT(n, 200) << c.label << ": the call never completed";
            QernResetForTests();
            for (const Step& s : c.setup)
                host.Call(s.name, s.param);
            std::string before = State(), expected = before;
            if (c.definedFailureState) {
                QernResetForTests();
                for (const Step& s : c.failedSetup)
                    host.Call(s.name, s.param);
                expected = State();
                QernResetForTests();
                for (const Step& s : c.setup)
                    host.Call(s.name, s.param);
            }
            host.TakeAlerts();
            host.services.FailAllocation(n);
            std::string result = host.Call(c.call.name, c.call.param);
            bool reached = host.services.AllocationFailed();
            host.services.FailAllocation(0);
            std::vector<std::string> alerts = host.TakeAlerts();
            if (!reached)
                break;
            if (alerts.empty())
                continue; /* a failure the call got past (a faster path, a retry) */
            std::string after = State();
            EXPECT_TRUE(after == before || after == expected)
                << c.label << ", allocation " << n << " failed:\n  after  " << after
                << "\n  before " << before << "\n  or     " << expected;
            EXPECT_TRUE(result == "" || result == "Error" || c.resultMayStand)
                << c.label << ", allocation " << n << " failed: result " << result;
        }
    }
    QernResetForTests();
    EXPECT_EQ(host.LiveHandles(), 0);
    EXPECT_EQ(host.LivePointers(), 0);
}

} // namespace
