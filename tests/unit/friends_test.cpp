/*
 * friends_test.cpp: the friend table, the KRT1 module's start-up globals and
 * goodbyes, finding and launching peers (by a friend's path, by the default
 * installation path under the Applications folder), bringing forward, and
 * the standard replies. Over a temporary volume and a processes double that
 * records launches; the events the plug-in sends land in host.sent.
 */
#include "messaging/friends.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/relpath.h"
#include "files_fixture.h"
#include "messaging_fixture.h"

namespace {

using namespace qern::test;

// One call of the launch callback, copied into strings because the path pointer belongs to the
// caller and need not outlive the call. The signature is kept as text so that tests can compare it
// with plain literals.
struct Launch {
    std::string posixPath;
    std::string signature;
    int32_t flags;
};

/* The volume comes first: start-up reads the application's name and path. */
struct VolumeFirst {
    // Members are constructed before the constructor body and destroyed after the destructor body,
    // so both calls run while the volume exists.
    VolumeFirst() { ForgetAppFullPathName(); }
    ~VolumeFirst() { ForgetAppFullPathName(); }
    TempVolume vol;
};

// Bases are constructed in the order they are listed and destroyed in reverse, so the volume is
// there before MessagingTest is set up and stays until it has been torn down. Swapping the two
// bases would break that.
struct Friends : VolumeFirst, MessagingTest {
    std::vector<Launch> launches;
    // The value the launch double returns. Anything but 0 still records the attempt but leaves the
    // signature out of apps.running, so the peer goes on counting as not running.
    int16_t launchResult = 0;

    Friends()
    {
        // The callbacks are lambdas without captures, as plain function pointers require, so they
        // reach the fixture through ctx alone.
        apps.table.ctx = this;
        apps.table.isRunning = [](void* ctx, OSType s) { return Me(ctx)->apps.running.count(s) > 0; };
        apps.table.bringToFront = [](void* ctx, OSType s) -> int16_t {
            // The request is recorded before the result is chosen, so broughtForward also holds
            // requests for applications that are not running.
            Me(ctx)->apps.broughtForward.push_back(s);
            return Me(ctx)->apps.running.count(s) > 0 ? 0 : -600;
        };
        apps.table.launch = [](void* ctx, const char* path, OSType s, int32_t flags) -> int16_t {
            Friends* me = Me(ctx);
            me->launches.push_back({path, CodeText(s), flags});
            // A launch that succeeds makes the peer count as running at once. The next isRunning
            // call then finds it, and a test that wants a second launch has to clear apps.running
            // first.
            if (me->launchResult == 0) me->apps.running.insert(s);
            return me->launchResult;
        };
    }
    // The cast is valid because the constructor stores a Friends pointer in ctx. With two base
    // classes, a pointer to one of the bases stored there could carry a different address.
    static Friends* Me(void* ctx) { return static_cast<Friends*>(ctx); }

    /* An executable file below the volume. */
    void Install(const std::string& rel)
    {
        // The path is given with slashes, relative to the volume, while the friend table holds
        // colon paths that start with the volume's name: Elsewhere/K here is Disk:Elsewhere:K
        // there.
        vol.Write(rel, "#!/bin/sh\nexit 0\n");
    }

    // Gives one row for each record in table order, with "-" for a free one, so that a test sees
    // which record a friend took and whether a gap was left. A row reads sign/psig/path, such as
    // "KRT1/XXXX/p".
    std::vector<std::string> Table() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < kNumFriends; ++i) {
            // Zeroed anew for each index, so a record that is not filled in shows as "-" and not
            // as the row before it.
            FriendRec f{};
            GetFriendRecord(i, &f);
            out.push_back(f.sign == 0 ? "-" : CodeText(f.sign) + "/" + CodeText(f.psig) + "/" + f.path);
        }
        return out;
    }

    // Writes each event as its target, a colon and its parameters in sending order. Comparing
    // these strings therefore checks the order of the parameters as well as their values.
    std::vector<std::string> SentMessages() const
    {
        std::vector<std::string> out;
        for (const SentEvent& e : host.sent) {
            std::string s = CodeText(e.target) + ":";
            for (const SentParam& p : e.params) s += CodeText(p.keyword) + "=" + p.data + ";";
            out.push_back(s);
        }
        return out;
    }
};

