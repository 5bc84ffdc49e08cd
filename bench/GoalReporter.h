#ifndef BENCH_GOALREPORTER_H
#define BENCH_GOALREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Prints Google Benchmark's usual table and keeps every run's counters by
// benchmark name, so that a benchmark can print its goal lines at the end.
class GoalReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            std::map<std::string, double> &counters = results[run.benchmark_name()];
            for (const auto &[name, counter] : run.counters)
                counters[name] = counter.value;
        }
    }

    double counter(const std::string &benchmark, const std::string &name) const
    {
        const auto found = results.find(benchmark);
        if (found == results.end())
            return 0;
        const auto value = found->second.find(name);
        return value == found->second.end() ? 0 : value->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> results;
};

#endif
