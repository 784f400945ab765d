/*
 * Buffers progress lines in stdout and ends the process when output or memory fails; panic()
 * writes through stdio directly, because going through say() could lead back into panic() without
 * end.
 */
#include "Report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace ObexPush {

namespace {

const char* panicMessage(int code) {
    switch (code) {
    case kPanicInternalError:
        return "Internal error";
    case kPanicOutOfMemory:
        return "Out of memory";
    default:
        return "";
    }
}

} // namespace

void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = std::vprintf(format, arguments);
    va_end(arguments);
    // The stream's error flag stays set, so a failure from an earlier write is noticed here too.
    if (written < 0 || std::ferror(stdout))
        panic(kPanicInternalError);
}

void flushOutput() {
    if (std::fflush(stdout) != 0)
        panic(kPanicInternalError);
}

void panic(int code) {
    char text[256];
    std::snprintf(text, sizeof text, "Velora Panic %i\n\n\"%s\"\n", code, panicMessage(code));
    std::clearerr(stdout);
    // fputs may only fill the buffer; the flush shows whether the text got out.
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0)
        std::fputs(text, stderr);
    std::exit(code);
}

void assertFailure(const char* expression, const char* source, int line, int code) {
    say("Assert failure %s ", expression);
    say("in %s @ line %i\n", source, line);
    panic(code);
}

void* allocateBytes(std::size_t size) {
    void* a = std::malloc(size == 0 ? 1 : size);
    if (a == nullptr)
        assertFailure("a", "array", __LINE__, kPanicOutOfMemory);
    return a;
}

} // namespace ObexPush
