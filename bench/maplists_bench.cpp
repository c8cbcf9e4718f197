/*
 * maplists_bench.cpp: the map-object lists, on data generated here.
 *
 *   show on map   ZEB_ShowOnMapGetLST2 over an index file of 1,000,000 map
 *                 objects (100,000 records of 10 objects) with 10,000 records
 *                 in the list, the index shuffled and already sorted, beside
 *                 `LC_ALL=C sort` of the same file as a whole process;
 *   find IDs      ZEB_FindIDsGetNumIDs after 1,000,000 appends (about one in
 *                 ten a repeat), beside std::sort + std::unique of the IDs;
 *   LST2 lists    KRT1ProcessLST2ParameterForKartovo and KRT1GetParameterLST2
 *                 on 100,000 lines (10% repeats differing only in case, 5%
 *                 invalid), beside std::sort of the lines' keys and
 *                 `awk '!seen[tolower($0)]++'` over the lines as a whole
 *                 process.
 *
 * Only the operation is timed; filling the list or the parameter before it
 * is not. The ratios are printed after the table.
 *
 *   build-dir/maplists_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/datalists.h"
#include "common/dialogs.h"
#include "files_fixture.h"
#include "maplists/lst2.h"
#include "maplists/zeb.h"
#include "test_host.h"

namespace {

using qern::test::TempVolume;
using qern::test::TestHost;

// Times the map-object list operations against sort, awk and std::sort doing comparable work on
// the same generated data. TheIndex, TheAppends and TheLst2 build their data on first use from
// fixed seeds and keep it, so a benchmark picked alone by a filter still finds its input. The
// benchmarks reach the plug-in through gHost, mostly by operation name, and files go through
// gDisk; main must set both before anything runs. Where an operation uses up or changes its input,
// the input is filled again with the clock paused.
constexpr int32_t kNumObjects = 1000000;
constexpr int32_t kObjectsPerRecord = 10;
constexpr int32_t kShownRecords = 10000;
constexpr int32_t kNumAppends = 1000000;
constexpr int32_t kNumLst2Lines = 100000;

// Both point at locals of main and are valid only while it runs.
TestHost* gHost = nullptr;
TempVolume* gDisk = nullptr;

/* ---- Data ------------------------------------------------------------- */

struct IndexData {
    std::vector<std::string> records; /* the ZEB texts shown */
    // Set once both index files are on disk and the records are drawn; later calls return at once.
    bool written = false;
};

/* Maps/sorted.txt and Maps/shuffled.txt: the same 1,000,000 objects, one a
 * line with CR LF; groups 1-100, items 1-1000, ten objects on layers 1-12. */
const IndexData& TheIndex()
{
    // Needs gDisk, with its Maps folder already made, on the first call.
    static IndexData d;
    if (d.written) return d;
    std::vector<std::string> lines;
    lines.reserve(kNumObjects);
    char id[24];
    /* in order: group, item, layer, object */
    for (int32_t g = 1; g <= 100; ++g)
        for (int32_t item = 1; item <= kNumObjects / kObjectsPerRecord / 100; ++item)
            for (int32_t layer = 1; layer <= 3; ++layer)
                for (int32_t o = 1; o <= kObjectsPerRecord; ++o)
                    if (1 + o % 3 == layer) {
                        // Sixteen digits: 11, item (4), group (3), layer (2), object (5). Item 1,
                        // group 1, layer 1, o = 3 gives 1100010010100021. The layer test above
                        // passes once for each o, on layers 1 to 3, so a record gets 3 + 4 + 3 =
                        // 10 lines. The lines run by group first while the item digits come first
                        // in the text, so sorted.txt is in group order and not in byte order.
                        snprintf(id, sizeof id, "11%04d%03d%02d%05d", item, g, layer, o * 7);
                        lines.push_back(id);
                    }
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    gDisk->Write("Maps/sorted.txt", text);
    std::mt19937 rng(1406);
    // The fixed seed gives the same shuffled file on each run with the same library, so timings
    // can be compared between runs.
    std::shuffle(lines.begin(), lines.end(), rng);
    text.clear();
    for (const auto& l : lines) text += l + "\r\n";
    gDisk->Write("Maps/shuffled.txt", text);

    for (int32_t i = 0; i < kShownRecords; ++i) {
        char z[16];
        // Group 1 to 100 and item 1 to 1000 are the ranges used for the index, so each record
        // drawn has its ten objects there. Group 7, item 42 becomes B7000042. The same record may
        // be drawn twice.
        snprintf(z, sizeof z, "B%d%06d", 1 + int(rng() % 100), 1 + int(rng() % 1000));
        d.records.push_back(z);
    }
    d.written = true;
    return d;
}

