/*
 * dispatch_bench.cpp: what a call of QERN_External costs through the host's
 * services on the dlopened module, for an operation that does almost nothing
 * (KRT1SetNoUserInterface), beside a plain call of its handler and beside the
 * same call into the plug-in's code linked straight in. Each runs on the fast
 * services (argument 0, qern-host's default) and on the strict ones
 * (argument 1, qern-host --strict and the unit tests). The ratios are printed
 * after the table.
 *
 *   build-dir/dispatch_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "common/handles.h"
#include "messaging/functions.h"
#include "services.h"
#include "test_host.h"

namespace {

using qern::HostServices;
using qern::ServicesMode;
using qern::test::TestHost;

FMX_ExternCallProcPtr gModuleEntry = nullptr; /* the real module, loaded as the host loads it */

ServicesMode ModeOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? ServicesMode::Fast : ServicesMode::Strict;
}

const std::vector<std::u32string> kArgs = {U"KRT1SetNoUserInterface", U"true"};

void BM_HandlerPlainCall(benchmark::State& state)
{
    TestHost host(true, 52, ModeOf(state));
    /* The handles are made once, as the dispatcher would make them; the loop
     * is the handler alone. */
    FHandle param = HostNewHandle(0);
    SetHandleContentsAndIncludeTerminator(param, "true");
    FHandle result = HostNewHandle(0);
    for (auto _ : state) {
        KRT1SetNoUserInterface(2, param, result);
        benchmark::DoNotOptimize(gNoUserInterface);
    }
    HostDisposeHandle(param);
    HostDisposeHandle(result);
}
BENCHMARK(BM_HandlerPlainCall)->Arg(0)->Arg(1);

void BM_ExternalLinkedIn(benchmark::State& state)
{
    TestHost host(true, 52, ModeOf(state));
    std::u32string result;
    for (auto _ : state) {
        host.services.Call(2, kArgs, &result);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_ExternalLinkedIn)->Arg(0)->Arg(1);

void BM_ExternalDlopenedModule(benchmark::State& state)
{
    HostServices module(ModeOf(state));
    module.SetBundle(QERN_BUNDLE_PATH);
    module.SetEntry(gModuleEntry);
    if (module.Initialise(52) < 0) {
        state.SkipWithError("the module refused to start");
        return;
    }
    std::u32string result;
    for (auto _ : state) {
        module.Call(2, kArgs, &result);
        benchmark::DoNotOptimize(result.data());
    }
    module.Shutdown();
}
BENCHMARK(BM_ExternalDlopenedModule)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    void* lib = dlopen(QERN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        fprintf(stderr, "dispatch_bench: cannot load %s: %s\n", QERN_MODULE_PATH, dlerror());
        return 1;
    }
    gModuleEntry = reinterpret_cast<FMX_ExternCallProcPtr>(dlsym(lib, "FMExternCallProc"));
    if (gModuleEntry == nullptr) {
        fprintf(stderr, "dispatch_bench: %s has no FMExternCallProc\n", QERN_MODULE_PATH);
        return 1;
    }
    RatioReporter reporter;
    RunBenchmarksWithRatios(reporter, "ratios (time / time):", {
        {"fast: dlopened QERN_External / plain handler call",
         "BM_ExternalDlopenedModule/0", "BM_HandlerPlainCall/0"},
        {"strict: dlopened QERN_External / plain handler call",
         "BM_ExternalDlopenedModule/1", "BM_HandlerPlainCall/1"},
        {"fast dlopened call / strict plain handler call",
         "BM_ExternalDlopenedModule/0", "BM_HandlerPlainCall/1"},
        {"fast: dlopened call / linked-in call",
         "BM_ExternalDlopenedModule/0", "BM_ExternalLinkedIn/0"},
        {"strict / fast, dlopened call",
         "BM_ExternalDlopenedModule/1", "BM_ExternalDlopenedModule/0"},
    });
    dlclose(lib);
    benchmark::Shutdown();
    return 0;
}