/* ------------------------------------------------------------------------- */
/* The friend table                                                           */
/* ------------------------------------------------------------------------- */

TEST_F(Friends, TableStartsEmptyAtStartUp)
{
    EXPECT_EQ(Table(), std::vector<std::string>(kNumFriends, "-"));
}

TEST_F(Friends, AddFriendMerges)
{
    // Fills records 0 to 2. The third has a psig unlike its sign, so the next call can match
    // record 0 by one and record 2 by the other.
    AddFriend(Code("KRT1"), Code("KRT1"), "a");
    AddFriend(Code("NVL5"), Code("NVL5"), "n");
    AddFriend(Code("YYYY"), Code("XXXX"), "b");
    /* A friend that matches records 0 (by sign) and 2 (by psig) takes record 0
     * and clears record 2. */
    AddFriend(Code("KRT1"), Code("XXXX"), "p");
    // Record 0 has taken over the new psig and path. Record 2 is left as a gap and the records do
    // not move up, so NVL5 keeps its index.
    EXPECT_EQ(Table(), (std::vector<std::string>{"KRT1/XXXX/p", "NVL5/NVL5/n", "-", "-", "-", "-"}));

    /* A new friend takes the first free record. */
    AddFriend(Code("VKCH"), Code("VKCH"), "");
    // The gap at index 2 is used before the untouched records from index 3 on. The empty path
    // still leaves a record in use, since it is the sign that marks one.
    EXPECT_EQ(Table()[2], "VKCH/VKCH/");

    /* When all six records are in use a seventh friend is not recorded. */
    for (const char* s : {"AAAA", "BBBB", "CCCC", "DDDD"}) AddFriend(Code(s), Code(s), s);
    // Records 0 to 2 were taken, so AAAA, BBBB and CCCC fill 3 to 5, and DDDD is already one
    // friend too many. The last record still holds CCCC, so the overflow did not overwrite it.
    EXPECT_EQ(Table()[5], "CCCC/CCCC/CCCC");
    AddFriend(Code("EEEE"), Code("EEEE"), "e");
    // Every row is searched, since a seventh friend must neither be added nor replace an earlier
    // one.
    for (const std::string& row : Table()) EXPECT_EQ(row.find("EEEE"), std::string::npos);

    /* Friends that greet with a blank PSIG run as themselves: they are not
     * merged with each other. */
    MessagingResetForTests();
    // A psig of four blanks and a psig of 0 are both stored as the sign. Had the blanks been
    // stored, NVL5 would have matched KRT1's record by psig and replaced it.
    AddFriend(Code("KRT1"), Code("    "), "k");
    AddFriend(Code("NVL5"), Code("    "), "n");
    AddFriend(Code("VKCH"), 0, "v");
    EXPECT_EQ(Table(), (std::vector<std::string>{"KRT1/KRT1/k", "NVL5/NVL5/n", "VKCH/VKCH/v", "-", "-", "-"}));
    // The blank code belongs to no friend and so comes back unchanged. With blanks in the table it
    // would have been turned into KRT1.
    EXPECT_EQ(ConnvertIfPSIG(Code("    ")), Code("    "));
    // Fills records 3 to 5, so the next call finds the table full and can only update AAAA's own
    // record.
    for (const char* s : {"AAAA", "BBBB", "CCCC"}) AddFriend(Code(s), Code(s), s);

    /* A path is kept to 255 characters. */
    AddFriend(Code("AAAA"), Code("AAAA"), std::string(300, 'p').c_str());
    // A full table still accepts changes to a friend it holds: record 3 gets the new path, cut
    // from 300 to 255 characters.
    EXPECT_EQ(Table()[3], "AAAA/AAAA/" + std::string(255, 'p'));
}

