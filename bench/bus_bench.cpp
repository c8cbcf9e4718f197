/*
 * bus_bench.cpp: one-way events over the session bus (a private dbus-daemon
 * started here; the event goes to this process's own name and is delivered
 * through the events seam), for 100 bytes and 1 MiB, and bursts of small
 * events, each beside the same bytes over a raw Unix socket pair to a reader
 * thread that acknowledges them, in the same run. Ratios follow the table.
 *
 *   build-dir/bus_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/bus.h"
#include "platform/events.h"

// Measures how long an event takes to leave this process, pass through a private message bus and
// come back, next to the same payload over a socket pair. main starts the daemon, opens the bus as
// kSelf and installs Count, which raises gDelivered; the bus benchmarks send and then pump until
// that counter reaches their target. The socket benchmarks do not touch the bus: they talk to a
// SocketPeer and its reader thread. The handler must be installed before the benchmarks run, and
// the daemon is stopped after the bus is closed.
extern char** environ;

namespace {

constexpr OSType kSelf = 0x51424E43;  /* 'QBNC' */
constexpr OSType kClass = 0x5145524E; /* 'QERN' */
constexpr OSType kID = 0x41455654;    /* 'AEVT' */
constexpr OSType kData = 0x44415441;  /* 'DATA' */
constexpr int kBurst = 1000;

uint64_t gDelivered = 0;

int16_t Count(const EV_Event*, void*)
{
    ++gDelivered;
    return 0;
}

// The event is addressed to kSelf, the name main opens the bus under, so it comes back to this
// process. The caller owns it: each benchmark sends one event over and over and disposes of it
// after its loop.
EV_Event* MakeEvent(size_t size)
{
    std::string bytes(size, 'x');
    EV_Event* ev = nullptr;
    EV_Create(kClass, kID, kSelf, &ev);
    EV_PutParam(ev, kData, kEV_TypeText, bytes.data(), int32_t(bytes.size()));
    return ev;
}

// Returns when the counter reaches target, or early with the count still short when a pump fails,
// so a broken connection does not loop forever.
void WaitDelivered(uint64_t target)
{
    while (gDelivered < target)
        if (BUS_Pump(1000) < 0)
            break;
}

