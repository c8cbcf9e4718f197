/*
 * events_bench.cpp: building a received event of n parameters with distinct
 * keywords through EV_PutParam, beside a plain list that looks for each new
 * keyword among all earlier ones (what each added parameter cost before the
 * keyword index), in the same run. Ratios follow the table: the time per
 * parameter at 1000 parameters against that at 10.
 *
 *   build-dir/events_bench
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <vector>

#include "platform/events.h"

namespace {

constexpr OSType kClass = 0x5145524E; /* 'QERN' */
constexpr OSType kID = 0x41455654;    /* 'AEVT' */

void BM_PutParams(benchmark::State& state)
{
    int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        EV_Event* ev = nullptr;
        EV_CreateReceived(kClass, kID, kClass, 0, &ev);
        for (int32_t i = 0; i < n; ++i)
            EV_PutParam(ev, OSType(0x50000000 + i), kEV_TypeText, "x", 1);
        benchmark::DoNotOptimize(EV_CountParams(ev));
        EV_Dispose(ev);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_PutParams)->Arg(10)->Arg(1000);

/* The same parameters in a list searched from its start for every keyword. */
void BM_PutParamsScanning(benchmark::State& state)
{
    int32_t n = int32_t(state.range(0));
    struct Param {
        OSType keyword;
        char data;
    };
    for (auto _ : state) {
        std::vector<Param> params;
        for (int32_t i = 0; i < n; ++i) {
            OSType keyword = OSType(0x50000000 + i);
            bool found = false;
            for (Param& p : params)
                if (p.keyword == keyword) {
                    p.data = 'x';
                    found = true;
                    break;
                }
            if (!found)
                params.push_back(Param{keyword, 'x'});
        }
        benchmark::DoNotOptimize(params.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_PutParamsScanning)->Arg(10)->Arg(1000);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    RunBenchmarksWithRatios(reporter, "", {
        {"1000 parameters: EV_PutParam / searching all", "BM_PutParams/1000",
         "BM_PutParamsScanning/1000"},
    });
    auto perParam = [&](const char* name, double n) { return reporter.Seconds(name) / n; };
    double indexed = perParam("BM_PutParams/1000", 1000) / perParam("BM_PutParams/10", 10);
    double scanning =
        perParam("BM_PutParamsScanning/1000", 1000) / perParam("BM_PutParamsScanning/10", 10);
    if (indexed > 0 && scanning > 0) {
        printf("%-58s %8.2f\n", "time per parameter, 1000 against 10 (EV_PutParam)", indexed);
        printf("%-58s %8.2f\n", "time per parameter, 1000 against 10 (searching all)", scanning);
    }
    benchmark::Shutdown();
    return 0;
}
