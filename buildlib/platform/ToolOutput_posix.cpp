/*
 * Keeps one stream of bytes in up to three parts that follow each other: memory_, then an unnamed
 * temporary file, then tail_, used only after the file could not be opened or written. Once bytes
 * have gone to a later part, append puts none in an earlier one, so forEachPiece restores the
 * stream by reading the parts in that order. It reads the file at offsets of its own, which leaves
 * the position where the next spill writes untouched.
 */
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/ProcessSpawn_posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace Platform {

namespace {

constexpr size_t kPiece = 1 << 20;

std::string temporaryFolder() {
    const char* folder = getenv("TMPDIR");
    // A relative or empty TMPDIR counts as unset, so the folder never depends on the working
    // directory.
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// A file that no name reaches, so that nothing is left behind however the process ends.
int unnamedFile() {
    std::string folder = temporaryFolder();
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without O_TMPFILE: a name, removed at once.
    std::string name = folder + "/vl-output-XXXXXX";
    // The X's are replaced inside name itself, so the unlink below gets the name really made.
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

} // namespace

ToolOutput::~ToolOutput() {
    if (file_ >= 0)
        closeDescriptor(file_);
}

ToolOutput::ToolOutput(ToolOutput&& other) noexcept
    : memory_(std::move(other.memory_)), tail_(std::move(other.tail_)), file_(other.file_),
      fileBytes_(other.fileBytes_), endsLine_(other.endsLine_), error_(other.error_) {
    // The source gives up the descriptor, or both destructors would close it. Its count goes to
    // zero too, so that reading the source doesn't try a file it no longer has.
    other.file_ = -1;
    other.fileBytes_ = 0;
    other.memory_.clear();
    other.tail_.clear();
}

ToolOutput& ToolOutput::operator=(ToolOutput&& other) noexcept {
    if (this != &other) {
        if (file_ >= 0)
            closeDescriptor(file_);
        memory_ = std::move(other.memory_);
        tail_ = std::move(other.tail_);
        file_ = other.file_;
        fileBytes_ = other.fileBytes_;
        endsLine_ = other.endsLine_;
        error_ = other.error_;
        other.file_ = -1;
        other.fileBytes_ = 0;
        other.memory_.clear();
        other.tail_.clear();
    }
    return *this;
}

// A chunk goes whole to one part. With a limit of 100 and 90 bytes held, a chunk of 20 goes to the
// file, and so does a later one of 5, though it would fit in memory.
void ToolOutput::append(const char* bytes, size_t count, size_t memoryLimit) {
    if (count == 0)
        return;
    endsLine_ = bytes[count - 1] == '\n';
    if (file_ < 0 && tail_.empty() && memory_.size() + count <= memoryLimit)
        memory_.append(bytes, count);
    else
        spill(bytes, count);
}

void ToolOutput::spill(const char* bytes, size_t count) {
    if (!tail_.empty()) {
        // Once a spill failed, later bytes stay in memory behind it, in their order.
        tail_.append(bytes, count);
        return;
    }
    if (file_ < 0)
        file_ = unnamedFile();
    if (file_ >= 0 && writeAll(file_, bytes, count)) {
        fileBytes_ += count;
        return;
    }
    error_ = errno != 0 ? errno : EIO;
    // A partial write leaves the file's length where its whole pieces end.
    if (file_ >= 0 && ftruncate(file_, static_cast<off_t>(fileBytes_)) != 0)
        error_ = errno;
    // fileBytes_ hasn't counted this chunk, so all of it goes here and no partly written copy is
    // read.
    tail_.append(bytes, count);
}

// On false, errno holds the reason, and the sink has already had the pieces before the failure but
// nothing of tail_.
bool ToolOutput::forEachPiece(const OutputSink& sink) const {
    for (size_t at = 0; at < memory_.size(); at += kPiece)
        sink(memory_.data() + at, std::min(kPiece, memory_.size() - at));
    if (fileBytes_ > 0) {
        std::vector<char>& buffer = readBuffer();
        uint64_t at = 0;
        while (at < fileBytes_) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), fileBytes_ - at));
            ssize_t count = pread(file_, buffer.data(), want, static_cast<off_t>(at));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                if (count == 0)
                    errno = EIO; // the file is shorter than what was written to it
                return false;
            }
            sink(buffer.data(), static_cast<size_t>(count));
            at += static_cast<uint64_t>(count);
        }
    }
    for (size_t at = 0; at < tail_.size(); at += kPiece)
        sink(tail_.data() + at, std::min(kPiece, tail_.size() - at));
    return true;
}

std::string ToolOutput::text() const {
    std::string whole;
    forEachPiece([&whole](const char* bytes, size_t count) { whole.append(bytes, count); });
    return whole;
}

} // namespace Platform
