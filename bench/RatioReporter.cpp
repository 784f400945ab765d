#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace Bench {

namespace {

// The case a run belongs to: a fixed iteration count or the clock a case is timed by (the
// "/iterations:10/real_time" Google Benchmark appends) does not make it another case.
std::string caseName(const benchmark::BenchmarkReporter::Run& run) {
    benchmark::BenchmarkName name = run.run_name;
    name.min_time.clear();
    name.min_warmup_time.clear();
    name.iterations.clear();
    name.repetitions.clear();
    name.time_type.clear();
    return name.str();
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The fastest repetition: the one least disturbed by whatever else the machine runs.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            double time = run.GetAdjustedRealTime();
            auto [slot, added] = times.emplace(caseName(run), time);
            if (!added && time < slot->second)
                slot->second = time;
        }
    }

    std::map<std::string, double> times;
};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int runWithRatios(int argc, char** argv, const std::map<std::string, double>& goals) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The table leaves the terminal's colour reset pending; a line of its own keeps the ratio
    // lines starting with "ratio".
    std::printf("\n");
    const std::string ours = "/ours";
    for (const auto& [name, time] : reporter.times) {
        if (!endsWith(name, ours))
            continue;
        std::string base = name.substr(0, name.size() - ours.size());
        auto reference = reporter.times.find(base + "/reference");
        if (reference == reporter.times.end() || reference->second <= 0)
            continue;
        double ratio = time / reference->second;
        auto goal = goals.find(base);
        if (goal == goals.end())
            std::printf("ratio %s: %.2fx\n", base.c_str(), ratio);
        else
            std::printf("ratio %s: %.2fx (goal %.2fx: %s)\n",
                        base.c_str(),
                        ratio,
                        goal->second,
                        ratio <= goal->second ? "met" : "missed");
    }
    return 0;
}

} // namespace Bench
