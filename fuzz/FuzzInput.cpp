/*
 * Backs every input with one descriptor, so an earlier path reads the newest bytes.
 */
#include "FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

std::string asFile(const uint8_t* data, size_t size) {
    static int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    // Cutting to zero first keeps the tail of a longer earlier input out of a shorter one.
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        fail("memfd");
    return "/proc/self/fd/" + std::to_string(fd);
}

void silenceStdout() {
    static bool done = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)done;
}

void fail(const char* why) {
    std::fprintf(stderr, "fuzz check failed: %s\n", why);
    std::abort();
}

} // namespace Fuzz
