#include "LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Gui {

namespace {

// How much may wait for the file.
constexpr size_t kMostPending = size_t{8} << 20;

// A log this large is let go of on a thread of its own.
constexpr off_t kLargeLog = off_t{8} << 20;

// Cutting a large log of the last build to nothing frees its pages there and then, which takes
// tens of milliseconds: instead its name is taken away and the last reference to it dropped on
// another thread. Only a file nothing else names (no second name, not itself a link) is
// treated so; any other is cut and written through as before.
void letGoOfLargeLog(const std::string& name) {
    struct stat old {};
    if (lstat(name.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || old.st_nlink != 1 ||
        old.st_size < kLargeLog)
        return;
    int held = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (held < 0)
        return;
    if (unlink(name.c_str()) == 0)
        std::thread([held] { ::close(held); }).detach();
    else
        ::close(held);
}

// Writes all of `bytes`; 0, or the errno of the write that failed. Once the file system has
// refused, the rest is not tried: a log with a hole in it would look whole.
int writeAll(int file, const std::string& bytes) {
    const char* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(file, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        next += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

} // namespace

bool LogWriter::open(const std::string& name) {
    close();
    failure_.clear();
    letGoOfLargeLog(name);
    file_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file_ < 0) {
        failed(errno);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void LogWriter::write(const char* bytes, size_t count) {
    if (file_ < 0 || count == 0)
        return;
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return pending_.size() < kMostPending; });
    pending_.append(bytes, count);
    wake_.notify_one();
}

bool LogWriter::close() {
    if (file_ < 0)
        return failure_.empty();
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (::close(file_) != 0)
        failed(errno);
    file_ = -1;
    closing_ = false;
    return failure_.empty();
}

std::string LogWriter::failure() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return file_ < 0 || (pending_.empty() && !writing_); });
    return failure_;
}

void LogWriter::failed(int error) {
    if (failure_.empty())
        failure_ = std::strerror(error);
}

void LogWriter::run() {
    std::string taken;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return !pending_.empty() || closing_; });
        if (pending_.empty())
            return;
        taken.swap(pending_);
        writing_ = true;
        bool refused = !failure_.empty();
        room_.notify_all();
        hold.unlock();
        int error = refused ? 0 : writeAll(file_, taken);
        taken.clear();
        hold.lock();
        writing_ = false;
        if (error != 0)
            failed(error);
        idle_.notify_all();
    }
}

} // namespace Gui
