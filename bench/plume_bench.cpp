/*
 * plume_bench.cpp: plume requests per second. The distance and the footprint
 * of the worked gas release through QERN_External (parameter and result
 * handles, parsing, the checks, the model), a rejected request, and beside
 * them in the same run the request text without handles and a direct call of
 * calculate(). The calls through QERN_External run on the host's fast services
 * (argument 0, qern-host's default) and on the strict ones (argument 1). The
 * ratios are printed after the table.
 *
 *   build-dir/plume_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/dialogs.h"
#include "plume/footprint.h"
#include "plume/model.h"
#include "plume/request.h"
#include "test_host.h"

namespace {

using qern::ServicesMode;
using qern::test::TestHost;

const std::string kGas = "NORMAL|0.05|gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles";
const std::string kLiquid =
    "NORMAL|0.02|liquid|open|5|mps|1000|lbs|100|D||ambient|0.002|||||100|sqft|km";
const std::string kRejected = "NORMAL||gas|open|1.5|mps|100|lbs|100|F||||||10|minutes|||miles";

void CallEach(benchmark::State& state, const char* name, const std::string& request)
{
    TestHost host(true, 52, state.range(0) == 0 ? ServicesMode::Fast : ServicesMode::Strict);
    gNoUserInterface = 1; /* the rejection's alert is not what is measured */
    size_t bytes = 0;
    for (auto _ : state) {
        std::string result = host.Call(name, request);
        bytes += result.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["result bytes"] = double(bytes) / double(state.iterations());
}

void BM_Distance_Dispatcher(benchmark::State& state)
{
    CallEach(state, "VSKOCalculatePlumeDistance", kGas);
}
BENCHMARK(BM_Distance_Dispatcher)->Arg(0)->Arg(1);

void BM_DistanceLiquid_Dispatcher(benchmark::State& state)
{
    CallEach(state, "VSKOCalculatePlumeDistance", kLiquid);
}
BENCHMARK(BM_DistanceLiquid_Dispatcher)->Arg(0)->Arg(1);

/* A rejection stops at the first check and shows its message (silenced here). */
void BM_Rejected_Dispatcher(benchmark::State& state)
{
    CallEach(state, "VSKOCalculatePlumeDistance", kRejected);
}
BENCHMARK(BM_Rejected_Dispatcher)->Arg(0)->Arg(1);

void BM_Footprint_Dispatcher(benchmark::State& state)
{
    CallEach(state, "VSKOGetPlumePoints", kGas);
}
BENCHMARK(BM_Footprint_Dispatcher)->Arg(0)->Arg(1);

/* The same request text without the host's handles. */
void BM_Distance_Text(benchmark::State& state)
{
    char result[kPlumeResultSize];
    char message[kPlumeMessageSize];
    for (auto _ : state) {
        GetPlumeDistanceStrOrErrorStr(kGas.c_str(), result, message);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Distance_Text);

void BM_Footprint_Text(benchmark::State& state)
{
    char result[kPlumePointsSize];
    char message[kPlumeMessageSize];
    for (auto _ : state) {
        GetPlumePoints(kGas.c_str(), result, message);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Footprint_Text);

/* The model alone: unit conversion, release rate, the Newton iteration. */
void BM_Calculate_Direct(benchmark::State& state)
{
    double loc = 0.05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loc);
        double d = calculate(loc, 'G', 'O', 1.5, kPlumeUnitMetersPerSecond, 100, kPlumeUnitPounds,
                             100, 'F', 0, 0, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, 10,
                             kPlumeUnitMinutes, MISSING_VALUE, kPlumeUnitEmpty);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Calculate_Direct);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    RunBenchmarksWithRatios(reporter, "ratios (time / time):", {
        {"fast: distance through the dispatcher / calculate()",
         "BM_Distance_Dispatcher/0", "BM_Calculate_Direct"},
        {"strict: distance through the dispatcher / calculate()",
         "BM_Distance_Dispatcher/1", "BM_Calculate_Direct"},
        {"distance text without handles / calculate()", "BM_Distance_Text", "BM_Calculate_Direct"},
        {"fast: distance through the dispatcher / text without handles",
         "BM_Distance_Dispatcher/0", "BM_Distance_Text"},
        {"fast: footprint through the dispatcher / calculate()",
         "BM_Footprint_Dispatcher/0", "BM_Calculate_Direct"},
        {"fast: footprint through the dispatcher / distance",
         "BM_Footprint_Dispatcher/0", "BM_Distance_Dispatcher/0"},
        {"fast: rejected request / distance",
         "BM_Rejected_Dispatcher/0", "BM_Distance_Dispatcher/0"},
    });
    benchmark::Shutdown();
    return 0;
}
