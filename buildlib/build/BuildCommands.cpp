/*
 * Builds the command lines for compiling, resource making and linking a project, without running
 * any of them. collectInputs sorts the project tree into sources, resource lists and assembly
 * files; compileCommand turns a source into an assembly file in the output folder, and linkCommand
 * takes those files together with the project's own assembly sources. Settings are read from the
 * project's properties and the configuration, and paths pass through quoting helpers before they
 * enter a command. Switch groups end with a blank so that they can be joined directly.
 */
#include "build/BuildCommands.h"

#include "platform/Path.h"
#include "platform/Process.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace Brenn {

namespace {

// Walks the tree depth first, so each list keeps the order of the project tree. Any child that is
// not a source file is treated as a container and searched in turn.
void collect(const ProjectItem& item, const VLUtil::String& directory, BuildInputs& inputs) {
    for (const ProjectItem* child : item.getChildren()) {
        if (child->getType() == ProjectItem::SourcefileType) {
            const auto* file = static_cast<const Sourcefile*>(child);
            VLUtil::String location = file->getLocation(directory);
            switch (getFileType(file->getPath())) {
            case SourceFile:
                inputs.sources.add(location);
                break;
            case ResourceList:
                inputs.resourceLists.add(location);
                break;
            case AssemblerFile:
                inputs.assemblySources.add(location);
                break;
            // Files of any other type stay in the project but take no part in the build.
            default:
                break;
            }
        } else {
            collect(*child, directory, inputs);
        }
    }
}

// The pieces of a list setting but the empty ones: Visual C++ ends lists with the separator
// ("inc;"), and an empty piece would make a bare "-I" that takes the next switch as its folder.
VLUtil::Vector<VLUtil::String> split(const VLUtil::String& text, const char* separator) {
    VLUtil::Vector<VLUtil::String> pieces;
    if (text.isEmpty())
        return pieces;
    VLUtil::stringsplit(text, separator, pieces);
    // Runs from the end so that removing a piece does not shift the ones still to be looked at:
    // "inc;;lib;" leaves "inc" and "lib".
    for (int32_t i = pieces.size() - 1; i >= 0; --i) {
        if (pieces[i].isEmpty())
            pieces.remove(i);
    }
    return pieces;
}

// A folder or file setting (of the project or of the configuration) as a tool argument.
// Settings made on Windows write ".\inc\sub" and "lib\extra.a"; like the source paths, the
// setting names a location here with "/" (the stored text stays as it was read).
VLUtil::String settingPath(const VLUtil::String& path) { return toolPath(VLUtil::toSlashes(path)); }

// `prefix` and the path of each non-empty entry, each followed by a blank.
VLUtil::String pathSwitches(const char* prefix, const VLUtil::Vector<VLUtil::String>& paths) {
    // With an empty prefix this yields plain file arguments, which linkCommand uses for the
    // default libraries. The prefix stays outside any quotes, as only the path is quoted.
    VLUtil::String switches;
    for (const VLUtil::String& path : paths) {
        if (!path.isEmpty())
            switches += prefix + settingPath(path) + " ";
    }
    return switches;
}

} // namespace

// The match is exact: an empty value, "True" or "yes" counts as off.
bool isSwitchOn(const VLUtil::String& value) { return value == "true" || value == "1"; }

// An empty path comes back empty and so adds no argument. Where an empty argument has to stay
// visible to the tool, linkCommand uses quoted() instead.
VLUtil::String toolPath(const VLUtil::String& path) {
    if (path.isEmpty())
        return path;
    return Platform::quoteArgumentIfNeeded(path.c_str()).c_str();
}

static VLUtil::String quoted(const VLUtil::String& path) {
    return Platform::quoteArgument(path.c_str()).c_str();
}

VLUtil::String makeFolderCommand(const VLUtil::String& folder) {
    return "mkdir -p " + quoted(folder);
}

VLUtil::String copyCommand(const VLUtil::String& from, const VLUtil::String& to) {
    return "cp -f " + quoted(from) + " " + quoted(to);
}

BuildInputs collectInputs(const Project& project) {
    BuildInputs inputs;
    // A project without a root gives empty lists, not an error.
    if (project.getRoot() != nullptr)
        collect(*project.getRoot(), project.getDirectory(), inputs);
    return inputs;
}

BuildPaths buildPaths(const Project& project) {
    BuildPaths paths;
    paths.projectDirectory = project.getDirectory();
    // The output paths are made absolute, so they do not depend on the folder a command runs in;
    // projectDirectory keeps the project's own form. A project in "/work/app" gets
    // "/work/app/Output/program".
    std::string full = Platform::absolutePath(project.getDirectory().c_str());
    if (full.empty() || full.back() != '/')
        full += '/';
    paths.outputFolder = VLUtil::String(full.c_str()) + "Output";
    paths.programFile = paths.outputFolder + "/program";
    paths.resourceFile = paths.outputFolder + "/resources";
    return paths;
}

// Accepts both separators, because project files may carry Windows paths. The folder is cut off
// before the dot is looked for, so a dot in a folder name does no harm: "v1.2/main" gives "main".
// Only the last extension goes: "src\gui.main.cpp" gives "gui.main".
VLUtil::String sourceBaseName(const VLUtil::String& path) {
    int32_t slash = path.findLastOf('/');
    int32_t backslash = path.findLastOf('\\');
    int32_t last = slash > backslash ? slash : backslash;
    VLUtil::String name = last >= 0 ? path.substr(last + 1) : path;
    int32_t dot = name.findLastOf('.');
    return dot >= 0 ? name.substr(0, dot) : name;
}