TEST_F(Friends, ConvertAndPath)
{
    // Sign and psig differ here, so the direction of the conversion shows: HOST becomes KRT1, KRT1
    // stays itself, and an unknown code is returned as it came.
    AddFriend(Code("KRT1"), Code("HOST"), "Disk:K");
    AddFriend(Code("NVL5"), Code("NVL5"), "");
    EXPECT_EQ(ConnvertIfPSIG(Code("HOST")), Code("KRT1"));
    EXPECT_EQ(ConnvertIfPSIG(Code("KRT1")), Code("KRT1"));
    EXPECT_EQ(ConnvertIfPSIG(Code("ZZZZ")), Code("ZZZZ"));
    // The marker text proves that the function writes to the buffer, and 256 bytes hold the
    // longest path of 255 characters with its terminator.
    char path[256] = "sentinel";
    GetFriendsPath(Code("HOST"), path);
    EXPECT_STREQ(path, "Disk:K");
    GetFriendsPath(Code("KRT1"), path);
    EXPECT_STREQ(path, "Disk:K");
    GetFriendsPath(Code("NVL5"), path);
    EXPECT_STREQ(path, "");
    // The lookup of NVL5 left the buffer empty. Without the marker put back, the check for an
    // unknown friend would pass even if nothing had been written.
    strcpy(path, "sentinel");
    GetFriendsPath(Code("ZZZZ"), path);
    EXPECT_STREQ(path, "");
}

TEST_F(Friends, SetKnownFriend)
{
    struct Case {
        std::string param;
        std::string row0;
    };
    // The parameter is split at its first bar, so later bars belong to the path, as in "Disk:x|y".
    // The sign is padded or cut to four characters: "AB" becomes "AB  " and "NVL5X" becomes
    // "NVL5". An empty sign records nothing, while a missing bar only means an empty path.
    const std::vector<Case> cases = {
        {"KRT1|Disk:Apps:K", "KRT1/KRT1/Disk:Apps:K"},
        {"AB|Disk:x|y", "AB  /AB  /Disk:x|y"},
        {"NVL5X|p", "NVL5/NVL5/p"},
        {"|", "-"},
        {"", "-"},
        {"KRT1", "KRT1/KRT1/"},
    };
    for (const Case& c : cases) {
        /* A fresh start empties the table. */
        DisposeDataLists();
        KRT1_Plugin_Startup();
        EXPECT_EQ(host.Call("KRT1SetKnownFriend", c.param), "");
        // Looking at row 0 is enough, because the table is empty at the start of each case and a
        // new friend takes the first free record.
        EXPECT_EQ(Table()[0], c.row0) << c.param;
    }
}

/* ------------------------------------------------------------------------- */
/* Start-up and shut-down                                                     */
/* ------------------------------------------------------------------------- */

TEST_F(Friends, StartUpGlobalsInOrder)
{
    DisposeDataLists();
    KRT1_Plugin_Startup();
    FHandle options = HostNewHandle(0);
    SetHandleContentsAndIncludeTerminator(options, "SYSENV DETAIL");
    FHandle result = HostNewHandle(0);
    ASSERT_EQ(GetGlobalListInfo(options, result), 0);
    // The text is copied with the handle's own size and not up to a terminator, and it has to be
    // copied before the handle is disposed of below.
    std::string listing(*result, size_t(HostGetHandleSize(result)));
    HostDisposeHandle(options);
    HostDisposeHandle(result);
    // Each row is the quoted name, a tab, the quoted value, a tab, the kind and a return. The path
    // uses colons and ends with the application itself, while the folder keeps its closing colon
    // so that a file name can be appended directly. App DOC exists from the start but stays empty
    // until a start-up document is set.
    EXPECT_EQ(listing,
              "'App Name'\t'Host'\tSysEnv\r"
              "'App Path'\t'Disk:Apps:Host:Host'\tSysEnv\r"
              "'App Folder with Delim'\t'Disk:Apps:Host:'\tSysEnv\r"
              "'Error Dialogs'\t'TRUE'\tSysEnv\r"
              "'Handle Message Script'\t'KARTOVO'\tSysEnv\r"
              "'Plugin Version'\t'KARTOVO plugin ver 8.0'\tSysEnv\r"
              "'Script Menu Name'\t'Scripts'\tSysEnv\r"
              "'App Signature'\t'QHST'\tSysEnv\r"
              "'App PSIG'\t'QHST'\tSysEnv\r"
              "'App DOC'\t''\tSysEnv\r");
    // The star removes the user's globals only. The count that follows equals the ten rows listed
    // above.
    EXPECT_EQ(host.Call("KRT1UnsetGlobal", "*"), "");
    EXPECT_EQ(NumDataItemsInList(gUserGlobalsDataNodeList), 10) << "system globals stay";
}

