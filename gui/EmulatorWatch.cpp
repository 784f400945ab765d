/*
 * Watches started programs from background threads and reports those that end badly or too soon.
 * The emulator's thread runs the tool to its end, keeping the tail of its output for the report.
 * The editor's thread only waits for a detached process's result. Both callbacks run on the
 * watching thread, and both destructors join it, so a callback must not wait for the thread that
 * destroys the watch.
 */
#include "EmulatorWatch.h"

#include <cstring>
#include <unistd.h>

namespace Gui {

namespace {

// A line longer than this keeps only its start: the box needs no megabyte of one line.
constexpr size_t kLongestLine = 4096;

} // namespace

// Chunks may break anywhere, so an unfinished line stays in partial_ until its newline comes in a
// later call.
void LastLines::append(const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') {
            if (partial_.size() < kLongestLine)
                partial_.push_back(bytes[i]);
            continue;
        }
        lines_.push_back(std::move(partial_));
        partial_.clear();
        if (lines_.size() > count_)
            lines_.pop_front();
    }
}

std::string LastLines::text() const {
    std::string text;
    // An unfinished line counts towards the limit: with a count of 20, 20 whole lines and a
    // partial one give the last 19 and the partial.
    size_t skip = !partial_.empty() && lines_.size() == count_ ? 1 : 0;
    for (size_t i = skip; i < lines_.size(); ++i)
        text += lines_[i] + "\n";
    if (!partial_.empty())
        text += partial_ + "\n";
    return text;
}

std::string describeEnd(const Platform::ProcessResult& result) {
    // The failed step is tested first because it decides what the code means: an errno value here,
    // an exit status at the end.
    if (result.failedStep == Platform::kStepStart)
        return std::string("could not be started: ") + std::strerror(result.code);
    if (result.failedStep != Platform::kStepNone)
        return std::string("could not be watched: ") + std::strerror(result.code);
    if (result.signal != 0) {
        // The abbreviation lacks its prefix ("SEGV" becomes "SIGSEGV"); a signal without one is
        // shown by number.
        const char* name = sigabbrev_np(result.signal);
        return "ended by signal " +
               (name != nullptr ? "SIG" + std::string(name) : std::to_string(result.signal));
    }
    return "exit status " + std::to_string(result.code);
}

EmulatorWatch::EmulatorWatch(const std::string& commandLine,
                             std::chrono::milliseconds watchFor,
                             Report report)
    : thread_(&EmulatorWatch::run, this, commandLine, watchFor, std::move(report)) {}

EmulatorWatch::~EmulatorWatch() {
    // Must precede the join, which would otherwise wait for the emulator to end by itself.
    stop_.request();
    thread_.join();
}

void EmulatorWatch::run(const std::string& commandLine,
                        std::chrono::milliseconds watchFor,
                        Report report) {
    const auto started = std::chrono::steady_clock::now();
    LastLines last(20);
    Platform::ToolStart tool;
    tool.commandLine = commandLine;
    tool.sink = [&last](const char* bytes, size_t count) {
        last.append(bytes, count);
        // The terminal the window was started from shows it as before.
        while (count > 0) {
            // A write may take only part of the bytes, so the rest is retried. A failure drops
            // just this copy, as the tail already has them.
            ssize_t written = ::write(STDERR_FILENO, bytes, count);
            if (written <= 0)
                break;
            bytes += written;
            count -= static_cast<size_t>(written);
        }
    };
    Platform::ProcessResult result = Platform::runToolToEnd(tool, &stop_);
    finished_ = true;
    // A requested stop or a run longer than watchFor is no early end. Within that time even exit
    // status 0 is reported.
    if (stop_.isRequested() || std::chrono::steady_clock::now() - started > watchFor)
        return;
    report("The emulator ended at once, " + describeEnd(result) + ". Its last lines:\n" +
           last.text());
}

std::unique_ptr<EditorWatch> EditorWatch::start(const std::string& commandLine,
                                                const std::string& folder,
                                                int watchMilliseconds,
                                                Failed failed,
                                                int* error) {
    int watch = -1;
    *error = Platform::startWatchedDetachedProcess(commandLine, folder, watchMilliseconds, &watch);
    if (*error != 0)
        return nullptr;
    return std::unique_ptr<EditorWatch>(new EditorWatch(watch, std::move(failed)));
}

EditorWatch::EditorWatch(int watch, Failed failed)
    : watch_(watch), thread_([this, failed = std::move(failed)] {
          int code = Platform::waitForDetachedWatch(watch_);
          // Ended early by the destructor: no report, the window is going.
          if (!finished_.exchange(true) && code != 0)
              failed(code);
      }) {}

EditorWatch::~EditorWatch() {
    // Whichever side sets finished_ first wins: the destructor ends the wait and silences the
    // report, or the thread has already returned from waiting and the watch must not be ended
    // again.
    if (!finished_.exchange(true))
        Platform::endDetachedWatch(watch_);
    thread_.join();
}

} // namespace Gui
