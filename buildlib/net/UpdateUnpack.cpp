/*
 * Turns a zip archive held in memory into files and folders below a staging folder.
 * unpackUpdateArchive opens the bytes through the loaded zip library and hands the entries, in
 * archive order, to a single Unpacker, which splits each name, makes the folders on its path and
 * streams the content into a new file. The totals of bytes and of things made live in that
 * Unpacker and run across the entries, so one instance must serve the whole archive. The first
 * step that is not ok ends the work: Refused blames the archive, Failed the machine.
 */
#include "net/UpdateUnpack.h"

#include "net/ZipLibrary.h"
#include "platform/File.h"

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
// The walk and the move name each folder by its whole path, and each path is looked up from the
// top: a name n folders deep costs n paths of up to n pieces. An archive of 4 MB, 1,000 names
// each 1,000 folders deep, took 11 minutes and 2 GB of memory; the profile database goes a few
// folders deep.
constexpr size_t kDeepest = 32;
// The type bits of a Unix mode: 0040755 masked gives 0040000, a folder, while 0100644 gives
// 0100000, a regular file.
constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kFolderType = 0040000;

// Discarding drops the handle without writing anything back. unique_ptr does not call this for a
// null archive, so a failed open needs no special case.
struct ZipCloser {
    const ZipLibrary* zip;
    void operator()(zip_t* archive) const { zip->discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    const ZipLibrary* zip;
    void operator()(zip_file_t* file) const { zip->fclose(file); }
};
using ArchiveFile = std::unique_ptr<zip_file_t, FileCloser>;

std::string quotedName(const std::string& name) { return "'" + name + "'"; }

std::string because(const std::string& path, int error) {
    return path + " could not be written (" + std::strerror(error) + ")";
}

// unzip takes "\" as a separator too, for archives made on other systems.
bool splitName(const std::string& name, std::vector<std::string>& pieces, bool& folder) {
    pieces.clear();
    // A separator at the end marks a folder and is left out of the split: "profiles/a/" has 11
    // characters, so end is 10 and the pieces are "profiles" and "a".
    folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    const size_t end = folder ? name.size() - 1 : name.size();
    size_t start = 0;
    // Because end itself is included, an empty last piece is still seen: "a//" has end 2, and the
    // round starting at 2 finds nothing before it. An empty name fails the same way in the first
    // round.
    while (start <= end) {
        size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string::npos || stop > end)
            stop = end;
        std::string piece = name.substr(start, stop - start);
        // The pieces are later joined below the staging folder, so "profiles/../../x" must not
        // climb out of it. A leading separator gives an empty first piece, which refuses absolute
        // names.
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        pieces.push_back(piece);
        start = stop + 1;
    }
    return !pieces.empty();
}

// `name` is the folder's own name in the archive, as far as its path goes. `made` is true
// when the folder is new.
UpdateStep makeFolder(const std::string& path, const std::string& name, bool& made) {
    made = mkdir(path.c_str(), 0777) == 0;
    if (made)
        return UpdateStep();
    const int error = errno;
    struct stat status {};
    // An existing folder is the ordinary case, since entries share parents: it is accepted with
    // made left false, so that it is not counted again. Anything else at the path was written by
    // an earlier entry.
    if (error == EEXIST && lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return UpdateStep();
        return UpdateStep::refused("the archive holds " + quotedName(name) +
                                   " both as a file and as a folder");
    }
    return UpdateStep::failed(because(path, error));
}

