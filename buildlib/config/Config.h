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
    // How many tools a build may run at once; 0 means one per online core.
    int32_t jobs = 0;
    // The file's Jobs text when it was no jobs value ("lots"); jobs is then 0. "" otherwise.
    VLUtil::String unreadJobs;
    // The program put in front of every compile command line (such as "ccache"); "" for none.
    VLUtil::String compilerLauncher;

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

// The environment variables that set the build's jobs and compiler launcher for one run; they
// win over the file's values and lose to vlbuild's options. A launcher variable that is set but
// empty means no launcher.
inline constexpr char kJobsVariable[] = "VELORA_JOBS";
inline constexpr char kLauncherVariable[] = "VELORA_COMPILER_LAUNCHER";
// The largest jobs value taken; more would only exhaust descriptors and processes.
inline constexpr int32_t kMaxJobs = 1024;

// Reads a jobs value: decimal digits only, 0 to kMaxJobs. False for anything else.
bool parseJobs(const VLUtil::String& text, int32_t* jobs);
// `jobs`, with 0 (or less) turned into the number of online cores.
int32_t effectiveJobs(int32_t jobs);

// The jobs and launcher a build uses by the file's settings and the environment variables
// above. False, with `*error` telling why, when VELORA_JOBS holds no valid value, or when it is
// unset and the file's Jobs held none (`settings` then has one job per core).
struct BuildSettings {
    int32_t jobs = 0;
    VLUtil::String compilerLauncher;
};
bool buildSettings(const Config& config, BuildSettings* settings, VLUtil::String* error);

// Byte-wise ASCII toupper.
VLUtil::String toUpperCase(const VLUtil::String& text);

} // namespace Brenn
