/*
 * messaging_bench.cpp: messaging between separate processes on one private
 * dbus-daemon started here.
 *
 *  - a four-parameter message sent with KRT1SendMessageTo (the plug-in's code
 *    linked in, on the real bus adapter) to a running qern-peer, beside a bare
 *    sd-bus method call carrying the same bytes to the same peer; each
 *    iteration ends when the peer has printed the event's line;
 *  - a peer's menu hit until the solution's message-handling script starts in
 *    qern-host (archive, idle, do-script event, script): median and 99th
 *    percentile;
 *  - 10,000 incoming events archived and taken by a Lua solution in
 *    qern-host, at most 20 waiting at a time (the archive's size): events/s.
 *
 *   build-dir/messaging_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <vector>

#include "common/datalists.h"
#include "platform/bus.h"
#include "platform/events.h"
#include "platform/processes.h"
#include "test_host.h"

// posix_spawnp passes this array to each child as it stands at that moment, so the bus address
// that Run puts in the environment reaches qern-peer and qern-host, which start after it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr OSType kSelf = EV_Code("QBNC");
constexpr OSType kPeer = EV_Code("KRT1");
constexpr OSType kHost = EV_Code("QHST");
// Events sent in one iteration of BM_IncomingArchivedAndTaken; Run divides by the same number to
// print events/s.
constexpr int kIncomingEvents = 10000;
constexpr int kArchiveSize = 20;

/* The solution qern-host runs: its message-handling script says when it
 * starts and how many messages it took. */
const char kSolution[] = R"(
local function call(n, p) return QERN_External(n, p or "") end
host.script("KARTOVO", function()
  io.stdout:write("s\n") io.stdout:flush()
  local n = 0
  while call("KRT1GetNextMessage") ~= "" do
    call("KRT1GetParameter", "LST2")
    call("KRT1ClearIncomingMessage")
    n = n + 1
  end
  call("KRT1ClearIncomingMessage")
  io.stdout:write("n ", n, "\n") io.stdout:flush()
end)
call("KRT1SetNoUserInterface", "true")
call("KRT1SetHandledMessages", "MHIT|INFO")
call("KRT1InitIAC")
print("ready") io.stdout:flush()
host.wait(86400)
)";

/* A child process whose standard output is read line by line. */
struct Child {
    // 0 here and -1 in out mean there is no child, so Stop does nothing for a Child that was never
    // started.
    pid_t pid = 0;
    int out = -1;
    // Bytes already read from the pipe but not yet returned as lines; they carry over from one
    // ReadLine call to the next.
    std::string buffered;

    // Starts args[0], looked up on PATH, with its output on a pipe and its input and errors on
    // /dev/null. After true, this object holds the process and the read end of the pipe until
    // Stop.
    bool Start(const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        // The pointers borrow the strings of args, which outlive the spawn call; the list has to
        // end with a null pointer.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent's copy of the write end has to go, or read would never report the end of the
        // output after the child exits.
        close(fds[1]);
        if (r != 0) {
            close(fds[0]);
            return false;
        }
        out = fds[0];
        return true;
    }

    /* The next line, without its newline; false after timeoutMs or at the end. */
    bool ReadLine(std::string* line, int timeoutMs = 5000)
    {
        // Looks in the buffer before waiting, because one read can bring several lines: after
        // "s\nn 1\n" the first call returns "s" and the second "n 1" without touching the pipe.
        for (;;) {
            size_t nl = buffered.find('\n');
            if (nl != std::string::npos) {
                *line = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return true;
            }
            struct pollfd p = {out, POLLIN, 0};
            // The timeout applies to each wait, not to the whole line: a partial line that arrives
            // starts it afresh.
            if (poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buf[65536];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0)
                return false;
            buffered.append(buf, size_t(n));
        }
    }

    // Asks the child to end and waits until it has, so no zombie is left and the caller knows the
    // process is gone before it goes on.
    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
        pid = 0;
        out = -1;
    }
};

