#include "platform/File.h"
#include "platform/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {

namespace {

int fail(ReadProblem* why, ReadProblem::Kind kind, int error, mode_t mode = 0) {
    if (why != nullptr) {
        why->kind = kind;
        why->error = error;
        why->type = static_cast<unsigned>(mode & S_IFMT);
    }
    return -1;
}

// Appends what is left of `fd` to `bytes` until `bytes` holds more than `limit` bytes, or, when
// `known` is not 0, once it holds the `known` bytes the file had when it was opened: the read
// that would only say "end of file" is left out, which is a third of the calls for a small file.
// Returns 0, or the errno of the failed read.
int readUpTo(int fd, size_t limit, std::string& bytes, size_t known = 0) {
    char piece[16384];
    while (bytes.size() <= limit && (known == 0 || bytes.size() < known)) {
        // One byte past the limit tells a file that is too large from one that fits exactly.
        size_t remaining = limit - bytes.size();
        size_t wanted = remaining >= sizeof piece ? sizeof piece : remaining + 1;
        if (known > bytes.size())
            wanted = std::min(wanted, known - bytes.size());
        ssize_t got = ::read(fd, piece, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        bytes.append(piece, static_cast<size_t>(got));
    }
    return 0;
}

mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file that writing to `path` would change: a symbolic link is followed (to the end of a
// chain), so that renaming over it replaces the linked file and leaves the link in place. A link
// that leads nowhere is replaced as it is.
std::string fileBehind(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// The save of a file whose folder takes no new file: the file's own bytes are overwritten. The
// new text goes over the old before the file is cut to its length, so a disk that is full
// fails only past the old size.
bool writeInPlace(const std::string& path, const char* bytes, size_t count) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && writeAll(fd, bytes, count) &&
              ftruncate(fd, static_cast<off_t>(count)) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool cannotCreateIn(int error) { return error == EACCES || error == EPERM || error == EROFS; }

bool existsOnDisk(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The name in `folder` that is `piece` when letter case is ignored; "" when there is none.
std::string matchIgnoringCase(const std::string& folder, const std::string& piece) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr)
        return std::string();
    std::string match;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (::strcasecmp(name, piece.c_str()) == 0 && (match.empty() || match > name))
            match = name;
    }
    ::closedir(listing);
    return match;
}

} // namespace

std::string ReadProblem::text() const {
    switch (kind) {
    case None:
        return std::string();
    case CannotOpen:
    case CannotRead:
        return std::strerror(error);
    case TooLarge:
        return "is larger than the reader takes";
    case NotRegularFile:
        break;
    }
    switch (type) {
    case S_IFDIR:
        return "is a folder";
    case S_IFIFO:
        return "is a named pipe";
    case S_IFCHR:
    case S_IFBLK:
        return "is a device";
    case S_IFSOCK:
        return "is a socket";
    default:
        return "is not a regular file";
    }
}

namespace {

// Opens as openRegularFile does, leaving the descriptor non-blocking: that changes nothing for
// a regular file's reads and saves two calls per file, which counts when a load reads 20,000.
int openRegularFileNonBlocking(int folder,
                               const std::string& path,
                               ReadProblem* why,
                               struct stat& info) {
    // A device is not even opened (opening some has effects of its own); the check after the
    // open is the one that counts, should the path change in between.
    if (fstatat(folder, path.c_str(), &info, 0) == 0 && !S_ISREG(info.st_mode))
        return fail(why, ReadProblem::NotRegularFile, 0, info.st_mode);
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    int fd = ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(why, ReadProblem::CannotOpen, errno);
    if (fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return fail(why, ReadProblem::CannotOpen, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(why, ReadProblem::NotRegularFile, 0, info.st_mode);
    }
    return fd;
}

} // namespace

int openRegularFile(const std::string& path, ReadProblem* why) {
    struct stat info;
    int fd = openRegularFileNonBlocking(AT_FDCWD, path, why, info);
    if (fd < 0)
        return fd;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

namespace {

bool readRegularFileIn(
    int folder, const std::string& path, size_t limit, std::string& bytes, ReadProblem* why) {
    bytes.clear();
    struct stat info;
    int fd = openRegularFileNonBlocking(folder, path, why, info);
    if (fd < 0)
        return false;
    // A size of 0 says nothing (files under /proc): those are read to their end.
    size_t known = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    bytes.reserve(std::min(known, limit));
    int error = readUpTo(fd, limit, bytes, known);
    ::close(fd);
    if (error != 0) {
        bytes.clear();
        fail(why, ReadProblem::CannotRead, error);
        return false;
    }
    if (bytes.size() > limit) {
        bytes.resize(limit);
        fail(why, ReadProblem::TooLarge, 0);
        return false;
    }
    return true;
}

} // namespace

bool readRegularFile(const std::string& path, size_t limit, std::string& bytes, ReadProblem* why) {
    return readRegularFileIn(AT_FDCWD, path, limit, bytes, why);
}

bool readRegularFileHeadAt(
    int folder, const std::string& path, size_t limit, std::string& bytes, ReadProblem* why) {
    ReadProblem problem;
    if (readRegularFileIn(folder, path, limit, bytes, &problem) ||
        problem.kind == ReadProblem::TooLarge)
        return true;
    if (why != nullptr)
        *why = problem;
    return false;
}

bool readRegularFileHead(const std::string& path,
                         size_t limit,
                         std::string& bytes,
                         ReadProblem* why) {
    return readRegularFileHeadAt(AT_FDCWD, path, limit, bytes, why);
}

bool replaceFile(const std::string& requested, const char* bytes, size_t count) {
    std::string path = fileBehind(requested);
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return cannotCreateIn(errno) && writeInPlace(path, bytes, count);
    struct stat old;
    mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, bytes, count) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

bool findIgnoringCase(const std::string& base, const std::string& path, std::string& found) {
    std::string spelled;
    std::string folder = base;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string piece = path.substr(start, end - start);
        if (!piece.empty() && piece != "." && piece != ".." && !existsOnDisk(folder + piece)) {
            piece = matchIgnoringCase(folder, piece);
            if (piece.empty())
                return false;
        }
        spelled += piece;
        folder += piece;
        if (end < path.size()) {
            spelled += path[end];
            folder += '/';
        }
        start = end + 1;
    }
    if (!existsOnDisk(folder))
        return false;
    found = spelled;
    return true;
}

bool writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace Platform
