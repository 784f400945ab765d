// VLUtil::String against std::string on the same data: appending 1 MB one byte at a time,
// comparing two equal 1 MB strings held in separate buffers, and finding a needle at the end.
#include "RatioReporter.h"
#include "util/String.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kMegabyte = 1 << 20;

// Cycles through 'a' to 'w': i = 22 gives 'w' and i = 23 gives 'a' again. The hyphens of kNeedle
// never occur in this text, so the needle matches only where it was appended, at offset 1048576.
char byteAt(int i) { return static_cast<char>('a' + i % 23); }

void appendOurs(benchmark::State& state) {
    int64_t length = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so growth from an empty string is part of the measured
        // time.
        VLUtil::String s;
        for (int i = 0; i < kMegabyte; ++i)
            s += byteAt(i);
        // Keeps the compiler from dropping the appends on the grounds that nothing reads the
        // characters.
        benchmark::DoNotOptimize(s.c_str());
        length = s.length();
    }
    Bench::countWork(state, "bytes appended", static_cast<double>(length));
}

void appendReference(benchmark::State& state) {
    size_t length = 0;
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kMegabyte; ++i)
            s += byteAt(i);
        benchmark::DoNotOptimize(s.data());
        length = s.size();
    }
    Bench::countWork(state, "bytes appended", static_cast<double>(length));
}

std::string megabyte() {
    std::string text;
    for (int i = 0; i < kMegabyte; ++i)
        text += byteAt(i);
    return text;
}

void compareOurs(benchmark::State& state) {
    std::string text = megabyte();
    // Both are built from the characters, b not as a copy of a. The text holds no zero byte, so
    // c_str() hands over the full megabyte.
    VLUtil::String a(text.c_str()), b(text.c_str());
    bool equal = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(equal = a == b);
    Bench::countWork(state, "bytes", static_cast<double>(a.length()));
    Bench::countWork(state, "equal", equal);
}

void compareReference(benchmark::State& state) {
    std::string a = megabyte(), b = megabyte();
    bool equal = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(equal = a == b);
    Bench::countWork(state, "bytes", static_cast<double>(a.size()));
    Bench::countWork(state, "equal", equal);
}

const char* const kNeedle = "needle-at-the-end";

void findOurs(benchmark::State& state) {
    // The temporary std::string lives until the end of this statement, so c_str() stays valid
    // while the constructor reads it.
    VLUtil::String haystack((megabyte() + kNeedle).c_str());
    VLUtil::String needle(kNeedle);
    int64_t at = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(at = haystack.find(needle, 0));
    Bench::countWork(state, "found at", static_cast<double>(at));
}

void findReference(benchmark::State& state) {
    std::string haystack = megabyte() + kNeedle;
    std::string needle(kNeedle);
    size_t at = std::string::npos;
    for (auto _ : state)
        benchmark::DoNotOptimize(at = haystack.find(needle, 0));
    // A miss becomes -1.0; npos cast directly would show up as a number near 1.8e19 on a 64-bit
    // platform.
    Bench::countWork(state, "found at", at == std::string::npos ? -1.0 : static_cast<double>(at));
}

BENCHMARK(appendOurs)->Name("append_1MB_bytewise/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(appendReference)->Name("append_1MB_bytewise/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(compareOurs)->Name("compare_1MB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(compareReference)->Name("compare_1MB/reference")->Unit(benchmark::kMicrosecond);
BENCHMARK(findOurs)->Name("find_1MB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(findReference)->Name("find_1MB/reference")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Only the append pair is listed, with 3.0. Its key is the part of the benchmark names before
    // the slash, so renaming that pair needs the same change here.
    return Bench::runWithRatios(argc, argv, {{"append_1MB_bytewise", 3.0}});
}
