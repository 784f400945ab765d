// Unpacking a profile update into its staging folder, in this process: the bytes written are
// counted as they are inflated, so an archive whose entries declare little and inflate to much
// is stopped at the limit instead of filling the disk. Only regular files and folders are ever
// made, whatever an entry's attributes or extra fields say; a name is taken apart into pieces,
// and an empty, "." or ".." piece, a name given twice, or a name that is both a file and a
// folder refuses the archive. File modes come from the archive (less the umask), as do the
// times of the files.
//
// Plain function; safe on any thread for different folders.
#pragma once

#include "net/UpdateStaging.h"

#include <cstdint>
#include <string>

namespace Brenn {

// The most files and folders one update may make.
constexpr int64_t kUpdateMostMade = 100000;

// Unpacks the archive `bytes` into the empty folder `staging`. Refused when the archive cannot
// be read, an entry is damaged (its check sum does not match), a name is refused (above), more
// than `sizeLimit` bytes in all come out or more than `mostMade` files and folders would be
// made; Failed when a file cannot be written (a full disk). An entry that inflates to another
// size than it declares is refused once it ends; the limit stops it sooner. What was written
// stays in `staging` for its owner to remove.
UpdateStep unpackUpdateArchive(const char* bytes,
                               int32_t size,
                               const std::string& staging,
                               int64_t sizeLimit,
                               int64_t mostMade = kUpdateMostMade);

} // namespace Brenn
