// Brenn::CommandExecutor: the seam through which the build library runs the kit's tools and
// shows text to the user. The main window implements it over its output box, the console
// front end over standard output (ConsoleExecutor), tests with recorders. The build library
// never owns an executor; whoever passes one keeps it alive while it is in use.
//
// Besides the interface, this header holds what every executor shares: the text a command
// is shown as (secrets masked), and the detached start used to open files in their editors.
#pragma once

#include "platform/Process.h"
#include "util/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Brenn {

// Where a tool runs and what ends it early; the build fills one in for each of its tools.
struct RunOptions {
    // The tool's working folder ("" for the process's own, which is never changed).
    VLUtil::String folder;
    // Once requested, the running tool's process group is ended (the stop's signal, SIGKILL
    // after Platform::ToolSet::kStopGraceMs) and no tool starts. May be null; not owned.
    const Platform::StopFlag* stop = nullptr;
    // "NAME=value" entries the tool gets on top of this process's environment.
    std::vector<std::string> environment;
};

class CommandExecutor {
public:
    // Runs `commandLine` (split into arguments by Platform::splitCommandLine, no shell) in
    // options.folder and waits for it, showing "Running: " + shownCommandLine(commandLine) and
    // the tool's standard output and standard error as they arrive. Returns the tool's exit
    // code, or, when a system step fails, that step's errno (never 0) after showing
    // "Error <errno> on line <step>". After options.stop is requested nothing starts and the
    // result is 128 + the stop's signal.
    virtual int32_t
    execute(const VLUtil::String& commandLine, bool showOutput, const RunOptions& options) = 0;
    // In the process's folder, without a stop.
    int32_t execute(const VLUtil::String& commandLine, bool showOutput) {
        return execute(commandLine, showOutput, RunOptions());
    }

    // Shows `text` as a paragraph of its own.
    virtual void print(const VLUtil::String& text) = 0;

    // Whether the build may run tools of this executor's build alongside each other, itself
    // (Platform::ToolSet), showing each through showBlock(). An executor that must see every
    // command through execute() (a recorder) keeps this default, and its builds run one tool
    // at a time whatever the jobs setting says.
    virtual bool runsToolsTogether() const { return false; }

    // Shows a tool that ran alongside others, once it has ended, as one block that nothing
    // else interrupts: what execute() shows for it ("Running: " + `shownLine`, which the caller
    // has made with shownCommandLine, then its whole output, then `errorParagraph` when a system
    // step failed). This default shows the pieces as paragraphs through print(). Inline, so
    // that users of the interface alone need no library but the platform layer.
    virtual void showBlock(const VLUtil::String& shownLine,
                           const Platform::ToolOutput& output,
                           const VLUtil::String& errorParagraph) {
        print("Running: " + shownLine + "\n");
        output.forEachPiece([this](const char* bytes, size_t count) {
            print(VLUtil::String(bytes, static_cast<int32_t>(count)));
        });
        if (!errorParagraph.isEmpty())
            print(errorParagraph);
    }

protected:
    // Not deleted through this interface.
    ~CommandExecutor() = default;
};

// Marks `secret` (for example the signing pass phrase) as a value that no executor shows when
// it is given to the option `option` ("-pass"): from now on shownCommandLine() shows an
// argument that is exactly `secret`, standing right after an argument that is exactly
// `option`, as "********". Arguments are found by the splitting rule the command is run by,
// so the mask covers that one argument as written (quotes included) whatever it contains, and
// nothing else: the option itself, other arguments and text that merely contains the secret
// stay as they are. An empty secret is ignored. Process-wide; call from the thread that runs
// the tools.
void addSecretArgument(const VLUtil::String& option, const VLUtil::String& secret);

// `commandLine` as executors show it, every registered secret argument masked.
VLUtil::String shownCommandLine(const VLUtil::String& commandLine);

// Starts the command without waiting for it and prints "CreateProcess returned !0\n" (started)
// or "CreateProcess returned 0 !\n" (not started) to standard output. Returns true when
// the program was started.
bool startDetached(const VLUtil::String& commandLine);

// Runs `commandLine` the way every executor does, handing its output to `output` piece by
// piece; `*errorParagraph` gets toolFailureParagraph() for it. Returns what
// CommandExecutor::execute returns. Shared by ConsoleExecutor and the window's executor.
using OutputFunction = void (*)(void* context, const char* bytes, size_t count);
int32_t runTool(const VLUtil::String& commandLine,
                bool showOutput,
                const RunOptions& options,
                OutputFunction output,
                void* context,
                VLUtil::String* errorParagraph);

// As runTool, with the output going straight on to the descriptor `fd` (see
// Platform::runProcessTo); `*endsLine` tells afterwards whether the output, if any, ended with a
// line end (it is left alone when the tool wrote nothing).
int32_t runToolTo(const VLUtil::String& commandLine,
                  bool showOutput,
                  const RunOptions& options,
                  int fd,
                  bool* endsLine,
                  VLUtil::String* errorParagraph);

// The paragraph shown for a tool that failed without a word of its own, "" for any other end:
// a system step that failed, "Error <errno> on line <step>\n" and a line with the program and
// the reason ("xgcc: could not be started: No such file or directory"); a signal that ended
// it, "xgcc was killed by signal 11 (SIGSEGV, Segmentation fault)\n". A tool that a stop
// ended gets none: the build says it was stopped.
VLUtil::String toolFailureParagraph(const VLUtil::String& commandLine,
                                    const Platform::ProcessResult& result,
                                    bool stopped);

// Shows a report the user must see (a failure's details) through `executor`'s print, so that
// the window's output box gets it; on standard output when there is no executor (a library
// call without a user interface). Trace lines that only standard output shows are printed
// directly and do not come here.
void showReport(CommandExecutor* executor, const VLUtil::String& text);

} // namespace Brenn
