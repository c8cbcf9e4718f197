/*
 * bus_e2e_test.cpp: the D-Bus adapters of the events and processes seams,
 * on a private dbus-daemon started by each test, with the tiny application
 * launched by path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/bus.h"
#include "platform/events.h"
#include "platform/processes.h"

// Each test gets its own bus daemon and opens the process-wide bus connection on it as QTST, so no
// bus state passes from one test to the next. Events leave through EV_Send or through a second,
// raw sd-bus connection, come in while the test pumps, and are copied by Record into gReceived,
// which the assertions read in arrival order. A launched application learns the bus address, its
// log path and its mode from environment variables, so these must be set before PROC_Launch. What
// it did is then read back from its log. Waits have deadlines, and a wait that runs out is noticed
// by the check after it.
extern char** environ;

namespace {

// Packs four characters with the first in the top byte: "TINY" gives 0x54494E59. The array of five
// takes four characters and the terminator, so a literal of another length does not compile.
constexpr OSType Code(const char (&s)[5])
{
    // Without the uint8_t casts, a character above 0x7F could be sign-extended and set the bits of
    // the bytes before it.
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

const OSType kSelf = Code("QTST");
const OSType kTiny = Code("TINY");

// The monotonic clock keeps deadlines right when the wall clock is set. Part milliseconds are cut
// off: 2 s and 1999999 ns give 2001.
int64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A copy of one delivered event that outlives it. Each parameter keeps its key and bytes; its type
// is not recorded.
struct Received {
    OSType evClass, evID, target;
    std::vector<std::pair<OSType, std::string>> params;
};
// Global because the handler is a plain function. SetUp empties it, so the counts in a test start
// from zero.
std::vector<Received> gReceived;

// Runs during delivery and copies everything out, so the assertions do not depend on how long the
// event lives.
int16_t Record(const EV_Event* ev, void*)
{
    Received r{EV_Class(ev), EV_ID(ev), EV_Target(ev), {}};
    // Parameters are numbered from 1, so the count itself is a valid index.
    for (int32_t i = 1; i <= EV_CountParams(ev); ++i) {
        OSType key = 0, type = 0;
        const void* data = nullptr;
        int32_t size = 0;
        EV_GetNthParam(ev, i, &key, &type, &data, &size);
        // Built from pointer and length, not as a C string: the parameters may hold NUL bytes.
        r.params.emplace_back(key, std::string(static_cast<const char*>(data), size_t(size)));
    }
    gReceived.push_back(std::move(r));
    return 0;
}

/* A private dbus-daemon in a fresh directory, connected as kSelf. */
class BusTest : public ::testing::Test {
protected:
    // The order matters: the directory holds the daemon's socket, and the daemon must be listening
    // before BUS_Open can reach it.
    void SetUp() override
    {
        // A writable array, since mkdtemp puts the real name in place of the X's.
        char dir[] = "/tmp/qern-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        // A failed ASSERT in a helper leaves only that helper; this wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(StartDaemon());
        // Launched programs inherit this, so they join the private bus and not the session bus of
        // whoever runs the tests.
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        ASSERT_EQ(BUS_Open(kSelf, address_.c_str()), 0) << BUS_ErrorText();
        PROC_Install(PROC_DBusBackend());
        gReceived.clear();
        EV_InstallHandler(Code("QERN"), Code("AEVT"), Record, nullptr);
        log_ = dir_ + "/tiny.log";
        setenv("QERN_TINY_LOG", log_.c_str(), 1);
        // The environment outlives a test, so a mode set by an earlier one must not reach the next
        // launch.
        unsetenv("QERN_TINY_MODE");
    }

