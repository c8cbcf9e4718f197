/*
 * ratio_reporter.h: the benchmarks' console reporter and their one runner.
 * The reporter prints Google Benchmark's table as usual and keeps each
 * benchmark's real time per iteration, repetition by repetition; the runner
 * runs the benchmarks chosen on the command line through it and prints the
 * program's side-by-side ratios after the table. With
 * --benchmark_repetitions=N a ratio is given as the minimum, median and
 * maximum of the N ratios of the same repetition of each side.
 */
#ifndef QERN_BENCH_RATIO_REPORTER_H
#define QERN_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    /* colours only on a terminal */
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

    /* Real seconds per iteration of each repetition, by the benchmark's
     * function name and by its full name (with arguments and options such as
     * "/real_time"). */
    std::map<std::string, std::vector<double>> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
                double perIteration = r.real_accumulated_time / double(r.iterations);
                Keep(r.run_name.function_name, r.repetition_index, perIteration);
                Keep(r.benchmark_name(), r.repetition_index, perIteration);
            }
        ConsoleReporter::ReportRuns(runs);
    }

    /* Each repetition's seconds per iteration of benchmark name; empty when
     * it did not run. */
    std::vector<double> Repetitions(const std::string& name) const
    {
        auto it = seconds.find(name);
        return it != seconds.end() ? it->second : std::vector<double>{};
    }

    /* The median seconds per iteration of benchmark name, or 0 when it did
     * not run. */
    double Seconds(const std::string& name) const { return Median(Repetitions(name)); }

    static double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    /* Prints "label  a/b", or "label  min median max" of the ratios
     * repetition by repetition when both ran more than once. */
    void Ratio(const char* label, const std::string& a, const std::string& b,
               int width = 58) const
    {
        std::vector<double> x = Repetitions(a), y = Repetitions(b);
        PrintRatios(label, x, y, width);
    }

    /* The same for times already worked out, repetition by repetition. */
    static void PrintRatios(const char* label, const std::vector<double>& x,
                            const std::vector<double>& y, int width = 58)
    {
        size_t n = std::min(x.size(), y.size());
        std::vector<double> r;
        for (size_t i = 0; i < n; ++i)
            if (x[i] > 0 && y[i] > 0)
                r.push_back(x[i] / y[i]);
        if (r.empty())
            return;
        if (r.size() == 1) {
            printf("%-*s %8.2f\n", width, label, r[0]);
            return;
        }
        double median = Median(r);
        std::sort(r.begin(), r.end());
        printf("%-*s %8.2f %8.2f %8.2f  (min median max of %zu)\n", width, label, r.front(),
               median, r.back(), r.size());
    }

private:
    void Keep(const std::string& name, int64_t repetition, double perIteration)
    {
        std::vector<double>& v = seconds[name];
        size_t at = repetition >= 0 ? size_t(repetition) : v.size();
        if (v.size() <= at)
            v.resize(at + 1, 0.0);
        v[at] = perIteration;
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