TEST_F(Friends, StartingTwiceKeepsOneSetOfGlobals)
{
    // Adds an eleventh global, whose storage is one pointer and one handle, as the counts below
    // show.
    ASSERT_EQ(host.Call("KRT1SetGlobal", "User|1"), "");
    int32_t pointers = host.LivePointers(), handles = host.LiveHandles();
    // Started again without DisposeDataLists, so start-up itself has to drop the old list before
    // it builds a new one.
    KRT1_Plugin_Startup();
    EXPECT_EQ(NumDataItemsInList(gUserGlobalsDataNodeList), 10);
    // Exactly one block fewer: the user's global is gone, and the ten system globals were replaced
    // without leaving their old storage behind.
    EXPECT_EQ(host.LivePointers(), pointers - 1);
    EXPECT_EQ(host.LiveHandles(), handles - 1);
}

TEST_F(Friends, ShutdownSaysByeToRunningFriends)
{
    // Three friends of which only the first and the last run, so the skipped one lies between two
    // that are told.
    AddFriend(Code("KRT1"), Code("KRT1"), "");
    AddFriend(Code("NVL5"), Code("NVL5"), "");
    AddFriend(Code("VKCH"), Code("VKCH"), "");
    apps.running.insert(Code("KRT1"));
    apps.running.insert(Code("VKCH"));
    host.services.Shutdown();
    // An ASSERT and not an EXPECT, because the next lines index the vector and must not run if it
    // is shorter.
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(SentMessages()[0], "KRT1:MSSG=BYE ;SIGN=QHST;PSIG=QHST;XTRA=;");
    EXPECT_EQ(SentMessages()[1], "VKCH:MSSG=BYE ;SIGN=QHST;PSIG=QHST;XTRA=;");
    EXPECT_EQ(gUserGlobalsDataNodeList, nullptr) << "the lists go after the goodbyes";
    EXPECT_TRUE(launches.empty()) << "nobody is launched to be told goodbye";
}

TEST_F(Friends, HolaToRunningFriendsOnly)
{
    AddFriend(Code("KRT1"), Code("KRT1"), "");
    AddFriend(Code("NVL5"), Code("NVL5"), "");
    apps.running.insert(Code("NVL5"));
    // KRT1 is in the table too but does not run, so a greeting sent to every friend would show up
    // as a second event.
    SayHolaToAllFriends();
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(CodeText(host.sent[0].target), "NVL5");
    EXPECT_EQ(ParamsOf(host.sent[0])[0], (Param{"MSSG", "HOLA"}));
}

/* ------------------------------------------------------------------------- */
/* Finding and launching                                                      */
/* ------------------------------------------------------------------------- */

TEST_F(Friends, MakeSureAppIsRunning)
{
    const std::string kartovo = "Applications/KARTOVO Folder/KARTOVO.app/Contents/MacOS/KARTOVO";
    // Starts as true so that the first check proves the function writes false when the peer is
    // already running.
    bool launched = true;

    /* Running: left where it is. */
    apps.running.insert(Code("KRT1"));
    EXPECT_EQ(MakeSureAppIsRunning(Code("KRT1"), &launched), 0);
    EXPECT_FALSE(launched);
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(apps.broughtForward.empty());
    // Without this the next call would find KRT1 running and return 0 before it looked for a path.
    apps.running.clear();

    /* Neither a friend's path nor a default installation. */
    EXPECT_EQ(MakeSureAppIsRunning(Code("KRT1"), &launched), 4321);
    EXPECT_FALSE(launched);
    EXPECT_TRUE(launches.empty());

    /* The default place: launched in the background and recorded as friend. */
    Install(kartovo);
    EXPECT_EQ(MakeSureAppIsRunning(Code("KRT1"), &launched), 0);
    EXPECT_TRUE(launched);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].posixPath, vol.Posix(kartovo));
    EXPECT_EQ(launches[0].signature, "KRT1");
    // Only this bit is tested, so other flags may be passed without breaking the test.
    EXPECT_EQ(launches[0].flags & kPROC_InFront, 0);
    // The table was empty before, so this record comes from the launch itself, with the slash path
    // turned into a colon path.
    EXPECT_EQ(Table()[0], "KRT1/KRT1/Disk:" + std::string(
                                                  "Applications:KARTOVO Folder:KARTOVO.app:"
                                                  "Contents:MacOS:KARTOVO"));

    /* A friend's own path comes first. */
    apps.running.clear();
    launches.clear();
    Install("Elsewhere/K");
    // Replaces the default path that the launch above recorded, because a friend with the same
    // sign is updated in place.
    AddFriend(Code("KRT1"), Code("KRT1"), "Disk:Elsewhere:K");
    EXPECT_EQ(MakeSureAppIsRunning(Code("KRT1"), &launched), 0);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].posixPath, vol.Posix("Elsewhere/K"));

    /* A friend's path that fails to launch falls back on the default place;
     * a failing launch from there is 4321. */
    apps.running.clear();
    launches.clear();
    // The double now records each attempt and reports failure, so KRT1 never becomes running in
    // this step.
    launchResult = -54;
    EXPECT_EQ(MakeSureAppIsRunning(Code("KRT1"), &launched), 4321);
    EXPECT_FALSE(launched);
    // The first attempt was the friend's path Elsewhere/K and the second the default place. The
    // caller gets 4321 and not the -54 of the launch.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].posixPath, vol.Posix(kartovo));

    /* A friend's path where no file is: the default place. */
    launchResult = 0;
    // KRT1 is still absent from apps.running after the failed launches, so only the recorded
    // attempts need clearing.
    launches.clear();
    AddFriend(Code("KRT1"), Code("KRT1"), "Disk:Gone:K");
    EXPECT_EQ(MakeSureAppIsRunning(Code("KRT1"), &launched), 0);
    // A single launch shows that a path without a file is passed over before the launch callback
    // is reached, unlike one that exists and fails to start.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].posixPath, vol.Posix(kartovo));
}