// Returns a copy of the cached list, a million strings, so it is called outside the timed loops. A
// caller may bind the result to a const reference, which keeps the copy alive.
std::vector<std::string> TheAppends()
{
    static std::vector<std::string> ids;
    if (!ids.empty()) return ids;
    std::mt19937 rng(1407);
    char z[16];
    for (int32_t i = 0; i < kNumAppends; ++i) {
        // The first pass has no earlier ID to repeat, hence i > 0. A repeat copies the text
        // exactly, so it stands for the same ID.
        if (i > 0 && rng() % 10 == 0) {
            ids.push_back(ids[rng() % ids.size()]);
            continue;
        }
        snprintf(z, sizeof z, "%c%d%06d", rng() % 4 == 0 ? 'S' : 'B', 1 + int(rng() % 999),
                 1 + int(rng() % 32767));
        ids.push_back(z);
    }
    return ids;
}

/* 100,000 LST2 lines joined by CR: 10% repeat an earlier line in other
 * letter case, 5% are invalid; written to Maps/lst2.txt with LF for awk. */
const std::string& TheLst2()
{
    static std::string text;
    if (!text.empty()) return text;
    std::mt19937 rng(1408);
    std::vector<std::string> lines;
    const char* layers[] = {"BIRDS", "FISH", "HABITATS", "SOCECON"};
    char id[24];
    for (int32_t i = 0; i < kNumLst2Lines; ++i) {
        uint32_t r = rng() % 100;
        // Of 100 values, 0 to 9 repeat an earlier line, 10 to 14 make an invalid one and the rest
        // a valid one. The first line has nothing to repeat, so there 0 to 9 fall through to the
        // invalid case.
        if (i > 0 && r < 10) {
            std::string again = lines[rng() % lines.size()];
            // Starts after the 16 characters of the ID and the tab, so only letters of the later
            // columns change case. Flipping bit 0x20 turns 'B' (0x42) into 'b' (0x62) and back.
            for (size_t k = 17; k < again.size(); ++k)
                if (isalpha(static_cast<unsigned char>(again[k])) && rng() % 2) again[k] = char(again[k] ^ 0x20);
            lines.push_back(again);
        } else if (r < 15) {
            // A 32-bit value shifted by 20 fills at most 52 bits, or 13 hex digits, so the padded
            // ID begins with 000 and can never look like the valid ones, which begin with 11.
            snprintf(id, sizeof id, "%016llx", (unsigned long long)(rng()) << 20 | rng());
            lines.push_back(std::string(id) + "\tBIRDS\tBay");
        } else {
            // The widths 2 + 4 + 3 + 2 + 5 make 16 digits; 12, 3, 4 and 56 give 1100120030400056.
            snprintf(id, sizeof id, "11%04d%03d%02d%05d", 1 + int(rng() % 9999), 1 + int(rng() % 999),
                     1 + int(rng() % 11), 1 + int(rng() % 99999));
            lines.push_back(std::string(id) + "\t" + layers[rng() % 4] + "\tSensitive Bay Map");
        }
    }
    std::string lf;
    for (const auto& l : lines) {
        // The last line gets its CR too, which BM_Baseline_SortLST2Keys relies on when it splits
        // the text.
        text += l + "\r";
        lf += l + "\n";
    }
    gDisk->Write("Maps/lst2.txt", lf);
    return text;
}

/* ---- Show on map ------------------------------------------------------ */

void ShowOnMap(benchmark::State& state, const char* index)
{
    const IndexData& d = TheIndex();
    for (auto _ : state) {
        // The list is started and filled anew for each iteration, so each timed call begins from
        // the same 10,000 appended records.
        state.PauseTiming();
        gHost->Call("ZEB_ShowOnMapInit", "Sensitivity");
        for (const auto& r : d.records) gHost->Call("ZEB_ShownOnMapAppendID", r);
        state.ResumeTiming();
        std::string result = gHost->Call("ZEB_ShowOnMapGetLST2", std::string("Disk:Maps:") + index);
        // The operation answers with the path of the list it wrote; any other text is reported as
        // the error.
        if (result != "Disk:Apps:Host:LST2.txt") state.SkipWithError(("no list: " + result).c_str());
    }
}