// The paths are worked out once here, so a later change of the project's directory does not reach
// this object.
BuildCommands::BuildCommands(Project& project,
                             const Config& config,
                             const VLUtil::String& kitFolder)
    : project_(project), config_(config), kitFolder_(kitFolder), paths_(buildPaths(project)) {}

VLUtil::String BuildCommands::compilerSwitches() {
    // -S stops the compiler after it has written assembly, which is the form the linker step takes
    // as input.
    VLUtil::String switches = "-S -O2 -Wno-unused-parameter ";
    if (isSwitchOn(project_.getProperty("Werror")))
        switches += "-Werror ";
    if (isSwitchOn(project_.getProperty("Wall")))
        switches += "-Wall ";
    if (isSwitchOn(project_.getProperty("Wextra")))
        switches += "-Wextra -Wwrite-strings ";
    return switches;
}

VLUtil::String BuildCommands::includeSwitches() {
    VLUtil::String switches;
    // The configuration's folders come first, and the compiler searches -I folders in order, so a
    // header there wins over one of the same name in the project's additional folders.
    if (!isSwitchOn(project_.getProperty("ignoreDefaultIncludeDirectories")))
        switches += pathSwitches("-I", config_.includeDirectories);
    return switches +
           pathSwitches("-I", split(project_.getProperty("additionalIncludeDirectories"), ";"));
}

VLUtil::String BuildCommands::defineSwitches() {
    // `extraCmd` is inserted as it stands, without quoting, so it can hold several switches.
    return "-DVLPIP " + project_.getProperty("extraCmd");
}

VLUtil::String BuildCommands::resourceCommand(const VLUtil::Vector<VLUtil::String>& resourceLists) {
    VLUtil::String command = "vmlinker " + project_.getProperty("extraResourcer") + " -R " +
                             toolPath(paths_.resourceFile) + " ";
    for (const VLUtil::String& list : resourceLists)
        command += " " + toolPath(list);
    return command;
}

VLUtil::String BuildCommands::assemblyFile(const VLUtil::String& source) const {
    return paths_.outputFolder + "/" + sourceBaseName(source) + ".s";
}

// Commands are remembered by the exact source path, and the switches by the object. Settings
// changed after the first call therefore have no effect here; a new build needs a new
// BuildCommands.
VLUtil::String BuildCommands::compileCommand(const VLUtil::String& source) {
    auto known = compileCommands_.find(source.c_str());
    if (known != compileCommands_.end())
        return known->second;
    if (!switchesMade_) {
        // The same for every source: worked out once per build.
        compilerSwitches_ = compilerSwitches();
        includeSwitches_ = includeSwitches();
        defineSwitches_ = defineSwitches();
        switchesMade_ = true;
    }
    // The result goes to assemblyFile(source), the same name a caller has to pass to linkCommand.
    // The three switch groups follow each other without added blanks because the first two are
    // empty or end with one.
    VLUtil::String command = toolPath(kitFolder_ + "/bin/xgcc") + " -g -o " +
                             toolPath(assemblyFile(source)) + " " + compilerSwitches_ +
                             includeSwitches_ + defineSwitches_ + " " + toolPath(source);
    compileCommands_.emplace(source.c_str(), command);
    return command;
}

VLUtil::String BuildCommands::linkCommand(const VLUtil::Vector<VLUtil::String>& assemblyFiles,
                                          const VLUtil::Vector<VLUtil::String>& assemblySources) {
    VLUtil::String command = "vmlinker  " + project_.getProperty("extraLinker") + " ";
    if (!isSwitchOn(project_.getProperty("ignoreDefaultLibraryDirectories")))
        command += pathSwitches("-s", config_.libraryDirectories);
    // The project's library folders follow the configuration's, in the same order as the include
    // folders.
    command += pathSwitches("-s", split(project_.getProperty("additionalLibraryDirectories"), ";"));
    if (project_.getProperty("deadCodeElim") == "true")
        command += "-elim ";
    // "lib" writes a library to the configured path and "app" the program file in the output
    // folder; any other value adds no output switch.
    VLUtil::String configType = project_.getProperty("configType");
    if (configType == "lib") {
        // An empty path stays an (empty) argument: left out, it would let the linker take the
        // first assembly file as the library to write, and report success.
        VLUtil::String library = project_.getProperty("outputPath");
        command += "-L " + (library.isEmpty() ? quoted(library) : settingPath(library)) + " ";
    } else if (configType == "app")
        command += "-B " + toolPath(paths_.programFile) + " ";
    // Compiled files come before the project's own assembly sources, and the libraries follow
    // both.
    for (const VLUtil::String& file : assemblyFiles)
        command += toolPath(file) + "  ";
    for (const VLUtil::String& file : assemblySources)
        command += toolPath(file) + " ";
    // A library is built without the default libraries, whatever the ignore setting says; the
    // additional dependencies below are still added.
    if (!isSwitchOn(project_.getProperty("ignoreDefaultLibraries")) && configType != "lib")
        command += pathSwitches("", config_.defaultLibraries);
    for (const VLUtil::String& library :
         split(project_.getProperty("additionalDependencies"), " ")) {
        // This one name is dropped wherever it stands in the list; the comparison is exact, so the
        // same name with a folder in front is passed on.
        if (library != "VLLib.lib")
            command += settingPath(library) + " ";
    }
    return command;
}

// Names the same program file as an "app" link, but with rebuild.s from the project directory as
// its single input. Neither the library settings nor `configType` play a part.
VLUtil::String BuildCommands::deadCodeCommand() {
    return "vmlinker -no-verify " + project_.getProperty("extraLinker") + " -B " +
           toolPath(paths_.programFile) + " " + toolPath(paths_.projectDirectory + "/rebuild.s");
}

} // namespace Brenn
