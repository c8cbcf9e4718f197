/*
 * services_test.cpp: the host's services themselves, in both modes: what the
 * strict mode catches, the lifecycle validator, handles that grow and shrink,
 * fault injection, and many initialise/shutdown cycles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/handles.h"
#include "core/hostcalls.h"
#include "platform/textconv.h"
#include "test_host.h"

namespace {

using qern::HostServices;
using qern::ServicesMode;
using qern::test::TestHost;

constexpr int16_t kProbeId = 90;
// Probe is a plain function pointer to the host and cannot capture anything, so the body to run
// reaches it through this variable.
std::function<void()> sProbe;

// The return value is 0 whatever the body does; a body reports through the variables it captures
// and through test expectations.
FMX_Err Probe(int16_t, const FMX_ExprEnv*, const FMX_DataVect*, FMX_Data*)
{
    sProbe();
    return 0;
}

/* Runs body inside a calculation call of host, as a handler runs. */
void RunInCall(TestHost& host, const std::function<void()>& body)
{
    const FMX_HostServices* t = host.services.table();
    // The probe is registered once for each host, on first use, since a new TestHost does not know
    // it. The text serves as both name arguments and is disposed of here, so it does not add to
    // the host's live texts.
    if (host.services.FunctionById(kProbeId) == nullptr) {
        FMX_Text* name = t->textNew(t->ctx);
        t->textAssign(t->ctx, name, "Probe", kFMX_EncodingNative);
        t->registerFunction(t->ctx, 0x51455254, kProbeId, name, name, 0, 0, 0, Probe);
        t->textDispose(t->ctx, name);
    }
    // The body must be set before the call, which runs it at once. The copy remains afterwards
    // with references to the caller's locals, so the probe is to be called only through this
    // function.
    sProbe = body;
    host.services.Call(kProbeId, {}, nullptr);
}

// Every TEST_P on this class runs once in the fast mode and once in the strict mode, with GetParam
// passed on to the host.
class BothModes : public ::testing::TestWithParam<ServicesMode> {};
INSTANTIATE_TEST_SUITE_P(Services, BothModes,
                         ::testing::Values(ServicesMode::Fast, ServicesMode::Strict),
                         [](const auto& info) {
                             // The suffix replaces the default index, so a failure reads as
                             // BothModes with /Fast or /Strict.
                             return info.param == ServicesMode::Fast ? "Fast" : "Strict";
                         });

/* A handler that keeps *h across a size change and writes through it. */
TEST_P(BothModes, APointerKeptAcrossAResize)
{
    TestHost host(true, 52, GetParam());
    std::string seen;
    // In strict mode the resize moves the block, so the X lands in the old one: *h still reads
    // "abcd" and the stray write is recorded. The fast mode records nothing, and the content is
    // left unchecked there. The bytes are copied to seen before the dispose, because h cannot be
    // read later.
    RunInCall(host, [&] {
        FHandle h = HostNewHandle(4);
        memcpy(*h, "abcd", 4);
        char* kept = *h;
        SetFHandleSize(h, 4096);
        kept[0] = 'X';
        seen.assign(*h, 4);
        HostDisposeHandle(h);
    });
    if (GetParam() == ServicesMode::Strict) {
        EXPECT_EQ(seen, "abcd") << "the block moved";
        EXPECT_EQ(host.services.FirstViolation(),
                  "a write through a pointer kept across a size change or dispose");
    } else {
        EXPECT_EQ(host.services.FirstViolation(), "");
    }
}

TEST_P(BothModes, AHandleKeepsItsBytesThroughGrowingAndShrinking)
{
    TestHost host(true, 52, GetParam());
    // The count is taken after start-up and compared as a difference, since it is not zero even
    // before the body runs.
    int32_t before = host.LiveHandles(); /* the plug-in's own lists */
    RunInCall(host, [&] {
        FHandle h = HostNewHandle(0);
        std::string expected;
        /* Step by step past the block's own room and far beyond it. */
        for (int i = 0; i < 3000; ++i) {
            char c = char('a' + i % 26);
            // ASSERT_EQ returns from the lambda only, so the checks after RunInCall still run when
            // an append fails.
            ASSERT_EQ(AppendStructToHandle(h, &c, 1), 0);
            expected.push_back(c);
        }
        EXPECT_EQ(std::string(*h, size_t(HostGetHandleSize(h))), expected);
        SetFHandleSize(h, 10);
        EXPECT_EQ(std::string(*h, 10), expected.substr(0, 10));
        // Only the first 10 bytes are compared after growing, because the shrink to 10 gave up the
        // rest and the new room has no expected content. The final shrink to 3 leaves "abc", the
        // start of the repeating alphabet.
        SetFHandleSize(h, 200000);
        EXPECT_EQ(HostGetHandleSize(h), 200000);
        EXPECT_EQ(std::string(*h, 10), expected.substr(0, 10));
        SetFHandleSize(h, 3);
        EXPECT_EQ(std::string(*h, 3), "abc");
        HostDisposeHandle(h);
    });
    EXPECT_EQ(host.LiveHandles(), before);
    EXPECT_EQ(host.services.FirstViolation(), "");
}