TEST_F(Friends, DefaultPaths)
{
    /* Folders whose classic paths make the first KARTOVO path (49 characters
     * after the folder) exactly 255 and 256 characters long. */
    const std::string apps255 = "Applications/" + std::string(187, 'L');
    const std::string apps256 = "Applications/" + std::string(188, 'L');
    const std::string kartovoApp = "KARTOVO Folder/KARTOVO.app/Contents/MacOS/KARTOVO";
    struct Case {
        const char* sig;
        std::vector<std::string> installed;
        int16_t code;
        std::string path;
        std::string applications = "Applications";
    };
    const std::vector<Case> cases = {
        {"NVL5", {"NUVOL Folder/NUVOL"}, 0, "Disk:Applications:NUVOL Folder:NUVOL"},
        {"NVL5", {"NUVOL Folder/NUVOL", "NUVOL Folder/NUVOL.app/Contents/MacOS/NUVOL"}, 0,
         "Disk:Applications:NUVOL Folder:NUVOL.app:Contents:MacOS:NUVOL"},
        {"KRT1", {"KARTOVO Folder/KARTOVO"}, 0, "Disk:Applications:KARTOVO Folder:KARTOVO"},
        {"VKCH", {"VESKOChemicals.app/Contents/MacOS/VESKOChemicals"}, 0,
         "Disk:Applications:VESKOChemicals.app:Contents:MacOS:VESKOChemicals"},
        {"VKCH", {"VESKO Chemicals.app/Contents/MacOS/VESKOChemicals"}, 0,
         "Disk:Applications:VESKO Chemicals.app:Contents:MacOS:VESKOChemicals"},
        {"KRT1", {}, -1, "Disk:Applications:KARTOVO Folder:KARTOVO"},
        {"ZZZZ", {"KARTOVO Folder/KARTOVO"}, -1, ""},
        {"KRT1", {kartovoApp}, 0,
         "Disk:Applications:" + std::string(187, 'L') +
             ":KARTOVO Folder:KARTOVO.app:Contents:MacOS:KARTOVO",
         apps255},
        /* 256 characters would name another file: the next path is taken */
        {"KRT1", {kartovoApp, "KARTOVO Folder/KARTOVO"}, 0,
         "Disk:Applications:" + std::string(188, 'L') + ":KARTOVO Folder:KARTOVO", apps256},
    };
    ASSERT_EQ(cases[cases.size() - 2].path.size(), 255u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applications.size());
        std::filesystem::remove_all(vol.Posix("Applications"));
        vol.UseApplicationsFolder(c.applications);
        for (const std::string& rel : c.installed) Install(c.applications + "/" + rel);
        /* Guard bytes after the 256-byte field show a write past its end. */
        struct { char path[256]; char guard[16]; } field;
        memset(&field, '#', sizeof field);
        strcpy(field.path, "sentinel");
        EXPECT_EQ(GetDefaultPath(Code(c.sig), field.path), c.code) << c.sig;
        EXPECT_EQ(std::string(field.path), c.path) << c.sig;
        EXPECT_EQ(std::string(field.guard, sizeof field.guard), std::string(16, '#')) << c.sig;
    }
}

