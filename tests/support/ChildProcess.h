// Runs a piece of code in a forked child with its standard output captured, for code that
// prints and then ends the process (the fatal reports), or that must not disturb the test
// process. The child is given at most `seconds` before it is killed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

struct ChildResult {
    int exitCode = -1;  // the status passed to exit, or -1 when a signal ended the child
    int signal = 0;     // the signal that ended it, else 0
    std::string output; // everything written to standard output
};

// The child's exit code when `body` throws; the exception's text is printed.
constexpr int kUncaughtException = 134;

ChildResult runInChild(const std::function<void()>& body, int seconds = 20);

// Runs the program at `path` with `args` in a child; its standard error goes to `output` with
// its standard output.
ChildResult
runCommand(const std::string& path, const std::vector<std::string>& args, int seconds = 60);

// Everything `body` prints to standard output in this process.
std::string captureStdout(const std::function<void()>& body);

} // namespace TestSupport