// Points to the TestHost local to Run, so it is valid only while Run is executing.
qern::test::TestHost* gHost = nullptr;
Child gPeer, gHostProcess, gDaemon;
sd_bus* gBare = nullptr;

/* ---- a message to a running peer ---- */

void BM_KRT1SendMessageTo(benchmark::State& state)
{
    std::string line;
    // The results of the two calls are not looked at: the line from the peer is the proof of
    // delivery. Reading exactly one line per send also keeps the output in step with the
    // iterations.
    for (auto _ : state) {
        gHost->Call("KRT1SetParameter", "MSSG|DATA");
        gHost->Call("KRT1SendMessageTo", "KRT1");
        if (!gPeer.ReadLine(&line)) {
            state.SkipWithError("the peer printed nothing");
            break;
        }
    }
}
// Most of the wait is for another process, which CPU time would miss, hence real time. The seven
// repetitions give MedianReporter its median.
BENCHMARK(BM_KRT1SendMessageTo)->UseRealTime()->Repetitions(7);

/* The same four parameters, built by hand with sd-bus alone. */
void BM_BareSdBusCall(benchmark::State& state)
{
    char name[32];
    BUS_NameOf(kPeer, name, sizeof name);
    // QBNC is also what Run stores in the App Signature and App PSIG globals. Change them
    // together, or the two sends no longer carry the same bytes.
    const char* values[4][2] = {{"MSSG", "DATA"}, {"SIGN", "QBNC"}, {"PSIG", "QBNC"}, {"XTRA", ""}};
    std::string line;
    for (auto _ : state) {
        sd_bus_message* m = nullptr;
        int r = sd_bus_message_new_method_call(gBare, &m, name, "/org/vesko/qern",
                                               "org.vesko.qern.AppleEvent", "Event");
        // Every step from here runs only while r is not negative, so the first error is kept and
        // control still reaches the unref below.
        if (r >= 0)
            r = sd_bus_message_set_expect_reply(m, 0);
        if (r >= 0)
            r = sd_bus_message_append(m, "uu", EV_Code("QERN"), EV_Code("AEVT"));
        // The body is two codes followed by an array of structs, each holding a keyword, a type
        // and a byte array; one struct is appended for each row of values.
        if (r >= 0)
            r = sd_bus_message_open_container(m, 'a', "(uuay)");
        for (auto& v : values) {
            if (r >= 0)
                r = sd_bus_message_open_container(m, 'r', "uuay");
            if (r >= 0)
                r = sd_bus_message_append(m, "uu", EV_Code(v[0]), EV_Code("TEXT"));
            // The length leaves out the terminating zero, so the empty XTRA value goes out as an
            // array of no bytes.
            if (r >= 0)
                r = sd_bus_message_append_array(m, 'y', v[1], strlen(v[1]));
            if (r >= 0)
                r = sd_bus_message_close_container(m);
        }
        if (r >= 0)
            r = sd_bus_message_close_container(m);
        if (r >= 0)
            r = sd_bus_send(gBare, m, nullptr);
        // sd_bus_send may only queue the message, and no event loop runs here to write it later;
        // without the flush the wait for the peer's line could time out.
        if (r >= 0)
            r = sd_bus_flush(gBare);
        sd_bus_message_unref(m);
        if (r < 0 || !gPeer.ReadLine(&line)) {
            state.SkipWithError("the bare call failed");
            break;
        }
    }
}
BENCHMARK(BM_BareSdBusCall)->UseRealTime()->Repetitions(7);

/* ---- qern-host ---- */

