/*
 * recordsets_bench.cpp: record-ID sets of a million 20-character IDs (about
 * one in ten a repeat), generated here: collecting them one call at a time
 * through QERN_External, removing repeats, AND and OR of two such sets, each
 * beside plain std::sort + std::unique baselines of the same IDs in the same
 * run. The ratios are printed after the table.
 *
 *   build-dir/recordsets_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/dialogs.h"
#include "recordsets/recordsets.h"
#include "test_host.h"

namespace {

using qern::ServicesMode;
using qern::test::TestHost;

constexpr int32_t kNumIDs = 1000000;

// Null until the first UseHost call; owned here and deleted at the end of main.
TestHost* gHost = nullptr;

/* The host of the benchmarks that follow, on the services of that mode
 * (collecting runs on both; the rest on the fast ones). */
void UseHost(ServicesMode mode)
{
    // Benchmarks that follow one another on the same mode share one host.
    if (gHost != nullptr && gHost->services.mode() == mode)
        return;
    // The found set's IDs lie in the old host's memory, so they are released while that host still
    // exists. Any set a benchmark loads must therefore come after its UseHost call.
    DisposeFoundSet(&gFoundSet);
    delete gHost;
    gHost = new TestHost(true, 52, mode);
    gNoUserInterface = 1;
}

// entriesA and entriesB hold the same IDs as a and b, in the same order, already converted to
// FoundID so that Load only has to copy them.
struct Data {
    std::vector<std::string> a, b;   /* the IDs of two sets, in order of arrival */
    std::vector<FoundID> entriesA, entriesB;
};

/* IDs in the shape of new record IDs: an 8-character prefix and 12 base-34
 * characters. About 10% of each list repeats an earlier ID of that list; half
 * of b's new IDs are taken from a. */
const Data& TheData()
{
    // Built on the first call and kept; a non-empty a marks it as done. Callers fetch it before
    // their timed loop, and main builds it before any benchmark runs.
    static Data d;
    if (!d.a.empty())
        return d;
    static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    // The fixed seed gives the same IDs in every run, so results can be compared between runs.
    std::mt19937_64 rng(20240601);
    auto fresh = [&]() {
        std::string id = "CHEM0001";
        for (int k = 0; k < 12; ++k)
            id += digits[rng() % 34];
        return id;
    };
    // The test of i comes first because the list is still empty at 0, and a remainder by its size
    // would divide by zero.
    for (int32_t i = 0; i < kNumIDs; ++i)
        d.a.push_back(i > 0 && rng() % 10 == 0 ? d.a[rng() % d.a.size()] : fresh());
    // One in ten repeats an ID of b; of the other nine tenths half come from a and half are new,
    // about 45% each. This gives AND a large result and OR many repeats to drop.
    for (int32_t i = 0; i < kNumIDs; ++i) {
        if (i > 0 && rng() % 10 == 0)
            d.b.push_back(d.b[rng() % d.b.size()]);
        else if (rng() % 2 == 0)
            d.b.push_back(d.a[rng() % d.a.size()]);
        else
            d.b.push_back(fresh());
    }
    for (const auto* list : {&d.a, &d.b}) {
        auto& entries = list == &d.a ? d.entriesA : d.entriesB;
        entries.resize(list->size());
        for (size_t i = 0; i < list->size(); ++i)
            MakeFoundID(&entries[i], (*list)[i].c_str());
    }
    return d;
}

/* Fills set with a copy of entries, in host memory like the handlers' sets. */
void Load(FoundSet* set, const std::vector<FoundID>& entries)
{
    // Releases what the set held, so a benchmark can load over the result of its last iteration.
    // The set must be zeroed or valid on entry. When the allocation fails, it returns with nothing
    // copied.
    DisposeFoundSet(set);
    set->ids = NewFoundIDArray(int32_t(entries.size()));
    if (set->ids == nullptr)
        return;
    memcpy(set->ids, entries.data(), entries.size() * sizeof(FoundID));
    // Capacity and count are both the number of entries: the set is exactly full.
    set->maxNumIDs = set->numIDs = int32_t(entries.size());
}

/* ---- Collecting ------------------------------------------------------- */

