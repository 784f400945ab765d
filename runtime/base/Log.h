// The runtime's diagnostics: "log.txt" in the current directory, written line by line, the
// report forms every check uses, and the panic ErrorExit that ends the program with a numbered
// code. One log per process; every write opens and closes the file, so nothing is lost when the
// process ends abruptly. Thread safe: each write (and each message-plus-stamp of logTimed) holds
// a re-entrant lock, so lines from the main, timer and audio threads never mix inside a write.
#pragma once

#include <cstdint>

namespace Base {

// Empties "log.txt" and writes the frequency and start count lines; runs once, every write calls
// it first. Panics with 1 when the file cannot be created.
void logStart();

// printf-style append to the log. When "log.txt" cannot be opened for appending the text goes
// to standard error instead, so a panic that follows still shows.
void logWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));

// logWrite of the message, then " @ <milliseconds since the log started>\n", as one unit.
void logTimed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Drops every later write of this process. For a forked child doing trial work: its lines would
// repeat the parent's, and the log lock may have been held by another thread at the fork.
void muteLog();

// Milliseconds since the log started, as logTimed stamps them.
int logMilliseconds();

// The report forms. Each piece is its own log write.
void reportFailure(const char* file, int line);
void reportFailureValue(int value, const char* file, int line);
[[noreturn]] void reportAssert(const char* condition, const char* file, int line, int code);
[[noreturn]] void reportFatal(const char* file, int line, int code);
[[noreturn]] void reportExpected(
    int expected, const char* expression, int actual, const char* file, int line, int code);

// The panic: logs "ErrorExit <code>", composes the panic text, shows it (standard error stands
// in for the message box) and ends through gExitHook with the code as exit status.
[[noreturn]] void ErrorExit(int code);

// When set, ErrorExit calls it with the code after logging the panic and before ending the
// process. Only the fuzzer sets it (to go on with its next input); it must not return.
extern void (*gPanicHook)(int code);

// How a panic ends the process once it is reported: the platform layer installs its orderly
// exit (RuntimeExit), which must not return. Without one the process exits with the code.
extern void (*gExitHook)(int code);

// There is no window or thread to look up here: both come back as none and the result is true.
bool findMainWindow(void** window, void** thread);

} // namespace Base

// Each source file defines VL_SOURCE to the name its reports carry.
#define VL_FAIL() ::Base::reportFailure(VL_SOURCE, __LINE__)
#define VL_FAIL_VALUE(v) ::Base::reportFailureValue((v), VL_SOURCE, __LINE__)
#define VL_ASSERT(cond, code)                                                                      \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::Base::reportAssert(#cond, VL_SOURCE, __LINE__, (code));                              \
    } while (0)
// The same with the condition's text as the check's own source spells it.
#define VL_ASSERT_TEXT(cond, text, code)                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::Base::reportAssert(text, VL_SOURCE, __LINE__, (code));                               \
    } while (0)
#define VL_BFE(code) ::Base::reportFatal(VL_SOURCE, __LINE__, (code))
#define VL_EXPECT(expected, expr, text, code)                                                      \
    do {                                                                                           \
        int vlActual_ = static_cast<int>(expr);                                                    \
        if (vlActual_ != (expected))                                                               \
            ::Base::reportExpected((expected), text, vlActual_, VL_SOURCE, __LINE__, (code));      \
    } while (0)
