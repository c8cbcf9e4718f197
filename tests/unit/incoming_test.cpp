/*
 * incoming_test.cpp: archiving received messages, the plug-in's own answers,
 * the handled-message table, the script queue and the idle windows.
 */
#include "messaging_fixture.h"

#include "frame/dispatch.h"

using namespace qern::test;

namespace {

using Receiving = MessagingTest;

/* A message from a peer: MSSG, SIGN and whatever else. */
std::vector<Param> From(const char* sign, const char* mssg, std::vector<Param> more = {})
{
    // The sender is the first argument, but MSSG goes first in the message. Extra parameters
    // follow in the order given.
    std::vector<Param> params = {{"MSSG", mssg}, {"SIGN", sign}};
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

std::vector<std::string> NamesOf(DataNode* list)
{
    // Follows the next pointers, so the names come in list order. A null list gives an empty
    // vector.
    std::vector<std::string> names;
    for (DataNode* n = list; n != nullptr; n = n->next)
        names.push_back(n->name);
    return names;
}

} // namespace

TEST_F(Receiving, EachTypeIsArchivedWithItsOwnKeywordsInTheirOrder)
{
    /* Every keyword any type reads, so that the set read shows. */
    std::vector<Param> all;
    // The order here differs from the order expected below, so the archive's order must come from
    // the message type and not from the sender. ZZZZ is in none of the expected lists and shows
    // that unknown keywords are left out. Each value is a "v" and its keyword.
    for (const char* k : {"YRPS", "VNUM", "VERS", "TYPE", "TEXT", "STAT", "PERM", "PATH",
                          "OVID", "OBJ2", "NUM ", "QERN", "NAME", "LST2", "LSTB", "LSTA",
                          "LONG", "LLNG", "LLAT", "LAT ", "ITEM", "IDS ", "HWND", "HLNG",
                          "HLAT", "DOC ", "CODE", "CAS ", "ATBS", "ANSR", "ACTN", "XTRA",
                          "PSIG", "ZZZZ"})
        all.push_back({k, std::string("v") + k});
    struct Case {
        const char* type;
        std::vector<std::string> names;
    } cases[] = {
        {"HOLA", {"MSSG", "SIGN", "PSIG", "XTRA", "NAME", "PATH", "VERS", "DOC ", "HWND"}},
        {"OKHI", {"MSSG", "SIGN", "PSIG", "XTRA", "NAME", "PATH", "VERS", "DOC ", "HWND"}},
        {"BYE ", {"MSSG", "SIGN", "PSIG", "XTRA"}},
        {"CPT!", {"MSSG", "SIGN", "PSIG", "XTRA", "LAT ", "LONG"}},
        {"CTL!", {"MSSG", "SIGN", "PSIG", "XTRA", "PATH"}},
        {"INFO", {"MSSG", "SIGN", "PSIG", "XTRA", "LST2"}},
        {"MHIT", {"MSSG", "SIGN", "PSIG", "XTRA", "YRPS", "ITEM", "TEXT"}},
        {"IMP!", {"MSSG", "SIGN", "PSIG", "XTRA", "STAT"}},
        {"NBH!", {"MSSG", "SIGN", "PSIG", "XTRA", "OBJ2"}},
        {"USR!", {"MSSG", "SIGN", "PSIG", "XTRA", "NAME", "CODE", "PERM", "PATH"}},
        {"OVL!", {"MSSG", "SIGN", "PSIG", "XTRA", "ANSR", "OVID", "ATBS"}},
        {"OBID", {"MSSG", "SIGN", "PSIG", "XTRA", "IDS ", "LST2"}},
        {"VEW!", {"MSSG", "SIGN", "PSIG", "XTRA", "LLAT", "LLNG", "HLAT", "HLNG"}},
        {"YROD", {"MSSG", "SIGN", "PSIG", "XTRA", "NUM ", "LST2", "TYPE"}},
        {"VER!", {"MSSG", "SIGN", "PSIG", "XTRA", "VNUM"}},
        {"ELSE", {"MSSG", "SIGN", "PSIG", "XTRA", "ACTN", "ANSR", "ATBS", "CAS ", "CODE",
                  "DOC ", "HLAT", "HLNG", "HWND", "IDS ", "ITEM", "LAT ", "LLAT", "LLNG",
                  "LONG", "LSTA", "LSTB", "LST2", "NAME", "QERN", "NUM ", "OBJ2", "OVID",
                  "PATH", "PERM", "STAT", "TEXT", "TYPE", "VERS", "VNUM", "YRPS"}},
    };
    for (const Case& c : cases) {
        std::string table = std::string(c.type);
        KRT1SetHandledMessages(2, nullptr, nullptr);
        // The table is set to the one type under test, so each message is archived through its own
        // entry.
        host.Call("KRT1SetHandledMessages", table);
        /* From a sender that gets no standard answer. */
        ASSERT_EQ(Deliver(From("ABCD", c.type, all)), 0) << c.type;
        ASSERT_EQ(ArchivedCount(), 1) << c.type;
        EXPECT_EQ(NamesOf(gArchivedIncomingMessageParameterDataNodeList[0]), c.names) << c.type;
        // The stored value is "vPSIG"; read as a four-character code it is cut to "vPSI".
        EXPECT_EQ(GetDataFromListAsOSType("PSIG", gArchivedIncomingMessageParameterDataNodeList[0]),
                  Code("vPSI"));
        // Frees slot 0, so that the next type lands there again and the count of 1 holds for every
        // case.
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);
    }
}