void BM_BusOneWay(benchmark::State& state)
{
    EV_Event* ev = MakeEvent(size_t(state.range(0)));
    for (auto _ : state) {
        if (EV_Send(ev, kEV_NoReply) != 0) {
            state.SkipWithError("send failed");
            break;
        }
        // The target is taken after the send, so this counts on the handler running from the pump
        // and not from inside EV_Send.
        WaitDelivered(gDelivered + 1);
    }
    EV_Dispose(ev);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Real time includes the work done in the daemon, which this process's CPU time would miss. It
// also puts "/real_time" in the benchmark names, which main's lookups must match, and 1 << 20
// appears there as 1048576.
BENCHMARK(BM_BusOneWay)->Arg(100)->Arg(1 << 20)->UseRealTime();

void BM_BusBurst(benchmark::State& state)
{
    EV_Event* ev = MakeEvent(100);
    for (auto _ : state) {
        // Fixed before the first send, so events delivered while the burst is still going out
        // count as well: from 5000 delivered, the target is 6000.
        uint64_t target = gDelivered + kBurst;
        for (int i = 0; i < kBurst; ++i)
            EV_Send(ev, kEV_NoReply);
        WaitDelivered(target);
    }
    EV_Dispose(ev);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
BENCHMARK(BM_BusBurst)->UseRealTime();

/* The raw socket: each message is a header {length, wants an ack} and its
 * bytes; the reader thread reads it whole and acknowledges with one byte. */
struct Header {
    uint32_t length;
    uint32_t ack;
};

// A stream socket may hand over a message in pieces, so this loops until n bytes are in. End of
// stream and errors other than EINTR give false, which is how the reader thread learns to stop.
bool ReadAll(int fd, void* p, size_t n)
{
    char* c = static_cast<char*>(p);
    while (n > 0) {
        ssize_t r = read(fd, c, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        c += r;
        n -= size_t(r);
    }
    return true;
}

bool WriteAll(int fd, const void* p, size_t n)
{
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t r = write(fd, c, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        c += r;
        n -= size_t(r);
    }
    return true;
}

class SocketPeer {
public:
    SocketPeer()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0)
            abort();
        // The thread works on fds_[1] through the captured this, so the pair must exist before it
        // starts and the object must stay in place until the join.
        reader_ = std::thread([this] {
            std::vector<char> buf;
            Header h;
            while (ReadAll(fds_[1], &h, sizeof h)) {
                buf.resize(h.length);
                if (!ReadAll(fds_[1], buf.data(), h.length))
                    break;
                char ack = 1;
                if (h.ack && !WriteAll(fds_[1], &ack, 1))
                    break;
            }
        });
    }
    ~SocketPeer()
    {
        // Shutting the pair down makes the reader's blocked read return 0, which ends its loop.
        // Without it the join would wait forever; the descriptors are closed only once the thread
        // no longer uses them.
        shutdown(fds_[0], SHUT_RDWR);
        reader_.join();
        close(fds_[0]);
        close(fds_[1]);
    }
    bool Send(const std::string& bytes, bool ack)
    {
        Header h{uint32_t(bytes.size()), ack ? 1u : 0u};
        return WriteAll(fds_[0], &h, sizeof h) && WriteAll(fds_[0], bytes.data(), bytes.size());
    }
    bool Ack()
    {
        char c;
        return ReadAll(fds_[0], &c, 1);
    }

private:
    int fds_[2];
    std::thread reader_;
};

void BM_SocketRoundTrip(benchmark::State& state)
{
    SocketPeer peer;
    std::string bytes(size_t(state.range(0)), 'x');
    for (auto _ : state)
        if (!peer.Send(bytes, true) || !peer.Ack()) {
            state.SkipWithError("socket failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SocketRoundTrip)->Arg(100)->Arg(1 << 20)->UseRealTime();

void BM_SocketBurst(benchmark::State& state)
{
    SocketPeer peer;
    std::string bytes(100, 'x');
    for (auto _ : state) {
        // Only the last message (i = 999) asks for an acknowledgement. The stream keeps its order,
        // so that one byte shows that the whole burst was read.
        for (int i = 0; i < kBurst; ++i)
            peer.Send(bytes, i == kBurst - 1);
        peer.Ack();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
BENCHMARK(BM_SocketBurst)->UseRealTime();

/* A private dbus-daemon for the run; its address, or "" when it did not start. */
std::string StartDaemon(pid_t* pid, std::string* dir)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/qern-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return "";
    *dir = tmpl;
    std::string listen = "--address=unix:path=" + *dir + "/bus";
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    // --nofork keeps the daemon in the spawned process, so *pid is the one main later signals and
    // waits for. The address goes to descriptor 1, which is the pipe.
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                          listen.c_str(), "--print-address=1", nullptr};
    int r = posix_spawnp(pid, "dbus-daemon", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's write end closed, a daemon that exits without printing gives end of file
    // below instead of a read that never returns.
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        return "";
    }
    char buf[512];
    // Waits for the daemon to print its address; one byte of buf is kept for the terminator.
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0)
        return "";
    buf[n] = 0;
    std::string address = buf;
    return address.substr(0, address.find('\n'));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pid_t daemon = 0;
    std::string dir;
    std::string address = StartDaemon(&daemon, &dir);
    if (address.empty()) {
        fprintf(stderr, "bus_bench: cannot start dbus-daemon\n");
        return 1;
    }
    int status = 0;
    if (BUS_Open(kSelf, address.c_str()) < 0) {
        fprintf(stderr, "bus_bench: %s\n", BUS_ErrorText());
        status = 1;
    } else {
        EV_InstallHandler(kClass, kID, Count, nullptr);
        RatioReporter reporter;
        RunBenchmarksWithRatios(reporter, "", {});
        auto ratio = [&](const char* bus, const char* sock, const char* what) {
            double b = reporter.Seconds(bus) * 1e6, s = reporter.Seconds(sock) * 1e6;
            if (b > 0 && s > 0)
                printf("%-40s bus %10.1f us   socket %10.1f us   ratio %.1fx\n", what, b, s, b / s);
        };
        ratio("BM_BusOneWay/100/real_time", "BM_SocketRoundTrip/100/real_time", "one event, 100 bytes");
        ratio("BM_BusOneWay/1048576/real_time", "BM_SocketRoundTrip/1048576/real_time",
              "one event, 1 MiB");
        double busBurst = reporter.Seconds("BM_BusBurst/real_time");
        double socketBurst = reporter.Seconds("BM_SocketBurst/real_time");
        if (busBurst > 0 && socketBurst > 0)
            printf("%-40s bus %10.0f /s  socket %10.0f /s  ratio %.1fx\n", "burst of 100-byte events",
                   kBurst / busBurst, kBurst / socketBurst, busBurst / socketBurst);
        EV_RemoveHandler(kClass, kID);
        BUS_Close();
    }
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    std::string socket = dir + "/bus";
    unlink(socket.c_str());
    rmdir(dir.c_str());
    benchmark::Shutdown();
    return status;
}
