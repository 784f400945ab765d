// File services: reading a file without ever waiting on something that is not one, and
// replacing a file's contents so that a failure never loses the old file.
//
// Plain functions; safe to call from several threads for different paths.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

// Why a file could not be read. `error` is the errno of the failing call for CannotOpen and
// CannotRead, else 0.
struct ReadProblem {
    enum Kind { None, CannotOpen, NotRegularFile, TooLarge, CannotRead };
    Kind kind = None;
    int error = 0;
    unsigned type = 0; // for NotRegularFile: the file type bits (S_IFMT) of what was found

    // A short English phrase for a log or a message: "is a folder", "is a named pipe",
    // "No such file or directory", ...
    std::string text() const;
};

// Opens `path` for reading and returns the descriptor (close-on-exec, blocking reads), or -1
// with `*why` filled (when given). Anything that is not a regular file after following links
// (a folder, a named pipe, a device, a socket) is refused without reading a byte (a device is
// not even opened); the open itself never waits, so a pipe with no writer cannot stop the
// caller. The caller owns the descriptor. For readers that stream a file in pieces;
// readRegularFile serves the others.
[[nodiscard]] int openRegularFile(const std::string& path, ReadProblem* why = nullptr);

// Reads the regular file `path` (as openRegularFile opens it) into `bytes`, at most `limit`
// bytes. Returns true when the whole file was read. Returns false with `*why` filled (when
// given) when it cannot be opened, is not a regular file, cannot be read, or holds more than
// `limit` bytes (TooLarge; `bytes` then holds its first `limit` bytes). Otherwise `bytes` is
// empty on false. The bound also holds for regular files whose size says nothing (those under
// /proc).
[[nodiscard]] bool readRegularFile(const std::string& path,
                                   size_t limit,
                                   std::string& bytes,
                                   ReadProblem* why = nullptr);

// As readRegularFile, for readers that want only the start of a file (a first line): a file
// longer than `limit` is no failure, `bytes` holds its first `limit` bytes.
[[nodiscard]] bool readRegularFileHead(const std::string& path,
                                       size_t limit,
                                       std::string& bytes,
                                       ReadProblem* why = nullptr);

// As readRegularFileHead, for a `path` relative to the open folder `folder` (a descriptor, or
// AT_FDCWD): only the rest of the path is looked up, which counts for a reader of thousands of
// small files in a few folders.
[[nodiscard]] bool readRegularFileHeadAt(int folder,
                                         const std::string& path,
                                         size_t limit,
                                         std::string& bytes,
                                         ReadProblem* why = nullptr);

// Writes `bytes` to a new temporary file in the folder of `path` and renames it over `path`
// once everything is on disk. A replaced file keeps its permission bits; a new one gets 0666
// less the umask, as a plain create would. A symbolic link stays: the file it leads to is
// replaced. Returns false (and leaves `path` as it was, removing the temporary file) when a
// step fails: the disk is full, the rename is refused, the file does not exist and cannot be
// made.
//
// A folder that does not let the temporary file be made (not writable, read-only mount) while
// the file itself is writable gets the file written in place instead: overwritten from the
// start, cut to the new length and synced. Only then can a failure in the middle (a full disk)
// leave the file holding part of the new text.
bool replaceFile(const std::string& path, const char* bytes, size_t count);

// `path` (relative to the folder `base`, which ends with a separator) with each piece spelled
// as it is on disk, for paths written on a system that ignores letter case: "Src\Main.C" for
// a file "src/main.c" gives "src\main.c". Separators, "." and ".." stay as written; a piece that
// exists as written is kept. When several names match a piece the first in byte order is
// taken. Returns false (and leaves `found` alone) when there is no such file in any case.
bool findIgnoringCase(const std::string& base, const std::string& path, std::string& found);

// Writes all `count` bytes to `fd`, going on after interruptions and short writes. False (errno)
// when a write fails.
bool writeAll(int fd, const char* bytes, size_t count);

} // namespace Platform