TEST_F(Receiving, BadParametersAreDroppedOrLeftOutAsDocumented)
{
    // NOPE is missing from this table and is dropped below although ELSE is present, so ELSE is a
    // type like the others and does not catch what is left over.
    host.Call("KRT1SetHandledMessages", "INFO|ELSE|HOLA");
    // The error and the archive are checked apart, because 0 does not mean stored: an unhandled
    // type and a three-letter MSSG are dropped quietly. A missing MSSG or SIGN gives -1701, and a
    // value of six characters gives -1.
    struct Case {
        const char* label;
        std::vector<Param> params;
        int16_t err;
        bool archived;
    } cases[] = {
        {"MSSG of five characters is taken by its first four", From("ABCD", "INFO!"), 0, true},
        {"MSSG of six characters", From("ABCD", "INFO!!"), -1, false},
        {"MSSG absent", {{"SIGN", "ABCD"}, {"LST2", "x"}}, -1701, false},
        {"SIGN absent", {{"MSSG", "INFO"}, {"LST2", "x"}}, -1701, false},
        {"SIGN of six characters", From("ABCDEF", "INFO"), -1, false},
        {"a type not handled", From("ABCD", "NOPE"), 0, false},
        {"MSSG shorter than four", From("ABCD", "HOL"), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Deliver(c.params), c.err) << c.label;
        EXPECT_EQ(ArchivedCount(), c.archived ? 1 : 0) << c.label;
        // Called whether or not the case stored a message, so it also runs on an empty slot.
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);
    }

    /* A parameter that is not text, or empty, is not stored; 16 MiB is. */
    EV_Event* ev = Received(From("ABCD", "INFO", {{"XTRA", ""}}));
    EV_PutParam(ev, Code("PSIG"), Code("long"), "\0\0\0\1", 4);
    // 16 x 1024 x 1024 = 16,777,216 bytes, far beyond what a 16-bit length could hold.
    std::string big(16 * 1024 * 1024, 'b');
    EV_PutParam(ev, Code("LST2"), kAETextType, big.data(), int32_t(big.size()));
    EXPECT_EQ(ArchiveIncomingMessage(ev), 0);
    // The event is disposed of before the list is read, so the archive must hold its own copy of
    // the text.
    EV_Dispose(ev);
    ASSERT_EQ(ArchivedCount(), 1);
    DataNode* list = gArchivedIncomingMessageParameterDataNodeList[0];
    // XTRA was empty and PSIG was not text, so neither has a node. They are left out without
    // failing the message.
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"MSSG", "SIGN", "LST2"}));
    EXPECT_EQ(FHandleContentLength(GetTheDataHandleFromList_NotACopy("LST2", list)),
              int32_t(big.size()));
    DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);

    /* MSSG that is not text: dropped. */
    EV_Event* binary = Received({{"SIGN", "ABCD"}});
    EV_PutParam(binary, Code("MSSG"), Code("long"), "INFO", 4);
    // A MSSG of the wrong type gives -1700, unlike the -1701 for a missing one.
    EXPECT_EQ(ArchiveIncomingMessage(binary), -1700);
    EV_Dispose(binary);
    EXPECT_EQ(ArchivedCount(), 0);

    /* 10,000 parameters: only the type's keywords are read. */
    std::vector<Param> many = From("ABCD", "INFO");
    for (int i = 0; i < 10000; ++i) {
        char k[5];
        // The keywords run from "0000" to "9999", four characters and a NUL. None is one that INFO
        // reads.
        snprintf(k, sizeof k, "%04d", i);
        many.push_back({k, "p"});
    }
    // Placed last, so it has to be found behind all the others.
    many.push_back({"LST2", "the list"});
    EXPECT_EQ(Deliver(many), 0);
    ASSERT_EQ(ArchivedCount(), 1);
    EXPECT_EQ(ListOf(gArchivedIncomingMessageParameterDataNodeList[0]),
              (std::vector<Param>{{"MSSG", "INFO"}, {"SIGN", "ABCD"}, {"LST2", "the list"}}));
}

