// LogWriter: a build's log, written to its file on a thread of its own, so that the thread
// that reads the tools' output never waits for the file: writing a tool's megabytes into the
// page cache costs about as much as reading them from the pipe. What is written is copied; when
// more than a few megabytes wait, write() waits for the file to take them. A log that could not
// be opened, or that the file system stopped taking (full, gone), says why: the window must not
// name it as holding the output then.
#pragma once

#include <condition_variable>
#include <cstddef>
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
    bool isOpen() const { return file_ >= 0; }
    // Any thread. Nothing happens when no log is open.
    void write(const char* bytes, size_t count);
    // Writes everything that waits and closes the file; false when the log is not whole on
    // disk (it could not be opened, or a write or the close failed).
    bool close();
    // Waits until what was written so far has reached the file; why the log since the last
    // open() could not be opened or written ("" when nothing failed).
    std::string failure();

private:
    void run();
    // Records why the log is not whole, unless an earlier reason is known. Under lock_.
    void failed(int error);

    int file_ = -1;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::condition_variable idle_;
    // Guarded by lock_.
    std::string pending_;
    bool writing_ = false;
    bool closing_ = false;
    std::string failure_;
};

} // namespace Gui
