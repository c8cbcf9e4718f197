/*
 * peermenus_test.cpp: the sharing menus and their standard actions, the
 * selection alerts, the map table, the first view, what a greeting sends the
 * two main peers, and KRT1ShowOnMap. Sent events land in the test host's
 * event double; map folders live on a temporary volume.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "frame/reset.h"
#include "messaging/peermenus.h"
#include "messaging_fixture.h"

using namespace qern::test;

namespace {

const OSType kKRT1 = Code("KRT1");
const OSType kNVL5 = Code("NVL5");

struct PeerMenus : MessagingTest {
    TempVolume disk;

    PeerMenus() { ResetPeerMenus(); }
    ~PeerMenus() override { ResetPeerMenus(); }

    static void ResetPeerMenus()
    {
        PeerMenusResetForTests();
        DisposeOutgoingMessageParameterList(kUserOutgoingList);
        DisposeOutgoingMessageParameterList(kStdBehaviorOutgoingList);
        RemoveGlobalFromList("OPTN");
    }

    /* The "MSSG" of each event sent to target, in order. */
    std::vector<std::string> MessagesTo(OSType target) const
    {
        std::vector<std::string> out;
        for (const SentEvent& e : host.sent)
            if (e.target == target)
                out.push_back(Value(e, "MSSG"));
        return out;
    }
    static std::string Value(const SentEvent& e, const std::string& keyword)
    {
        for (const SentParam& p : e.params)
            if (CodeText(p.keyword) == keyword)
                return p.data;
        return "<absent>";
    }
    /* The events sent whose MSSG is message. */
    std::vector<SentEvent> Sent(const std::string& message) const
    {
        std::vector<SentEvent> out;
        for (const SentEvent& e : host.sent)
            if (Value(e, "MSSG") == message)
                out.push_back(e);
        return out;
    }
    std::array<uint16_t, 10> Actions(const PeerMenuInfo& menu) const
    {
        std::array<uint16_t, 10> out{};
        memcpy(out.data(), menu.actions, sizeof menu.actions);
        return out;
    }
    /* A map folder on the volume, with or without its "Name.map". */
    std::string MapFolder(const std::string& name, bool withNameFile)
    {
        disk.MakeFolder("Maps/" + name);
        if (withNameFile)
            disk.Write("Maps/" + name + "/Name.map", "map");
        return "Disk:Maps:" + name + ":";
    }
};

} // namespace

