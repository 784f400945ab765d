// Runs the registered benchmarks and, after the usual table, prints one ratio line for every
// pair named "<case>/ours" and "<case>/reference": ours' time divided by the reference's, against
// the goal given for the case. With --benchmark_repetitions=N the fastest repetition of each
// counts. Replaces BENCHMARK_MAIN().
#pragma once

#include <map>
#include <string>

namespace Bench {

// Goals by case name (the part before "/ours"); a case without one prints its ratio alone.
int runWithRatios(int argc, char** argv, const std::map<std::string, double>& goals);

} // namespace Bench