TEST_F(Receiving, TheArchiveHoldsTwentyAndDropsThe21st)
{
    host.Call("KRT1SetHandledMessages", "INFO");
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(Deliver(From("ABCD", "INFO", {{"LST2", std::to_string(i)}})), 0) << i;
    // A full archive refuses the new message with -33 and keeps the old ones; the oldest is not
    // pushed out.
    EXPECT_EQ(Deliver(From("ABCD", "INFO", {{"LST2", "21"}})), -33);
    EXPECT_EQ(ArchivedCount(), 20);
    char first[8], last[8];
    GetDataFromListAsStr("LST2", first, sizeof first, gArchivedIncomingMessageParameterDataNodeList[0]);
    GetDataFromListAsStr("LST2", last, sizeof last, gArchivedIncomingMessageParameterDataNodeList[19]);
    EXPECT_STREQ(first, "1") << "slot 0 is the oldest";
    EXPECT_STREQ(last, "20");
    /* A flood while the solution does nothing: still 20, nothing leaks. */
    int32_t handles = host.LiveHandles(), pointers = host.LivePointers();
    for (int i = 0; i < 100000; ++i)
        Deliver(From("ABCD", "INFO", {{"LST2", "more"}}));
    EXPECT_EQ(ArchivedCount(), 20);
    EXPECT_EQ(host.LiveHandles(), handles);
    EXPECT_EQ(host.LivePointers(), pointers);
}

TEST_F(Receiving, TheHandledMessageTableTakesUpToThirtyPieces)
{
    // Empty pieces between bars are skipped, a short piece is padded with blanks ("BYE" matches
    // "BYE "), and a long one is cut to four characters. Each call replaces the whole table, so
    // the empty parameter leaves nothing handled.
    struct Case {
        const char* param;
        std::vector<const char*> kept;
        std::vector<const char*> notKept;
    } cases[] = {
        {"HOLA|YROD", {"HOLA", "YROD"}, {"INFO", "MHIT"}},
        {"|INFO||BYE|", {"INFO", "BYE "}, {"HOLA"}},
        {"INFOLONGER", {"INFO"}, {"INFL", "LONG"}},
        {"", {}, {"HOLA", "INFO"}},
    };
    for (const Case& c : cases) {
        host.Call("KRT1SetHandledMessages", c.param);
        for (const char* t : c.kept)
            EXPECT_TRUE(HaveFilemakerScriptForMessage(StringToOSType(t))) << c.param << " " << t;
        for (const char* t : c.notKept)
            EXPECT_FALSE(HaveFilemakerScriptForMessage(StringToOSType(t))) << c.param << " " << t;
    }
    // The last case left the table empty, and a code of zero must not match in it either.
    EXPECT_FALSE(HaveFilemakerScriptForMessage(0));
    std::string many;
    // 31 pieces, T000 to T030. The thirtieth is T029, so that one is kept and T030 falls off the
    // end.
    for (int i = 0; i < 31; ++i) {
        char piece[6];
        snprintf(piece, sizeof piece, "T%03d|", i);
        many += piece;
    }
    host.Call("KRT1SetHandledMessages", many);
    EXPECT_TRUE(HaveFilemakerScriptForMessage(StringToOSType("T029")));
    EXPECT_FALSE(HaveFilemakerScriptForMessage(StringToOSType("T030"))) << "30 entries";
}

TEST_F(Receiving, AHolaMakesAFriendAndIsAnsweredWithOkhi)
{
    // The sender must be running for the answer to go out; a peer that has quit gets none.
    apps.running.insert(Code("NVL5"));
    SetGlobalFromStr("App Name", true, "VESKO");
    // The answer and the friend's path must not depend on the table, which decides only about the
    // archive. The second pass also sends HOLA from a peer that is already a friend.
    for (bool handled : {false, true}) {
        host.sent.clear();
        host.Call("KRT1SetHandledMessages", handled ? "HOLA" : "");
        EXPECT_EQ(Deliver(From("NVL5", "HOLA", {{"PSIG", "NVL5"}, {"PATH", "Disk:NUVOL"}})), 0);
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].target, Code("NVL5"));
        auto params = ParamsOf(host.sent[0]);
        EXPECT_EQ(params[0], (Param{"MSSG", "OKHI"})) << Describe(params);
        char path[256];
        GetFriendsPath(Code("NVL5"), path);
        EXPECT_STREQ(path, "Disk:NUVOL");
        EXPECT_EQ(ArchivedCount(), handled ? 1 : 0) << "archived only when HOLA is handled";
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);
    }
}

/* A greeting is believed only from the connection that owns the name of its
 * SIGN or PSIG, and never for this host's own signature; any other greeting
 * makes no friend and gets no answer, and reaches the solution as a message. */
