// The build library's trace lines: shown on standard output only when asked for (--verbose of
// vlbuild and VeloraBuild).
#pragma once

#include <cstdio>

namespace Platform {

// Without `verbose`, the C library's standard output stream writes to /dev/null from here on,
// while console() keeps the real standard output for the program's own lines. Descriptor 1 is
// left alone, so the programs it starts (an editor, the emulator) still print where the user
// looks. With `verbose`, console() is stdout and nothing changes. Make one, early in main,
// before anything is printed; it stays in force for the rest of the process.
class TraceLines {
public:
    explicit TraceLines(bool verbose);
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;

    std::FILE* console() const { return console_; }

private:
    std::FILE* console_ = stdout;
};

} // namespace Platform