UpdateStep openNewFile(const std::string& path, const std::string& name, mode_t mode, int& fd) {
    // O_EXCL makes a repeated name fail with EEXIST instead of overwriting the first file.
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

// Holds the state shared by the entries of one archive. It owns neither the library, the archive
// nor the staging path, which is kept by reference, so all three must outlive it.
class Unpacker {
public:
    Unpacker(const ZipLibrary& zip,
             zip_t* archive,
             const std::string& staging,
             int64_t limit,
             int64_t mostMade)
        : zip_(zip), archive_(archive), staging_(staging), limit_(limit), mostMade_(mostMade) {}

    UpdateStep entry(zip_uint64_t index) {
        const char* raw = zip_.get_name(archive_, index, ZIP_FL_ENC_RAW);
        if (raw == nullptr)
            return UpdateStep::refused("its entry number " + std::to_string(index + 1) +
                                       " has no name");
        const std::string name = raw;
        std::vector<std::string> pieces;
        bool folder = false;
        if (!splitName(name, pieces, folder))
            return UpdateStep::refused("the entry " + quotedName(name) +
                                       " has an empty, '.' or '..' piece in its name");
        if (pieces.size() > kDeepest)
            return UpdateStep::refused("the entry " + quotedName(name) + " lies more than " +
                                       std::to_string(kDeepest) + " folders deep");
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_.file_get_external_attributes(archive_, index, 0, &system, &attributes);
        // Unix systems keep the mode in the upper 16 bits: 0x81A40000 gives 0100644. For other
        // systems the mode is 0, and only a trailing separator can then mark a folder.
        const uint32_t mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
        folder = folder || (mode & kFileTypeMask) == kFolderType;

        std::string below;
        for (size_t i = 0; i < pieces.size(); ++i) {
            // For the file "profiles/a/b" the rounds make "profiles" and "profiles/a", then the
            // last one stops with below holding the whole name. Parents are thus made even when
            // the archive has no entries for them.
            below += (i == 0 ? "" : "/") + pieces[i];
            if (i + 1 == pieces.size() && !folder)
                break;
            bool made = false;
            const std::string path = staging_ + "/" + below;
            UpdateStep step = makeFolder(path, below, made);
            if (step.ok() && made) {
                step = countMade(name);
                // A folder is counted only after mkdir has shown it to be new, so the one past the
                // limit already exists and has to go again.
                if (!step.ok())
                    rmdir(path.c_str()); // the limit holds for what stays as well
            }
            if (!step.ok())
                return step;
        }
        if (folder)
            return UpdateStep();
        // A file is counted before it is opened, so a refusal here leaves nothing to remove.
        UpdateStep counted = countMade(name);
        if (!counted.ok())
            return counted;
        // Only the nine permission bits are taken, so set-user-ID and similar bits are dropped. An
        // entry marked as a symbolic link also ends up here and becomes a regular file holding the
        // link's text.
        const mode_t permissions = (mode & 0777) != 0 ? (mode & 0777) : 0666;
        return file(index, below, staging_ + "/" + below, permissions);
    }

private:
    UpdateStep countMade(const std::string& name) {
        if (++made_ <= mostMade_)
            return UpdateStep();
        return UpdateStep::refused("it would make more than " + std::to_string(mostMade_) +
                                   " files and folders (the entry " + quotedName(name) +
                                   " went past that)");
    }

    UpdateStep
    file(zip_uint64_t index, const std::string& name, const std::string& path, mode_t permissions) {
        int fd = -1;
        UpdateStep step = openNewFile(path, name, permissions, fd);
        if (!step.ok())
            return step;
        // The descriptor was opened for writing as the file was made, so even a mode such as 0444
        // does not hinder the copy.
        step = copy(index, name, path, fd);
        zip_stat_t stat;
        if (step.ok() && zip_.stat_index(archive_, index, 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_MTIME) != 0) {
            // The times are set after the last write, which would otherwise change them again. A
            // failure here does not fail the update.
            const timespec times[2] = {{stat.mtime, 0}, {stat.mtime, 0}};
            futimens(fd, times);
        }
        // Some write errors only show at close, so its result counts, but an earlier problem is
        // the one reported.
        if (close(fd) != 0 && step.ok())
            return UpdateStep::failed(because(path, errno));
        return step;
    }

    UpdateStep copy(zip_uint64_t index, const std::string& name, const std::string& path, int fd) {
        ArchiveFile entry(zip_.fopen_index(archive_, index, 0), FileCloser{&zip_});
        if (!entry)
            return UpdateStep::refused("the entry " + quotedName(name) + " cannot be read (" +
                                       zip_.strerror(archive_) + ")");
        zip_stat_t declared;
        zip_.stat_init(&declared);
        zip_.stat_index(archive_, index, 0, &declared);
        zip_uint64_t inflated = 0;
        for (;;) {
            const zip_int64_t got = zip_.fread(entry.get(), piece_, sizeof piece_);
            if (got < 0)
                return UpdateStep::refused("the entry " + quotedName(name) + " is damaged (" +
                                           zip_.file_strerror(entry.get()) + ")");
            // A size that differs from the declared one is refused even when it is smaller.
            if (got == 0)
                return inflated == declared.size
                           ? UpdateStep()
                           : UpdateStep::refused("the entry " + quotedName(name) + " holds " +
                                                 std::to_string(inflated) + " bytes, not the " +
                                                 std::to_string(declared.size) + " it declares");
            inflated += static_cast<zip_uint64_t>(got);
            written_ += got;
            // Checked before the write, so the files never hold more than the limit together. With
            // a limit of 100,000 and full reads, the first 65,536 bytes are written and the next
            // piece, reaching 131,072, is refused unwritten.
            if (written_ > limit_)
                return UpdateStep::refused("its entries unpack to more than the limit of " +
                                           std::to_string(limit_) + " bytes (the entry " +
                                           quotedName(name) + " went past it)");
            if (!Platform::writeAll(fd, piece_, static_cast<size_t>(got)))
                return UpdateStep::failed(because(path, errno));
        }
    }

    const ZipLibrary& zip_;
    zip_t* archive_;
    const std::string& staging_;
    int64_t limit_;
    int64_t written_ = 0;
    // Within the depth limit 65,535 entries can still name two million folders, each a block of
    // disk and, on a slow disk, a minute's work for every hundred thousand.
    int64_t mostMade_;
    int64_t made_ = 0;
    char piece_[kPieceSize];
};

} // namespace

