/*
 * Gives a fuzz run a scratch working folder, one runtime object kept for the whole process, and a
 * way back from panics. enterOwnFolder() changes the working folder, so it belongs before
 * writeResources(), whose file names are relative. With panicsJumpBack(true), a panic jumps to
 * gPanicked.
 */
#include "RuntimeFuzz.h"

#include "base/Log.h"
#include "sdl/Net.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Huge images claimed by a hostile PNG must fail their allocation, as they do without ASan.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" int __lsan_is_turned_off() { return 1; }

namespace Fuzz {

// Must be filled by setjmp in a function that has not yet returned when a panic jumps here.
std::jmp_buf gPanicked;

namespace {

void backToTheFuzzer(int) { std::longjmp(gPanicked, 1); }

} // namespace

void enterOwnFolder(int* argc, char*** argv, const char* name) {
    static std::vector<std::string> absolute;
    static std::vector<char*> args(*argv, *argv + *argc);
    char here[4096];
    if (!getcwd(here, sizeof here))
        std::abort();
    // args keeps pointers into these strings; growth would move them and leave the pointers
    // dangling.
    absolute.reserve(args.size());
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i][0] != '-' && args[i][0] != '/') {
            absolute.push_back(std::string(here) + "/" + args[i]);
            args[i] = &absolute.back()[0];
        }
    }
    std::string folder = std::string("/tmp/vl-") + name + "-XXXXXX";
    if (!mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0)
        std::abort();
    args.push_back(nullptr);
    *argv = args.data();
}

Base::Syscall* runtime() {
    static Base::Syscall* syscall = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The 0 keeps a VELORADIR that is already set.
        setenv("VELORADIR", VL_KIT_DIR, 0);
        Base::Syscall* made = new Base::Syscall;
        // As the orderly exit would, so that the end-of-process checks pass when the fuzzer ends.
        Base::closeAllConnections();
        Base::networkStop();
        return made;
    }();
    return syscall;
}

void writeResources(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen("resources", "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Opening with "w" empties the log, so lines from earlier inputs do not pile up.
    std::fclose(std::fopen("log.txt", "w"));
}

void panicsJumpBack(bool on) { Base::gPanicHook = on ? backToTheFuzzer : nullptr; }

} // namespace Fuzz
