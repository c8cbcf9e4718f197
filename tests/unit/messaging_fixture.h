/*
 * messaging_fixture.h: what the sending and receiving tests share: the test
 * host with a processes double (which applications run), the host's own
 * signature QHST in "App Signature" and "App PSIG", and the messaging state
 * reset between cases. Events the plug-in sends land in host.sent.
 */
#ifndef QERN_TEST_MESSAGING_FIXTURE_H
#define QERN_TEST_MESSAGING_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/datalists.h"
#include "common/dialogs.h"
#include "common/strings.h"
#include "messaging/friends.h"
#include "messaging/incoming.h"
#include "messaging/outgoing.h"
#include "platform/processes.h"
#include "test_host.h"

namespace qern::test {

constexpr OSType Code(const char* s) { return EV_Code(s); }

inline std::string CodeText(OSType code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

/* Which applications run, for the plug-in's processes seam. Installed before
 * the test host starts the plug-in, so start-up sees the host's signature. */
struct RunningApps {
    std::set<OSType> running{Code("QHST")};
    std::vector<OSType> broughtForward;
    PROC_Backend table{};

    RunningApps()
    {
        table.version = PROC_BACKEND_VERSION;
        table.ctx = this;
        table.isRunning = [](void* ctx, OSType s) { return Self(ctx)->running.count(s) > 0; };
        table.launch = [](void*, const char*, OSType, int32_t) -> int16_t { return -600; };
        table.bringToFront = [](void* ctx, OSType s) -> int16_t {
            Self(ctx)->broughtForward.push_back(s);
            return Self(ctx)->running.count(s) > 0 ? 0 : -600;
        };
        table.currentSignature = [](void*) { return Code("QHST"); };
        table.frontSignature = [](void*) { return OSType(0); };
        PROC_Install(&table);
    }
    ~RunningApps() { PROC_Install(nullptr); }
    static RunningApps* Self(void* ctx) { return static_cast<RunningApps*>(ctx); }
};

/* A parameter of a sent event as keyword and bytes. */
struct Param {
    std::string keyword;
    std::string value;
    bool operator==(const Param&) const = default;
};

inline std::vector<Param> ParamsOf(const SentEvent& e)
{
    std::vector<Param> out;
    for (const SentParam& p : e.params)
        out.push_back({CodeText(p.keyword), p.data});
    return out;
}

inline std::string Describe(const std::vector<Param>& params)
{
    std::string s;
    for (const Param& p : params)
        s += "[" + p.keyword + "=" + p.value.substr(0, 40) + "]";
    return s;
}

struct MessagingTest : ::testing::Test {
    RunningApps apps;
    TestHost host;

    MessagingTest()
    {
        gNoUserInterface = 1;
        ResetMessagingState();
        SetGlobalFromStr("App Signature", true, "QHST");
        SetGlobalFromStr("App PSIG", true, "QHST");
        host.sent.clear();
    }
    ~MessagingTest() override
    {
        for (DataNode*& slot : gArchivedIncomingMessageParameterDataNodeList)
            DisposeDataList(&slot);
        ResetMessagingState();
        gNoUserInterface = 0;
    }

    static void ResetMessagingState()
    {
        memset(gDeferredScript, 0, sizeof gDeferredScript);
        gHaveSendDoScriptAndWaitingForGetNextMessage = false;
        gHaveGottenAnIncomingMessageButNotClearedIt = false;
        gInPlugin_Idle = false;
        gLastSetParameterCallTicks = gLastGetParameterCallTicks = 0;
        gLastGetNextMessageCallTicks = gLastSentDoScriptTicks = 0;
        KRT1SetHandledMessages(2, nullptr, nullptr);
        memset(&sKartovoMenuInfo, 0, sizeof sKartovoMenuInfo);
        memset(&sNuvolMenuInfo, 0, sizeof sNuvolMenuInfo);
        sKartovoZeroYRODGetInfoMessage[0] = sKartovoZeroYRODUnlinkMessage[0] = 0;
        sKartovoZeroYRODLinkMessage[0] = sKartovoMoreThanOneYRODLinkMessage[0] = 0;
    }

    /* A received event of class QERN, ID AEVT with TEXT parameters in order. */
    static EV_Event* Received(const std::vector<Param>& params, OSType type = kAETextType)
    {
        EV_Event* ev = nullptr;
        EV_CreateReceived(kQERNEventClass, kQERNEventID, Code("QHST"), 0, &ev);
        for (const Param& p : params)
            EV_PutParam(ev, Code(p.keyword.c_str()), type, p.value.data(),
                        int32_t(p.value.size()));
        return ev;
    }

    /* Hands the event to the plug-in's handler as the bus does. */
    static int16_t Deliver(const std::vector<Param>& params)
    {
        EV_Event* ev = Received(params);
        int16_t err = ArchiveIncomingMessage(ev);
        EV_Dispose(ev);
        return err;
    }

    static int32_t ArchivedCount()
    {
        int32_t n = 0;
        for (DataNode* slot : gArchivedIncomingMessageParameterDataNodeList)
            n += slot != nullptr ? 1 : 0;
        return n;
    }

    /* The names and values of a list, in order. */
    static std::vector<Param> ListOf(DataNode* list)
    {
        std::vector<Param> out;
        for (DataNode* n = list; n != nullptr; n = n->next)
            out.push_back({n->name, n->data != nullptr ? std::string(*n->data) : std::string()});
        return out;
    }

    std::vector<SentEvent> SentOfClass(OSType evClass) const
    {
        std::vector<SentEvent> out;
        for (const SentEvent& e : host.sent)
            if (e.evClass == evClass)
                out.push_back(e);
        return out;
    }
};

} // namespace qern::test

#endif
