// LogWriter: a build's log, written to its file on a thread of its own, so that the thread
// that reads the tools' output never waits for the file: writing a tool's megabytes into the
// page cache costs about as much as reading them from the pipe. What is written is copied; when
// more than a few megabytes wait, write() waits for the file to take them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace Gui {

class LogWriter {
public:
    LogWriter() = default;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;
    ~LogWriter() { close(); }

    // Opens `name` empty (closing a log open before); false when it cannot be written.
    bool open(const std::string& name);
    bool isOpen() const { return file_ != nullptr; }
    // Any thread. Nothing happens when no log is open.
    void write(const char* bytes, size_t count);
    // Writes everything that waits and closes the file.
    void close();

private:
    void run();

    std::FILE* file_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable room_;
    // Guarded by lock_.
    std::string pending_;
    bool closing_ = false;
};

} // namespace Gui