void BM_SetNextFoundID_Dispatcher(benchmark::State& state)
{
    // Argument 0 selects the fast services, 1 the strict ones.
    UseHost(state.range(0) == 0 ? ServicesMode::Fast : ServicesMode::Strict);
    const Data& d = TheData();
    for (auto _ : state) {
        gHost->Call("VSKO_InitFoundSet", std::to_string(kNumIDs));
        for (const auto& id : d.a)
            gHost->Call("VSKO_SetNextFoundID", id);
        state.PauseTiming();
        // Repeats are collected like other IDs, so the count has to be the full million. The check
        // and the release of the set stay outside the timing.
        if (gFoundSet.numIDs != kNumIDs)
            state.SkipWithError("IDs lost");
        DisposeFoundSet(&gFoundSet);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNumIDs);
}
// The argument and the fixed iterations end up in the name, as in "/0/iterations:2", and main has
// to ask for the ratios by that name.
BENCHMARK(BM_SetNextFoundID_Dispatcher)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

/* ---- Baselines -------------------------------------------------------- */

void BM_Baseline_StringSortUnique(benchmark::State& state)
{
    const Data& d = TheData();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs the IDs in their order of arrival again, since sorting an already
        // sorted list would take a different time. The copy is not timed.
        std::vector<std::string> v = d.a;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        // unique drops only neighbours that are equal, which is why the sort comes first; erase
        // then cuts off the leftover tail.
        v.erase(std::unique(v.begin(), v.end()), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_Baseline_StringSortUnique)->Unit(benchmark::kMillisecond);

// Both functions compare the same 22 bytes. They must stay alike, or equal entries might not end
// up side by side for unique.
bool EntryLess(const FoundID& x, const FoundID& y) { return memcmp(x.idStr, y.idStr, 22) < 0; }
bool EntryEqual(const FoundID& x, const FoundID& y) { return memcmp(x.idStr, y.idStr, 22) == 0; }

void BM_Baseline_RecordSortUnique(benchmark::State& state)
{
    const Data& d = TheData();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FoundID> v = d.entriesA;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), EntryLess);
        v.erase(std::unique(v.begin(), v.end(), EntryEqual), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_Baseline_RecordSortUnique)->Unit(benchmark::kMillisecond);

void BM_Baseline_StringAnd(benchmark::State& state)
{
    const Data& d = TheData();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> x = d.a, y = d.b, out;
        state.ResumeTiming();
        std::sort(x.begin(), x.end());
        x.erase(std::unique(x.begin(), x.end()), x.end());
        std::sort(y.begin(), y.end());
        y.erase(std::unique(y.begin(), y.end()), y.end());
        // Needs both lists sorted. The repeats have to be gone as well: an ID found twice in both
        // lists would otherwise come out twice.
        std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(out));
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        // Destroys the strings of the result while the clock is stopped.
        out = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Baseline_StringAnd)->Unit(benchmark::kMillisecond);

void BM_Baseline_StringOr(benchmark::State& state)
{
    const Data& d = TheData();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = d.a;
        // Joining the two lists is preparation and not timed; the sort then works on two million
        // strings.
        v.insert(v.end(), d.b.begin(), d.b.end());
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_Baseline_StringOr)->Unit(benchmark::kMillisecond);

/* ---- Removing repeats ------------------------------------------------- */

void BM_RemoveDuplicates_Dispatcher(benchmark::State& state)
{
    UseHost(ServicesMode::Fast);
    const Data& d = TheData();
    for (auto _ : state) {
        state.PauseTiming();
        // The call leaves the set without repeats, so it is filled again each time; otherwise
        // later iterations would measure a set with nothing to remove.
        Load(&gFoundSet, d.entriesA);
        state.ResumeTiming();
        gHost->Call("VSKO_RemoveDuplicateFoundIDs", "");
    }
    // The size left by the last iteration, read before the set is released.
    // BM_RemoveDuplicates_Sort reports the same counter, so the two methods can be checked against
    // each other.
    state.counters["kept"] = gFoundSet.numIDs;
    DisposeFoundSet(&gFoundSet);
}
BENCHMARK(BM_RemoveDuplicates_Dispatcher)->Unit(benchmark::kMillisecond);

void BM_RemoveDuplicates_Sort(benchmark::State& state)
{
    const Data& d = TheData();
    // Zeroed because Load disposes of it first. There is no UseHost here: the current host is
    // used, and main makes one before any benchmark runs.
    FoundSet set{};
    for (auto _ : state) {
        state.PauseTiming();
        Load(&set, d.entriesA);
        state.ResumeTiming();
        SortAndRemoveDuplicatesBySort(&set);
    }
    state.counters["kept"] = set.numIDs;
    DisposeFoundSet(&set);
}
BENCHMARK(BM_RemoveDuplicates_Sort)->Unit(benchmark::kMillisecond);

