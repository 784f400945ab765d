/*
 * Passes the kernel a huge-page hint for the whole 2 MiB blocks inside a range.
 */
#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace Platform {

void preferLargePages(void* start, size_t length) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    // Rounds the start up and the end down: 3 to 9 MiB becomes 4 to 8.
    uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(start) + length) & ~(kLargePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)length;
#endif
}

} // namespace Platform
