#include "net/UpdateUnpack.h"

#include "platform/File.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace Brenn {

namespace {

constexpr size_t kPieceSize = 64 * 1024;
constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kFolderType = 0040000;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchiveFile = std::unique_ptr<zip_file_t, FileCloser>;

std::string quotedName(const std::string& name) { return "'" + name + "'"; }

std::string because(const std::string& path, int error) {
    return path + " could not be written (" + std::strerror(error) + ")";
}

// unzip takes "\" as a separator too, for archives made on other systems.
bool splitName(const std::string& name, std::vector<std::string>& pieces, bool& folder) {
    pieces.clear();
    folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    const size_t end = folder ? name.size() - 1 : name.size();
    size_t start = 0;
    while (start <= end) {
        size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string::npos || stop > end)
            stop = end;
        std::string piece = name.substr(start, stop - start);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        pieces.push_back(piece);
        start = stop + 1;
    }
    return !pieces.empty();
}

// `name` is the folder's own name in the archive, as far as its path goes.
UpdateStep makeFolder(const std::string& path, const std::string& name) {
    if (mkdir(path.c_str(), 0777) == 0)
        return UpdateStep();
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return UpdateStep();
        return UpdateStep::refused("the archive holds " + quotedName(name) +
                                   " both as a file and as a folder");
    }
    return UpdateStep::failed(because(path, error));
}

UpdateStep openNewFile(const std::string& path, const std::string& name, mode_t mode, int& fd) {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
        return UpdateStep();
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && lstat(path.c_str(), &status) == 0)
        return UpdateStep::refused(
            S_ISDIR(status.st_mode)
                ? "the archive holds " + quotedName(name) + " both as a file and as a folder"
                : "the archive holds " + quotedName(name) + " more than once");
    return UpdateStep::failed(because(path, error));
}

class Unpacker {
public:
    Unpacker(zip_t* archive, const std::string& staging, int64_t limit)
        : archive_(archive), staging_(staging), limit_(limit) {}

    UpdateStep entry(zip_uint64_t index) {
        const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
        if (raw == nullptr)
            return UpdateStep::refused("its entry number " + std::to_string(index + 1) +
                                       " has no name");
        const std::string name = raw;
        std::vector<std::string> pieces;
        bool folder = false;
        if (!splitName(name, pieces, folder))
            return UpdateStep::refused("the entry " + quotedName(name) +
                                       " has an empty, '.' or '..' piece in its name");
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive_, index, 0, &system, &attributes);
        const uint32_t mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
        folder = folder || (mode & kFileTypeMask) == kFolderType;

        std::string below;
        for (size_t i = 0; i < pieces.size(); ++i) {
            below += (i == 0 ? "" : "/") + pieces[i];
            if (i + 1 == pieces.size() && !folder)
                break;
            UpdateStep step = makeFolder(staging_ + "/" + below, below);
            if (!step.ok())
                return step;
        }
        if (folder)
            return UpdateStep();
        const mode_t permissions = (mode & 0777) != 0 ? (mode & 0777) : 0666;
        return file(index, below, staging_ + "/" + below, permissions);
    }

private:
    UpdateStep
    file(zip_uint64_t index, const std::string& name, const std::string& path, mode_t permissions) {
        int fd = -1;
        UpdateStep step = openNewFile(path, name, permissions, fd);
        if (!step.ok())
            return step;
        step = copy(index, name, path, fd);
        zip_stat_t stat;
        if (step.ok() && zip_stat_index(archive_, index, 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_MTIME) != 0) {
            const timespec times[2] = {{stat.mtime, 0}, {stat.mtime, 0}};
            futimens(fd, times);
        }
        if (close(fd) != 0 && step.ok())
            return UpdateStep::failed(because(path, errno));
        return step;
    }

    UpdateStep copy(zip_uint64_t index, const std::string& name, const std::string& path, int fd) {
        ArchiveFile entry(zip_fopen_index(archive_, index, 0));
        if (!entry)
            return UpdateStep::refused("the entry " + quotedName(name) + " cannot be read (" +
                                       zip_strerror(archive_) + ")");
        zip_stat_t declared;
        zip_stat_init(&declared);
        zip_stat_index(archive_, index, 0, &declared);
        zip_uint64_t inflated = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(entry.get(), piece_, sizeof piece_);
            if (got < 0)
                return UpdateStep::refused("the entry " + quotedName(name) + " is damaged (" +
                                           zip_file_strerror(entry.get()) + ")");
            if (got == 0)
                return inflated == declared.size
                           ? UpdateStep()
                           : UpdateStep::refused("the entry " + quotedName(name) + " holds " +
                                                 std::to_string(inflated) + " bytes, not the " +
                                                 std::to_string(declared.size) + " it declares");
            inflated += static_cast<zip_uint64_t>(got);
            written_ += got;
            if (written_ > limit_)
                return UpdateStep::refused("its entries unpack to more than the limit of " +
                                           std::to_string(limit_) + " bytes (the entry " +
                                           quotedName(name) + " went past it)");
            if (!Platform::writeAll(fd, piece_, static_cast<size_t>(got)))
                return UpdateStep::failed(because(path, errno));
        }
    }

    zip_t* archive_;
    const std::string& staging_;
    int64_t limit_;
    int64_t written_ = 0;
    char piece_[kPieceSize];
};

} // namespace

UpdateStep unpackUpdateArchive(const char* bytes,
                               int32_t size,
                               const std::string& staging,
                               int64_t sizeLimit) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes, static_cast<zip_uint64_t>(size), 0, &error);
    Archive archive(source == nullptr
                        ? nullptr
                        : zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        if (source != nullptr)
            zip_source_free(source);
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return UpdateStep::refused("it cannot be read as a zip archive (" + why + ")");
    }
    zip_error_fini(&error);
    auto unpacker = std::make_unique<Unpacker>(archive.get(), staging, sizeLimit);
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        UpdateStep step = unpacker->entry(static_cast<zip_uint64_t>(i));
        if (!step.ok())
            return step;
    }
    return UpdateStep();
}

} // namespace Brenn
