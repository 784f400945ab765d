// The first check of a downloaded profile update, on its central directory alone, before
// anything is written. It cannot tell everything (what an entry inflates to, what a damaged
// entry holds): UpdateUnpack and UpdateStaging check what is written. Info-ZIP's unzip, which
// once unpacked updates, creates symbolic links as an archive describes them (from the
// attributes or from a Unix extra field), and a link leading out of the folder lets a later
// write (this update or the next) land anywhere. An archive is refused when any entry
// - is a symbolic link (in its attributes or in its Unix extra field) or anything else that is
//   neither a file nor a folder,
// - has the name of an entry before it,
// - has an absolute name ("/x", "\x", "C:x") or a ".." piece, in its name or in the Unicode
//   name that unzip prefers when the archive carries one,
// - lies outside the profile database folder "profiles/" (the update carries a profile
//   database; an entry such as "bin/unzip" would replace a program the next update runs),
// - or when the directory cannot be read unambiguously (no end record, data before the archive,
//   multi-disk or 64-bit archives, records that do not add up),
// - or when the entries declare more bytes in all than the caller's limit: a few megabytes of
//   archive can unpack to gigabytes.
// Pure function over bytes; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Brenn {

// The folder every entry must lie in, with its separator.
constexpr char kUpdateFolder[] = "profiles/";

// True when the archive may be unpacked; otherwise false with `problem` saying why (naming the
// entry when one is at fault). `declaredBytes` is the sum of the entries' uncompressed sizes as
// far as the directory was read; more than `sizeLimit` refuses the archive.
bool checkUpdateArchive(const char* bytes,
                        int32_t size,
                        int64_t sizeLimit,
                        int64_t& declaredBytes,
                        std::string& problem);

} // namespace Brenn
