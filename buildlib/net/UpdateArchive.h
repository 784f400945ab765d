// The safety check of a downloaded profile update before it is unpacked into the installation
// folder. The kit's unzip neutralises "../" and leading "/" in entry names by itself, but it
// creates symbolic links as the archive describes them, and a link leading out of the folder
// lets a later write (this update or the next) land anywhere. So the central directory is read
// here, as unzip reads it, and an archive is refused when any entry
// - is a symbolic link,
// - has an absolute name ("/x", "\x", "C:x") or a ".." piece, in its name or in the Unicode
//   name that unzip prefers when the archive carries one,
// - or when the directory cannot be read unambiguously (no end record, data before the archive,
//   multi-disk or 64-bit archives, records that do not add up).
// Pure function over bytes; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Brenn {

// True when the archive may be unpacked; otherwise false with `problem` saying why (naming the
// entry when one is at fault).
bool checkUpdateArchive(const char* bytes, int32_t size, std::string& problem);

} // namespace Brenn
