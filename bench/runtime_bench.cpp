// runtimehost's hot paths against plain references measured in the same run: presenting the
// back buffer at scale 4 against a memcpy of as many bytes; loading a 100 MB resource file of
// data entries against reading it with one read loop; one mixer callback of 4096 frames with 32
// playing channels against its real-time budget (4096 frames at 44100 Hz, about 93 ms).
#include "RatioReporter.h"
#include "base/ResourceWriter.h"
#include "base/Stream.h"
#include "base/Syscall.h"
#include "sdl/Audio.h"
#include "sdl/Display.h"
#include "sdl/Net.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kScale = 4;
constexpr int kEntries = 100;
constexpr int kEntryBytes = 1 << 20;

Base::Syscall* gRuntime = nullptr;

void presentOurs(benchmark::State& state) {
    for (auto _ : state)
        Base::presentBackBuffer();
}

void presentReference(benchmark::State& state) {
    const size_t bytes = size_t(176 * kScale) * (208 * kScale) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void loadOurs(benchmark::State& state) {
    for (auto _ : state) {
        Base::FileStream file("resources");
        if (!gRuntime->loadResources(file))
            state.SkipWithError("the load failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kEntries) * kEntryBytes);
}

// The same bytes into memory with one read loop: 1 MB reads into one block as large as the file.
void loadReference(benchmark::State& state) {
    std::vector<char> buffer(size_t(kEntries + 1) * kEntryBytes);
    for (auto _ : state) {
        std::FILE* file = std::fopen("resources", "rb");
        size_t total = 0, got;
        while ((got = std::fread(buffer.data() + total, 1, kEntryBytes, file)) > 0)
            total += got;
        std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kEntries) * kEntryBytes);
}

// 32 channels, each looping a second of a different tone for ever.
struct MixerSetup {
    std::vector<std::string> wavs;
    Base::SoundChannel channels[Base::kSoundChannels] = {};
    MixerSetup() {
        Sound_AudioInfo target = {AUDIO_S16LSB, 2, 44100};
        for (int c = 0; c < Base::kSoundChannels; ++c) {
            std::vector<int16_t> samples(44100 * 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>((i * (c + 3) * 37) % 20000 - 10000);
            wavs.push_back(Base::makeWav(44100, 2, samples));
            SDL_RWops* rw = SDL_RWFromConstMem(wavs.back().data(), int(wavs.back().size()));
            channels[c].sample = Sound_NewSample(rw, nullptr, &target, 16384);
            channels[c].active = channels[c].sample != nullptr;
            channels[c].loops = 0;
            channels[c].volume = 40000;
        }
    }
};

void mixerOurs(benchmark::State& state) {
    static MixerSetup setup;
    static int32_t accumulators[Base::kMixValues];
    std::vector<uint8_t> out(Base::kMixValues * 2);
    for (auto _ : state) {
        Base::mixChannels(
            setup.channels, Base::kSoundChannels, accumulators, out.data(), int(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    for (const Base::SoundChannel& channel : setup.channels)
        if (!channel.active || channel.stopped)
            state.SkipWithError("a channel did not play");
}

// The budget itself: one callback's worth of real time, spent waiting.
void mixerReference(benchmark::State& state) {
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::microseconds(4096 * 1000000LL / 44100));
}

BENCHMARK(presentOurs)->Name("present_scale4/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(presentReference)->Name("present_scale4/reference")->Unit(benchmark::kMicrosecond);
BENCHMARK(loadOurs)->Name("load_100MB_binary/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(loadReference)->Name("load_100MB_binary/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(mixerOurs)->Name("mixer_4096_frames_32_channels/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(mixerReference)
    ->Name("mixer_4096_frames_32_channels/reference")
    ->Unit(benchmark::kMicrosecond);

void setUp(const char* folder) {
    if (chdir(folder) != 0)
        std::exit(2);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("VELORADIR", VL_KIT_DIR, 0);
    gRuntime = new Base::Syscall;
    if (!gRuntime->initialised())
        std::exit(2);
    SDL_PauseAudio(1); // the device's own mixer stays out of the measurements
    Base::gScreenScale = kScale;
    Base::reopenWindow();
    Base::ResourceWriter writer;
    std::string entry(kEntryBytes, 'x');
    for (int i = 0; i < kEntries; ++i)
        writer.binary(entry);
    std::string file = writer.finish();
    std::FILE* out = std::fopen("resources", "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/vl-runtime-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    setUp(folder);
    int result = Bench::runWithRatios(argc,
                                      argv,
                                      {{"present_scale4", 3.0},
                                       {"load_100MB_binary", 1.5},
                                       {"mixer_4096_frames_32_channels", 0.10}});
    Base::closeAllConnections();
    Base::networkStop();
    std::remove("resources");
    std::remove("log.txt");
    rmdir(folder);
    return result;
}