UpdateStep unpackUpdateArchive(const char* bytes,
                               int32_t size,
                               const std::string& staging,
                               int64_t sizeLimit,
                               int64_t mostMade) {
    std::string missing;
    const ZipLibrary* zip = zipLibrary(&missing);
    if (zip == nullptr)
        return UpdateStep::failed("the zip library could not be loaded (" + missing + ")");
    zip_error_t error;
    zip->error_init(&error);
    // The 0 leaves the buffer with the caller: the library reads straight from it, so the bytes
    // must stay valid until the archive is discarded on return.
    zip_source_t* source =
        zip->source_buffer_create(bytes, static_cast<zip_uint64_t>(size), 0, &error);
    Archive archive(source == nullptr
                        ? nullptr
                        : zip->open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error),
                    ZipCloser{zip});
    if (!archive) {
        // A successful open hands the source over to the archive; after a failed one it still
        // belongs to this function.
        if (source != nullptr)
            zip->source_free(source);
        // The text belongs to the error object, so it is copied before error_fini releases it.
        std::string why = zip->error_strerror(&error);
        zip->error_fini(&error);
        return UpdateStep::refused("it cannot be read as a zip archive (" + why + ")");
    }
    zip->error_fini(&error);
    // On the heap because the object contains the 64 KiB copy buffer. Declared after the archive,
    // it is destroyed before it.
    auto unpacker = std::make_unique<Unpacker>(*zip, archive.get(), staging, sizeLimit, mostMade);
    const zip_int64_t entries = zip->get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        UpdateStep step = unpacker->entry(static_cast<zip_uint64_t>(i));
        if (!step.ok())
            return step;
    }
    return UpdateStep();
}

} // namespace Brenn
