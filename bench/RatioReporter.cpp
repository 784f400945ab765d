/*
 * Runs the registered benchmarks through a console reporter that also collects, per case, the time
 * and declared work of each repetition. Work travels as benchmark counters carrying a name prefix,
 * which the reporter strips again when it gathers them. Once all runs are over, the collected
 * cases are paired by their "/ours" and "/reference" endings, and a pair gets a ratio of medians
 * only if neither side failed and all repetitions counted equal work.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace Bench {

namespace {

const std::string kWorkPrefix = "work_";

// The case a run belongs to: a fixed iteration count or the clock a case is timed by (the
// "/iterations:10/real_time" Google Benchmark appends) does not make it another case.
std::string caseName(const benchmark::BenchmarkReporter::Run& run) {
    // Arguments and thread counts stay in the name, so runs that differ in those remain separate
    // cases.
    benchmark::BenchmarkName name = run.run_name;
    name.min_time.clear();
    name.min_warmup_time.clear();
    name.iterations.clear();
    name.repetitions.clear();
    name.time_type.clear();
    return name.str();
}

using Work = std::map<std::string, double>;

// Times and work grow together, one entry each per successful repetition; a single failed
// repetition sets the error, which voids the ratio even if others succeeded.
struct Side {
    std::vector<double> times;
    std::vector<Work> work; // one per repetition
    std::string error;
};

Work workOf(const benchmark::BenchmarkReporter::Run& run) {
    Work work;
    for (const auto& [name, counter] : run.counters)
        if (name.compare(0, kWorkPrefix.size(), kWorkPrefix) == 0)
            work[name.substr(kWorkPrefix.size())] = counter.value;
    return work;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows such as mean and median arrive here too; counting them as repetitions
            // would distort the median.
            if (run.run_type != Run::RT_Iteration)
                continue;
            Side& side = sides[caseName(run)];
            if (run.error_occurred) {
                side.error = run.error_message.empty() ? "failed" : run.error_message;
                continue;
            }
            // This is time per iteration in the case's own display unit, so both sides of a pair
            // must be registered with the same unit.
            side.times.push_back(run.GetAdjustedRealTime());
            side.work.push_back(workOf(run));
        }
    }

    std::map<std::string, Side> sides;
};

// The size test comes first because the unsigned subtraction would wrap around for a text shorter
// than the tail.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Takes a copy because it sorts. The list must not be empty: 3, 1, 2 gives 2, and 4, 1, 3, 2 gives
// (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string describe(const Work& work) {
    std::string text;
    char amount[32];
    for (const auto& [unit, value] : work) {
        std::snprintf(amount, sizeof amount, "%.0f", value);
        text += (text.empty() ? "" : ", ") + unit + " " + amount;
    }
    return text.empty() ? "nothing counted" : text;
}

// Empty when every repetition of both sides counted the same work; else why the ratio is void.
std::string workMismatch(const Side& ours, const Side& reference) {
    // Passing this check is what lets the caller take medians and the first work entry without
    // testing for empty lists.
    if (ours.work.empty() || reference.work.empty())
        return "a side has no run";
    const Work& expected = ours.work.front();
    if (expected.empty())
        return "neither side counted its work";
    // Compares units and amounts exactly, with the first run of ours as the yardstick for both
    // sides.
    for (const Side* side : {&ours, &reference})
        for (const Work& work : side->work)
            if (work != expected)
                return "ours did " + describe(expected) + ", " +
                       (side == &ours ? "another run of ours " : "the reference ") + "did " +
                       describe(work);
    return {};
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one.empty() ? "unknown" : one;
}

} // namespace

// A plain counter is not divided by time or iterations, so pass the amount for one iteration; a
// second call with the same unit replaces the first.
void countWork(benchmark::State& state, const std::string& unit, double amount) {
    state.counters[kWorkPrefix + unit] = amount;
}

int runWithRatios(int argc, char** argv, const std::map<std::string, double>& goals) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string loadBefore = loadAverage();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The table leaves the terminal's colour reset pending; a line of its own keeps the ratio
    // lines starting with "ratio".
    std::printf("\nload average %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    int result = 0;
    const std::string ours = "/ours";
    for (const auto& [name, side] : reporter.sides) {
        // Pairs are found from our side: "build/ours" gives "build", then "build/reference". A
        // case lacking its partner, perhaps filtered out, is skipped without affecting the exit
        // code.
        if (!endsWith(name, ours))
            continue;
        std::string base = name.substr(0, name.size() - ours.size());
        auto found = reporter.sides.find(base + "/reference");
        if (found == reporter.sides.end())
            continue;
        const Side& reference = found->second;
        std::string fault = !side.error.empty()        ? "ours failed: " + side.error
                            : !reference.error.empty() ? "the reference failed: " + reference.error
                                                       : workMismatch(side, reference);
        if (!fault.empty()) {
            std::printf("ratio %s: none, %s\n", base.c_str(), fault.c_str());
            result = 1;
            continue;
        }
        double ratio = median(side.times) / median(reference.times);
        std::printf("ratio %s: %.2fx", base.c_str(), ratio);
        auto goal = goals.find(base);
        // A missed goal is only printed; the result stays 0, unlike for a void ratio.
        if (goal != goals.end())
            std::printf(
                " (goal %.2fx: %s)", goal->second, ratio <= goal->second ? "met" : "missed");
        std::printf(", medians of %zu and %zu runs, same work each: %s\n",
                    side.times.size(),
                    reference.times.size(),
                    describe(side.work.front()).c_str());
    }
    return result;
}

} // namespace Bench
