/*
 * Prints failure lines to standard output and, for the fatal forms, ends in exitReport(), the one
 * place that stops the process. The others return to their caller.
 */
#include "util/Report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace VLUtil {

namespace {

void printWhere(const char* file, int line) {
    std::printf("in %s @ line %i\n", sourceName(file), line);
}

} // namespace

// Returns a pointer into `file`, not a copy, so it lives as long as the argument, which must not
// be null.
const char* sourceName(const char* file) {
    const char* name = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return name;
}

void exitReport(int code) {
    std::printf("Error code %i\n", code);
    // _Exit() runs no exit handlers or static destructors and need not flush streams, so buffered
    // output could be lost without this.
    std::fflush(stdout);
    std::_Exit(code);
}

void fatalError(int code, const char* file, int line) {
    std::printf("BFE %i %s:%i\n", code, sourceName(file), line);
    exitReport(code);
}

void bluetoothFatalError(const char* file, int line) {
    std::printf("BFE ");
    printWhere(file, line);
    exitReport(1);
}

void reportLastError() { std::printf("GLE %i, ", errno); }

void assertFailure(const char* expression, const char* file, int line, int code) {
    std::printf("Assert failure %s ", expression);
    printWhere(file, line);
    exitReport(code);
}

void socketFailure(const char* file, int line) {
    // errno is read before anything is printed, since printing may change it.
    std::printf("Failure %i ", errno);
    printWhere(file, line);
}

} // namespace VLUtil