TEST_F(Friends, BringApplicationForward)
{
    // A running application is brought forward where it is, and no launch is needed.
    apps.running.insert(Code("NVL5"));
    EXPECT_EQ(BringApplicationForward(Code("NVL5")), 0);
    EXPECT_EQ(apps.broughtForward, std::vector<OSType>{Code("NVL5")});

    // Only NVL5 is installed, so KRT1, neither running nor installed, gives 4321 while NVL5 can
    // still be launched once it has stopped.
    Install("Applications/NUVOL Folder/NUVOL");
    EXPECT_EQ(BringApplicationForward(Code("KRT1")), 4321);
    apps.running.clear();
    EXPECT_EQ(BringApplicationForward(Code("NVL5")), 0);
    ASSERT_EQ(launches.size(), 1u);
    // MakeSureAppIsRunning leaves this bit clear, so the two ways of launching differ in it.
    EXPECT_NE(launches[0].flags & kPROC_InFront, 0) << "launched in front";
}

/* ------------------------------------------------------------------------- */
/* The handlers                                                               */
/* ------------------------------------------------------------------------- */

TEST_F(Friends, IsAppRunning)
{
    apps.running.insert(Code("KRT1"));
    // HOST itself is not in apps.running, so its TRUE depends on the table turning the psig into
    // KRT1.
    AddFriend(Code("KRT1"), Code("HOST"), "");
    struct Case {
        const char* param;
        const char* result;
    };
    // Four characters decide: text after them is ignored, and a shorter code such as "KRT" does
    // not match KRT1.
    for (const Case& c : std::vector<Case>{{"KRT1", "TRUE"},
                                           {"KRT1 and more", "TRUE"},
                                           {"HOST", "TRUE"}, /* a friend's psig */
                                           {"NVL5", "FALSE"},
                                           {"KRT", "FALSE"},
                                           {"", "FALSE"}})
        EXPECT_EQ(host.Call("KRT1IsAppRunning", c.param), c.result) << c.param;
}

