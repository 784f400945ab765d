// Memory hints to the system. A hint changes how fast memory is handed out, never what it holds;
// a hint the system refuses is ignored. Safe from any thread.
#pragma once

#include <cstddef>

namespace Platform {

// Asks for large pages behind [start, start + length) where they fit: for a big buffer that is
// about to be filled once, this saves a page fault per 4 KiB.
void preferLargePages(void* start, size_t length);

} // namespace Platform