TEST_P(BothModes, UnknownAndDisposedHandlesAreRecorded)
{
    {
        TestHost host(true, 52, GetParam());
        int32_t before = host.LiveHandles();
        RunInCall(host, [&] {
            // The second dispose must be recorded and must not lower the live count again: one
            // handle made and one released brings it back to before.
            FHandle h = HostNewHandle(8);
            HostDisposeHandle(h);
            HostDisposeHandle(h);
        });
        EXPECT_EQ(host.services.FirstViolation(), "dispose of an unknown handle");
        EXPECT_EQ(host.LiveHandles(), before);
    }
    TestHost host(true, 52, GetParam());
    int32_t pointers = host.LivePointers();
    RunInCall(host, [&] {
        // This is the counterpart without a violation: a block allocated after another was
        // released, possibly at the same address, must still count as known when it is disposed
        // of.
        void* p = HostNewPointer(16);
        HostDisposePointer(p);
        void* q = HostNewPointer(16);
        HostDisposePointer(q);
    });
    EXPECT_EQ(host.services.FirstViolation(), "");
    EXPECT_EQ(host.LivePointers(), pointers);
}

TEST_P(BothModes, PersistentFailureFailsEveryAllocationFromTheNth)
{
    TestHost host(true, 52, GetParam());
    int32_t before = host.LiveHandles();
    // Arming comes after the host is built, so allocations made at start-up are not counted.
    host.services.FailAllocation(3, true);
    RunInCall(host, [&] {
        // The first two allocations succeed; the third, a handle, and the fourth, a pointer, are
        // refused, as are the two size changes that follow. Both handles stay valid after a
        // refused resize and still have to be disposed of.
        FHandle a = HostNewHandle(1);
        FHandle b = HostNewHandle(1);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(HostNewHandle(1), nullptr);
        EXPECT_EQ(HostNewPointer(1), nullptr);
        EXPECT_EQ(SetFHandleSize(a, 2), -108) << "a size change counts too";
        EXPECT_EQ(SetFHandleSize(a, 0), -108) << "shrinking as well";
        HostDisposeHandle(a);
        HostDisposeHandle(b);
    });
    EXPECT_TRUE(host.services.AllocationFailed());
    // Two successes and four refusals make six. Disposing adds nothing, and neither does
    // registering the probe, which happens after arming.
    EXPECT_EQ(host.services.AllocationsSinceArmed(), 6);
    EXPECT_EQ(host.LiveHandles(), before);
}

/* The host's UTF-8 conversions, whose ASCII runs go in bulk, against one
 * character at a time. */
TEST(ServicesText, Utf8BothWaysMatchesCharacterByCharacter)
{
    const std::string ascii40(40, 'a');
    // The cases put multi-byte sequences before, between and after ASCII runs of different
    // lengths, where a bulk copy has to stop and resume. Some are malformed: a lone \xFF, and
    // sequences cut short by the end or by an ASCII letter. The literal starting with b is kept
    // apart because \xFFb would be read as one escape.
    const std::string cases[] = {
        "", "abc", ascii40, ascii40 + "\xC3\xA9" + ascii40.substr(0, 17) + "\xE4\xB8\xAD",
        "\xC3\xA9" + ascii40, ascii40 + "\xFF" + "b\xE2\x88\x86" + ascii40 + "\xF0\x9F\x98\x80",
        ascii40.substr(0, 15) + "\xC3", "x\xE2\x82" + ascii40,
    };
    for (const std::string& utf8 : cases) {
        SCOPED_TRACE(utf8);
        std::u32string expected;
        // The loop header has no increment: the decoder returns the number of bytes it used, and i
        // moves on by that.
        for (int32_t i = 0; i < int32_t(utf8.size());) {
            uint32_t ch;
            i += TC_DecodeUtf8(utf8.data() + i, int32_t(utf8.size()) - i, &ch);
            expected.push_back(char32_t(ch));
        }
        std::u32string text = qern::Utf8ToText(utf8);
        EXPECT_EQ(text, expected);
        std::string back;
        // One character takes at most four bytes in UTF-8, and the encoder returns how many it
        // wrote.
        char buf[4];
        for (char32_t ch : expected)
            back.append(buf, size_t(TC_EncodeUtf8(uint32_t(ch), buf)));
        // The comparison is with back and not with utf8, since malformed input need not return as
        // the same bytes.
        EXPECT_EQ(qern::TextToUtf8(text), back);
    }
}