TEST_F(Friends, GoToApp)
{
    /* Running, no path known: brought forward, "unknown path". */
    apps.running.insert(Code("NVL5"));
    EXPECT_EQ(host.Call("KRT1GoToApp", "NVL5"), "unknown path");
    EXPECT_EQ(apps.broughtForward, std::vector<OSType>{Code("NVL5")});
    AddFriend(Code("NVL5"), Code("NVL5"), "Disk:N");
    // What follows the bar is ignored. The path comes from the friend recorded one line above,
    // where the same call gave "unknown path" before.
    EXPECT_EQ(host.Call("KRT1GoToApp", "NVL5|ignored"), "Disk:N");
    // A peer that was already running is brought forward without a greeting.
    EXPECT_TRUE(host.sent.empty());

    /* Neither running nor installed. */
    EXPECT_EQ(host.Call("KRT1GoToApp", "KRT1"), "AskUserToLaunch");
    // An empty parameter names no application and gives an empty result, not the request to
    // launch.
    EXPECT_EQ(host.Call("KRT1GoToApp", ""), "");
    EXPECT_EQ(host.Call("KRT1GoToApp", "|KRT1"), "AskUserToLaunch") << "leading bars are skipped";

    /* Launched KRT1 is greeted and its path returned. */
    Install("Applications/KARTOVO Folder/KARTOVO");
    EXPECT_EQ(host.Call("KRT1GoToApp", "KRT1"), "Disk:Applications:KARTOVO Folder:KARTOVO");
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(CodeText(host.sent[0].target), "KRT1");
    EXPECT_EQ(ParamsOf(host.sent[0])[0], (Param{"MSSG", "HOLA"}));
    // The user asked to go there, so this launch is in front, unlike one made only to deliver a
    // message.
    EXPECT_NE(launches.back().flags & kPROC_InFront, 0);

    /* A launch of another signature greets nobody. */
    host.sent.clear();
    Install("Applications/VESKOChemicals.app/Contents/MacOS/VESKOChemicals");
    EXPECT_EQ(host.Call("KRT1GoToApp", "VKCH"),
              "Disk:Applications:VESKOChemicals.app:Contents:MacOS:VESKOChemicals");
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(Friends, BringMeForward)
{
    // The empty parameter below stands for KRT1, which has to run for the request to be sent.
    apps.running.insert(Code("KRT1"));
    EXPECT_EQ(host.Call("KRT1BringMeForward", ""), "");
    EXPECT_EQ(apps.broughtForward, std::vector<OSType>{Code("QHST")});
    ASSERT_EQ(host.sent.size(), 1u);
    // WHO carries the signature of the application to be brought forward, here the sender's own.
    // Its keyword is padded to four characters.
    EXPECT_EQ(SentMessages()[0], "KRT1:MSSG=FRWD;SIGN=QHST;PSIG=QHST;XTRA=;NAME=;WHO =QHST;");

    /* A peer that does not run is not asked (nor launched). */
    host.sent.clear();
    EXPECT_EQ(host.Call("KRT1BringMeForward", "NVL5"), "");
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(launches.empty());
    // The application brought itself forward this time too, although the peer got no request.
    EXPECT_EQ(apps.broughtForward.size(), 2u);
    // A signature of 0 counts as success and sends nothing, although KRT1 is running and an empty
    // script parameter would have reached it.
    EXPECT_EQ(BringMeForward(0), 0);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(Friends, StandardReplies)
{
    struct Case {
        int16_t action;
        int16_t code;
        std::string sent;
    };
    // The action picks XTRA, and action 3 alone also changes OPTN. The numbers without a reply, 2
    // among them, give 1 and send nothing.
    const std::vector<Case> cases = {
        {1, 0, "KRT1:MSSG=MYOD;SIGN=QHST;PSIG=QHST;XTRA=GETINFO;OPTN=SELECTED;"},
        {3, 0, "KRT1:MSSG=MYOD;SIGN=QHST;PSIG=QHST;XTRA=GETINFOFILE;OPTN=FILE SELECTED;"},
        {5, 0, "KRT1:MSSG=MYOD;SIGN=QHST;PSIG=QHST;XTRA=LINK;OPTN=SELECTED;"},
        {6, 0, "KRT1:MSSG=MYOD;SIGN=QHST;PSIG=QHST;XTRA=UNLINK;OPTN=SELECTED;"},
        {2, 1, ""},
        {0, 1, ""},
        {7, 1, ""},
    };
    // Without a running peer each valid action would give -234 and the table could not be checked.
    apps.running.insert(Code("KRT1"));
    for (const Case& c : cases) {
        host.sent.clear();
        EXPECT_EQ(SendStdMYODToKartovo(c.action), c.code) << c.action;
        EXPECT_EQ(SentMessages(), c.sent.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{c.sent})
            << c.action;
    }
    host.sent.clear();
    EXPECT_EQ(SendStopAlertToKartovo("Pick one"), 0);
    EXPECT_EQ(SentMessages(),
              std::vector<std::string>{"KRT1:MSSG=ALRT;SIGN=QHST;PSIG=QHST;XTRA=;ICON=0;TEXT=Pick one;"});

    /* Peers that do not run: -234, nothing sent, nothing launched. */
    host.sent.clear();
    apps.running.clear();
    // Installed on purpose: a launch would succeed now, so an empty launch list proves that none
    // was tried.
    Install("Applications/KARTOVO Folder/KARTOVO");
    EXPECT_EQ(SendStdMYODToKartovo(1), -234);
    EXPECT_EQ(SendStdCHMQToNUVOL(), -234);
    EXPECT_EQ(SendStopAlertToKartovo("x"), -234);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(launches.empty());
    // A reply that could not be sent must leave no parameters behind, or they would be mixed into
    // the next one.
    EXPECT_EQ(gOutgoingStdBevaviorMessageParameterDataNodeList, nullptr);

    apps.running.insert(Code("NVL5"));
    EXPECT_EQ(SendStdCHMQToNUVOL(), 0);
    EXPECT_EQ(SentMessages(), std::vector<std::string>{"NVL5:MSSG=CHM?;SIGN=QHST;PSIG=QHST;XTRA=;"});
}

} // namespace

namespace {

using namespace qern::test;

/* ------------------------------------------------------------------------- */
/* Sending to a peer that must be launched; the start-up document             */
/* ------------------------------------------------------------------------- */

TEST_F(Friends, SendMessageToLaunchesGreetsThenSends)
{
    Install("Applications/KARTOVO Folder/KARTOVO.app/Contents/MacOS/KARTOVO");
    // The parameters are set before the peer runs, so they must survive both the launch and the
    // greeting that goes out first.
    ASSERT_EQ(host.Call("KRT1SetParameter", "MSSG|SHOW"), "");
    ASSERT_EQ(host.Call("KRT1SetParameter", "OPTN|ZOOM"), "");
    EXPECT_EQ(host.Call("KRT1SendMessageTo", "KRT1"), "");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].flags & kPROC_InFront, 0) << "launched in the background";
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(ParamsOf(host.sent[0])[0], (Param{"MSSG", "HOLA"}));
    // MSSG comes first, then the standard SIGN, PSIG and XTRA, then the solution's own OPTN. The
    // greeting used up none of them.
    EXPECT_EQ(SentMessages()[1], "KRT1:MSSG=SHOW;SIGN=QHST;PSIG=QHST;XTRA=;OPTN=ZOOM;");

    /* Running now: the next message goes without a greeting. */
    host.sent.clear();
    ASSERT_EQ(host.Call("KRT1SetParameter", "MSSG|PING"), "");
    EXPECT_EQ(host.Call("KRT1SendMessageTo", "KRT1"), "");
    // The count stays at the one launch from before, because the double has counted KRT1 as
    // running since then.
    EXPECT_EQ(launches.size(), 1u);
    EXPECT_EQ(SentMessages(), std::vector<std::string>{"KRT1:MSSG=PING;SIGN=QHST;PSIG=QHST;XTRA=;"});
}

