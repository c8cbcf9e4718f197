/*
 * globals_bench.cpp: setting and reading a global through QERN_External
 * (KRT1SetGlobal, KRT1GetGlobal, the plug-in linked in) with 10 and with
 * 10,000 globals present, beside a call that does almost nothing
 * (KRT1SetNoUserInterface) and beside a walk of the 10,000-node list. The
 * ratios are printed after the table; a call should stay under 10 µs.
 *
 *   build-dir/globals_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/datalists.h"
#include "test_host.h"

namespace {

using qern::test::TestHost;

TestHost* gHost = nullptr;

/* Globals G0 .. G(count - 1) besides the system ones, each with a value. */
void MakeGlobals(int32_t count)
{
    RemoveGlobalFromList("*");
    std::u32string result;
    for (int32_t i = 0; i < count; ++i) {
        std::string param = "G" + std::to_string(i) + "|value " + std::to_string(i);
        gHost->services.Call(2, {U"KRT1SetGlobal", std::u32string(param.begin(), param.end())},
                             &result);
    }
}

/* A changed value each time, so that every set writes. */
void BM_SetGlobal(benchmark::State& state)
{
    int32_t count = int32_t(state.range(0));
    MakeGlobals(count);
    std::u32string result;
    /* The last global set, so that a walk would go all the way. */
    std::string name = "G" + std::to_string(count - 1) + "|";
    std::u32string params[2] = {std::u32string(name.begin(), name.end()) + U"a",
                                std::u32string(name.begin(), name.end()) + U"b"};
    int flip = 0;
    for (auto _ : state) {
        gHost->services.Call(2, {U"KRT1SetGlobal", params[flip]}, &result);
        flip ^= 1;
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_SetGlobal)->Arg(10)->Arg(10000);

void BM_GetGlobal(benchmark::State& state)
{
    int32_t count = int32_t(state.range(0));
    MakeGlobals(count);
    std::string name = "G" + std::to_string(count - 1);
    std::u32string param(name.begin(), name.end());
    std::u32string result;
    for (auto _ : state) {
        gHost->services.Call(2, {U"KRT1GetGlobal", param}, &result);
        benchmark::DoNotOptimize(result.data());
    }
    if (result.empty()) state.SkipWithError("the global was not found");
}
BENCHMARK(BM_GetGlobal)->Arg(10)->Arg(10000);

/* The listing of every global. */
void BM_ListGlobals(benchmark::State& state)
{
    MakeGlobals(int32_t(state.range(0)));
    std::u32string result;
    for (auto _ : state) {
        gHost->services.Call(2, {U"KRT1GetGlobalList", U""}, &result);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_ListGlobals)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

/* The same call path around a handler that does almost nothing. */
void BM_DispatchOnly(benchmark::State& state)
{
    std::u32string result;
    for (auto _ : state) {
        gHost->services.Call(2, {U"KRT1SetNoUserInterface", U"false"}, &result);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_DispatchOnly);

/* What finding the last of 10,000 globals costs by walking the list. */
void BM_WalkTenThousand(benchmark::State& state)
{
    MakeGlobals(10000);
    const char* name = "G9999";
    for (auto _ : state) {
        DataNode* found = nullptr;
        for (DataNode* n = gUserGlobalsDataNodeList; n != nullptr; n = n->next)
            if (strcmp(n->name, name) == 0) {
                found = n;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_WalkTenThousand);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TestHost host;
    gHost = &host;
    RatioReporter reporter;
    RunBenchmarksWithRatios(reporter, "", {
        {"set with 10,000 globals / set with 10", "BM_SetGlobal/10000", "BM_SetGlobal/10"},
        {"get with 10,000 globals / get with 10", "BM_GetGlobal/10000", "BM_GetGlobal/10"},
        {"set with 10,000 globals / dispatch only", "BM_SetGlobal/10000", "BM_DispatchOnly"},
        {"get with 10,000 globals / dispatch only", "BM_GetGlobal/10000", "BM_DispatchOnly"},
        {"walk of 10,000 nodes / get with 10,000 globals",
         "BM_WalkTenThousand", "BM_GetGlobal/10000"},
        {"listing 10,000 globals / listing 10", "BM_ListGlobals/10000", "BM_ListGlobals/10"},
    });
    for (const char* name : {"BM_SetGlobal/10000", "BM_GetGlobal/10000"}) {
        double us = reporter.Seconds(name) * 1e6;
        if (us > 0) printf("%-58s %8.2f us %s\n", name, us, us < 10 ? "(under 10 us)" : "(OVER 10 us)");
    }
    RemoveGlobalFromList("*");
    benchmark::Shutdown();
    return 0;
}