int16_t SendToHost(const char* mssg, const char* param, const char* value)
{
    EV_Event* ev = nullptr;
    // The first error stops the remaining steps and is returned; 0 means the event was sent.
    // EV_Dispose is reached on either path.
    int16_t err = EV_Create(EV_Code("QERN"), EV_Code("AEVT"), kHost, &ev);
    /* As the map application sends them. */
    const char* pairs[][2] = {{"MSSG", mssg}, {"SIGN", "KRT1"}, {param, value}};
    for (auto& p : pairs)
        if (err == 0)
            err = EV_PutParam(ev, EV_Code(p[0]), kEV_TypeText, p[1], int32_t(strlen(p[1])));
    if (err == 0)
        err = EV_Send(ev, kEV_NoReply);
    EV_Dispose(ev);
    return err;
}

// One entry per iteration. The benchmark library's table shows a mean, so the single times are
// kept for Run to take the median and the 99th percentile from.
std::vector<double> gMenuHitSeconds;

/* A line "n COUNT" of the script, skipping its start lines. */
bool ReadTaken(int* taken)
{
    std::string line;
    // "s" lines are passed over; for "n 7" the number is read from the third character on and
    // gives 7. False means that no further line came in time.
    while (gHostProcess.ReadLine(&line))
        if (line.rfind("n ", 0) == 0) {
            *taken = atoi(line.c_str() + 2);
            return true;
        }
    return false;
}

void BM_MenuHitToScriptStart(benchmark::State& state)
{
    std::string line;
    for (auto _ : state) {
        auto start = Clock::now();
        // The script writes "s" before it fetches its first message, so the time covers the send
        // and the start of the script but not the taking.
        if (SendToHost("MHIT", "ITEM", "4") != 0 || !gHostProcess.ReadLine(&line) || line != "s") {
            state.SkipWithError("the script did not start");
            break;
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        gMenuHitSeconds.push_back(seconds);
        int taken = 0;
        // Waiting for the count, outside the measured time, lets the script finish its loop and
        // removes its "n" line, so the next iteration again finds "s" first. A count other than 1
        // means events were lost or mixed up.
        if (!ReadTaken(&taken) || taken != 1) {
            state.SkipWithError("the script did not take the menu hit");
            break;
        }
    }
}
// Manual time makes the library use the value given to SetIterationTime. The fixed count makes the
// percentiles rest on 300 samples.
BENCHMARK(BM_MenuHitToScriptStart)->UseManualTime()->Iterations(300);

void BM_IncomingArchivedAndTaken(benchmark::State& state)
{
    for (auto _ : state) {
        int sent = 0, taken = 0;
        // Fills up to 20 outstanding events, then blocks until the script reports a count. With 20
        // sent and "n 7" read, taken becomes 7 and seven more go out, up to 27. One script run may
        // take several events, so counts are added up rather than lines counted.
        while (taken < kIncomingEvents) {
            /* Never more waiting than the archive holds. */
            while (sent < kIncomingEvents && sent - taken < kArchiveSize) {
                char n[16];
                snprintf(n, sizeof n, "%d", sent);
                // A failed send leaves sent unchanged, so the same number is tried again after the
                // next count from the script.
                if (SendToHost("INFO", "LST2", n) != 0)
                    break;
                ++sent;
            }
            int t = 0;
            if (!ReadTaken(&t)) {
                state.SkipWithError("the solution stopped taking messages");
                return;
            }
            taken += t;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kIncomingEvents);
}
// The fixed iterations and real time become part of the benchmark's name, which Run looks up as
// "/iterations:3/real_time".
BENCHMARK(BM_IncomingArchivedAndTaken)->UseRealTime()->Iterations(3);

/* The shared reporter, also keeping the median of repeated benchmarks as
 * "NAME/median": on a busy machine the two sends are compared by the medians
 * of repetitions run in random order. */
class MedianReporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                seconds[r.run_name.function_name + "/median"] = {
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit)};
        RatioReporter::ReportRuns(runs);
    }
};

// Tries 200 times, 25 ms apart, so it gives up after about 5 seconds. The peer starts in parallel
// and may not own its name yet when Run gets here.
bool WaitForName(OSType signature)
{
    for (int i = 0; i < 200; ++i) {
        if (BUS_NameHasOwner(signature))
            return true;
        usleep(25000);
    }
    return false;
}