TEST_F(Friends, StartupDocument)
{
    ForgetBaseDirectory();
    // ref.txt is in both listed folders and only2.txt in one, which gives an ambiguous reference
    // and a unique one.
    vol.Write("B1/ref.txt", "");
    vol.Write("B2/ref.txt", "");
    vol.Write("B2/only2.txt", "");
    // The list lies in the application's own folder and names one folder per line, as colon paths.
    vol.Write("Apps/Host/BaseDirectoryList.txt", "Disk:B1:\nDisk:B2:\n");
    struct Case {
        std::string param;
        std::string result;
        std::string doc;
    };
    const std::string error = "Error: ResolvePossiblePartialPath returned an error";
    // The part after the bar is a reference file used to find the base folder. Without it a
    // partial path is joined to the application's folder, and a full path is kept. The document
    // itself need not exist: d.txt is nowhere, yet it resolves beside only2.txt. The 250 x's would
    // make a path of 265 characters, which is refused and not cut. An empty document is no error,
    // even with an ambiguous reference.
    const std::vector<Case> cases = {
        {":Docs:a.txt", "", "Disk:Apps:Host:Docs:a.txt"},
        {"Disk:Other:b.txt|", "", "Disk:Other:b.txt"},
        {":d.txt|:ref.txt", error, ""}, /* two listed folders hold it */
        {":d.txt|:nowhere.txt", error, ""},
        {":d.txt|:only2.txt", "", "Disk:B2:d.txt"},
        {":" + std::string(250, 'x'), error, ""},
        {"", "", ""},
        {"|:ref.txt", "", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host.Call("KRT1SetGlobal", "Before|x"), "");
        EXPECT_EQ(host.Call("KRT1SetStartupDocument", c.param), c.result) << c.param.substr(0, 30);
        // A failed case must also empty the global: the third follows one that had set
        // Disk:Other:b.txt.
        EXPECT_EQ(host.Call("KRT1GetGlobal", "App DOC"), c.doc) << c.param.substr(0, 30);
    }

    /* Greetings carry it. */
    ASSERT_EQ(host.Call("KRT1SetStartupDocument", ":Docs:a.txt"), "");
    apps.running.insert(Code("NVL5"));
    SendStdGreetingTo(Code("NVL5"), "HOLA");
    ASSERT_EQ(host.sent.size(), 1u);
    std::vector<Param> params = ParamsOf(host.sent[0]);
    // Searched for by value and not by index, so the place of DOC among the greeting's parameters
    // is left open.
    EXPECT_NE(std::find(params.begin(), params.end(), Param{"DOC ", "Disk:Apps:Host:Docs:a.txt"}),
              params.end())
        << Describe(params);
}

} // namespace