TEST_F(Receiving, AGreetingIsBelievedOnlyFromTheApplicationItNames)
{
    apps.running.insert(Code("NVL5"));
    apps.running.insert(Code("KRT1"));
    host.checkSenders = true;
    host.owners = {{":1.5", Code("NVL5")}, {":1.6", Code("ABCD")}, {":1.7", Code("NVLP")}};
    host.Call("KRT1SetHandledMessages", "HOLA|OKHI");
    struct Case {
        const char* label;
        const char* sender;
        std::vector<Param> params;
        const char* friendSign; /* whose path the greeting records, or null */
    } cases[] = {
        {"its own name", ":1.5", From("NVL5", "HOLA", {{"PSIG", "NVL5"}, {"PATH", "Disk:NUVOL"}}), "NVL5"},
        {"its PSIG's name", ":1.7", From("NVL5", "OKHI", {{"PSIG", "NVLP"}, {"PATH", "Disk:NUVOL"}}), "NVL5"},
        {"a name it does not own", ":1.6", From("KRT1", "HOLA", {{"PATH", "Disk:forged"}}), nullptr},
        {"no name at all", ":1.9", From("KRT1", "OKHI", {{"PATH", "Disk:forged"}}), nullptr},
        {"the host's own PSIG", ":1.6", From("ABCD", "HOLA", {{"PSIG", "QHST"}, {"PATH", "Disk:x"}}), nullptr},
        {"the host's own SIGN", ":1.6", From("QHST", "HOLA", {{"PSIG", "ABCD"}, {"PATH", "Disk:x"}}), nullptr},
    };
    for (const Case& c : cases) {
        FriendsResetForTests();
        host.sent.clear();
        EV_Event* ev = Received(c.params);
        EV_SetSenderName(ev, c.sender);
        EXPECT_EQ(ArchiveIncomingMessage(ev), 0) << c.label;
        EV_Dispose(ev);
        EXPECT_EQ(ArchivedCount(), 1) << "reaches the solution: " << c.label;
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);
        char path[256];
        if (c.friendSign != nullptr) {
            GetFriendsPath(Code(c.friendSign), path);
            EXPECT_STREQ(path, "Disk:NUVOL") << c.label;
        } else {
            for (const char* sign : {"KRT1", "ABCD", "QHST"}) {
                GetFriendsPath(Code(sign), path);
                EXPECT_STREQ(path, "") << c.label << ", " << sign;
            }
            EXPECT_TRUE(host.sent.empty()) << "no answer: " << c.label;
            EXPECT_EQ(ConnvertIfPSIG(Code("QHST")), Code("QHST")) << c.label;
        }
    }
}

TEST_F(Receiving, MenuHitsRunTheItemsStandardActions)
{
    apps.running.insert(Code("KRT1"));
    apps.running.insert(Code("NVL5"));
    // Items count from 1 and the actions from 0, so item 5 uses actions[4], the link action. Each
    // of the two peers has its own action list.
    sKartovoMenuInfo.actions[0] = kStdActionGetInfo;
    sKartovoMenuInfo.actions[1] = kStdActionGoToMe;
    sKartovoMenuInfo.actions[2] = kStdActionGetInfoFile;
    sKartovoMenuInfo.actions[4] = kStdActionLink;
    sKartovoMenuInfo.actions[5] = kStdActionUnlink;
    sKartovoMenuInfo.actions[9] = kStdActionGetDovaInfo; /* not one of the map's */
    sNuvolMenuInfo.actions[0] = kStdActionGoToMe;
    sNuvolMenuInfo.actions[1] = kStdActionGetDovaInfo;
    sNuvolMenuInfo.actions[2] = kStdActionLink; /* not one of NUVOL's */
    // A hit either runs its standard action or reaches the solution, not both. Item 65537 is read
    // as a 16-bit number, 65537 - 65536 = 1, and so acts like item 1. Items 0 and 11 have no
    // action and are passed on.
    struct Case {
        const char* sign;
        const char* item;
        const char* reply;   /* MSSG sent back, "" none */
        const char* xtra;    /* its XTRA */
        bool reachesSolution;
    } cases[] = {
        {"KRT1", "1", "MYOD", "GETINFO", false},
        {"KRT1", "3", "MYOD", "GETINFOFILE", false},
        {"KRT1", "5", "MYOD", "LINK", false},
        {"KRT1", "6", "MYOD", "UNLINK", false},
        {"KRT1", "2", "FRWD", "", false},
        {"KRT1", "4", "", "", true},  /* no action */
        {"KRT1", "10", "", "", true}, /* an action the map has not */
        {"KRT1", "11", "", "", true},
        {"KRT1", "0", "", "", true},
        {"KRT1", "65537", "MYOD", "GETINFO", false}, /* a 16-bit number: 1 */
        {"NVL5", "1", "FRWD", "", false},
        {"NVL5", "2", "CHM?", "", false},
        {"NVL5", "3", "", "", true},
        {"ABCD", "1", "", "", true},  /* other peers get no standard action */
    };
    // MHIT is handled throughout, so a hit missing from the archive was used up by its action and
    // not turned away by the table.
    host.Call("KRT1SetHandledMessages", "MHIT");
    for (const Case& c : cases) {
        host.sent.clear();
        EXPECT_EQ(Deliver(From(c.sign, "MHIT", {{"ITEM", c.item}})), 0) << c.sign << c.item;
        EXPECT_EQ(ArchivedCount(), c.reachesSolution ? 1 : 0) << c.sign << " item " << c.item;
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);
        // Both stay empty when nothing is sent, which is what the rows without a reply expect.
        std::string got;
        std::string xtra;
        for (const SentEvent& e : host.sent)
            for (const Param& p : ParamsOf(e)) {
                if (p.keyword == "MSSG")
                    got = p.value;
                if (p.keyword == "XTRA")
                    xtra = p.value;
            }
        EXPECT_EQ(got, c.reply) << c.sign << " item " << c.item;
        // XTRA is compared for MYOD replies alone; the empty entries in the other rows make no
        // claim about it.
        if (strcmp(c.reply, "MYOD") == 0) {
            EXPECT_EQ(xtra, c.xtra) << c.sign << " item " << c.item;
        }
    }
    /* A standard reply to a peer that has quit: -234, and the hit is dropped. */
    apps.running.erase(Code("KRT1"));
    EXPECT_EQ(Deliver(From("KRT1", "MHIT", {{"ITEM", "1"}})), -234);
    EXPECT_EQ(ArchivedCount(), 0);
}

