/*
 * Runs tools from command lines and makes the text shown for them. runTool and runToolTo both fill
 * a Platform::ToolStart through toolStart, differ in where the output goes, and end in finish,
 * which builds the failure paragraph and hands back the result code. Masking is separate from
 * running: addSecretArgument fills a process-wide list that shownCommandLine reads, so a secret
 * must be registered before a line holding it is shown. That list has no lock.
 */
#include "config/CommandExecutor.h"

#include "platform/Process.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Brenn {

namespace {

struct SecretArgument {
    std::string option;
    std::string secret;
};

// The list is built at the first call, so registering works even while other static objects are
// still being initialised.
std::vector<SecretArgument>& secretArguments() {
    static std::vector<SecretArgument> registered;
    return registered;
}

std::string bytesOf(const VLUtil::String& text) {
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

bool isSecretAfter(const std::string& option, const std::string& value) {
    for (const SecretArgument& known : secretArguments()) {
        if (known.option == option && known.secret == value)
            return true;
    }
    return false;
}

} // namespace

void addSecretArgument(const VLUtil::String& option, const VLUtil::String& secret) {
    if (secret.isEmpty())
        return;
    if (isSecretAfter(bytesOf(option), bytesOf(secret)))
        return;
    secretArguments().push_back({bytesOf(option), bytesOf(secret)});
}

VLUtil::String shownCommandLine(const VLUtil::String& commandLine) {
    if (secretArguments().empty())
        return commandLine;
    const std::string line = bytesOf(commandLine);
    const std::vector<Platform::CommandArgument> arguments =
        Platform::splitCommandLineInPlace(line);
    std::string shown;
    // Offset in `line` up to which the text has been dealt with. In "sign -pass abc x", with abc
    // registered for -pass, the argument spans 11 to 14: bytes 0 to 10 are copied, the mask
    // follows, and " x" is left for the tail.
    size_t copied = 0;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (!isSecretAfter(arguments[i - 1].value, arguments[i].value))
            continue;
        shown.append(line, copied, arguments[i].begin - copied);
        shown += "********";
        copied = arguments[i].end;
        ++i; // a masked value is no option for the argument after it ("-pass -pass -pass x")
    }
    // Still 0 only when nothing was masked, because a masked argument has another before it and so
    // ends past 0.
    if (copied == 0)
        return commandLine;
    shown.append(line, copied, std::string::npos);
    return VLUtil::String(shown.data(), static_cast<int32_t>(shown.size()));
}

bool startDetached(const VLUtil::String& commandLine) {
    // The two conventions are opposite: this call gives 0 for success, while the printed text
    // follows CreateProcess, where nonzero is success.
    int error = Platform::startDetachedProcess(commandLine.c_str());
    if (error == 0) {
        std::printf("CreateProcess returned !0\n");
        return true;
    }
    std::printf("CreateProcess returned 0 !\n");
    return false;
}

namespace {

std::string programOf(const VLUtil::String& commandLine) {
    // A line may split into nothing, and arguments[0] would then be out of range.
    std::vector<std::string> arguments = Platform::splitCommandLine(commandLine.c_str());
    return arguments.empty() ? std::string("(an empty command line)") : arguments[0];
}

} // namespace

VLUtil::String toolFailureParagraph(const VLUtil::String& commandLine,
                                    const Platform::ProcessResult& result,
                                    bool stopped) {
    std::string text;
    char line[64];
    if (result.failedStep != Platform::kStepNone) {
        // The first line as it always was; the second says what it means.
        std::snprintf(line, sizeof line, "Error %i on line %i\n", result.code, result.failedStep);
        text = line + programOf(commandLine) +
               (result.failedStep == Platform::kStepStart ? ": could not be started: " : ": ") +
               std::strerror(result.code) + "\n";
    } else if (result.signal != 0 && !stopped) {
        // Both GNU functions give null for a signal they have no name for, such as a real-time
        // one, which then shows as "SIG?, unknown".
        const char* name = sigabbrev_np(result.signal);
        const char* what = sigdescr_np(result.signal);
        std::snprintf(line,
                      sizeof line,
                      "signal %d (SIG%s, %s)",
                      result.signal,
                      name != nullptr ? name : "?",
                      what != nullptr ? what : "unknown");
        text = programOf(commandLine) + " was killed by " + line + "\n";
    }
    return VLUtil::String(text.data(), static_cast<int32_t>(text.size()));
}

namespace {

int32_t finish(const VLUtil::String& commandLine,
               const RunOptions& options,
               const Platform::ProcessResult& result,
               VLUtil::String* errorParagraph) {
    if (errorParagraph != nullptr) {
        // Asked only after the tool has ended, since the callers' runToolToEnd is evaluated before
        // this body runs. A stop requested during the run therefore counts, and its signal is not
        // reported as a crash.
        bool stopped = options.stop != nullptr && options.stop->isRequested();
        *errorParagraph = toolFailureParagraph(commandLine, result, stopped);
    }
    return result.code;
}

Platform::ToolStart
toolStart(const VLUtil::String& commandLine, bool showOutput, const RunOptions& options) {
    Platform::ToolStart tool;
    tool.commandLine = commandLine.c_str();
    tool.showOutput = showOutput;
    tool.folder = options.folder.c_str();
    tool.environment = options.environment;
    return tool;
}

} // namespace

int32_t runTool(const VLUtil::String& commandLine,
                bool showOutput,
                const RunOptions& options,
                OutputFunction output,
                void* context,
                VLUtil::String* errorParagraph) {
    Platform::ToolStart tool = toolStart(commandLine, showOutput, options);
    // The function and its context are captured by value, but what `context` points to must live
    // until runToolToEnd returns.
    tool.sink = [output, context](const char* bytes, size_t count) {
        output(context, bytes, count);
    };
    return finish(commandLine, options, Platform::runToolToEnd(tool, options.stop), errorParagraph);
}

int32_t runToolTo(const VLUtil::String& commandLine,
                  bool showOutput,
                  const RunOptions& options,
                  int fd,
                  bool* endsLine,
                  VLUtil::String* errorParagraph) {
    Platform::ToolStart tool = toolStart(commandLine, showOutput, options);
    tool.target = fd;
    tool.sink = [endsLine](const char* bytes, size_t) { *endsLine = bytes[0] == '\n'; };
    return finish(commandLine, options, Platform::runToolToEnd(tool, options.stop), errorParagraph);
}

// On standard output nothing is added, not even a line end, so the text has to bring its own.
void showReport(CommandExecutor* executor, const VLUtil::String& text) {
    if (executor != nullptr)
        executor->print(text);
    else
        std::fputs(text.c_str(), stdout);
}

} // namespace Brenn
