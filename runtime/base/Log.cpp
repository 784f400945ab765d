/*
 * Writes the log and carries out panics. The print functions end in vlogWrite, which starts the
 * log if needed, then opens, appends to and closes the file under sLock. The fatal report forms
 * log their pieces and go on to ErrorExit, which logs through the same path before it ends the
 * process. logStart has to run before a time stamp is computed, because it sets the start count
 * and frequency the stamp is worked out from.
 */
#include "base/Log.h"

#include "base/ErrorCodes.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#define VL_SOURCE "Log"

namespace Base {

namespace {

const char kLogName[] = "log.txt";

bool sStarted = false;
std::atomic<bool> sMuted{false};
// Re-entrant because logTimed holds it while vlogWrite, called from inside, takes it again.
std::recursive_mutex sLock;
long long sFrequency = 0;
long long sStartCount = 0;

// The monotonic clock in nanoseconds stands in for the high-resolution performance counter.
bool queryPerformanceFrequency(long long* out) {
    timespec resolution;
    // The resolution itself is not used: the call only proves that the clock exists. The frequency
    // is a fixed 1000000000 because the counter below counts nanoseconds.
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        return false;
    *out = 1000000000LL;
    return true;
}

bool queryPerformanceCounter(long long* out) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *out = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return true;
}

void vlogWrite(const char* format, va_list args) {
    // Tested before the lock is touched, so a muted forked child cannot block on a lock that
    // another thread held at the fork.
    if (sMuted)
        return;
    logStart();
    int written;
    {
        std::lock_guard<std::recursive_mutex> guard(sLock);
        std::FILE* file = std::fopen(kLogName, "a");
        if (file) {
            written = std::vfprintf(file, format, args);
            std::fclose(file);
        } else {
            written = std::vfprintf(stderr, format, args);
        }
    }
    if (written < 0)
        ErrorExit(1);
}

void writeLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void writeLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlogWrite(format, args);
    va_end(args);
}

// Needs logStart to have run, or the frequency would be 0. The product is formed in double, where
// it cannot overflow as an integer could. The result is cut, not rounded: a difference of 1500000
// ns gives 1.
int millisecondsSinceStart(long long counter) {
    return static_cast<int>(static_cast<double>(counter - sStartCount) * 1000.0 /
                            static_cast<double>(sFrequency));
}

} // namespace

void logStart() {
    if (sStarted)
        return;
    // Set before any work, because writeLine below and a panic from here both come back through
    // vlogWrite into logStart, which must then return at once instead of recursing.
    sStarted = true;
    std::FILE* file = std::fopen(kLogName, "w");
    if (!file)
        ErrorExit(1);
    std::fclose(file);
    VL_ASSERT_TEXT(
        queryPerformanceFrequency(&sFrequency), "QueryPerformanceFrequency(&sFrequency)", 1);
    writeLine("PerformanceFrequency: %lld\n", sFrequency);
    VL_ASSERT_TEXT(
        queryPerformanceCounter(&sStartCount), "QueryPerformanceCounter(&sStartCount)", 1);
    writeLine("StartCount: %lld\n", sStartCount);
}

void logWrite(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlogWrite(format, args);
    va_end(args);
}

void logTimed(const char* format, ...) {
    if (sMuted)
        return;
    logStart();
    // Held across message and stamp, so no other thread's write can fall between the two.
    std::lock_guard<std::recursive_mutex> guard(sLock);
    va_list args;
    va_start(args, format);
    vlogWrite(format, args);
    va_end(args);
    // The clock is read after the message is written, so the stamp includes the time that write
    // took.
    long long counter = 0;
    VL_ASSERT_TEXT(queryPerformanceCounter(&counter), "QueryPerformanceCounter(&counter)", 1);
    logWrite(" @ %i\n", millisecondsSinceStart(counter));
}

void muteLog() { sMuted = true; }

int logMilliseconds() {
    logStart();
    long long counter = 0;
    if (!queryPerformanceCounter(&counter))
        return 0;
    return millisecondsSinceStart(counter);
}

void reportFailure(const char* file, int line) {
    logWrite("Failure ");
    logWrite("in %s @ line %i\n", file, line);
}

void reportFailureValue(int value, const char* file, int line) {
    logWrite("%i != %i; ", value, 0);
    reportFailure(file, line);
}

void reportAssert(const char* condition, const char* file, int line, int code) {
    logWrite("Assert failure %s ", condition);
    logWrite("in %s @ line %i\n", file, line);
    ErrorExit(code);
}

void reportFatal(const char* file, int line, int code) {
    logWrite("BFE ");
    logWrite("in %s @ line %i\n", file, line);
    ErrorExit(code);
}

void reportExpected(
    int expected, const char* expression, int actual, const char* file, int line, int code) {
    logWrite("Failure, not %i: %s = %i\n", expected, expression, actual);
    logWrite("in %s @ line %i\n", file, line);
    ErrorExit(code);
}

bool findMainWindow(void** window, void** thread) {
    *window = nullptr;
    *thread = nullptr;
    return true;
}

void (*gPanicHook)(int code) = nullptr;
void (*gExitHook)(int code) = nullptr;

void ErrorExit(int code) {
    // A panic raised while a panic is already on its way out (a check failing during the
    // teardown it started) must not run the teardown a second time.
    static std::atomic<bool> sPanicking{false};
    logWrite("ErrorExit %i\n", code);
    void* window = nullptr;
    void* thread = nullptr;
    findMainWindow(&window, &thread);
    char text[256];
    composePanicText(code, text, sizeof text);
    logWrite("%s", text);
    // Runs before anything goes to standard error and before sPanicking is set, so a hook that
    // leaves by a jump can be called again for the next panic.
    if (gPanicHook)
        gPanicHook(code);
    std::fprintf(stderr, "Big Phat Error\n%s", text);
    std::fflush(stderr);
    // exchange returns the old value: the first panic sees false and goes on, a later one sees
    // true and leaves through _Exit, which runs no exit handlers or static destructors.
    if (sPanicking.exchange(true))
        std::_Exit(code);
    if (gExitHook)
        gExitHook(code);
    std::exit(code);
}

} // namespace Base