TEST_F(Receiving, SelectionReportsSendTheAlertsThatAreSet)
{
    apps.running.insert(Code("KRT1"));
    host.Call("KRT1SetHandledMessages", "YROD");
    // LINK asks for exactly one object: 3 and 0 each bring an alert, 1 brings none. UNLINK objects
    // to none but accepts 2. GETINFO is also found inside a longer text such as XGETINFO, while
    // LINK must match whole, so LINKS sends nothing.
    struct Case {
        const char* num;
        const char* xtra;
        const char* alert; /* the TEXT sent, "" none */
    } cases[] = {
        {"3", "LINK", "more than one"},
        {"2", "UNLINK", ""},
        {"1", "LINK", ""},
        {"0", "LINK", "none to link"},
        {"0", "UNLINK", "none to unlink"},
        {"0", "GETINFOFILE", "none for info"},
        {"-1", "XGETINFO", "none for info"},
        {"0", "LINKS", ""},
    };
    // An alert goes out only if its text is set, and each text is different, so a case also shows
    // that the right one was picked.
    BoundedCopy(sKartovoMoreThanOneYRODLinkMessage, "more than one", 256);
    BoundedCopy(sKartovoZeroYRODLinkMessage, "none to link", 256);
    BoundedCopy(sKartovoZeroYRODUnlinkMessage, "none to unlink", 256);
    BoundedCopy(sKartovoZeroYRODGetInfoMessage, "none for info", 256);
    for (const Case& c : cases) {
        host.sent.clear();
        Deliver(From("KRT1", "YROD", {{"NUM ", c.num}, {"XTRA", c.xtra}}));
        bool sent = c.alert[0] != 0;
        // A report answered with an alert is used up; without one it goes to the archive.
        EXPECT_EQ(ArchivedCount(), sent ? 0 : 1) << c.num << " " << c.xtra;
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);
        // An assertion and not an expectation, because the next lines index the first event sent.
        ASSERT_EQ(host.sent.size(), sent ? 1u : 0u) << c.num << " " << c.xtra;
        if (sent) {
            auto params = ParamsOf(host.sent[0]);
            EXPECT_EQ(params[0], (Param{"MSSG", "ALRT"}));
            EXPECT_NE(std::find(params.begin(), params.end(), Param{"TEXT", c.alert}),
                      params.end()) << Describe(params);
        }
    }
    /* Alerts switched off: the report reaches the solution. */
    sKartovoMoreThanOneYRODLinkMessage[0] = 0;
    host.sent.clear();
    Deliver(From("KRT1", "YROD", {{"NUM ", "3"}, {"XTRA", "LINK"}}));
    EXPECT_EQ(ArchivedCount(), 1);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(Receiving, ArchivingUnderAllocationFailuresLeavesNothingBehind)
{
    apps.running.insert(Code("NVL5"));
    host.Call("KRT1SetHandledMessages", "HOLA");
    std::vector<Param> message = From("NVL5", "HOLA", {{"XTRA", "x"}, {"PATH", std::string(200, 'p')}});
    // The counts that every pass must return to once its message is disposed of.
    int32_t handles = host.LiveHandles(), pointers = host.LivePointers();
    bool completed = false;
    // Each pass makes a later allocation fail, until a pass gets through without meeting a
    // failure.
    for (int64_t n = 1; n < 100 && !completed; ++n) {
        host.sent.clear();
        host.services.FailAllocation(n);
        int16_t err = Deliver(message);
        // Read before the counter is disarmed. The disarming comes before the checks and the
        // disposal, so a pending failure cannot strike there.
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        DataNode* slot = gArchivedIncomingMessageParameterDataNodeList[0];
        // Starts out zeroed, so the comparison with blanks below is defined even if no record is
        // filled in.
        FriendRec first{};
        GetFriendRecord(0, &first);
        // An empty slot and no reply mean that storing itself failed. If either is there, the
        // message got further, and the error may then be 0 or -108.
        if (failed && slot == nullptr && host.sent.empty()) {
            /* The message could not be stored: dropped, nobody answered. */
            EXPECT_EQ(err, -108) << "allocation " << n;
            EXPECT_NE(first.sign, Code("    ")) << "allocation " << n << ": no friend of blanks";
        } else if (failed) {
            /* Stored, then the answer ran short of memory: still no crash. */
            EXPECT_TRUE(err == 0 || err == -108) << "allocation " << n << ": " << err;
        } else {
            completed = true;
            EXPECT_EQ(err, 0);
            EXPECT_EQ(NamesOf(slot), (std::vector<std::string>{"MSSG", "SIGN", "XTRA", "PATH"}));
            ASSERT_EQ(host.sent.size(), 1u) << "the OKHI";
        }
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[0]);
        EXPECT_EQ(host.LiveHandles(), handles) << "allocation " << n;
        EXPECT_EQ(host.LivePointers(), pointers) << "allocation " << n;
    }
    // Without this the test would pass even if all 99 passes failed.
    EXPECT_TRUE(completed);
}

