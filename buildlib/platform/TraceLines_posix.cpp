#include "platform/TraceLines.h"

namespace Platform {

TraceLines::TraceLines(bool verbose) {
    if (verbose)
        return;
    std::FILE* nowhere = std::fopen("/dev/null", "we");
    if (nowhere == nullptr)
        return; // the trace then shows, which loses nothing
    std::fflush(stdout);
    // glibc's stdout is a plain variable that printf and puts read at each call; changing it
    // leaves the stream of the real output open as console_.
    stdout = nowhere;
}

} // namespace Platform
