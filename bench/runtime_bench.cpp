// runtimehost's hot paths against plain references measured in the same run: presenting the
// back buffer at scale 4 against a memcpy of as many bytes; loading a 100 MB resource file of
// data entries against reading it with one read loop; one mixer callback of 4096 frames with 32
// playing channels against its real-time budget (4096 frames at 44100 Hz, about 93 ms).
// Each pair counts its work and must agree: the window bytes that hold their back buffer pixel
// against the bytes the memcpy moved, the file bytes the loader read against those the loop
// read, and the frames every channel mixed per callback against the frames the budget lasts.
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

uint32_t& pixelAt(SDL_Surface* surface, int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                       y * surface->pitch)[x];
}

// Every back buffer pixel different and none 0, the window cleared to 0: afterwards, the window
// pixels that hold their back buffer pixel are the ones the presents really showed.
void markSurfaces() {
    SDL_LockSurface(Base::gBackBuffer);
    for (int y = 0; y < Base::gScreenHeight; ++y)
        for (int x = 0; x < Base::gScreenWidth; ++x)
            pixelAt(Base::gBackBuffer, x, y) = 0x01000000u + uint32_t(y * Base::gScreenWidth + x);
    SDL_UnlockSurface(Base::gBackBuffer);
    SDL_FillRect(Base::gScreen, nullptr, 0);
}

double bytesShown() {
    SDL_LockSurface(Base::gScreen);
    SDL_LockSurface(Base::gBackBuffer);
    double shown = 0;
    for (int y = 0; y < Base::gScreen->h && y / kScale < Base::gScreenHeight; ++y)
        for (int x = 0; x < Base::gScreen->w && x / kScale < Base::gScreenWidth; ++x)
            if (pixelAt(Base::gScreen, x, y) == pixelAt(Base::gBackBuffer, x / kScale, y / kScale))
                shown += 4;
    SDL_UnlockSurface(Base::gBackBuffer);
    SDL_UnlockSurface(Base::gScreen);
    return shown;
}

void presentOurs(benchmark::State& state) {
    markSurfaces();
    for (auto _ : state)
        Base::presentBackBuffer();
    Bench::countWork(state, "bytes shown", bytesShown());
}

void presentReference(benchmark::State& state) {
    const size_t bytes = size_t(176 * kScale) * (208 * kScale) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    double shown = 0;
    for (size_t i = 0; i < bytes; ++i)
        shown += to[i] == from[i];
    Bench::countWork(state, "bytes shown", shown);
}

// The resource file as the loader reads it, counting every byte handed over.
class CountingFileStream : public Base::FileStream {
public:
    using Base::FileStream::FileStream;
    bool read(void* dst, int size) override {
        bool done = Base::FileStream::read(dst, size);
        if (done)
            bytesRead += size;
        return done;
    }
    double bytesRead = 0;
};

void loadOurs(benchmark::State& state) {
    double bytesRead = 0;
    for (auto _ : state) {
        CountingFileStream file("resources");
        if (!gRuntime->loadResources(file)) {
            state.SkipWithError("the load failed");
            break;
        }
        bytesRead = file.bytesRead;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kEntries) * kEntryBytes);
    Bench::countWork(state, "file bytes read", bytesRead);
}

// The same bytes into memory with one read loop: 1 MB reads into one block as large as the file.
void loadReference(benchmark::State& state) {
    std::vector<char> buffer(size_t(kEntries + 1) * kEntryBytes);
    size_t total = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen("resources", "rb");
        if (file == nullptr) {
            state.SkipWithError("the file cannot be opened");
            break;
        }
        total = 0;
        size_t got;
        while ((got = std::fread(buffer.data() + total, 1, kEntryBytes, file)) > 0)
            total += got;
        std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kEntries) * kEntryBytes);
    Bench::countWork(state, "file bytes read", static_cast<double>(total));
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

constexpr int kFrames = Base::kMixValues / 2; // 16-bit stereo

void mixerOurs(benchmark::State& state) {
    static MixerSetup setup;
    static int32_t accumulators[Base::kMixValues];
    std::vector<uint8_t> out(Base::kMixValues * 2);
    std::vector<int> before;
    for (const Base::SoundChannel& channel : setup.channels)
        before.push_back(channel.mixed);
    for (auto _ : state) {
        Base::mixChannels(
            setup.channels, Base::kSoundChannels, accumulators, out.data(), int(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Each channel must have mixed the same whole callbacks: its values over the run, per
    // callback and per stereo frame.
    double frames = -1;
    for (int c = 0; c < Base::kSoundChannels; ++c) {
        const Base::SoundChannel& channel = setup.channels[c];
        double mixed = double(channel.mixed - before[size_t(c)]) / 2 / double(state.iterations());
        if (!channel.active || channel.stopped || (frames >= 0 && mixed != frames)) {
            state.SkipWithError("a channel did not play every frame");
            return;
        }
        frames = mixed;
    }
    Bench::countWork(state, "frames", frames);
}

// The budget itself: the real time the frames of one callback last, spent waiting.
void mixerReference(benchmark::State& state) {
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::microseconds(kFrames * 1000000LL / 44100));
    Bench::countWork(state, "frames", kFrames);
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
