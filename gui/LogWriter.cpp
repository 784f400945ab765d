#include "LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

bool LogWriter::open(const std::string& name) {
    close();
    letGoOfLargeLog(name);
    file_ = std::fopen(name.c_str(), "wb");
    if (file_ == nullptr)
        return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void LogWriter::write(const char* bytes, size_t count) {
    if (file_ == nullptr || count == 0)
        return;
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return pending_.size() < kMostPending; });
    pending_.append(bytes, count);
    wake_.notify_one();
}

void LogWriter::close() {
    if (file_ == nullptr)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::fclose(file_);
    file_ = nullptr;
    closing_ = false;
}

void LogWriter::run() {
    std::string taken;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return !pending_.empty() || closing_; });
        if (pending_.empty())
            return;
        taken.swap(pending_);
        room_.notify_all();
        hold.unlock();
        std::fwrite(taken.data(), 1, taken.size(), file_);
        taken.clear();
        hold.lock();
    }
}

} // namespace Gui
