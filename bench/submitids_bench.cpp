/*
 * submitids_bench.cpp: the year scan and the re-stamp of a generated 1 GiB
 * submission file in the page cache, through the plug-in's dispatcher,
 * side by side with cat, grep and cp on the same file.
 *
 * QERN_BENCH_MIB sets the file's size in MiB (default 1024); the file is
 * made in TMPDIR (default /tmp) and removed at the end.
 */
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/dialogs.h"
#include "platform/files.h"
#include "ratio_reporter.h"
#include "test_host.h"

namespace {

// Times two dispatcher operations on a generated file beside shell commands on the same file. main
// makes a private folder and the file, installs the files backend and fills these globals, through
// which the benchmark functions get their paths and host. gFile is the path the shell and the
// generator use; gClassic is the same file's path converted for the dispatcher. Once the runs end,
// main prints the ratios and removes what was made.
std::string gFolder, gFile, gCopy, gClassic;
qern::test::TestHost* gHost = nullptr;

/* Records of a submission file: fields, line ends and an ID in most lines,
 * of every kind and case, years in and out of the recorded range. */
bool MakeFile(int64_t bytes)
{
    // The eight entries match rng() % 8 below, and the pattern in BM_Grep covers each of them, so
    // a new kind needs a change in all three places. "CK", "BD" and 7 give the ID CKBD2007.
    static const char* kinds[] = {"CK", "cl", "Cm", "CT", "cv", "FA", "fd", "PH"};
    // The fixed seed repeats the same file for one build. The order in which the rng() arguments
    // below are evaluated is up to the compiler, so another one may give different records.
    std::mt19937 rng(2024);
    FILE* f = std::fopen(gFile.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::string block;
    int64_t written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1u << 20)) {
            char line[160];
            int n = std::snprintf(line, sizeof line,
                                  "\"%s%s20%02u\",\"Facility %06u\",\"%u Industrial Way\",%u.%02u,"
                                  "\"lbs\",\"Y\",\"N\"\r\n",
                                  kinds[rng() % 8], rng() % 2 ? "BD" : "bd", unsigned(rng() % 25),
                                  unsigned(rng() % 1000000), unsigned(rng() % 9999),
                                  unsigned(rng() % 100000), unsigned(rng() % 100));
            block.append(line, size_t(n));
        }
        // A block ends with a whole record, a little over 1 MiB, so the last one is cut to give
        // exactly the size asked for; the final record may be incomplete.
        size_t take = size_t(std::min<int64_t>(int64_t(block.size()), bytes - written));
        if (std::fwrite(block.data(), 1, take, f) != take) {
            std::fclose(f);
            return false;
        }
        written += int64_t(take);
    }
    // Buffered bytes may only reach the disk here, so a full disk can first show as a failed
    // close.
    return std::fclose(f) == 0;
}

// One iteration is one whole command, so starting the shell and the program is part of the time. A
// nonzero exit status stops the benchmark with an error.
void Shell(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_YearScan_Dispatcher(benchmark::State& state)
{
    // Declared outside the loop so that the last result can be checked and shown as the label.
    std::string years;
    for (auto _ : state)
        years = gHost->Call("KRT1GetBrindleSubmitYearsFromIDs", gClassic);
    if (years.empty())
        state.SkipWithError("no years found");
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetLabel(years);
}

void BM_Cat(benchmark::State& state)
{
    Shell(state, "cat '" + gFile + "' > /dev/null");
}

void BM_Grep(benchmark::State& state)
{
    /* Into a file: grep stops at the first match when its output is /dev/null. */
    Shell(state, "grep -c -i -E '(c[klmtv]|f[ad]|ph)bd20[0-9][0-9]' '" + gFile + "' > '" +
                     gFolder + "/grep.out'");
}

void BM_Restamp_Dispatcher(benchmark::State& state)
{
    int year = 2000;
    for (auto _ : state) {
        // The year moves on with each pass, 2000 to 2019 and then 2000 again, so two passes in a
        // row never ask for the same year.
        std::string r = gHost->Call("KRT1ChangeBrindleSubmitIDsInFile",
                                    std::to_string(2000 + (year++ % 20)) + "|" + gClassic);
        if (!r.empty() || !gHost->TakeAlerts().empty()) {
            state.SkipWithError("the re-stamp failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Cp(benchmark::State& state)
{
    Shell(state, "cp '" + gFile + "' '" + gCopy + "'");
    // The copy stays between iterations, so passes after the first overwrite an existing file; it
    // is removed once the loop is over.
    unlink(gCopy.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* mib = std::getenv("QERN_BENCH_MIB");
    int64_t bytes = (mib != nullptr ? std::atoll(mib) : 1024) << 20;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/qern-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    gFolder = tmpl;
    gFile = gFolder + "/submission.BRN";
    gCopy = gFolder + "/copy.BRN";
    if (!MakeFile(bytes)) {
        std::perror("writing the submission file");
        return 1;
    }

    qern::test::TestHost host;
    gHost = &host;
    gNoUserInterface = 0;
    FS_PosixConfig config{};
    config.appFolder = gFolder.c_str();
    FS_Install(FS_PosixBackend(&config));
    char classic[kFS_PathSize];
    FS_PosixToClassic(gFile.c_str(), false, classic, sizeof classic);
    gClassic = classic;
    std::system(("cat '" + gFile + "' > /dev/null").c_str()); /* into the page cache */

    for (auto* b : {benchmark::RegisterBenchmark("BM_YearScan_Dispatcher", BM_YearScan_Dispatcher),
                    benchmark::RegisterBenchmark("BM_Cat", BM_Cat),
                    benchmark::RegisterBenchmark("BM_Grep", BM_Grep),
                    benchmark::RegisterBenchmark("BM_Restamp_Dispatcher", BM_Restamp_Dispatcher),
                    benchmark::RegisterBenchmark("BM_Cp", BM_Cp)})
        b->Arg(bytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

    RatioReporter reporter;
    RunBenchmarksWithRatios(reporter, nullptr, {
        {"year scan / cat > /dev/null (at most 2.00)", "BM_YearScan_Dispatcher", "BM_Cat"},
        {"grep -c -i -E / year scan (at least 3.00)", "BM_Grep", "BM_YearScan_Dispatcher"},
        {"re-stamp / cp (at most 1.50)", "BM_Restamp_Dispatcher", "BM_Cp"},
    });

    FS_Install(nullptr);
    unlink(gCopy.c_str());
    unlink((gFolder + "/grep.out").c_str());
    unlink(gFile.c_str());
    rmdir(gFolder.c_str());
    benchmark::Shutdown();
    return 0;
}
