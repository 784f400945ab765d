// Process services: starting the kit's tools from one command-line text, with no shell in
// between, so that no character in a project, a path or a server reply can run a command.
//
// A command line is split into arguments by one rule (splitCommandLine): blanks (space, tab)
// separate; double quotes group and are removed; inside double quotes \" is a quote and \\ a
// backslash, and any other backslash stays as it is. quoteArgument() is its inverse: the
// quoted text splits back into exactly the one argument it was made from.
//
// A program named without a folder is looked up first in the folder of the running
// executable, then in $VELORADIR/bin, then on PATH (/usr/bin:/bin when PATH is unset, as for
// execvp); the current folder is never searched.
//
// Functions are safe to call from several threads at once; the output callback runs on the
// calling thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

std::vector<std::string> splitCommandLine(const std::string& commandLine);

// One argument of a command line and where its text stands: commandLine[begin, end) is the
// argument as written, quotes and escapes included.
struct CommandArgument {
    std::string value;
    size_t begin = 0;
    size_t end = 0;
};
// As splitCommandLine, with each argument's place in the line.
std::vector<CommandArgument> splitCommandLineInPlace(const std::string& commandLine);

// `text` between double quotes, with each quote and backslash escaped.
std::string quoteArgument(const std::string& text);

// `text` as it is when it splits back into itself (non-empty, no blank, no double quote),
// otherwise quoteArgument(text). Keeps ordinary paths in tool command lines readable.
std::string quoteArgumentIfNeeded(const std::string& text);

// The file that running `program` would start, or "" when there is none (errno-style: the
// caller reports ENOENT). A name holding a "/" is taken as it is.
std::string findProgram(const std::string& program);

// The failing system step of a run, with the numbers the build output shows.
enum ProcessStep {
    kStepNone = 0,
    kStepOutputPipe = 706,
    kStepInputPipe = 707,
    kStepStart = 721,
    kStepCloseOutputWrite = 726,
    kStepCloseInputRead = 727,
    kStepCloseInputWrite = 728,
    kStepRead = 736,
    kStepWait = 745,
    kStepExitCode = 747,
    kStepCloseOutputRead = 751,
};

struct ProcessResult {
    // The tool's exit code (128 + the signal number when a signal ended it), or, when
    // `failedStep` is not kStepNone, the errno of that step (never 0).
    int code = 0;
    ProcessStep failedStep = kStepNone;
};

// Receives the child's output as it arrives; `bytes` lives for the call only.
using OutputSink = std::function<void(const char* bytes, size_t count)>;

// Runs the command and waits for it. The child reads end-of-input at once; its standard
// output (when `showOutput`) and standard error share one pipe whose contents go to `sink`;
// without `showOutput` its standard output is /dev/null. Returns once the child has ended
// and the pipe is drained (that is, every process holding the pipe has closed it).
ProcessResult runProcess(const std::string& commandLine, bool showOutput, const OutputSink& sink);

// As runProcess, but the output goes straight on to the descriptor `target`: spliced, so that
// it does not pass through this process's memory, where the kernel allows (files, pipes,
// /dev/null), copied otherwise (terminals). `lastBytes` sees only the last byte of each piece,
// which tells whether the output so far ends a line. A failing write to `target` does not stop
// the tool: the rest of its output is still drained.
ProcessResult runProcessTo(const std::string& commandLine,
                           bool showOutput,
                           int target,
                           const OutputSink& lastBytes);

// Starts the command without waiting. The program runs in its own session with standard input
// at end-of-input and leaves no zombie behind. Returns 0 when the program was started,
// otherwise the errno of the failure.
int startDetachedProcess(const std::string& commandLine);

} // namespace Platform
