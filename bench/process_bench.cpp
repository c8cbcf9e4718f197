/*
 * process_bench.cpp: whole processes, side by side in one run: qern-host
 * version beside dbus-run-session -- true (the cost of a bus it no longer
 * starts), and a Lua solution that collects a million record IDs in the found
 * set, removes the repeats and reads them back (solutions/found_ids.lua)
 * beside awk '!seen[$0]++' on the same IDs. The two outputs are checked to be
 * identical before anything is timed. A million calls of
 * QERN_External("KRT1TabChar", "") from Lua run beside a million of
 * string.format("%s", ""), each less a run that makes none
 * (solutions/trivial_calls.lua). Argument 0 runs qern-host with its fast
 * services, 1 with --strict. The ratios are printed after the table.
 *
 *   build-dir/process_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kNumIDs = 1000000;

std::string gDir;     /* the run's own folder: the IDs and the outputs */
std::string gIDs;     /* the IDs, one a line */
std::vector<char*> gEnvironment; /* this process's, without a session bus */

/* Runs argv with standard output into outPath (or nowhere) and waits; the
 * exit status, or -1 when it could not be started. */
int Run(const std::vector<std::string>& argv, const char* outPath = "/dev/null")
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), gEnvironment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        ;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> HostCommand(const benchmark::State& state, std::vector<std::string> rest)
{
    std::vector<std::string> argv = {QERN_HOST_PATH};
    if (state.range(0) == 1)
        argv.push_back("--strict");
    argv.insert(argv.end(), rest.begin(), rest.end());
    return argv;
}

void Each(benchmark::State& state, const std::vector<std::string>& argv)
{
    for (auto _ : state)
        if (Run(argv) != 0) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            break;
        }
}

void BM_HostVersion(benchmark::State& state)
{
    Each(state, HostCommand(state, {"version"}));
}
BENCHMARK(BM_HostVersion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DbusRunSessionTrue(benchmark::State& state)
{
    Each(state, {"dbus-run-session", "--", "true"});
}
BENCHMARK(BM_DbusRunSessionTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LuaRoute(benchmark::State& state)
{
    Each(state, HostCommand(state, {"run", QERN_ROUTE_SOLUTION, gIDs}));
}
BENCHMARK(BM_LuaRoute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AwkSeen(benchmark::State& state)
{
    Each(state, {"awk", "!seen[$0]++", gIDs});
}
BENCHMARK(BM_AwkSeen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr const char* kLuaCalls = "1000000";

void BM_LuaExternalCalls(benchmark::State& state)
{
    Each(state, HostCommand(state, {"run", QERN_CALLS_SOLUTION, "external", kLuaCalls}));
}
BENCHMARK(BM_LuaExternalCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LuaFormatCalls(benchmark::State& state)
{
    Each(state, HostCommand(state, {"run", QERN_CALLS_SOLUTION, "format", kLuaCalls}));
}
BENCHMARK(BM_LuaFormatCalls)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LuaNoCalls(benchmark::State& state)
{
    Each(state, HostCommand(state, {"run", QERN_CALLS_SOLUTION, "format", "0"}));
}
BENCHMARK(BM_LuaNoCalls)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/* Repetition by repetition, a less b. */
std::vector<double> Less(std::vector<double> a, const std::vector<double>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] -= b[i];
    return a;
}

/* 20-character IDs as new record IDs have them, about one in ten a repeat of
 * an earlier one. */
bool WriteIDs()
{
    static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::mt19937_64 rng(20240601);
    std::vector<std::string> ids;
    ids.reserve(kNumIDs);
    for (int i = 0; i < kNumIDs; ++i) {
        if (i > 0 && rng() % 10 == 0) {
            ids.push_back(ids[rng() % ids.size()]);
            continue;
        }
        std::string id = "CHEM0001";
        for (int k = 0; k < 12; ++k)
            id += digits[rng() % 34];
        ids.push_back(id);
    }
    std::ofstream out(gIDs);
    for (const std::string& id : ids)
        out << id << '\n';
    return bool(out.flush());
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* Both routes once, before any timing: the same lines in the same order. */
bool OutputsAgree()
{
    std::string route = gDir + "/route.txt", awk = gDir + "/awk.txt";
    for (const char* strict : {"", "--strict"}) {
        std::vector<std::string> argv = {QERN_HOST_PATH};
        if (strict[0] != 0)
            argv.push_back(strict);
        for (const char* a : {"run", QERN_ROUTE_SOLUTION})
            argv.push_back(a);
        argv.push_back(gIDs);
        if (Run(argv, route.c_str()) != 0 || Run({"awk", "!seen[$0]++", gIDs}, awk.c_str()) != 0)
            return false;
        std::string a = Slurp(route), b = Slurp(awk);
        if (a.empty() || a != b) {
            fprintf(stderr, "process_bench: the outputs differ (%zu and %zu bytes)%s\n", a.size(),
                    b.size(), strict);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0 && strncmp(*e, "QERN_STRICT=", 12) != 0)
            gEnvironment.push_back(*e);
    gEnvironment.push_back(nullptr);
    char dir[] = "/tmp/qern-process-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        perror("process_bench: mkdtemp");
        return 1;
    }
    gDir = dir;
    gIDs = gDir + "/ids.txt";
    int status = 1;
    if (!WriteIDs())
        fprintf(stderr, "process_bench: cannot write %s\n", gIDs.c_str());
    else if (OutputsAgree()) {
        RatioReporter reporter;
        RunBenchmarksWithRatios(reporter, "ratios (time / time):", {
            {"qern-host version / dbus-run-session -- true",
             "BM_HostVersion/0/real_time", "BM_DbusRunSessionTrue/real_time"},
            {"qern-host --strict version / dbus-run-session -- true",
             "BM_HostVersion/1/real_time", "BM_DbusRunSessionTrue/real_time"},
            {"the Lua route / awk",
             "BM_LuaRoute/0/iterations:3/real_time", "BM_AwkSeen/iterations:3/real_time"},
            {"the Lua route, strict / awk",
             "BM_LuaRoute/1/iterations:3/real_time", "BM_AwkSeen/iterations:3/real_time"},
        });
        std::vector<double> none = reporter.Repetitions("BM_LuaNoCalls/0/iterations:3/real_time");
        std::vector<double> format =
            Less(reporter.Repetitions("BM_LuaFormatCalls/0/iterations:3/real_time"), none);
        RatioReporter::PrintRatios(
            "Lua: QERN_External(\"KRT1TabChar\",\"\") / string.format",
            Less(reporter.Repetitions("BM_LuaExternalCalls/0/iterations:3/real_time"), none),
            format);
        RatioReporter::PrintRatios(
            "Lua, strict: QERN_External / string.format",
            Less(reporter.Repetitions("BM_LuaExternalCalls/1/iterations:3/real_time"), none),
            format);
        status = 0;
    }
    for (const char* f : {"/ids.txt", "/route.txt", "/awk.txt"})
        unlink((gDir + f).c_str());
    rmdir(gDir.c_str());
    benchmark::Shutdown();
    return status;
}
