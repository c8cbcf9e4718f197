/*
 * ratio_reporter.h: the benchmarks' console reporter and their one runner.
 * The reporter prints Google Benchmark's table as usual and keeps each
 * benchmark's real time per iteration; the runner runs the benchmarks chosen
 * on the command line through it and prints the program's side-by-side
 * ratios after the table.
 */
#ifndef QERN_BENCH_RATIO_REPORTER_H
#define QERN_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    /* colours only on a terminal */
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

    /* Real seconds per iteration, by the benchmark's function name and by its
     * full name (with arguments and options such as "/real_time"). */
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
                double perIteration = r.real_accumulated_time / double(r.iterations);
                seconds[r.run_name.function_name] = perIteration;
                seconds[r.benchmark_name()] = perIteration;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    /* Seconds per iteration of benchmark name, or 0 when it did not run. */
    double Seconds(const std::string& name) const
    {
        auto it = seconds.find(name);
        return it != seconds.end() ? it->second : 0;
    }

    /* Prints "label  a/b" when both ran. */
    void Ratio(const char* label, const std::string& a, const std::string& b,
               int width = 58) const
    {
        double x = Seconds(a), y = Seconds(b);
        if (x <= 0 || y <= 0)
            return;
        printf("%-*s %8.2f\n", width, label, x / y);
    }
};

/* One side-by-side ratio: the time of numerator over that of denominator. */
struct RatioLine {
    const char* label;
    const char* numerator;   /* a benchmark's name, with its arguments */
    const char* denominator;
    int width = 58; /* of the label's column */
};

/* Runs the benchmarks chosen on the command line through reporter, then
 * prints a blank line and heading (nothing when heading is null, only the
 * blank line when it is empty) and the ratios whose two benchmarks ran. */
inline void RunBenchmarksWithRatios(RatioReporter& reporter, const char* heading,
                                    std::initializer_list<RatioLine> ratios)
{
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (heading != nullptr)
        printf(heading[0] != 0 ? "\n%s\n" : "\n%s", heading);
    for (const RatioLine& r : ratios)
        reporter.Ratio(r.label, r.numerator, r.denominator, r.width);
}

#endif