void BM_ShowOnMap_Shuffled(benchmark::State& state) { ShowOnMap(state, "shuffled.txt"); }
// The count is fixed because the untimed filling is costly too: left to choose, the library would
// repeat the whole benchmark with growing counts until enough timed seconds had passed.
BENCHMARK(BM_ShowOnMap_Shuffled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ShowOnMap_Sorted(benchmark::State& state) { ShowOnMap(state, "sorted.txt"); }
BENCHMARK(BM_ShowOnMap_Sorted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

/* A command line as a whole process. */
void RunCommand(benchmark::State& state, const std::string& command)
{
    // The time includes starting the shell and the command. The benchmarks that use this report
    // real time, since the CPU time of a child process is not counted in this one.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
}

void BM_Baseline_SortCommand(benchmark::State& state)
{
    // Called for its side effect: the shuffled file must exist before sort opens it, even when no
    // other benchmark has run.
    TheIndex();
    RunCommand(state, "LC_ALL=C sort " + gDisk->Posix("Maps/shuffled.txt") + " > /dev/null");
}
BENCHMARK(BM_Baseline_SortCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

/* ---- Find IDs --------------------------------------------------------- */

void BM_FindIDsGetNumIDs(benchmark::State& state)
{
    const auto& ids = TheAppends();
    for (auto _ : state) {
        state.PauseTiming();
        gHost->Call("ZEB_FindIDsInit", "");
        for (const auto& id : ids) gHost->Call("ZEB_FindIDsAppendID", id);
        state.ResumeTiming();
        benchmark::DoNotOptimize(gHost->Call("ZEB_FindIDsGetNumIDs", ""));
    }
    gHost->Call("ZEB_FindIDsDispose", "");
}
BENCHMARK(BM_FindIDsGetNumIDs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Baseline_ZebIDSortUnique(benchmark::State& state)
{
    std::vector<ZebID> all;
    // The texts are parsed before the loop, so the baseline times sorting alone and not the
    // conversion.
    for (const auto& id : TheAppends()) all.push_back(ZebStr2ID(id.c_str()));
    auto less = [](const ZebID& a, const ZebID& b) {
        if (a.groupNum != b.groupNum) return a.groupNum < b.groupNum;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.itemNum < b.itemNum;
    };
    // Must compare the same three fields as less: std::unique drops only neighbours, and the sort
    // brings equal IDs together only when both agree on what equal means.
    auto same = [](const ZebID& a, const ZebID& b) {
        return a.groupNum == b.groupNum && a.kind == b.kind && a.itemNum == b.itemNum;
    };
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy in the original order; otherwise later iterations would sort a list already
        // sorted and cut.
        std::vector<ZebID> v = all;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), less);
        v.erase(std::unique(v.begin(), v.end(), same), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_Baseline_ZebIDSortUnique)->Unit(benchmark::kMillisecond)->UseRealTime();

/* ---- LST2 lists ------------------------------------------------------- */

void BM_ProcessLST2ParameterForKartovo(benchmark::State& state)
{
    const std::string& list = TheLst2();
    for (auto _ : state) {
        state.PauseTiming();
        // The operation rewrites this parameter in place, so the full list is put back before each
        // run.
        SetOutgoingMessageParameterFromStr("LST2", list.c_str(), kUserOutgoingList);
        state.ResumeTiming();
        gHost->Call("KRT1ProcessLST2ParameterForKartovo", "");
        state.PauseTiming();
        // The handle still belongs to the parameter list, so it is only measured here and not
        // disposed of.
        FHandle h = GetTheOutgoingMessageParameterDataHandleFromList_NotACopy("LST2", kUserOutgoingList);
        int32_t size = h != nullptr ? HostGetHandleSize(h) : 0;
        // The input holds repeats and invalid lines, so a cleaned list must be shorter than it. A
        // missing parameter counts as size 0 and fails as well.
        if (size < 2 || size_t(size) >= list.size()) state.SkipWithError(("not cleaned: " + std::to_string(size)).c_str());
        state.ResumeTiming();
    }
    DisposeOutgoingMessageParameterList(kUserOutgoingList);
}
BENCHMARK(BM_ProcessLST2ParameterForKartovo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetParameterLST2(benchmark::State& state)
{
    // Set once, as the loop only reads it.
    SetIncomingMessageParameterFromStr("LST2", TheLst2().c_str());
    for (auto _ : state) {
        std::string r = gHost->Call("KRT1GetParameterLST2", "KARTOVOID TAB MAPNAME RETURN");
        // A rough floor of 20 characters per input line, 2,000,000 in all, that catches an empty
        // or cut-off result.
        if (r.size() < size_t(kNumLst2Lines) * 20) state.SkipWithError(("short: " + std::to_string(r.size())).c_str());
    }
    DisposeIncomingMessageParameterList();
}
BENCHMARK(BM_GetParameterLST2)->Unit(benchmark::kMillisecond)->UseRealTime();

/* The handler alone, without the host's conversion of the result text. */
void BM_GetParameterLST2_Direct(benchmark::State& state)
{
    SetIncomingMessageParameterFromStr("LST2", TheLst2().c_str());
    FHandle param = HostNewHandle(0);
    SetHandleContentsAndIncludeTerminator(param, "KARTOVOID TAB MAPNAME RETURN");
    for (auto _ : state) {
        // Making and disposing of the result handle falls inside the timed part, while the
        // parameter handle is shared by all iterations.
        FHandle result = HostNewHandle(0);
        KRT1GetParameterLST2(2, param, result);
        if (HostGetHandleSize(result) < kNumLst2Lines * 20) state.SkipWithError("short");
        HostDisposeHandle(result);
    }
    HostDisposeHandle(param);
    DisposeIncomingMessageParameterList();
}
BENCHMARK(BM_GetParameterLST2_Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_SortLST2Keys(benchmark::State& state)
{
    std::vector<std::string> keys;
    const std::string& list = TheLst2();
    for (size_t at = 0; at < list.size();) {
        // Each line must end in CR: with none left, find gives npos, end + 1 wraps to 0 and the
        // walk would start over.
        size_t end = list.find('\r', at);
        // The key is the text before the tab, at most 16 characters; the tab sits at offset 16 in
        // the generated lines, so the whole ID is taken.
        keys.push_back(list.substr(at, std::min<size_t>(16, list.find('\t', at) - at)));
        at = end + 1;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = keys;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_Baseline_SortLST2Keys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_AwkSeen(benchmark::State& state)
{
    // Writes Maps/lst2.txt if it is not there yet. awk then keeps the first of the lines that
    // differ only in case, but does not drop the invalid ones.
    TheLst2();
    RunCommand(state, "awk '!seen[tolower($0)]++' " + gDisk->Posix("Maps/lst2.txt") + " > /dev/null");
}
BENCHMARK(BM_Baseline_AwkSeen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TestHost host;
    TempVolume disk;
    disk.MakeFolder("Maps");
    gNoUserInterface = 1;
    gHost = &host;
    gDisk = &disk;
    RatioReporter reporter;
    RunBenchmarksWithRatios(reporter, "ratios (time / time):", {
        {"show on map, shuffled index / LC_ALL=C sort",
         "BM_ShowOnMap_Shuffled", "BM_Baseline_SortCommand"},
        {"show on map, sorted index / LC_ALL=C sort",
         "BM_ShowOnMap_Sorted", "BM_Baseline_SortCommand"},
        {"find IDs count / std::sort + std::unique",
         "BM_FindIDsGetNumIDs", "BM_Baseline_ZebIDSortUnique"},
        {"LST2 cleaning / std::sort of the keys",
         "BM_ProcessLST2ParameterForKartovo", "BM_Baseline_SortLST2Keys"},
        {"awk '!seen[tolower($0)]++' / LST2 cleaning",
         "BM_Baseline_AwkSeen", "BM_ProcessLST2ParameterForKartovo"},
        {"LST2 reformatting / std::sort of the keys",
         "BM_GetParameterLST2", "BM_Baseline_SortLST2Keys"},
        {"LST2 reformatting, handler alone / std::sort of the keys",
         "BM_GetParameterLST2_Direct", "BM_Baseline_SortLST2Keys"},
    });
    gHost->Call("ZEB_FindIDsDispose", "");
    benchmark::Shutdown();
    return 0;
}
