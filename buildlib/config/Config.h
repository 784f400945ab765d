// Config: the tool-wide settings kept in $VELORADIR/bin/config.xml (default folders and
// libraries of every build, file-type associations, the chosen phone, automatic update checks).
// Brenn::ConfigParser makes one; ProjectManager owns it for the rest of the run and hands out
// pointers to it. Not safe to share between threads.
#pragma once

#include "util/String.h"
#include "util/Vector.h"

#include <cstdint>

namespace Brenn {
class CommandExecutor;
}

// A file-type association: files whose extension (no dot) is `extension` open with the
// command-line template `cmdLine` ("%file", "%line"; see fileTypeCommandLine()).
struct FileAssociation {
    VLUtil::String extension;
    VLUtil::String cmdLine;
};

class Config {
public:
    VLUtil::Vector<VLUtil::String> includeDirectories;
    VLUtil::Vector<VLUtil::String> libraryDirectories;
    VLUtil::Vector<VLUtil::String> defaultLibraries;
    VLUtil::Vector<FileAssociation> fileTypes;
    VLUtil::String phoneAddress;
    int32_t phonePort = 0;
    bool autoUpdates = false;

    // The file text exactly as save() writes it.
    VLUtil::String toXml() const;

    // Replaces the file at `path` with toXml() (Platform::replaceFile). The text goes to a
    // temporary file in the same folder first, so a failed write (full disk, no right to write)
    // returns false and leaves the old file whole; a folder that takes no new file gets the file
    // written in place. A failure is shown as "Could not write the configuration to <path>"
    // through `executor` (on standard output without one).
    [[nodiscard]] bool save(const VLUtil::String& path,
                            Brenn::CommandExecutor* executor = nullptr) const;
};

namespace Brenn {

// The command line that opens `fileName` at `line` with the program associated with its
// extension (or the "*profile" association when `isProfile`), or "" when there is none.
// The first association whose extension matches, ignoring ASCII case, wins.
VLUtil::String fileTypeCommandLine(const Config& config,
                                   const VLUtil::String& fileName,
                                   int32_t line,
                                   bool isProfile);

// Byte-wise ASCII toupper.
VLUtil::String toUpperCase(const VLUtil::String& text);

} // namespace Brenn