TEST_F(Receiving, TheHandlerIsInstalledByInitIACAndStaysAfterCloseIAC)
{
    // Any handler already there is taken away first, so that the one found below was installed by
    // KRT1InitIAC.
    EV_RemoveHandler(kQERNEventClass, kQERNEventID);
    /* Known friends that run are greeted; one that does not run is not. */
    apps.running.insert(Code("KRT1"));
    // Both are friends but only the first is running, so just one HOLA may go out.
    AddFriend(Code("KRT1"), Code("KRT1"), "");
    AddFriend(Code("NVL5"), Code("NVL5"), "");
    host.Call("KRT1InitIAC", "");
    EXPECT_TRUE(EV_HandlerInstalled(kQERNEventClass, kQERNEventID));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].target, Code("KRT1"));
    EXPECT_EQ(ParamsOf(host.sent[0]).at(0), (Param{"MSSG", "HOLA"}));
    host.sent.clear();
    // A second call must be harmless and leave the handler in place.
    host.Call("KRT1InitIAC", "");
    EXPECT_TRUE(EV_HandlerInstalled(kQERNEventClass, kQERNEventID)) << "installed again";
    EXPECT_EQ(host.Call("KRT1CloseIAC", ""), "");
    EXPECT_TRUE(EV_HandlerInstalled(kQERNEventClass, kQERNEventID));
    host.Call("KRT1SetHandledMessages", "INFO");
    EV_Event* ev = Received(From("ABCD", "INFO"));
    // Goes through the installed handler instead of calling ArchiveIncomingMessage directly, which
    // proves that the handler still works after KRT1CloseIAC.
    EXPECT_EQ(EV_Deliver(ev), 0);
    EV_Dispose(ev);
    EXPECT_EQ(ArchivedCount(), 1);
}

/* ---- the script queue ---- */

using ScriptQueue = MessagingTest;

