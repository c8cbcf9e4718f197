/*
 * dispatch_bench.cpp: what a call of QERN_External costs through the host's
 * services on the dlopened module, for an operation that does almost nothing
 * (KRT1SetNoUserInterface), beside a plain call of its handler and beside the
 * same call into the plug-in's code linked straight in. The ratios are
 * printed after the table.
 *
 *   build-dir/dispatch_bench [--benchmark_filter=...]
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <string>

#include "common/dialogs.h"
#include "common/handles.h"
#include "services.h"
#include "test_host.h"

namespace {

using qern::HostServices;
using qern::test::TestHost;

TestHost* gHost = nullptr;        /* the plug-in's code linked in */
HostServices* gModule = nullptr;  /* the real module, loaded as the host loads it */

void BM_HandlerPlainCall(benchmark::State& state)
{
    /* The handles are made once, inside the host's reach, as the dispatcher
     * would make them; the loop is the handler alone. */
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
BENCHMARK(BM_HandlerPlainCall);

void BM_ExternalLinkedIn(benchmark::State& state)
{
    std::u32string result;
    for (auto _ : state) {
        gHost->services.Call(2, {U"KRT1SetNoUserInterface", U"true"}, &result);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_ExternalLinkedIn);

void BM_ExternalDlopenedModule(benchmark::State& state)
{
    std::u32string result;
    for (auto _ : state) {
        gModule->Call(2, {U"KRT1SetNoUserInterface", U"true"}, &result);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_ExternalDlopenedModule);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TestHost host;
    gHost = &host;

    void* lib = dlopen(QERN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        fprintf(stderr, "dispatch_bench: cannot load %s: %s\n", QERN_MODULE_PATH, dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<FMX_ExternCallProcPtr>(dlsym(lib, "FMExternCallProc"));
    if (entry == nullptr) {
        fprintf(stderr, "dispatch_bench: %s has no FMExternCallProc\n", QERN_MODULE_PATH);
        return 1;
    }
    {
        HostServices module;
        module.SetBundle(QERN_BUNDLE_PATH);
        module.SetEntry(entry);
        if (module.Initialise(52) < 0) {
            fprintf(stderr, "dispatch_bench: the module refused to start\n");
            return 1;
        }
        gModule = &module;

        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        auto get = [&](const char* name) { return reporter.Seconds(name) * 1e9; };
        double plain = get("BM_HandlerPlainCall");
        double linked = get("BM_ExternalLinkedIn");
        double dlopened = get("BM_ExternalDlopenedModule");
        if (plain > 0 && dlopened > 0) {
            printf("\nQERN_External through the host, dlopened module: %.0f calls/s\n", 1e9 / dlopened);
            printf("plain call of the handler:                         %.0f calls/s\n", 1e9 / plain);
            printf("ratio dlopened call / plain handler call:          %.1fx\n", dlopened / plain);
        }
        if (linked > 0 && dlopened > 0)
            printf("ratio dlopened call / linked-in call:              %.2fx\n", dlopened / linked);
        module.Shutdown();
    }
    dlclose(lib);
    benchmark::Shutdown();
    return 0;
}
