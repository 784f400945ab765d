// File services: replacing a file's contents so that a failure never loses the old file.
//
// Plain functions; safe to call from several threads for different paths.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

// Writes `bytes` to a new temporary file in the folder of `path` and renames it over `path`
// once everything is on disk. Returns false (and leaves `path` as it was, removing the
// temporary file) when any step fails: the folder is not writable, the disk is full, the
// rename is refused. A replaced file keeps its permission bits; a new one gets 0666 less the
// umask, as a plain create would. A symbolic link stays: the file it leads to is replaced.
bool replaceFile(const std::string& path, const char* bytes, size_t count);

} // namespace Platform