// Takes the vector by value because it sorts it; the caller's order stays. An empty one gives 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Rounds to the nearest rank. With 300 samples, p = 0.5 gives index 150 and p = 0.99 gives
    // 296.51, cut to 296, the fourth largest.
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int Run(const std::string& address, const std::string& dir, int argc, char** argv)
{
    std::string solution = dir + "/solution.lua";
    FILE* f = fopen(solution.c_str(), "w");
    if (f == nullptr || fputs(kSolution, f) < 0 || fclose(f) != 0) {
        fprintf(stderr, "messaging_bench: cannot write %s\n", solution.c_str());
        return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!gPeer.Start({QERN_PEER_PATH, "--signature", "KRT1"}) ||
        !gHostProcess.Start({QERN_HOST_PATH, "run", solution})) {
        fprintf(stderr, "messaging_bench: cannot start qern-peer and qern-host\n");
        return 1;
    }
    std::string line;
    if (!gHostProcess.ReadLine(&line, 10000) || line != "ready") {
        fprintf(stderr, "messaging_bench: qern-host did not start the solution\n");
        return 1;
    }

    qern::test::TestHost host;
    gHost = &host;
    if (BUS_Open(kSelf, address.c_str()) < 0 || !WaitForName(kPeer)) {
        fprintf(stderr, "messaging_bench: %s\n", BUS_ErrorText());
        return 1;
    }
    PROC_Install(PROC_DBusBackend());
    SetGlobalFromStr("App Signature", true, "QBNC");
    SetGlobalFromStr("App PSIG", true, "QBNC");
    sd_bus_new(&gBare);
    sd_bus_set_address(gBare, address.c_str());
    sd_bus_set_bus_client(gBare, 1);
    if (sd_bus_start(gBare) < 0) {
        fprintf(stderr, "messaging_bench: the bare connection failed\n");
        return 1;
    }

    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    RunBenchmarksWithRatios(reporter, "", {
        {"KRT1SendMessageTo / bare sd-bus call, same bytes, to qern-peer (medians)",
         "BM_KRT1SendMessageTo/median", "BM_BareSdBusCall/median", 66},
    });
    if (!gMenuHitSeconds.empty())
        printf("%-66s median %.2f ms, p99 %.2f ms\n", "menu hit to the start of the solution's script",
               Percentile(gMenuHitSeconds, 0.5) * 1e3, Percentile(gMenuHitSeconds, 0.99) * 1e3);
    double incoming = reporter.Seconds("BM_IncomingArchivedAndTaken/iterations:3/real_time");
    if (incoming > 0)
        printf("%-66s %.0f events/s\n", "incoming events archived and taken by the solution",
               kIncomingEvents / incoming);

    sd_bus_flush_close_unref(gBare);
    PROC_Install(nullptr);
    BUS_Close();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qern-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    std::string dir = tmpl;
    std::string listen = "--address=unix:path=" + dir + "/bus";
    std::string address;
    // With --nofork the spawned pid stays the daemon's own, which Stop relies on. The printed
    // address is the first line of output, so reading it also waits until the daemon is up.
    if (!gDaemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", listen,
                        "--print-address=1"}) ||
        !gDaemon.ReadLine(&address)) {
        fprintf(stderr, "messaging_bench: cannot start dbus-daemon\n");
        return 1;
    }
    int status = Run(address, dir, argc, argv);
    // Reached whether Run succeeded or not. The bus clients end before the daemon they are
    // connected to.
    gHostProcess.Stop();
    gPeer.Stop();
    gDaemon.Stop();
    // rmdir removes only an empty folder, so the socket and the solution go first; a file that is
    // not there is no problem.
    for (const char* file : {"/bus", "/solution.lua"})
        unlink((dir + file).c_str());
    rmdir(dir.c_str());
    return status;
}