    /* The test's dbus-daemon, listening at dir_/bus. */
    void StartDaemon()
    {
        // A second start in the same directory would fail to bind if the socket file of the
        // stopped daemon were still there.
        unlink((dir_ + "/bus").c_str());
        std::string listen = "--address=unix:path=" + dir_ + "/bus";
        std::string print = "--print-address=1";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The address is printed on descriptor 1, which in the child is the write end of the pipe.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                              listen.c_str(), print.c_str(), nullptr};
        ASSERT_EQ(posix_spawnp(&daemon_, "dbus-daemon", &fa, nullptr, const_cast<char**>(argv),
                               environ),
                  0);
        posix_spawn_file_actions_destroy(&fa);
        // With our write end closed, a daemon that dies before printing gives end of file here;
        // otherwise the read below would block forever.
        close(fds[1]);
        char buf[512];
        // Blocks until the daemon prints its address, so it also serves as the wait for startup.
        // One byte is kept back for the terminator.
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        ASSERT_GT(n, 0);
        buf[n] = 0;
        address_ = std::string(buf).substr(0, std::string(buf).find('\n'));
    }

    // May be called twice, as when a test stops the daemon and TearDown follows. The check on
    // daemon_ also matters because kill with pid 0 would signal our whole process group. Waiting
    // for the child means the daemon is gone on return.
    void StopDaemon()
    {
        if (daemon_ > 0) {
            kill(daemon_, SIGTERM);
            waitpid(daemon_, nullptr, 0);
            daemon_ = 0;
        }
    }

    /* Whether the name of signature has an owner, asked on a connection of
     * its own, so that ours reads nothing. */
    bool OwnedSeenFromElsewhere(OSType signature) const
    {
        sd_bus* other = nullptr;
        bool owned = false;
        // The address and the bus-client flag must be set before the start; the flag makes sd-bus
        // register with the daemon. A failure at any step leaves owned false, so an unreachable
        // bus reads as "no owner".
        if (sd_bus_new(&other) >= 0 && sd_bus_set_address(other, address_.c_str()) >= 0 &&
            sd_bus_set_bus_client(other, 1) >= 0 && sd_bus_start(other) >= 0) {
            char name[32];
            BUS_NameOf(signature, name, sizeof name);
            sd_bus_message* reply = nullptr;
            int value = 0;
            if (sd_bus_call_method(other, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                   name) >= 0 &&
                sd_bus_message_read(reply, "b", &value) >= 0)
                owned = value != 0;
            sd_bus_message_unref(reply);
        }
        // Also reached when the connection was never made; sd-bus accepts null here, as it does
        // for the reply above.
        sd_bus_flush_close_unref(other);
        return owned;
    }

    // Undone in dependency order: the quit event needs an open bus, the bus needs its daemon, and
    // the directory goes last because it holds the socket and the log.
    void TearDown() override
    {
        EV_RemoveHandler(Code("QERN"), Code("AEVT"));
        if (BUS_IsOpen() && PROC_IsRunning(kTiny))
            SendQuit(kTiny);
        PROC_Install(nullptr);
        BUS_Close();
        StopDaemon();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (system(cmd.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << dir_;
    }

    /* Pumps until n events have been delivered or 5 seconds passed. */
    void PumpUntil(size_t n)
    {
        // Running out of time is not reported here, so callers check the size of gReceived
        // themselves. More than n events may have arrived on return.
        int64_t end = NowMs() + 5000;
        while (gReceived.size() < n && NowMs() < end)
            BUS_Pump(50);
    }

    // Returns the result of EV_Send, which the tests compare with error codes. It does not wait
    // for delivery; a failure to build the event is recorded as a test failure of its own.
    static int16_t Send(OSType target, const std::vector<std::pair<OSType, std::string>>& params)
    {
        EV_Event* ev = nullptr;
        EXPECT_EQ(EV_Create(Code("QERN"), Code("AEVT"), target, &ev), 0);
        for (const auto& p : params)
            EXPECT_EQ(EV_PutParam(ev, p.first, kEV_TypeText, p.second.data(), int32_t(p.second.size())), 0);
        int16_t err = EV_Send(ev, kEV_NoReply);
        EV_Dispose(ev);
        return err;
    }

    // Pumps until the target no longer counts as running. After 5 seconds it gives up silently, so
    // a test that depends on the quit must check for it.
    static void SendQuit(OSType target)
    {
        EV_Event* ev = nullptr;
        EV_Create(Code("aevt"), Code("quit"), target, &ev);
        EV_Send(ev, kEV_NoReply);
        EV_Dispose(ev);
        int64_t end = NowMs() + 5000;
        while (PROC_IsRunning(target) && NowMs() < end)
            BUS_Pump(20);
    }

    // Reads the file afresh on each call, since another process is writing it. A log that does not
    // exist yet gives an empty string.
    std::string Log() const
    {
        std::ifstream in(log_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    /* Waits until the tiny app's log holds text. */
    bool LogHas(const std::string& text) const
    {
        int64_t end = NowMs() + 5000;
        while (NowMs() < end) {
            if (Log().find(text) != std::string::npos)
                return true;
            BUS_Pump(20);
        }
        return false;
    }

    std::string dir_, address_, log_;
    // 0 means there is no daemon to stop.
    pid_t daemon_ = 0;
};

/* A connection of the test's own, as another application's. */
sd_bus* OtherConnection(const std::string& address)
{
    // The caller owns the result and releases it; null means some step failed and nothing is left
    // to release.
    sd_bus* other = nullptr;
    if (sd_bus_new(&other) < 0)
        return nullptr;
    if (sd_bus_set_address(other, address.c_str()) < 0 || sd_bus_set_bus_client(other, 1) < 0 ||
        sd_bus_start(other) < 0) {
        sd_bus_unref(other);
        return nullptr;
    }
    return other;
}

/* Event(class, id, params) to signature: params keywords 'P000'+i, text values. */
sd_bus_message* NewEventCall(sd_bus* other, OSType target, int32_t params, const std::string& value,
                             bool expectReply)
{
    char name[32];
    BUS_NameOf(target, name, sizeof name);
    sd_bus_message* m = nullptr;
    // From here r carries the first failure: each later step runs only while r is not negative,
    // and the single check at the end cleans up.
    int r = sd_bus_message_new_method_call(other, &m, name, "/org/vesko/qern",
                                           "org.vesko.qern.AppleEvent", "Event");
    if (r >= 0)
        r = sd_bus_message_set_expect_reply(m, expectReply ? 1 : 0);
    if (r >= 0)
        r = sd_bus_message_append(m, "uu", Code("QERN"), Code("AEVT"));
    if (r >= 0)
        r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(uuay)");
    for (int32_t i = 0; r >= 0 && i < params; ++i) {
        r = sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "uuay");
        // Adding to the packed code keeps the keywords distinct beyond ten: i = 9 gives 'P009',
        // and i = 208 carries into the third byte, giving 'P', '0', '1', 0x00.
        if (r >= 0)
            r = sd_bus_message_append(m, "uu", uint32_t(Code("P000") + uint32_t(i)), kEV_TypeText);
        if (r >= 0)
            r = sd_bus_message_append_array(m, 'y', value.data(), value.size());
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    // The message may be half built, or null if its creation failed; both can be unreferenced. On
    // success the caller owns it.
    if (r < 0) {
        sd_bus_message_unref(m);
        return nullptr;
    }
    return m;
}

/* Sends m on other asking for a reply, pumping ours until it comes: the
 * reply's error name, "" for a plain return, "<none>" without a reply. */
std::string CallAndPump(sd_bus* other, sd_bus_message* m)
{
    struct Answer {
        bool done = false;
        std::string error;
    } answer;
    // Captures nothing, so that it converts to the C callback sd-bus expects; the answer travels
    // through userdata.
    auto onReply = [](sd_bus_message* reply, void* userdata, sd_bus_error*) -> int {
        Answer* a = static_cast<Answer*>(userdata);
        const sd_bus_error* e = sd_bus_message_get_error(reply);
        // Copied into a string because the name belongs to the reply.
        a->error = e != nullptr && e->name != nullptr ? e->name : "";
        a->done = true;
        return 0;
    };
    if (sd_bus_call_async(other, nullptr, m, onReply, &answer, 5000000) < 0)
        return "<not sent>";
    int64_t end = NowMs() + 5000;
    // One thread drives both ends: ours must be pumped to take the call and answer it, the other
    // must be processed to send the call and receive the answer. Blocking on either alone would
    // stall the exchange.
    while (!answer.done && NowMs() < end) {
        BUS_Pump(10);
        // Each call handles at most one step, so it repeats until nothing is left before waiting
        // up to 10 ms for more.
        while (sd_bus_process(other, nullptr) > 0) {
        }
        sd_bus_wait(other, 10000);
    }
    return answer.done ? answer.error : "<none>";
}

TEST_F(BusTest, EventsToOurOwnNameArriveWithTheirBytesIntact)
{
    // The explicit length 6 keeps the string from ending at its first NUL: 'a', 0, 'b', 0, 0xFF,
    // 0x8E.
    struct Case {
        const char* label;
        std::string data;
    } cases[] = {
        {"empty", std::string()},
        {"text", "HOLA"},
        {"NULs and high bytes", std::string("a\0b\0\xFF\x8E", 6)},
        {"1 MiB", std::string(1 << 20, 'x')},
        {"16 MiB", std::string(16 << 20, '\x01')},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(Send(kSelf, {{Code("MSSG"), "TEST"}, {Code("DATA"), c.data}}), 0) << c.label;
        PumpUntil(++n);
        ASSERT_EQ(gReceived.size(), n) << c.label;
        const Received& r = gReceived.back();
        EXPECT_EQ(r.evClass, Code("QERN")) << c.label;
        EXPECT_EQ(r.evID, Code("AEVT")) << c.label;
        EXPECT_EQ(r.target, kSelf) << c.label;
        ASSERT_EQ(r.params.size(), 2u) << c.label;
        EXPECT_EQ(r.params[0].second, "TEST") << c.label;
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not 16 MiB of
        // data.
        EXPECT_TRUE(r.params[1].second == c.data)
            << c.label << ": got " << r.params[1].second.size() << " bytes, expected " << c.data.size();
    }
}

TEST_F(BusTest, EventsKeepTheirOrderInABurst)
{
    // Nothing is pumped between the sends, so the events pile up before the first is read.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(Send(kSelf, {{Code("ITEM"), std::to_string(i)}}), 0);
    PumpUntil(500);
    ASSERT_EQ(gReceived.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(gReceived[size_t(i)].params[0].second, std::to_string(i)) << "event " << i;
}

TEST_F(BusTest, AnEventToANameNobodyOwnsIsNotRunning)
{
    // The refusal comes back from the send itself, although no reply is asked for.
    EXPECT_EQ(Send(Code("NONE"), {{Code("MSSG"), "HOLA"}}), -600);
}

TEST_F(BusTest, AnEventTooLargeForOneMessageIsRefusedAndTheBusStaysUsable)
{
    // One byte over the limit in the data alone, before any keyword or framing is counted.
    std::string big(size_t(kBUS_MaxEventBytes) + 1, 'z');
    EXPECT_EQ(Send(kSelf, {{Code("DATA"), big}}), -50);
    ASSERT_EQ(Send(kSelf, {{Code("MSSG"), "after"}}), 0);
    PumpUntil(1);
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].params[0].second, "after");
}

TEST_F(BusTest, ACallThatAsksForAReplyGetsAnEmptyReturn)
{
    sd_bus* other = OtherConnection(address_);
    ASSERT_NE(other, nullptr);
    sd_bus_message* m = NewEventCall(other, kSelf, 0, "", true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CallAndPump(other, m), "");
    sd_bus_message_unref(m);
    EXPECT_EQ(gReceived.size(), 1u);
    sd_bus_flush_close_unref(other);
}

TEST_F(BusTest, ABurstWaitsInTheConnectionAndIsTakenWhole)
{
    /* More than any queue of received events may hold: sent before any is
     * read, then taken batch by batch, each pump delivering a bounded few. */
    const int32_t kBurst = 70000;
    sd_bus* other = OtherConnection(address_);
    ASSERT_NE(other, nullptr);
    for (int32_t i = 0; i < kBurst; ++i) {
        sd_bus_message* m = NewEventCall(other, kSelf, 1, std::to_string(i), false);
        ASSERT_NE(m, nullptr);
        ASSERT_GE(sd_bus_send(other, m, nullptr), 0) << "event " << i;
        sd_bus_message_unref(m);
        // sd-bus queues what the socket cannot take at once; flushing at i = 999, 1999 and so on
        // keeps that queue from growing with the burst.
        if (i % 1000 == 999) {
            ASSERT_GE(sd_bus_flush(other), 0);
        }
    }
    ASSERT_GE(sd_bus_flush(other), 0);
    int most = 0;
    int64_t end = NowMs() + 60000;
    while (gReceived.size() < size_t(kBurst) && NowMs() < end) {
        // The largest count of any single pump is kept; a negative result cannot lower it.
        int n = BUS_Pump(50);
        most = std::max(most, n);
    }
    ASSERT_EQ(gReceived.size(), size_t(kBurst));
    EXPECT_LE(most, 256) << "one pump delivers one bounded batch";
    for (int32_t i = 0; i < kBurst; ++i)
        ASSERT_EQ(gReceived[size_t(i)].params[0].second, std::to_string(i)) << "event " << i;
    EXPECT_EQ(BUS_Dropped(), 0u);
    sd_bus_flush_close_unref(other);
}

TEST_F(BusTest, AnEventThatCannotBeTakenIsAnsweredWithAnError)
{
    sd_bus* other = OtherConnection(address_);
    ASSERT_NE(other, nullptr);
    // Counted as a difference, so refusals from before this test do not matter.
    uint64_t droppedBefore = BUS_Dropped();
    // The delivered column is a running total: the two refused cases leave it at 1, and the last
    // case raises it to 2, which shows that the connection still works after a refusal.
    struct Case {
        const char* label;
        int32_t params;
        const char* error; /* "" for a plain return */
        size_t delivered;  /* events received after this case */
    } cases[] = {
        {"1000 parameters", 1000, "", 1},
        {"1001 parameters", 1001, "org.vesko.qern.Error.TooManyParameters", 1},
        {"100000 parameters", 100000, "org.vesko.qern.Error.TooManyParameters", 1},
        {"one parameter", 1, "", 2},
    };
    for (const Case& c : cases) {
        sd_bus_message* m = NewEventCall(other, kSelf, c.params, "x", true);
        ASSERT_NE(m, nullptr) << c.label;
        EXPECT_EQ(CallAndPump(other, m), c.error) << c.label;
        sd_bus_message_unref(m);
        // Gives an event that was answered but not yet handed to Record one more chance to arrive
        // before the count is checked.
        BUS_Pump(0);
        EXPECT_EQ(gReceived.size(), c.delivered) << c.label;
    }
    ASSERT_EQ(gReceived.size(), 2u);
    EXPECT_EQ(gReceived[0].params.size(), 1000u);
    EXPECT_EQ(BUS_Dropped() - droppedBefore, 2u) << "each refusal is counted";

    /* A body of the wrong shape (the signature is checked by the bus library). */
    char name[32];
    BUS_NameOf(kSelf, name, sizeof name);
    sd_bus_message* bad = nullptr;
    ASSERT_GE(sd_bus_message_new_method_call(other, &bad, name, "/org/vesko/qern",
                                             "org.vesko.qern.AppleEvent", "Event"),
              0);
    ASSERT_GE(sd_bus_message_append(bad, "s", "not an event"), 0);
    EXPECT_NE(CallAndPump(other, bad), "") << "a malformed event is not accepted";
    sd_bus_message_unref(bad);
    EXPECT_EQ(gReceived.size(), 2u);
    sd_bus_flush_close_unref(other);
}

TEST_F(BusTest, AnEventWithTooManyParametersIsNotSent)
{
    EV_Event* ev = nullptr;
    ASSERT_EQ(EV_Create(Code("QERN"), Code("AEVT"), kSelf, &ev), 0);
    // Fills the event exactly to the limit. The same event is then sent, extended by one and sent
    // again, so sending must leave it usable.
    for (int32_t i = 0; i < kEV_MaxParams; ++i)
        ASSERT_EQ(EV_PutParam(ev, Code("P000") + uint32_t(i), kEV_TypeText, "x", 1), 0);
    EXPECT_EQ(EV_Send(ev, kEV_NoReply), 0) << "1000 parameters";
    // Adding the extra parameter succeeds; the limit is enforced by the send.
    ASSERT_EQ(EV_PutParam(ev, Code("LAST"), kEV_TypeText, "x", 1), 0);
    EXPECT_EQ(EV_Send(ev, kEV_NoReply), -50) << "1001 parameters";
    EV_Dispose(ev);
    PumpUntil(1);
    EXPECT_EQ(gReceived.size(), 1u);
}

TEST_F(BusTest, RunningMeansTheNameHasAnOwner)
{
    EXPECT_TRUE(PROC_IsRunning(kSelf));
    EXPECT_FALSE(PROC_IsRunning(Code("NONE")));
    EXPECT_EQ(PROC_CurrentSignature(), kSelf);
}

TEST_F(BusTest, ASecondApplicationCannotTakeAnOwnedName)
{
    /* From another process: one connection per process. */
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child drops the connection it inherited before opening its own. The parent still holds
    // the name, so the open must fail with -EEXIST, which becomes exit status 0.
    if (pid == 0) {
        BUS_Close();
        int r = BUS_Open(kSelf, address_.c_str());
        // _exit and not return: the child would otherwise go on into TearDown, stop the parent's
        // daemon and delete its directory.
        _exit(r == -EEXIST ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Checking for a normal exit first keeps a crashed child from passing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(BusTest, LaunchFailuresHaveTheirCodes)
{
    std::string plain = dir_ + "/plain.txt";
    std::ofstream(plain) << "not a program\n";
    std::string exits = TINY_APP_PATH;
    // A path that leads nowhere gives -43, one that exists but cannot be run gives -54, and a
    // program that starts but exits without its name gives -600.
    struct Case {
        const char* label;
        std::string path;
        const char* mode;
        int16_t expected;
    } cases[] = {
        {"missing file", dir_ + "/nothing-here", nullptr, -43},
        {"missing folder", dir_ + "/no/such/app", nullptr, -43},
        {"not executable", plain, nullptr, -54},
        {"a folder", dir_, nullptr, -54},
        {"quits before it owns its name", exits, "exit", -600},
    };
    for (const Case& c : cases) {
        if (c.mode != nullptr)
            setenv("QERN_TINY_MODE", c.mode, 1);
        else
            unsetenv("QERN_TINY_MODE");
        // The time limit shows that the launch notices the program's exit and does not sit out a
        // long wait for the name.
        int64_t start = NowMs();
        EXPECT_EQ(PROC_Launch(c.path.c_str(), kTiny, 0), c.expected) << c.label;
        EXPECT_LT(NowMs() - start, 5000) << c.label << ": the wait must end when the program does";
        EXPECT_FALSE(PROC_IsRunning(kTiny)) << c.label;
    }
}

TEST_F(BusTest, ALaunchedApplicationIsReachableAtOnce)
{
    setenv("QERN_TINY_MODE", "slow", 1); /* the wait must cover a slow start */
    OSType frontBefore = PROC_FrontSignature();
    // No pump stands between this and the next checks, so the launch itself must wait until the
    // name is owned.
    ASSERT_EQ(PROC_Launch(TINY_APP_PATH, kTiny, 0), 0);
    EXPECT_TRUE(PROC_IsRunning(kTiny));
    EXPECT_EQ(PROC_FrontSignature(), frontBefore) << "a background launch leaves the front alone";
    ASSERT_EQ(Send(kTiny, {{Code("MSSG"), "HOLA"}}), 0);
    EXPECT_TRUE(LogHas("event MSSG=HOLA")) << Log();
    /* Launching what already runs starts nothing new. */
    ASSERT_EQ(PROC_Launch(TINY_APP_PATH, kTiny, 0), 0);
    SendQuit(kTiny);
    EXPECT_FALSE(PROC_IsRunning(kTiny));
    std::string log = Log();
    size_t starts = 0;
    // Counts each "started" in the log; a second copy from the repeated launch would make it 2.
    for (size_t p = log.find("started"); p != std::string::npos; p = log.find("started", p + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << log;
}

TEST_F(BusTest, BringingToTheFront)
{
    // The application has not been launched yet, so there is nothing to bring forward.
    EXPECT_EQ(PROC_BringToFront(kTiny), -600);
    ASSERT_EQ(PROC_Launch(TINY_APP_PATH, kTiny, kPROC_InFront), 0);
    EXPECT_EQ(PROC_FrontSignature(), kTiny);
    EXPECT_TRUE(LogHas("front")) << Log();
    EXPECT_EQ(PROC_BringToFront(kSelf), 0);
    EXPECT_EQ(PROC_FrontSignature(), kSelf);
    EXPECT_EQ(PROC_BringToFront(kTiny), 0);
    EXPECT_EQ(PROC_FrontSignature(), kTiny);
}

TEST_F(BusTest, AnApplicationThatQuitIsNotRunningForTheNextSend)
{
    /* Sends to a running application are answered from what the bus told us;
     * once it has quit, the next event must be refused, not lost. */
    ASSERT_EQ(PROC_Launch(TINY_APP_PATH, kTiny, 0), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Send(kTiny, {{Code("MSSG"), "HOLA"}}), 0) << "send " << i;
    // The quit is sent by hand because SendQuit pumps: our connection would then read the change
    // of owner before the send being tested.
    EV_Event* ev = nullptr;
    ASSERT_EQ(EV_Create(Code("aevt"), Code("quit"), kTiny, &ev), 0);
    ASSERT_EQ(EV_Send(ev, kEV_NoReply), 0);
    EV_Dispose(ev);
    int64_t end = NowMs() + 5000;
    while (OwnedSeenFromElsewhere(kTiny) && NowMs() < end) {
        // Sleeps instead of pumping, for the same reason.
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_FALSE(OwnedSeenFromElsewhere(kTiny)) << "the tiny application did not quit";
    EXPECT_EQ(Send(kTiny, {{Code("MSSG"), "late"}}), -600);
    EXPECT_FALSE(PROC_IsRunning(kTiny));
}

TEST_F(BusTest, ANameFoundUnownedIsAskedForAgain)
{
    // The steps build on each other. Two refusals come first, so an answer of "no owner" has been
    // given twice before the launch has to overturn it.
    struct Step {
        const char* label;
        bool launch;
        int16_t expected;
    } steps[] = {
        {"before the launch", false, -600},
        {"once more before the launch", false, -600},
        {"after the launch", true, 0},
        {"again", false, 0},
    };
    for (const Step& step : steps) {
        if (step.launch) {
            ASSERT_EQ(PROC_Launch(TINY_APP_PATH, kTiny, 0), 0) << step.label;
        }
        EXPECT_EQ(Send(kTiny, {{Code("MSSG"), step.label}}), step.expected) << step.label;
        EXPECT_EQ(PROC_IsRunning(kTiny), step.expected == 0) << step.label;
    }
    EXPECT_TRUE(LogHas("event MSSG=again")) << Log();
}

TEST_F(BusTest, ACutConnectionIsReplacedWithTheSameName)
{
    const char* unique = nullptr;
    ASSERT_GE(sd_bus_get_unique_name(BUS_Connection(), &unique), 0);
    // Copied because the pointer belongs to the connection that is about to be replaced.
    std::string before = unique;
    ASSERT_EQ(shutdown(BUS_Fd(), SHUT_RDWR), 0); /* as when the daemon cuts us off */
    // A single pump must both notice the cut and open the new connection.
    BUS_Pump(0);
    ASSERT_TRUE(BUS_IsOpen()) << BUS_ErrorText();
    ASSERT_GE(sd_bus_get_unique_name(BUS_Connection(), &unique), 0);
    std::string ours = unique;
    EXPECT_NE(ours, before) << "a fresh connection";
    /* The daemon hands the name over once it has seen the old connection go. */
    char name[32];
    BUS_NameOf(kSelf, name, sizeof name);
    std::string owner;
    int64_t end = NowMs() + 5000;
    // owner starts empty, so at least one query is made. Pumping in between lets our connection
    // handle what arrives while the name changes hands.
    while (owner != ours && NowMs() < end) {
        BUS_Pump(10);
        sd_bus_message* reply = nullptr;
        const char* o = nullptr;
        if (sd_bus_call_method(BUS_Connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner", nullptr, &reply, "s",
                               name) >= 0 &&
            sd_bus_message_read(reply, "s", &o) >= 0)
            owner = o;
        // The owner's name was copied first, since o points into this reply.
        sd_bus_message_unref(reply);
    }
    ASSERT_EQ(owner, ours);
    ASSERT_EQ(Send(kSelf, {{Code("MSSG"), "after"}}), 0) << BUS_ErrorText();
    PumpUntil(1);
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].params[0].second, "after");
}

TEST_F(BusTest, ALostBusIsTriedAgainBySendsUntilItIsBack)
{
    /* Without the daemon's id in the address, a new daemon there will do. */
    BUS_Close();
    std::string plain = "unix:path=" + dir_ + "/bus";
    ASSERT_EQ(BUS_Open(kSelf, plain.c_str()), 0) << BUS_ErrorText();
    StopDaemon();
    // -609 tells a lost bus, which is still retried, from a closed one, where a send gives -600.
    EXPECT_EQ(Send(kSelf, {{Code("MSSG"), "nowhere"}}), -609) << "no bus, no send";
    EXPECT_FALSE(BUS_IsOpen());
    EXPECT_LT(BUS_Pump(0), 0);
    EXPECT_NE(std::string(BUS_ErrorText()), "");
    // A second failure shows that the first did not end the retrying.
    EXPECT_EQ(Send(kSelf, {{Code("MSSG"), "still nowhere"}}), -609);

    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    // BUS_Open is not called again: this send must reconnect by itself and take the name back
    // before it goes out.
    ASSERT_EQ(Send(kSelf, {{Code("MSSG"), "back"}}), 0) << BUS_ErrorText();
    EXPECT_TRUE(BUS_IsOpen());
    EXPECT_TRUE(PROC_IsRunning(kSelf)) << "the name is ours again";
    PumpUntil(1);
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].params[0].second, "back");
}

TEST_F(BusTest, ClosingALostBusClosesItForGood)
{
    StopDaemon();
    // The pump discovers the loss, so the close below acts on a bus already known to be lost.
    EXPECT_LT(BUS_Pump(0), 0);
    BUS_Close();
    // The signature and address are what a retry would need; closing forgets both, so even a new
    // daemon on the same path is not joined.
    EXPECT_EQ(BUS_Signature(), 0u);
    EXPECT_STREQ(BUS_Address(), "");
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    EXPECT_EQ(Send(kSelf, {{Code("MSSG"), "closed"}}), -600) << "no transport after closing";
    EXPECT_EQ(BUS_Pump(0), -ENOTCONN) << "a closed bus is not tried again";
    // StartDaemon has stored the new daemon's address, so an explicit open works again.
    ASSERT_EQ(BUS_Open(kSelf, address_.c_str()), 0) << BUS_ErrorText();
    EXPECT_EQ(Send(kSelf, {{Code("MSSG"), "open"}}), 0);
}

// Does not use the fixture, so there is no daemon. It relies on the TearDown of earlier tests
// having closed the shared connection.
TEST(BusClosed, NothingIsSentAndNothingRuns)
{
    EXPECT_FALSE(BUS_IsOpen());
    EXPECT_EQ(BUS_Pump(0), -ENOTCONN);
    // The socket's path does not exist; a failed open must leave an error text and a closed bus
    // behind.
    EXPECT_EQ(BUS_Open(kSelf, "unix:path=/nonexistent/qern/bus"), -ENOENT);
    EXPECT_NE(std::string(BUS_ErrorText()), "");
    EXPECT_FALSE(BUS_IsOpen());
    EV_Event* ev = nullptr;
    ASSERT_EQ(EV_Create(Code("QERN"), Code("AEVT"), kSelf, &ev), 0);
    EXPECT_EQ(EV_Send(ev, kEV_NoReply), -600) << "no transport once the bus is closed";
    EV_Dispose(ev);
}

} // namespace
