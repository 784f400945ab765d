// The resource loader and the stream readers on arbitrary bytes, with SDL's dummy drivers so
// that images decode for real. Every input must end in success, a failure result or one of the
// loader's panics, never in a crash or a read past a buffer. A panic ends the program by design;
// here it jumps back to take the next input, and what the interrupted load held is not released,
// so leak checking is off for this target (the test suite checks the normal paths for leaks).
#include "base/Log.h"
#include "base/Stream.h"
#include "base/Syscall.h"
#include "sdl/Net.h"
#include "sdl/StreamAdapter.h"

#include <SDL.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Huge images claimed by a hostile PNG must fail their allocation, as they do without ASan.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

std::jmp_buf sPanicked;

void backToTheFuzzer(int) { std::longjmp(sPanicked, 1); }

Base::Syscall* setUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VELORADIR", VL_KIT_DIR, 0);
    // The font is the last step; without it the window the image builders need is still open.
    Base::Syscall* syscall = new Base::Syscall;
    // Nothing here uses the network: take it down now, as the orderly exit would, so that the
    // end-of-process checks pass when the fuzzer ends.
    Base::closeAllConnections();
    Base::networkStop();
    return syscall;
}

void readers(const uint8_t* data, size_t size) {
    Base::MemStreamC stream(data, static_cast<int>(size));
    int value;
    uint16_t u16;
    while (Base::readUnsignedVarint(stream, value) && Base::readSignedVarint(stream, value) &&
           Base::readUInt16(stream, u16)) {
    }
    if (size < 3 || !stream.seek(Base::Seek::Start, static_cast<int>(data[0] % size)))
        return;
    Base::Stream* sub = stream.createSubStream(data[1] % 2 ? -1 : data[1]);
    if (!sub)
        return;
    SDL_RWops* rw = Base::streamToRWops(sub, true);
    if (!rw) {
        delete sub;
        return;
    }
    char buffer[64];
    SDL_RWread(rw, buffer, 1 + data[2] % 8, 8);
    SDL_RWseek(rw, -static_cast<int>(data[2] % 16), RW_SEEK_END);
    SDL_RWread(rw, buffer, 1, sizeof buffer);
    SDL_RWclose(rw);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // "resources" and "log.txt" are relative names: work in a folder of our own, with the
    // corpus folders and files named on the command line made absolute first.
    static std::vector<std::string> absolute;
    static std::vector<char*> args(*argv, *argv + *argc);
    char here[4096];
    if (!getcwd(here, sizeof here))
        std::abort();
    absolute.reserve(args.size());
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i][0] != '-' && args[i][0] != '/') {
            absolute.push_back(std::string(here) + "/" + args[i]);
            args[i] = &absolute.back()[0];
        }
    }
    char folder[] = "/tmp/vl-resources-fuzz-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        std::abort();
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Base::Syscall* syscall = setUp();
    readers(data, size);

    std::FILE* file = std::fopen("resources", "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::fclose(std::fopen("log.txt", "w")); // keep the log from growing without end
    Base::FileStream* stream = new Base::FileStream("resources");
    Base::gPanicHook = backToTheFuzzer;
    if (setjmp(sPanicked) == 0)
        syscall->loadResources(*stream);
    Base::gPanicHook = nullptr;
    delete stream;
    return 0;
}
