// Shared pieces of the benchmark programs: a scratch folder removed at exit, and a reporter
// that remembers each benchmark's time so that main() can print ratios against a reference.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Bench {

class ScratchDir {
public:
    ScratchDir() {
        const char* root = std::getenv("TMPDIR");
        std::string pattern = std::string(root && *root ? root : "/tmp") + "/vlbench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

// Console output as usual, plus each benchmark's best real time per iteration in nanoseconds
// over its repetitions (the machine is shared; the best run is the least disturbed one).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // No colours: the report is read in logs as often as on a terminal.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            double ns = run.real_accumulated_time / static_cast<double>(run.iterations) * 1e9;
            std::string name = run.run_name.function_name;
            auto known = nanoseconds.find(name);
            if (known == nanoseconds.end() || ns < known->second)
                nanoseconds[name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        auto found = nanoseconds.find(name);
        return found == nanoseconds.end() ? 0 : found->second;
    }
    // "RATIO name 1.23x reference goal <= 2.0x: met"; a goal of 0 prints the ratio alone.
    void ratio(const std::string& name, const std::string& reference, double goal) const {
        double measured = time(name), base = time(reference);
        if (measured <= 0 || base <= 0)
            return;
        double r = measured / base;
        if (goal > 0)
            std::printf("RATIO %-16s %6.2fx %-20s goal <= %.1fx: %s\n", name.c_str(), r,
                        reference.c_str(), goal, r <= goal ? "met" : "MISSED");
        else
            std::printf("RATIO %-16s %6.2fx %s\n", name.c_str(), r, reference.c_str());
    }

private:
    std::map<std::string, double> nanoseconds;
};

// Runs every benchmark five times unless the command line says otherwise.
inline int runAll(int argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char noAggregates[] = "--benchmark_report_aggregates_only=false";
    args.insert(args.begin() + 1, {repetitions, noAggregates});
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace Bench
