// Runs the registered benchmarks and, after the usual table, prints one ratio line for every
// pair named "<case>/ours" and "<case>/reference": the median of ours' repetitions divided by
// the reference's median, against the goal given for the case. Replaces BENCHMARK_MAIN().
//
// A ratio only means something when both sides did the same work, so each side says what it
// did with countWork(); a pair whose counts differ, that counts nothing, or whose run failed
// gets no ratio and makes the program exit 1. The ratio line says what was compared.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace Bench {

// Records that one iteration of this run handled `amount` of `unit` ("files", "bytes",
// "commands"); both sides of a pair must record the same units with the same amounts.
void countWork(benchmark::State& state, const std::string& unit, double amount);

// Goals by case name (the part before "/ours"); a case without one prints its ratio alone.
int runWithRatios(int argc, char** argv, const std::map<std::string, double>& goals);

} // namespace Bench