TEST_F(ScriptQueue, HoldsTenDistinctNamesAndStartsOnePerCall)
{
    EXPECT_EQ(AddScriptToDoScriptQueue("One"), 0);
    // A name already waiting is accepted with 0 but takes no second place.
    EXPECT_EQ(AddScriptToDoScriptQueue("One"), 0);
    // 63 characters is the longest name accepted; 64 gives -1.
    EXPECT_EQ(AddScriptToDoScriptQueue(std::string(63, 's').c_str()), 0);
    EXPECT_EQ(AddScriptToDoScriptQueue(std::string(64, 's').c_str()), -1);
    // With "One" and the long name this makes ten: 2 + 8.
    for (int i = 3; i <= 10; ++i)
        EXPECT_EQ(AddScriptToDoScriptQueue(("S" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(AddScriptToDoScriptQueue("Eleventh"), -2);
    // The queue is full, yet this returns 0 and not -2: the search for a duplicate comes before
    // the test for room.
    EXPECT_EQ(AddScriptToDoScriptQueue("S10"), 0) << "waiting already";

    std::vector<std::string> started;
    // Two calls more than there are scripts, so the last two show that an empty queue sends
    // nothing.
    for (int i = 0; i < 12; ++i) {
        host.sent.clear();
        ProcessDoScriptQueue();
        for (const SentEvent& e : host.sent) {
            EXPECT_EQ(e.evClass, Code("misc"));
            EXPECT_EQ(e.evID, Code("dosc"));
            EXPECT_EQ(e.target, Code("QHST")) << "the host's own signature";
            ASSERT_EQ(e.params.size(), 1u);
            EXPECT_EQ(e.params[0].keyword, Code("----"));
            started.push_back(e.params[0].data);
        }
        EXPECT_LE(host.sent.size(), 1u);
    }
    // The order in which they were added, with "One" in it once.
    std::vector<std::string> expected = {"One", std::string(63, 's')};
    for (int i = 3; i <= 10; ++i)
        expected.push_back("S" + std::to_string(i));
    EXPECT_EQ(started, expected);
}

TEST_F(ScriptQueue, TheMessageHandlingScriptIsSetByItsOperation)
{
    host.Call("KRT1SetMessageHandlingScriptTo", "Handle Peers");
    char name[256];
    GetGlobalInListAsStr("Handle Message Script", name, sizeof name);
    EXPECT_STREQ(name, "Handle Peers");
    host.Call("KRT1SetMessageHandlingScriptTo", "");
    GetGlobalInListAsStr("Handle Message Script", name, sizeof name);
    EXPECT_STREQ(name, "Handle Peers") << "an empty parameter changes nothing";
    // A locked global cannot be removed: the call returns -117 and the value stays.
    EXPECT_EQ(RemoveGlobalFromList("Handle Message Script"), -117);
    GetGlobalInListAsStr("Handle Message Script", name, sizeof name);
    EXPECT_STREQ(name, "Handle Peers") << "it is a locked global";
}

/* ---- idle ---- */

struct Idle : MessagingTest {
    // Gives every idle test a script name and a handled type, so that one delivered INFO is enough
    // to make the idle call ask.
    Idle()
    {
        SetGlobalFromStr("Handle Message Script", true, "Handle");
        host.Call("KRT1SetHandledMessages", "INFO");
    }
    /* The scripts the idle call asked the host to run. */
    std::vector<std::string> IdleAt(uint32_t ticks)
    {
        // Sets the clock and forgets earlier events, so the result shows what this one idle call
        // did.
        host.ticks = ticks;
        host.sent.clear();
        KRT1_Plugin_Idle();
        std::vector<std::string> scripts;
        // Other events are left out; a script request has the class misc and carries the name as
        // its first parameter.
        for (const SentEvent& e : SentOfClass(Code("misc")))
            scripts.push_back(e.params.at(0).data);
        return scripts;
    }
    using Scripts = std::vector<std::string>;
};

TEST_F(Idle, AWaitingMessageAsksForTheScriptEvery600Ticks)
{
    EXPECT_EQ(IdleAt(1000), Scripts{}) << "nothing waits";
    Deliver(From("ABCD", "INFO"));
    // The request sets the flag and stamps the time, which opens a window of 600 ticks: 1599 is
    // 599 ticks later and still quiet, 1600 asks again.
    EXPECT_EQ(IdleAt(1000), Scripts{"Handle"});
    EXPECT_TRUE(gHaveSendDoScriptAndWaitingForGetNextMessage);
    EXPECT_EQ(gLastSentDoScriptTicks, 1000u);
    EXPECT_EQ(IdleAt(1001), Scripts{});
    EXPECT_EQ(IdleAt(1599), Scripts{});
    EXPECT_EQ(IdleAt(1600), Scripts{"Handle"}) << "asked again after 600 ticks";
    // The second request restarted the window at 1600, so 1700 is only 100 ticks into it.
    EXPECT_EQ(IdleAt(1700), Scripts{});
}

TEST_F(Idle, ASolutionBusyWithAMessageIsLeftAloneFor600Ticks)
{
    Deliver(From("ABCD", "INFO"));
    Deliver(From("ABCD", "INFO"));
    EXPECT_EQ(IdleAt(1000), Scripts{"Handle"});
    /* The solution took one (as KRT1GetNextMessage does) and reads it. */
    gHaveSendDoScriptAndWaitingForGetNextMessage = false;
    // From here a different window counts: the solution holds a message it has not cleared. It
    // runs from the latest of the three stamps, 1300, so it ends at 1300 + 600 = 1900.
    gHaveGottenAnIncomingMessageButNotClearedIt = true;
    gLastGetNextMessageCallTicks = 1100;
    gLastGetParameterCallTicks = 1300;
    gLastSetParameterCallTicks = 1200;
    EXPECT_EQ(IdleAt(1899), Scripts{}) << "touched at 1300";
    EXPECT_EQ(IdleAt(1900), Scripts{"Handle"});
    /* Cleared: the next message is asked for at once. */
    gHaveSendDoScriptAndWaitingForGetNextMessage = false;
    gHaveGottenAnIncomingMessageButNotClearedIt = false;
    // One tick after the last request, yet it asks, because with both flags down no window
    // applies.
    EXPECT_EQ(IdleAt(1901), Scripts{"Handle"});
}

TEST_F(Idle, AWrappedTickCountEndsTheWindow)
{
    // This message is never taken, so one is waiting in every case and the window alone decides.
    Deliver(From("ABCD", "INFO"));
    // A time below the stamp ends the window at once, whatever the wrapped difference. From
    // 0xFFFFFF00 to 0x10 just 272 ticks pass, under 600, and still it asks. Without a wrap the
    // difference decides: 599 is quiet, 600 asks.
    struct Case {
        uint32_t stamp;
        uint32_t now;
        bool asks;
    } cases[] = {
        {0xFFFFFF00u, 0xFFFFFF10u, false}, /* 16 ticks before the count wraps */
        {0xFFFFFF00u, 0x00000010u, true},  /* wrapped below the stamp */
        {0xFFFFFFF0u, 0xFFFFFFFFu, false},
        {5000u, 4999u, true},              /* below the stamp */
        {5000u, 5599u, false},
        {5000u, 5600u, true},
    };
    for (const Case& c : cases) {
        // The idle call changes the flag and the stamp itself, so both are set anew for each case.
        gHaveSendDoScriptAndWaitingForGetNextMessage = true;
        gLastSentDoScriptTicks = c.stamp;
        EXPECT_EQ(IdleAt(c.now), c.asks ? Scripts{"Handle"} : Scripts{})
            << std::hex << c.stamp << " at " << c.now;
        /* The touched-message window follows the same rule. */
        gHaveSendDoScriptAndWaitingForGetNextMessage = false;
        gHaveGottenAnIncomingMessageButNotClearedIt = true;
        gLastGetParameterCallTicks = c.stamp;
        // The other two stamps are zeroed so that the case's stamp is the latest and the one that
        // counts.
        gLastGetNextMessageCallTicks = gLastSetParameterCallTicks = 0;
        EXPECT_EQ(IdleAt(c.now), c.asks ? Scripts{"Handle"} : Scripts{})
            << "touched " << std::hex << c.stamp << " at " << c.now;
        // Lowered again, so that the next case starts with the request window alone.
        gHaveGottenAnIncomingMessageButNotClearedIt = false;
    }
}

TEST_F(Idle, AnEmptyScriptNameAsksForNothingButStartsTheWindow)
{
    SetGlobalFromStr("Handle Message Script", true, "");
    Deliver(From("ABCD", "INFO"));
    // No event goes out, but the flag and the stamp are set as if one had, so the idle routine
    // does not try again on every call.
    EXPECT_EQ(IdleAt(2000), Scripts{});
    EXPECT_TRUE(gHaveSendDoScriptAndWaitingForGetNextMessage);
    EXPECT_EQ(gLastSentDoScriptTicks, 2000u);
}

TEST_F(Idle, QueuedScriptsStartOnePerIdleCallAndTheGuardStopsReentry)
{
    AddScriptToDoScriptQueue("A");
    AddScriptToDoScriptQueue("B");
    EXPECT_EQ(IdleAt(10), Scripts{"A"});
    // Raised by hand to look like a call made from within the idle routine. Such a call must
    // return at once and leave "B" in the queue, to be started by the next one.
    gInPlugin_Idle = true;
    EXPECT_EQ(IdleAt(11), Scripts{}) << "re-entered";
    gInPlugin_Idle = false;
    EXPECT_EQ(IdleAt(12), Scripts{"B"});
    // The routine lowers its guard on the way out; if it stayed up, every later idle call would do
    // nothing.
    EXPECT_FALSE(gInPlugin_Idle);
    /* The host's idle call reaches the routine too. */
    AddScriptToDoScriptQueue("C");
    // This part does not go through IdleAt(), so the earlier events have to be cleared here.
    host.sent.clear();
    host.services.Idle(0);
    ASSERT_EQ(SentOfClass(Code("misc")).size(), 1u);
    EXPECT_EQ(SentOfClass(Code("misc"))[0].params.at(0).data, "C");
}