TEST_F(PeerMenus, StandardActionWordsAreExact)
{
    struct Case { const char* word; uint16_t action; } cases[] = {
        {"GETINFO", 1}, {"GOTOME", 2}, {"GETINFOFILE", 3}, {"GETDOVAINFO", 4},
        {"LINK", 5}, {"UNLINK", 6}, {"link", 0}, {"LINK ", 0}, {"GETINF", 0},
        {"", 0}, {"OTHER", 0}, {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToStdAction(c.word), c.action) << (c.word != nullptr ? c.word : "null");
}

TEST_F(PeerMenus, MenuActionsSkipEmptyPiecesAndClearTheRest)
{
    using A = std::array<uint16_t, 10>;
    struct Case { std::string param; A actions; } cases[] = {
        {"GETINFO||LINK", {1, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"|GOTOME|", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"link|UNLINK", {0, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1|2|3|4|5|6|7|8|9|LINK|LINK", {0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        /* only the first 511 characters count */
        {std::string(508, '|') + "LINK", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {std::string(507, '|') + "LINK", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        for (PeerMenuInfo* menu : {&sKartovoMenuInfo, &sNuvolMenuInfo})
            for (uint16_t& a : menu->actions)
                a = 9; /* a sentinel every item must lose */
        host.Call("KRT1SetKartovoSharingMenuActions", c.param);
        host.Call("KRT1SetNuvolSharingMenuActions", c.param);
        EXPECT_EQ(Actions(sKartovoMenuInfo), c.actions) << c.param.substr(0, 40);
        EXPECT_EQ(Actions(sNuvolMenuInfo), c.actions) << c.param.substr(0, 40);
    }
}

TEST_F(PeerMenus, SharingMenuNeedsTitleAndItems)
{
    struct Case { std::string param, title, items; } cases[] = {
        {"Map tools|Get info;Link", "Map tools", "Get info;Link"},
        {"Map tools", "Old", "old items"},            /* no item text: unchanged */
        {"Map tools|", "Old", "old items"},
        {"|Get info", "Old", "old items"},            /* a title only */
        {"", "Old", "old items"},
        {"T|a|b|c", "T", "a|b|c"},                    /* the rest, bars and all */
        {std::string(70, 'T') + "|x", std::string(63, 'T'), "x"},
        {"T|" + std::string(600, 'i'), "T", std::string(511, 'i')},
    };
    for (const auto& c : cases) {
        for (PeerMenuInfo* menu : {&sKartovoMenuInfo, &sNuvolMenuInfo}) {
            strcpy(menu->title, "Old");
            strcpy(menu->items, "old items");
        }
        host.Call("KRT1SetKartovoSharingMenu", c.param);
        host.Call("KRT1SetNuvolSharingMenu", c.param);
        for (const PeerMenuInfo* menu : {&sKartovoMenuInfo, &sNuvolMenuInfo}) {
            EXPECT_EQ(std::string(menu->title), c.title) << c.param.substr(0, 40);
            EXPECT_EQ(std::string(menu->items), c.items) << c.param.substr(0, 40);
        }
    }
    EXPECT_TRUE(host.sent.empty()) << "a setting reaches a peer only at its next greeting";
}

TEST_F(PeerMenus, AlertSettersKeep255CharactersAndEmptySwitchesOff)
{
    struct Store { const char* op; const char* text; } stores[] = {
        {"KRT1SetKartovoNoneSelectedGetInfoAlert", sKartovoZeroYRODGetInfoMessage},
        {"KRT1SetKartovoNoneSelectedUnlinkAlert", sKartovoZeroYRODUnlinkMessage},
        {"KRT1SetKartovoNoneSelectedLinkAlert", sKartovoZeroYRODLinkMessage},
        {"KRT1SetKartovoMoreThanOneSelectedLinkAlert", sKartovoMoreThanOneYRODLinkMessage},
        {"KRT1SetNuvolNoneSelectedGetInfoAlert", sNuvolNoChemicalSelectedMessage},
    };
    for (const auto& s : stores) {
        host.Call(s.op, "Select one object first|please");
        EXPECT_EQ(std::string(s.text), "Select one object first|please") << s.op;
        host.Call(s.op, std::string(300, 'x') + "\xA5");
        EXPECT_EQ(std::string(s.text), std::string(255, 'x')) << s.op;
        host.Call(s.op, "");
        EXPECT_EQ(std::string(s.text), "") << s.op;
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(PeerMenus, FirstViewTakesFourWordsWestNorthEastSouth)
{
    struct Case { std::string param, llng, hlat, hlng, llat; } cases[] = {
        {"-74.1, 40.9, -73.7, 40.5", "-74.1", "40.9", "-73.7", "40.5"},
        {"-74.1|40.9\t-73.7 40.5", "-74.1", "40.9", "-73.7", "40.5"},
        {"||a,,b  c\t\td|e", "a", "b", "c", "d"},             /* runs of separators; a fifth word */
        {"west north east south", "west", "north", "east", "south"}, /* no numbers: as they are */
        {std::string(40, '1') + " 2 3 4", std::string(31, '1'), "2", "3", "4"},
        {"-74.1, 40.9, -73.7", "old", "old", "old", "old"},    /* three words: unchanged */
        {"", "old", "old", "old", "old"},
        {std::string(248, ' ') + "1 2 3 4", "1", "2", "3", "4"},     /* 255 characters count */
        {std::string(249, ' ') + "1 2 3 4", "old", "old", "old", "old"},
    };
    for (const auto& c : cases) {
        for (char* t : {sKartovoFirstViewLLNG, sKartovoFirstViewHLAT, sKartovoFirstViewHLNG,
                        sKartovoFirstViewLLAT})
            strcpy(t, "old");
        host.Call("KRT1SetKartovoFirstView", c.param);
        EXPECT_EQ(std::string(sKartovoFirstViewLLNG), c.llng) << c.param.substr(0, 40);
        EXPECT_EQ(std::string(sKartovoFirstViewHLAT), c.hlat) << c.param.substr(0, 40);
        EXPECT_EQ(std::string(sKartovoFirstViewHLNG), c.hlng) << c.param.substr(0, 40);
        EXPECT_EQ(std::string(sKartovoFirstViewLLAT), c.llat) << c.param.substr(0, 40);
    }
}

TEST_F(PeerMenus, MapTableKeepsFiveFoldersAndReportsTheSixth)
{
    gNoUserInterface = 0;
    for (int i = 1; i <= 5; ++i)
        host.Call("KRT1SetKartovoMapInfo", "Disk:Maps:M" + std::to_string(i) + ":|OPT" +
                                               std::to_string(i));
    EXPECT_TRUE(host.TakeAlerts().empty());

    /* The same folder again changes only its options; no options: the defaults. */
    host.Call("KRT1SetKartovoMapInfo", "Disk:Maps:M3:");
    EXPECT_EQ(std::string(sKartovoMapInfo[2].path), "Disk:Maps:M3:");
    EXPECT_EQ(std::string(sKartovoMapInfo[2].options), kDefaultKartovoMapOptions);
    host.Call("KRT1SetKartovoMapInfo", "Disk:Maps:M3:|DRAGNO");
    EXPECT_EQ(std::string(sKartovoMapInfo[2].options), "DRAGNO");
    EXPECT_TRUE(host.TakeAlerts().empty());

    host.Call("KRT1SetKartovoMapInfo", "Disk:Maps:M6:|X");
    std::vector<std::string> alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Error: -3"), std::string::npos) << alerts[0];
    for (int i = 0; i < kNumKartovoMaps; ++i)
        EXPECT_EQ(std::string(sKartovoMapInfo[i].path), "Disk:Maps:M" + std::to_string(i + 1) + ":");

    /* A folder that is not named changes nothing and is not reported, full table or not. */
    host.Call("KRT1SetKartovoMapInfo", "|OPTIONS");
    host.Call("KRT1SetKartovoMapInfo", "");
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(PeerMenus, MapFoldersResolveAgainstTheReferenceFile)
{
    gNoUserInterface = 0;
    disk.MakeFolder("Set B");
    disk.Write("Set B/ref.txt", "r");
    disk.Write("Apps/Host/BaseDirectoryList.txt", "Disk:Set A:\nDisk:Set B\n");
    /* A reference file that no base directory holds: the resolver's alert, no entry. */
    host.Call("KRT1SetKartovoMapInfo", ":Maps:D:|O|:nowhere.txt");
    EXPECT_EQ(host.TakeAlerts().size(), 1u);
    EXPECT_EQ(std::string(sKartovoMapInfo[0].path), "");

    struct Case { std::string param, path, options; } cases[] = {
        {":Maps:A:|O1", "Disk:Apps:Host:Maps:A:", "O1"},
        {"::Maps:B:||", "Disk:Apps:Maps:B:", kDefaultKartovoMapOptions},
        {":Maps:C:|O3|:ref.txt", "Disk:Set B:Maps:C:", "O3"},
        {"Disk:Full:|O4|:ref.txt", "Disk:Full:", "O4"},
        {"Disk:Opt:|" + std::string(300, 'o'), "Disk:Opt:", std::string(255, 'o')},
    };
    int entry = 0;
    for (const auto& c : cases) {
        host.Call("KRT1SetKartovoMapInfo", c.param);
        EXPECT_EQ(std::string(sKartovoMapInfo[entry].path), c.path) << c.param.substr(0, 40);
        EXPECT_EQ(std::string(sKartovoMapInfo[entry].options), c.options) << c.param.substr(0, 40);
        ++entry;
    }
    EXPECT_TRUE(host.TakeAlerts().empty());

}

TEST_F(PeerMenus, GreetingKartovoSendsMenuAndTheMapsThatExist)
{
    apps.running.insert(kKRT1);
    host.Call("KRT1SetKartovoSharingMenu", "Map tools|Get info;Link");
    std::string withName = MapFolder("A", true);
    std::string without = MapFolder("B", false);
    std::string withName2 = MapFolder("C", true);
    host.Call("KRT1SetKartovoMapInfo", withName + "|OPT A");
    host.Call("KRT1SetKartovoMapInfo", without + "|OPT B");
    host.Call("KRT1SetKartovoMapInfo", withName2);
    host.Call("KRT1SetKartovoFirstView", "-74.1, 40.9, -73.7, 40.5");

    GreetFriendAndSendMenus(kKRT1, "HOLA", false);
    EXPECT_EQ(MessagesTo(kKRT1), (std::vector<std::string>{"HOLA", "MENU", "MAP ", "MAP "}));
    std::vector<SentEvent> menu = Sent("MENU");
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(Value(menu[0], "NAME"), "Map tools");
    EXPECT_EQ(Value(menu[0], "ITMS"), "Get info;Link");
    EXPECT_EQ(Value(menu[0], "VERS"), "2");
    EXPECT_EQ(Value(menu[0], "SIGN"), "QHST");
    std::vector<SentEvent> maps = Sent("MAP ");
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(Value(maps[0], "PATH"), withName);
    EXPECT_EQ(Value(maps[0], "OPTN"), "OPT A");
    EXPECT_EQ(Value(maps[1], "PATH"), withName2);
    EXPECT_EQ(Value(maps[1], "OPTN"), kDefaultKartovoMapOptions);
    EXPECT_EQ(OutgoingMessageParameterList(kStdBehaviorOutgoingList)[0], nullptr);

    /* After a launch the first view comes before the menu. */
    host.sent.clear();
    GreetFriendAndSendMenus(kKRT1, "HOLA", true);
    EXPECT_EQ(MessagesTo(kKRT1),
              (std::vector<std::string>{"HOLA", "VIEW", "MENU", "MAP ", "MAP "}));
    std::vector<SentEvent> view = Sent("VIEW");
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(Value(view[0], "LLNG"), "-74.1");
    EXPECT_EQ(Value(view[0], "HLAT"), "40.9");
    EXPECT_EQ(Value(view[0], "HLNG"), "-73.7");
    EXPECT_EQ(Value(view[0], "LLAT"), "40.5");
}

TEST_F(PeerMenus, NothingToSendButTheGreeting)
{
    apps.running.insert(kKRT1);
    apps.running.insert(Code("VKCH"));
    MapFolder("A", false);
    host.Call("KRT1SetKartovoMapInfo", "Disk:Maps:A:");
    host.Call("KRT1SetKartovoFirstView", "1 2 3"); /* incomplete: no view */
    GreetFriendAndSendMenus(kKRT1, "OKHI", true);
    EXPECT_EQ(MessagesTo(kKRT1), (std::vector<std::string>{"OKHI"}));

    /* Other peers get the greeting only, whatever is set. */
    host.Call("KRT1SetKartovoSharingMenu", "T|I");
    host.Call("KRT1SetNuvolSharingMenu", "T|I");
    host.sent.clear();
    GreetFriendAndSendMenus(Code("VKCH"), "HOLA", true);
    EXPECT_EQ(MessagesTo(Code("VKCH")), (std::vector<std::string>{"HOLA"}));
    EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(PeerMenus, NuvolGetsItsMenuAndABeepWhenItCannotBeReached)
{
    host.Call("KRT1SetNuvolSharingMenu", "Plume|Get chemical");
    host.Call("KRT1SetKartovoSharingMenu", "Map|Items");
    host.Call("KRT1SetKartovoMapInfo", MapFolder("A", true));
    apps.running.insert(kNVL5);
    GreetFriendAndSendMenus(kNVL5, "OKHI", false);
    EXPECT_EQ(MessagesTo(kNVL5), (std::vector<std::string>{"OKHI", "MENU"}));
    EXPECT_EQ(Value(Sent("MENU")[0], "NAME"), "Plume");
    EXPECT_EQ(host.beeps, 0);

    apps.running.erase(kNVL5); /* gone, and not installed anywhere */
    host.sent.clear();
    SendMenuToNuvol();
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(host.beeps, 1);
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(PeerMenus, HolaFromKartovoIsAnsweredWithMenusAndMaps)
{
    apps.running.insert(kKRT1);
    host.Call("KRT1SetKartovoSharingMenu", "Map tools|Get info");
    host.Call("KRT1SetKartovoMapInfo", MapFolder("A", true));
    host.Call("KRT1SetKartovoFirstView", "1 2 3 4");
    Deliver({{"MSSG", "HOLA"}, {"SIGN", "KRT1"}, {"PSIG", "KRT1"}, {"PATH", "Disk:K"}});
    EXPECT_EQ(MessagesTo(kKRT1), (std::vector<std::string>{"OKHI", "MENU", "MAP "}));
}

TEST_F(PeerMenus, MenuHitsAndSelectionReportsUseTheStoredSettings)
{
    apps.running.insert(kKRT1);
    host.Call("KRT1SetHandledMessages", "MHIT|YROD");
    /* A full menu of ten actions; the empty piece is no item. */
    host.Call("KRT1SetKartovoSharingMenuActions",
              "GETINFO||LINK|OTHER|OTHER|OTHER|OTHER|OTHER|OTHER|OTHER|UNLINK");
    struct Hit { const char* item; const char* xtra; int32_t archived; } hits[] = {
        {"1", "GETINFO", 0}, {"2", "LINK", 0}, {"3", nullptr, 1}, {"10", "UNLINK", 0},
        {"11", nullptr, 1},
    };
    for (const auto& h : hits) {
        host.sent.clear();
        int32_t before = ArchivedCount();
        Deliver({{"MSSG", "MHIT"}, {"SIGN", "KRT1"}, {"ITEM", h.item}});
        if (h.xtra != nullptr) {
            ASSERT_EQ(Sent("MYOD").size(), 1u) << h.item;
            EXPECT_EQ(Value(Sent("MYOD")[0], "XTRA"), h.xtra);
        } else {
            EXPECT_TRUE(host.sent.empty()) << h.item;
        }
        EXPECT_EQ(ArchivedCount() - before, h.archived) << h.item;
    }

    host.Call("KRT1SetKartovoMoreThanOneSelectedLinkAlert", "Pick only one object");
    host.Call("KRT1SetKartovoNoneSelectedUnlinkAlert", "Pick an object to unlink");
    struct Report { const char* num; const char* xtra; const char* alert; } reports[] = {
        {"3", "LINK", "Pick only one object"},
        {"0", "UNLINK", "Pick an object to unlink"},
        {"0", "LINK", nullptr}, /* that alert is off */
    };
    for (const auto& r : reports) {
        host.sent.clear();
        Deliver({{"MSSG", "YROD"}, {"SIGN", "KRT1"}, {"NUM ", r.num}, {"XTRA", r.xtra}});
        std::vector<SentEvent> alerts = Sent("ALRT");
        if (r.alert != nullptr) {
            ASSERT_EQ(alerts.size(), 1u) << r.num << r.xtra;
            EXPECT_EQ(Value(alerts[0], "TEXT"), r.alert);
        } else {
            EXPECT_TRUE(alerts.empty()) << r.num << r.xtra;
        }
    }
}

TEST_F(PeerMenus, ShowOnMapOptionsComeFromTheMessageTheGlobalOrTheDefault)
{
    apps.running.insert(kKRT1);
    const std::string list = "ID1\tName one\tA\rID2\tName two\tB\r";
    struct Case { const char* message; const char* global; const char* sent; } cases[] = {
        {nullptr, nullptr, "DRAW YESZOOM YESSELECT"},
        {nullptr, "DRAW NO", "DRAW NO"},
        {"ZOOM NO", "DRAW NO", "ZOOM NO"},
        {"", "", "DRAW YESZOOM YESSELECT"},
    };
    for (const auto& c : cases) {
        host.sent.clear();
        RemoveGlobalFromList("OPTN");
        if (c.global != nullptr)
            host.Call("KRT1SetGlobal", std::string("OPTN|") + c.global);
        host.Call("KRT1ClearOutgoingMessage", "");
        host.Call("KRT1SetParameter", "INFO|kept");
        if (c.message != nullptr)
            host.Call("KRT1SetParameter", std::string("OPTN|") + c.message);
        host.Call("KRT1ShowOnMap", list);
        ASSERT_EQ(Sent("SHOW").size(), 1u);
        SentEvent e = Sent("SHOW")[0];
        EXPECT_EQ(e.target, kKRT1);
        EXPECT_EQ(Value(e, "OPTN"), c.sent);
        EXPECT_EQ(Value(e, "LST2"), list);
        EXPECT_EQ(Value(e, "INFO"), "kept");
        EXPECT_EQ(OutgoingMessageParameterList(kUserOutgoingList)[0], nullptr);
    }

    /* The whole list travels, however long. */
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "ID" + std::to_string(i) + "\tObject\tX\r";
    host.sent.clear();
    host.Call("KRT1ShowOnMap", big);
    ASSERT_EQ(Sent("SHOW").size(), 1u);
    EXPECT_EQ(Value(Sent("SHOW")[0], "LST2"), big);
}

TEST_F(PeerMenus, ShowOnMapReportsAMapApplicationThatCannotBeReached)
{
    gNoUserInterface = 0;
    host.Call("KRT1SetParameter", "INFO|x");
    host.Call("KRT1ShowOnMap", "ID1\tA\tB");
    EXPECT_TRUE(host.sent.empty());
    std::vector<std::string> alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Error: 4321"), std::string::npos) << alerts[0];
    EXPECT_EQ(OutgoingMessageParameterList(kUserOutgoingList)[0], nullptr);
}

TEST_F(PeerMenus, AViewThatCannotBeBuiltWholeIsNotSent)
{
    apps.running.insert(kKRT1);
    host.Call("KRT1SetKartovoFirstView", "-74.1 40.9 -73.7 40.5");
    int32_t handles = host.LiveHandles(), pointers = host.LivePointers();
    bool reached = true;
    for (int64_t n = 1; reached && n < 200; ++n) {
        host.sent.clear();
        host.services.FailAllocation(n);
        SendFirstViewToKartovo();
        reached = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        for (const SentEvent& e : Sent("VIEW"))
            for (const char* k : {"LLAT", "LLNG", "HLAT", "HLNG"})
                EXPECT_NE(Value(e, k), "<absent>") << "allocation " << n << ": " << k;
        if (!reached) {
            EXPECT_EQ(Sent("VIEW").size(), 1u) << "with no failure the view is sent";
        }
        EXPECT_EQ(OutgoingMessageParameterList(kStdBehaviorOutgoingList)[0], nullptr) << n;
        EXPECT_EQ(host.LiveHandles(), handles) << "allocation " << n;
        EXPECT_EQ(host.LivePointers(), pointers) << "allocation " << n;
    }
    EXPECT_FALSE(reached);
}

TEST_F(PeerMenus, ResetForTestsForgetsEverySetting)
{
    host.Call("KRT1SetKartovoSharingMenu", "T|I");
    host.Call("KRT1SetKartovoSharingMenuActions", "LINK");
    host.Call("KRT1SetNuvolSharingMenu", "T|I");
    host.Call("KRT1SetNuvolSharingMenuActions", "GOTOME");
    for (const char* op : {"KRT1SetKartovoNoneSelectedGetInfoAlert", "KRT1SetKartovoNoneSelectedUnlinkAlert",
                           "KRT1SetKartovoNoneSelectedLinkAlert",
                           "KRT1SetKartovoMoreThanOneSelectedLinkAlert",
                           "KRT1SetNuvolNoneSelectedGetInfoAlert"})
        host.Call(op, "alert");
    host.Call("KRT1SetKartovoMapInfo", "Disk:Maps:A:");
    host.Call("KRT1SetKartovoFirstView", "1 2 3 4");

    QernResetForTests();
    const PeerMenuInfo empty{};
    EXPECT_EQ(memcmp(&sKartovoMenuInfo, &empty, sizeof empty), 0);
    EXPECT_EQ(memcmp(&sNuvolMenuInfo, &empty, sizeof empty), 0);
    for (const char* text : {sKartovoZeroYRODGetInfoMessage, sKartovoZeroYRODUnlinkMessage,
                             sKartovoZeroYRODLinkMessage, sKartovoMoreThanOneYRODLinkMessage,
                             sNuvolNoChemicalSelectedMessage, sKartovoFirstViewLLAT,
                             sKartovoFirstViewLLNG, sKartovoFirstViewHLAT, sKartovoFirstViewHLNG})
        EXPECT_EQ(std::string(text), "");
    for (const KartovoMapInfo& map : sKartovoMapInfo)
        EXPECT_EQ(std::string(map.path) + map.options, "");
}

TEST_F(PeerMenus, APeerLaunchedBySendingOrGoingToItIsGreetedWithItsSettings)
{
    /* KRT1 installed in its default place; a launch makes it run. */
    disk.MakeFolder("Applications/KARTOVO Folder");
    disk.Write("Applications/KARTOVO Folder/KARTOVO", "#!/bin/sh\n");
    apps.table.launch = [](void* ctx, const char*, OSType signature, int32_t) -> int16_t {
        RunningApps::Self(ctx)->running.insert(signature);
        return 0;
    };
    host.Call("KRT1SetKartovoSharingMenu", "Map tools|Get info");
    host.Call("KRT1SetKartovoMapInfo", MapFolder("A", true));
    host.Call("KRT1SetKartovoFirstView", "-74.1 40.9 -73.7 40.5");

    host.Call("KRT1SetParameter", "MSSG|INFO");
    EXPECT_EQ(host.Call("KRT1SendMessageTo", "KRT1"), "");
    EXPECT_EQ(MessagesTo(kKRT1), (std::vector<std::string>{"HOLA", "VIEW", "MENU", "MAP ", "INFO"}));

    /* Sent again while it runs: the message only. */
    host.sent.clear();
    host.Call("KRT1SetParameter", "MSSG|INFO");
    host.Call("KRT1SendMessageTo", "KRT1");
    EXPECT_EQ(MessagesTo(kKRT1), (std::vector<std::string>{"INFO"}));

    /* Brought forward after it quit: greeted, with menu and map but no view. */
    apps.running.erase(kKRT1);
    host.sent.clear();
    EXPECT_EQ(host.Call("KRT1GoToApp", "KRT1"), "Disk:Applications:KARTOVO Folder:KARTOVO");
    EXPECT_EQ(MessagesTo(kKRT1), (std::vector<std::string>{"HOLA", "MENU", "MAP "}));
}
