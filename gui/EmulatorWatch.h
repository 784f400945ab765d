// Watches an emulator the window started: when it ends within its first seconds (a runtime
// panic, a missing device), the user sees why in the output box instead of nothing.
#pragma once

#include "platform/Process.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Gui {

// The last lines of a stream of output, bounded in memory however long the lines are.
class LastLines {
public:
    explicit LastLines(size_t count) : count_(count) {}
    void append(const char* bytes, size_t size);
    // The kept lines, each ended by a line end (an unended last one gets one).
    std::string text() const;

private:
    size_t count_;
    std::deque<std::string> lines_;
    std::string partial_;
};

// Runs `commandLine` on a thread of its own through the library's runner; its output goes on to
// standard error as it comes, as it would for a program the user started. When the program ends
// within `watchFor`, `report` is called (on that thread) with what the user should see.
// Destroying the watch stops the program and waits for the thread.
class EmulatorWatch {
public:
    using Report = std::function<void(const std::string& text)>;
    EmulatorWatch(const std::string& commandLine,
                  std::chrono::milliseconds watchFor,
                  Report report);
    ~EmulatorWatch();
    EmulatorWatch(const EmulatorWatch&) = delete;
    EmulatorWatch& operator=(const EmulatorWatch&) = delete;

    bool finished() const { return finished_.load(); }

private:
    void run(const std::string& commandLine, std::chrono::milliseconds watchFor, Report report);

    Platform::StopFlag stop_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// A file's editor, started detached so that it outlives the window, and watched for its first
// moments on a thread of its own: when it ends that soon with a failure (the kit's editor
// stand-ins when they find no editor, an xdg-open that cannot open the file), `failed` is called
// on that thread with its exit code. Destroying the watch ends the watching, never the editor.
class EditorWatch {
public:
    using Failed = std::function<void(int exitCode)>;
    // Null, with the errno in `*error`, when the editor could not be started at all. It starts
    // in `folder` ("" for the window's own), where relative file names are read.
    static std::unique_ptr<EditorWatch> start(const std::string& commandLine,
                                              const std::string& folder,
                                              int watchMilliseconds,
                                              Failed failed,
                                              int* error);
    ~EditorWatch();
    EditorWatch(const EditorWatch&) = delete;
    EditorWatch& operator=(const EditorWatch&) = delete;

    bool finished() const { return finished_.load(); }

private:
    explicit EditorWatch(int watch, Failed failed);

    int watch_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// "exit status 3", "ended by signal SIGSEGV", "could not be started: No such file or directory".
std::string describeEnd(const Platform::ProcessResult& result);

} // namespace Gui
