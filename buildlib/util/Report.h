// The console failure reports shared by the whole build library. Everything goes to standard
// output; the fatal forms end the process at once with no cleanup and no unwinding, after
// flushing what was printed so far.
//
// File names are passed as the source names without folder ("String.cpp"); a name that still
// holds a folder is cut after its last "\" or "/".
#pragma once

namespace VLUtil {

// The code the kit's own fatal reports use (allocation failures, bad substring arguments).
constexpr int kKitErrorCode = 6;

// "BFE <code> <file>:<line>", then the exit report.
[[noreturn]] void fatalError(int code, const char* file, int line);

// "Error code <code>", then the process ends with that code.
[[noreturn]] void exitReport(int code);

// The Bluetooth code's fatal form: "BFE in <file> @ line <line>", then exit code 1.
[[noreturn]] void bluetoothFatalError(const char* file, int line);

// "GLE <errno>, ": the last system error, printed ahead of a fatal report.
void reportLastError();

// "Assert failure <expression> in <file> @ line <line>", then the exit report with `code`.
[[noreturn]] void assertFailure(const char* expression, const char* file, int line, int code);

// "Failure <errno> in <file> @ line <line>"; the caller carries on with its own handling.
void socketFailure(const char* file, int line);

// The part of a source path after its last separator.
const char* sourceName(const char* file);

} // namespace VLUtil

#define VL_ASSERT(expression, code)                                                                \
    ((expression)                                                                                  \
         ? (void)0                                                                                 \
         : ::VLUtil::assertFailure(#expression, ::VLUtil::sourceName(__FILE__), __LINE__, (code)))