// Each letter of steps is one call, made from left to right, and an empty violation means that the
// order is allowed. In "dis" the idle comes too early, and the correct calls after it must not
// clear the record.
struct LifecycleCase {
    const char* name;
    const char* steps; /* i initialise, s shutdown, d idle */
    const char* violation;
};

const LifecycleCase kLifecycle[] = {
    {"in order", "idds", ""},
    {"again after shutdown", "isidds", ""},
    {"shutdown before initialise", "s", "shutdown before initialise"},
    {"second shutdown", "iss", "second shutdown"},
    {"idle before initialise", "dis", "idle before initialise"},
    {"idle after shutdown", "isd", "idle after shutdown"},
};

TEST(ServicesLifecycle, TheFirstCallOutOfOrderIsRecorded)
{
    for (const LifecycleCase& c : kLifecycle) {
        SCOPED_TRACE(c.name);
        // Each case needs its own host, because the first violation stays recorded. It is created
        // with false so that the steps themselves make the first Initialise call, or leave it out.
        TestHost host(false);
        for (const char* p = c.steps; *p != 0; ++p) {
            if (*p == 'i')
                host.services.Initialise(52);
            else if (*p == 's')
                host.services.Shutdown();
            else
                host.services.Idle(0);
        }
        EXPECT_EQ(host.services.FirstViolation(), c.violation);
    }
}

/* Each cycle leaves state for the shutdown (a found set, a saved set, a
 * datasheet record); a set that outlives the shutdown is reused by the next
 * cycle, so after the first cycle the counts may not grow. */
TEST_P(BothModes, AThousandCyclesDoNotGrow)
{
    TestHost host(false, 52, GetParam());
    int32_t handles = 0, pointers = 0, texts = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        ASSERT_EQ(host.services.Initialise(52), 52) << "cycle " << cycle;
        host.Call("VSKO_InitFoundSet", "10");
        host.Call("VSKO_SetNextFoundID", "A1");
        host.Call("VSKO_SetNextFoundID", "B2");
        host.Call("VSKO_TransferFoundSetToSavedSet", "");
        host.Call("VSKO_SetDovaLookupInfo", "x|y");
        // A count of 0 confirms that the transfer emptied the found set, so the shutdown really
        // meets a saved set.
        if (cycle == 0) {
            ASSERT_EQ(host.Call("VSKO_GetNumFoundIDs", ""), "0") << "moved to the saved set";
        }
        host.services.Idle(0);
        host.services.Shutdown();
        // The baseline is taken after the first shutdown and not before the first cycle, so a set
        // that is kept and reused does not count as growth.
        if (cycle == 0) {
            handles = host.LiveHandles();
            pointers = host.LivePointers();
            texts = host.services.LiveTexts();
        }
        ASSERT_EQ(host.LiveHandles(), handles) << "cycle " << cycle;
        ASSERT_EQ(host.LivePointers(), pointers) << "cycle " << cycle;
        ASSERT_EQ(host.services.LiveTexts(), texts) << "cycle " << cycle;
    }
    // Every cycle had to match the first one's count, so this one check means that no text
    // outlived any shutdown.
    EXPECT_EQ(texts, 0);
    EXPECT_EQ(host.services.FirstViolation(), "");
    // Sets that outlived the last shutdown are released through the plug-in's own functions, which
    // need it initialised again.
    host.services.Initialise(52);
    host.Call("VSKO_DisposeSavedSet", "");
    host.Call("VSKO_DisposeFoundSet", "");
}

} // namespace
