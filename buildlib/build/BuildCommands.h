// The command lines of a build, worked out from the project, the configuration and the kit
// folder without running anything, so that they can be checked one by one. The build driver
// (ProjectManager::build and the packagers) runs them in order.
//
// Paths are quoted with Platform::quoteArgument in the file commands (mkdir, cp), always;
// in the tool commands only when they hold a blank or a double quote, so that ordinary paths
// read as they are and no path can split into further arguments. The project's source paths,
// its folder and file settings (additional include and library folders, additional
// dependencies, the library's outputPath) and the configuration's include folders, library
// folders and default libraries have every "\" turned into "/", as settings written on Windows
// store them with "\".
//
// Plain functions; the project is read (a missing property is added empty, as reading a
// property does), nothing is kept.
#pragma once

#include "config/Config.h"
#include "project/Project.h"
#include "util/String.h"
#include "util/Vector.h"

#include <string>
#include <unordered_map>

namespace Brenn {

// "true" or "1".
bool isSwitchOn(const VLUtil::String& value);

// A path as a tool argument: as it is, or quoted when it would not split back into itself.
VLUtil::String toolPath(const VLUtil::String& path);

// The file commands standing in for the command interpreter's mkdir and copy.
VLUtil::String makeFolderCommand(const VLUtil::String& folder);
VLUtil::String copyCommand(const VLUtil::String& from, const VLUtil::String& to);

// The project's files by kind, depth-first in tree order, each as its location (project folder
// + stored path with "\" read as "/").
struct BuildInputs {
    VLUtil::Vector<VLUtil::String> sources;
    VLUtil::Vector<VLUtil::String> resourceLists;
    VLUtil::Vector<VLUtil::String> assemblySources;
};
BuildInputs collectInputs(const Project& project);

struct BuildPaths {
    VLUtil::String projectDirectory; // as the project holds it, ending with a separator
    VLUtil::String outputFolder;     // absolute project folder + "Output"
    VLUtil::String programFile;      // outputFolder + "/program"
    VLUtil::String resourceFile;     // outputFolder + "/resources"
};
BuildPaths buildPaths(const Project& project);

// The part of `path` after its last "/" or "\", up to its last "." (the whole name without one).
VLUtil::String sourceBaseName(const VLUtil::String& path);

class BuildCommands {
public:
    BuildCommands(Project& project, const Config& config, const VLUtil::String& kitFolder);

    const BuildPaths& paths() const { return paths_; }

    // "-S -O2 -Wno-unused-parameter " and the warning switches the project turns on.
    VLUtil::String compilerSwitches();
    // "-I<folder> " for the configuration's folders (unless ignored), then the project's own.
    VLUtil::String includeSwitches();
    // "-DVLPIP " followed by the project's extra compiler switches.
    VLUtil::String defineSwitches();
    VLUtil::String resourceCommand(const VLUtil::Vector<VLUtil::String>& resourceLists);
    // The assembly file a source compiles to: outputFolder + "/" + base + ".s".
    VLUtil::String assemblyFile(const VLUtil::String& source) const;
    // Worked out once per source: a build asks for it up to three times (is it up to date,
    // the compilation database, the compile).
    VLUtil::String compileCommand(const VLUtil::String& source);
    VLUtil::String linkCommand(const VLUtil::Vector<VLUtil::String>& assemblyFiles,
                               const VLUtil::Vector<VLUtil::String>& assemblySources);
    VLUtil::String deadCodeCommand();

private:
    Project& project_;
    const Config& config_;
    VLUtil::String kitFolder_;
    BuildPaths paths_;
    VLUtil::String compilerSwitches_;
    VLUtil::String includeSwitches_;
    VLUtil::String defineSwitches_;
    bool switchesMade_ = false;
    std::unordered_map<std::string, VLUtil::String> compileCommands_;
};

} // namespace Brenn
