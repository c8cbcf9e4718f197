/*
 * reset_test.cpp: QernResetForTests leaves the plug-in as if just loaded:
 * every family's sets, records and flags gone, and no handle or pointer block
 * of the host still held.
 */
#include <gtest/gtest.h>

#include "frame/reset.h"
#include "test_host.h"

using qern::test::TestHost;

// The test fills the plug-in with state, checks that the host sees memory held, resets, and then
// asks the plug-in itself whether anything is left. Counting blocks alone would miss plain flags,
// such as the right to edit or the silenced alerts.
TEST(Reset, EveryFamilysStateIsDisposed)
{
    TestHost host;
    // The steps depend on their order. The first found set becomes the saved set, the second a
    // boolean set, and the third stays as the found set, so all three kinds exist when the reset
    // comes.
    struct Step {
        const char* name;
        const char* param;
    } state[] = {
        {"VSKO_InitFoundSet", "3"},
        {"VSKO_SetNextFoundID", "A"},
        {"VSKO_TransferFoundSetToSavedSet", ""},
        {"VSKO_InitFoundSet", "2"},
        {"VSKO_SetNextFoundID", "B"},
        {"VSKO_TransferFoundSetToBooleanSet", "3"},
        {"VSKO_InitFoundSet", "2"},
        {"VSKO_SetNextFoundID", "C"},
        {"VSKO_SetDovaLookupInfo", "CB1|CN2|7664-93-9|Sulfuric acid|"},
        {"VSKO_SetDovaLinkInfo", "R1|MSDS|CB1|7664-93-9|Sulfuric acid"},
        {"VSKO_SetUserIsAllowedToEdit", "false"},
        {"KRT1SetNoUserInterface", "true"},
        {"VSKOCalculatePlumeDistance", "G|1|1|100|3|||||1|2|O|D|1|5|1|||1|10"},
    };
    for (const Step& s : state)
        host.Call(s.name, s.param);
    // If the steps held no memory, the zero counts after the reset would prove nothing.
    ASSERT_GT(host.LiveHandles() + host.LivePointers(), 0) << "the steps keep state";

    QernResetForTests();
    EXPECT_EQ(host.LiveHandles(), 0);
    EXPECT_EQ(host.LivePointers(), 0);
    struct Check {
        const char* name;
        const char* param;
        const char* expected;
    } fresh[] = {
        {"VSKO_GetNumFoundIDs", "", "0"},
        {"VSKO_GetDovaLookupInfo", "CAS_NUMBER", ""},
        {"VSKO_GetDovaLinkInfo", "RECORDID", ""},
        {"VSKO_UserIsAllowedToEdit", "", "TRUE"},
    };
    for (const Check& c : fresh)
        EXPECT_EQ(host.Call(c.name, c.param), c.expected) << c.name;
    // The saved set cannot be counted directly, so it is moved to the found set and counted there.
    host.Call("VSKO_TransferSavedSetToFoundSet", "");
    EXPECT_EQ(host.Call("VSKO_GetNumFoundIDs", ""), "0") << "the saved set is gone";
    host.Call("VSKO_MakeFoundSetFromBooleanSets", "OR");
    EXPECT_EQ(host.Call("VSKO_GetNumFoundIDs", ""), "0") << "the boolean sets are gone";
    // Alerts left by earlier calls are drained first, so the count of one below belongs to this
    // message alone.
    host.TakeAlerts();
    host.Call("KRT1ShowMessage", "shown");
    EXPECT_EQ(host.TakeAlerts().size(), 1u) << "alerts are shown again";
    // The queries above may have created new state, so it is dropped while the host is still
    // alive.
    QernResetForTests();
}
