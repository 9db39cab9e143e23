#pragma once

// Every benchmark here is measured against a baseline in the same run and
// closes with one line that gives their ratio. The reporter keeps each
// run's real time per iteration for that line:
//
//   nivra_bench::RatioReporter reporter;
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.printRatio("BM_Ours", "BM_Plain", "ours / plain of the same work");

#include "bench/goals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace nivra_bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations > 0)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    // Real time per iteration in the benchmark's unit; 0 when it did not run.
    double time(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0.0 : found->second;
    }

    // "<what>: <ratio>x the time", when both ran; with a goal,
    // " (goal <= <goal>x: met|MISSED)" after it, a miss remembered for
    // Goals::exitStatus().
    void printRatio(const std::string& ours, const std::string& baseline, const char* what,
                    double goal = 0) const
    {
        const double a = time(ours), b = time(baseline);
        if (a > 0 && b > 0)
            printFigure(what, a / b, goal);
    }

    static void printFigure(const char* what, double ratio, double goal)
    {
        if (goal > 0)
            std::printf("%s: %.2fx the time (goal <= %.1fx: %s)\n", what, ratio, goal,
                        Goals::verdict(ratio <= goal));
        else
            std::printf("%s: %.2fx the time\n", what, ratio);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace nivra_bench