/* ---- AND and OR ------------------------------------------------------- */

void RunExpression(benchmark::State& state, const char* expression)
{
    UseHost(ServicesMode::Fast);
    const Data& d = TheData();
    for (auto _ : state) {
        state.PauseTiming();
        // Both inputs are loaded afresh, so each iteration starts from the same sets whatever the
        // call leaves in them. The result is read from gFoundSet.
        Load(&gBooleanSet[0], d.entriesA);
        Load(&gBooleanSet[1], d.entriesB);
        state.ResumeTiming();
        gHost->Call("VSKO_MakeFoundSetFromBooleanSets", expression);
    }
    state.counters["kept"] = gFoundSet.numIDs;
    DisposeFoundSet(&gFoundSet);
}

void BM_And_Dispatcher(benchmark::State& state) { RunExpression(state, "AND"); }
BENCHMARK(BM_And_Dispatcher)->Unit(benchmark::kMillisecond);

void BM_Or_Dispatcher(benchmark::State& state) { RunExpression(state, "OR"); }
BENCHMARK(BM_Or_Dispatcher)->Unit(benchmark::kMillisecond);

void BM_And_Sort(benchmark::State& state)
{
    const Data& d = TheData();
    FoundSet a{}, b{};
    for (auto _ : state) {
        state.PauseTiming();
        Load(&a, d.entriesA);
        Load(&b, d.entriesB);
        state.ResumeTiming();
        // The result is left in a, which is why kept is read from there; both sets are reloaded
        // before the next round.
        AndBooleanSetsBySort(&a, &b);
    }
    state.counters["kept"] = a.numIDs;
    DisposeFoundSet(&a);
    DisposeFoundSet(&b);
}
BENCHMARK(BM_And_Sort)->Unit(benchmark::kMillisecond);

/* OR the sorting way: both sets in one array, repeats removed by the sort. */
void BM_Or_Sort(benchmark::State& state)
{
    const Data& d = TheData();
    FoundSet both{};
    // Joined once, before the loop; Load copies the two million entries for each iteration, so the
    // sort never changes this list.
    std::vector<FoundID> all = d.entriesA;
    all.insert(all.end(), d.entriesB.begin(), d.entriesB.end());
    for (auto _ : state) {
        state.PauseTiming();
        Load(&both, all);
        state.ResumeTiming();
        SortAndRemoveDuplicatesBySort(&both);
    }
    state.counters["kept"] = both.numIDs;
    DisposeFoundSet(&both);
}
BENCHMARK(BM_Or_Sort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    UseHost(ServicesMode::Fast);
    TheData();
    RatioReporter reporter;
    RunBenchmarksWithRatios(reporter, "ratios (time / time; below 1 is faster):", {
        {"collect 1M IDs, one call each / string sort+unique",
         "BM_SetNextFoundID_Dispatcher/0/iterations:2", "BM_Baseline_StringSortUnique"},
        {"strict: collect 1M IDs / string sort+unique",
         "BM_SetNextFoundID_Dispatcher/1/iterations:2", "BM_Baseline_StringSortUnique"},
        {"remove repeats (hash pass) / string sort+unique",
         "BM_RemoveDuplicates_Dispatcher", "BM_Baseline_StringSortUnique"},
        {"remove repeats (hash pass) / record sort+unique",
         "BM_RemoveDuplicates_Dispatcher", "BM_Baseline_RecordSortUnique"},
        {"remove repeats (sort) / string sort+unique",
         "BM_RemoveDuplicates_Sort", "BM_Baseline_StringSortUnique"},
        {"remove repeats: hash pass / sort",
         "BM_RemoveDuplicates_Dispatcher", "BM_RemoveDuplicates_Sort"},
        {"AND (hash pass) / string sort+unique+intersection",
         "BM_And_Dispatcher", "BM_Baseline_StringAnd"},
        {"AND (sorted merge) / string sort+unique+intersection",
         "BM_And_Sort", "BM_Baseline_StringAnd"},
        {"OR (hash pass) / string sort+unique of both", "BM_Or_Dispatcher", "BM_Baseline_StringOr"},
        {"OR (sort) / string sort+unique of both", "BM_Or_Sort", "BM_Baseline_StringOr"},
    });
    DisposeFoundSet(&gFoundSet);
    delete gHost;
    benchmark::Shutdown();
    return 0;
}
