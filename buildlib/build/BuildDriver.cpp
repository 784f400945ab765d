// The build driver, Java ME packaging and Symbian packaging.
#include "build/BuildDriver.h"

#include "build/BuildCommands.h"
#include "build/BuildSteps.h"
#include "build/CompileDatabase.h"
#include "build/DependencyLog.h"
#include "build/TemplateFile.h"
#include "project/DeviceSelection.h"

#include "platform/File.h"
#include "platform/Process.h"
#include "util/Paths.h"
#include "util/Text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

VLUtil::String kitFolder() { return VLUtil::getEnv("VELORADIR"); }

void show(Brenn::CommandExecutor* executor, const VLUtil::String& text) {
    Brenn::showReport(executor, text);
}

// A project name becomes a file name in the output folders; one that could name another
// folder is refused.
bool isPlainFileName(const VLUtil::String& name) {
    if (name == "." || name == "..")
        return false;
    for (int32_t i = 0; i < name.length(); ++i) {
        if (name[i] == '/' || name[i] == '\\')
            return false;
    }
    return true;
}

// A runtime path (runtime.txt, which comes with a possibly downloaded profile database) names
// a folder inside the kit: relative, without ".." pieces. Anything else could make the copies
// read outside the kit and write the package's files outside the output folder (with the last
// piece "..", into the project folder itself).
bool isKitRuntime(const VLUtil::String& runtime) {
    VLUtil::String path = VLUtil::toSlashes(runtime);
    if (!path.isEmpty() && path[0] == '/')
        return false;
    VLUtil::Vector<VLUtil::String> pieces;
    VLUtil::stringsplit(path, "/", pieces);
    for (const VLUtil::String& piece : pieces) {
        if (piece == "..")
            return false;
    }
    return true;
}

bool isValidUid(const VLUtil::String& uid) {
    if (uid.length() != 10 || uid[0] != '0' || uid[1] != 'x')
        return false;
    for (int32_t i = 2; i < 10; ++i) {
        char c = uid[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

VLUtil::String manifestText(const VLUtil::String& name) {
    return "Manifest-Version: 1.0\n"
           "MIDlet-Vendor: Glimmerfold\n"
           "MIDlet-Name: " +
           name + "\nMIDlet-1: " + name + " , " + name +
           ".png, VLMidlet\n"
           "MIDlet-Version: 1.0\n"
           "MicroEdition-Configuration: CLDC-1.1\n"
           "MicroEdition-Profile: MIDP-2.0\n";
}

// A runtime's files go into the package by a copy, which would wait for ever on a named pipe
// and never end on a device: an entry that is there but no regular file fails at once. A
// missing or unopenable file is left to the copy, whose exit code the build returns.
bool isCopyableFile(Brenn::CommandExecutor* executor, const VLUtil::String& path) {
    Platform::ReadProblem why;
    int fd = Platform::openRegularFile(path.c_str(), &why);
    if (fd >= 0)
        close(fd);
    if (fd >= 0 || why.kind != Platform::ReadProblem::NotRegularFile)
        return true;
    show(executor, "Can't read \"" + path + "\": " + why.text().c_str() + "\n");
    return false;
}

constexpr size_t kMaxTemplateBytes = 16 * 1024 * 1024;

int32_t fillTemplateFile(Brenn::CommandExecutor* executor,
                         const VLUtil::String& workFolder,
                         const char* name,
                         std::initializer_list<VLUtil::String> values) {
    VLUtil::String source = kitFolder() + "/profiles/runtimes/S60v3/LauncherTemplate/" + name;
    VLUtil::String target = workFolder + "/" + name;
    // A folder, a pipe or a device in the template's place cannot be read, and a template
    // of the kit is far below the bound; each failure is shown where the build's output is.
    std::string text;
    if (!Platform::readRegularFile(source.c_str(), kMaxTemplateBytes, text)) {
        show(executor, "Can't read \"" + source + "\"\n");
        return -1;
    }
    VLUtil::Vector<VLUtil::String> arguments;
    for (const VLUtil::String& value : values)
        arguments.add(value);
    std::string filled;
    if (!Brenn::fillTemplate(text, arguments, filled)) {
        show(executor,
             "Bad template \"" + source + "\": its conversions do not match its arguments\n");
        return -1;
    }
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
        show(executor, "Can't write \"" + target + "\"\n");
        return -1;
    }
    bool written = std::fwrite(filled.data(), 1, filled.size(), out) == filled.size();
    written = std::fclose(out) == 0 && written;
    if (!written) {
        show(executor, "Can't write \"" + target + "\"\n");
        return -1;
    }
    return 0;
}

} // namespace

namespace Brenn {

namespace {

int32_t countSteps(const BuildJob& job, const BuildInputs& inputs) {
    int32_t count = 2 + inputs.sources.size(); // the output folder, the compiles, the link
    if (!inputs.resourceLists.isEmpty())
        ++count;
    if (job.project.getProperty("deadCodeElim") == "true")
        ++count;
    if (job.project.getProperty("configType") != "lib")
        ++count;
    return count;
}

// A step after the compiles as the dependency log knows it: the files it writes, and where its
// tool writes what it read (DEPENDENCIES_OUTPUT; a tool that writes nothing there runs every
// time).
struct Recorded {
    DependencyLog& log;
    FileTimes& times;
    std::string key;
    std::vector<std::string> outputs;
    std::string dependencyFile;
};

// Runs `command` as the step `kind` (which writes `file`): announced, and not at all once a
// stop is requested. With `recorded`, a step whose record holds is announced and skipped.
int32_t runStep(const BuildJob& job,
                StepCounter& steps,
                BuildStepKind kind,
                const VLUtil::String& file,
                const VLUtil::String& command,
                Recorded* recorded = nullptr) {
    if (steps.stopRequested())
        return kBuildStopped;
    BuildStep step = steps.step(kind, file);
    uint64_t hash = hashText(command.c_str());
    step.upToDate =
        recorded != nullptr && recorded->log.holds(recorded->key, hash, recorded->times);
    steps.started(step);
    if (step.upToDate) {
        steps.finished(step, 0);
        return 0;
    }
    std::vector<std::string> environment;
    int64_t began = fileClockNow();
    if (recorded != nullptr) {
        recorded->log.drop(recorded->key);
        for (const std::string& output : recorded->outputs)
            recorded->times.forget(output);
        unlink(recorded->dependencyFile.c_str());
        environment.push_back("DEPENDENCIES_OUTPUT=" + recorded->dependencyFile);
    }
    int32_t result = runTool(job, command, environment);
    std::vector<std::string> inputs;
    if (recorded != nullptr && result == 0 && !steps.stopRequested() &&
        readDependencyFile(recorded->dependencyFile, runOptions(job).folder.c_str(), inputs))
        recorded->log.record(recorded->key, hash, recorded->outputs, inputs, began);
    if (recorded != nullptr)
        unlink(recorded->dependencyFile.c_str());
    // A tool that ended well in the moment of the stop still ends the build.
    if (result == 0 && steps.stopRequested())
        result = kBuildStopped;
    steps.finished(step, result);
    return result;
}

// runStep for the step `name` after the compiles, whose record holds `outputs`.
int32_t runRecordedStep(const BuildJob& job,
                        StepCounter& steps,
                        BuildStepKind kind,
                        const VLUtil::String& file,
                        const VLUtil::String& command,
                        CompileRecords& records,
                        const char* name,
                        std::vector<std::string> outputs) {
    Recorded recorded{records.log(),
                      records.times(),
                      std::string("step:") + name,
                      std::move(outputs),
                      records.stepDependencyFile(name)};
    return runStep(job, steps, kind, file, command, &recorded);
}

int32_t
package(const BuildJob& job, StepCounter& steps, const BuildInputs& inputs, DependencyLog* log) {
    if (steps.stopRequested())
        return kBuildStopped;
    BuildStep step = steps.step(BuildStepKind::Package, VLUtil::String());
    steps.started(step);
    int32_t result = job.project.getProperty("S60v3UID").isEmpty()
                         ? packageJavaMe(job, !inputs.resourceLists.isEmpty(), log)
                         : packageSymbian(job);
    if (result == 0 && steps.stopRequested())
        result = kBuildStopped;
    steps.finished(step, result);
    return result;
}

} // namespace

namespace {

// A file the tools name relative to the project folder, as a full path.
std::string inProjectFolder(const BuildJob& job, const VLUtil::String& path) {
    std::string name = VLUtil::toSlashes(path).c_str();
    if (!name.empty() && name[0] == '/')
        return name;
    return std::string(runOptions(job).folder.c_str()) + "/" + name;
}

// compile_commands.json beside the project file, from the compile command lines without the
// launcher (an editor runs the compiler itself). A folder that cannot take it is said, and
// the build goes on: the file serves editors only.
void writeCompileDatabase(const BuildJob& job,
                          BuildCommands& commands,
                          const VLUtil::Vector<VLUtil::String>& sources,
                          DependencyLog& log) {
    std::string directory = runOptions(job).folder.c_str();
    std::vector<CompileEntry> entries;
    std::vector<std::string> lines;
    std::string all = directory;
    for (const VLUtil::String& source : sources) {
        CompileEntry entry;
        entry.file = source.c_str();
        entry.output = commands.assemblyFile(source).c_str();
        lines.push_back(commands.compileCommand(source).c_str());
        all += "\n" + entry.file + "\n" + entry.output + "\n" + lines.back();
        entries.push_back(std::move(entry));
    }
    // A file the log says this build's text was written to, untouched since, is left as it
    // is: a build that changes nothing writes nothing.
    const std::string key = std::string("step:") + kCompileDatabaseName;
    const uint64_t hash = hashText(all);
    std::string file = inProjectFolder(job, kCompileDatabaseName);
    FileTimes times;
    if (log.holds(key, hash, times))
        return;
    log.drop(key);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].arguments = Platform::splitCommandLine(lines[i]);
    std::string text = compileDatabaseText(directory, entries);
    if (!Platform::replaceFile(file, text.data(), text.size())) {
        show(job.executor, VLUtil::String("Can't write \"") + file.c_str() + "\"\n");
        return;
    }
    log.record(key, hash, {file}, {}, fileClockNow());
}

// The dependency log is written on every way out of the build, so that the compiles that
// ended well before a failure or a stop stay recorded.
class SavedLog {
public:
    explicit SavedLog(DependencyLog& log) : log_(log) {}
    ~SavedLog() { log_.save(); }

private:
    DependencyLog& log_;
};

} // namespace

int32_t buildProject(const BuildJob& job) {
    // Every tool runs there; one that cannot be entered would fail each start alike.
    struct stat folder;
    if (stat(runOptions(job).folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        show(job.executor,
             "Can't enter the project folder \"" + job.project.getDirectory() + "\"\n");
        return -1;
    }
    bool isLibrary = job.project.getProperty("configType") == "lib";
    if (isLibrary && job.project.getProperty("outputPath").isEmpty()) {
        // The linker would only say "cannot write :", after every compile.
        show(job.executor,
             "The library project has no outputPath setting: set the file the library is "
             "written to\n");
        return -1;
    }
    Brenn::BuildInputs inputs = Brenn::collectInputs(job.project);
    Brenn::BuildCommands commands(job.project, job.config, kitFolder());
    const Brenn::BuildPaths& paths = commands.paths();
    StepCounter steps(job, countSteps(job, inputs));
    DependencyLog log;
    log.load(std::string(paths.outputFolder.c_str()) + "/" + kLogName);
    if (job.rebuild)
        log.forget();
    SavedLog saved(log);
    CompileRecords records(log, runOptions(job).folder.c_str(), !job.compilerLauncher.isEmpty());
    writeCompileDatabase(job, commands, inputs.sources, log);

    std::vector<bool> upToDate = upToDateSources(job, commands, inputs.sources, &records);

    if (steps.stopRequested())
        return kBuildStopped;
    BuildStep folderStep = steps.step(BuildStepKind::OutputFolder, paths.outputFolder);
    // A build with sources of which none is to be compiled found the folder as it left it.
    folderStep.upToDate =
        !upToDate.empty() && std::find(upToDate.begin(), upToDate.end(), false) == upToDate.end();
    steps.started(folderStep);
    if (!folderStep.upToDate)
        runTool(job, Brenn::makeFolderCommand(paths.outputFolder));
    steps.finished(folderStep, 0);
    int32_t result = 0;
    if (!inputs.resourceLists.isEmpty()) {
        result = runRecordedStep(job,
                                 steps,
                                 BuildStepKind::Resources,
                                 paths.resourceFile,
                                 commands.resourceCommand(inputs.resourceLists),
                                 records,
                                 "resources",
                                 {paths.resourceFile.c_str()});
        if (result != 0)
            return result;
    }
    result = compileSources(job, commands, inputs.sources, upToDate, steps, &records);
    log.save();
    if (result != 0)
        return result;
    // In list order, whatever order the compiles ended in.
    VLUtil::Vector<VLUtil::String> assemblyFiles;
    for (const VLUtil::String& source : inputs.sources)
        assemblyFiles.add(commands.assemblyFile(source));
    bool deadCode = job.project.getProperty("deadCodeElim") == "true";
    VLUtil::String linked = isLibrary ? job.project.getProperty("outputPath") : paths.programFile;
    // With the dead-code pass the program is that pass's; the link's own file is rebuild.s.
    std::vector<std::string> linkOutputs;
    if (deadCode)
        linkOutputs.push_back(inProjectFolder(job, "rebuild.s"));
    else if (isLibrary || job.project.getProperty("configType") == "app")
        linkOutputs.push_back(inProjectFolder(job, linked));
    result = runRecordedStep(job,
                             steps,
                             BuildStepKind::Link,
                             linked,
                             commands.linkCommand(assemblyFiles, inputs.assemblySources),
                             records,
                             "link",
                             linkOutputs);
    if (result != 0)
        return result;
    if (deadCode) {
        result = runRecordedStep(job,
                                 steps,
                                 BuildStepKind::DeadCode,
                                 paths.programFile,
                                 commands.deadCodeCommand(),
                                 records,
                                 "dead-code",
                                 {paths.programFile.c_str()});
        if (result != 0)
            return result;
    }
    if (isLibrary)
        return steps.stopRequested() ? kBuildStopped : 0;

    result = package(job, steps, inputs, &log);
    if (result != 0)
        return result;

    std::time_t now = std::time(nullptr);
    show(job.executor,
         VLUtil::String("Build complete, time: ") + std::asctime(std::localtime(&now)));
    return 0;
}

namespace {

// Every file below `folder`, in name order (the archive takes the whole manifest folder).
void listFiles(const std::string& folder, std::vector<std::string>& files) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            listFiles(path, files);
        else
            files.push_back(path);
    }
}

// One runtime's package: its commands and what they read and write.
struct RuntimePackage {
    VLUtil::String runtimeFolder;
    VLUtil::String packageFolder;
    VLUtil::String package;
    std::vector<VLUtil::String> commands; // all but the manifest's zip, which runs in Output
    VLUtil::String manifestZip;
    std::string key;
    uint64_t hash = 0;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

RuntimePackage runtimePackage(const BuildJob& job,
                              const VLUtil::String& runtime,
                              const BuildPaths& paths,
                              bool hasResources) {
    RuntimePackage made;
    const VLUtil::String& name = job.project.getName();
    made.runtimeFolder = kitFolder() + "/" + VLUtil::toSlashes(runtime);
    made.packageFolder = paths.outputFolder + "/" + VLUtil::lastPathPiece(runtime);
    made.package = made.packageFolder + "/" + name + ".jar";
    VLUtil::String zip = Brenn::toolPath(kitFolder() + "/bin/zip");
    made.commands.push_back(
        Brenn::copyCommand(made.runtimeFolder + "/VeloraRuntime.jar", made.package));
    made.commands.push_back(
        Brenn::copyCommand(made.runtimeFolder + "/devices.txt", made.packageFolder));
    made.commands.push_back(
        Brenn::copyCommand(made.runtimeFolder + "/config.h", made.packageFolder));
    if (hasResources)
        made.commands.push_back(zip + " -j -9 " + Brenn::toolPath(made.package) + " " +
                                Brenn::toolPath(paths.resourceFile));
    made.commands.push_back(zip + " -j -9 " + Brenn::toolPath(made.package) + " " +
                            Brenn::toolPath(paths.programFile));
    made.manifestZip = zip + " -r -9 " + Brenn::toolPath(made.package) + " META-INF";

    std::string all;
    for (const VLUtil::String& command : made.commands)
        all += std::string(command.c_str()) + "\n";
    all += made.manifestZip.c_str();
    for (const char* file : {"/VeloraRuntime.jar", "/devices.txt", "/config.h"})
        made.inputs.push_back((made.runtimeFolder + file).c_str());
    if (hasResources)
        made.inputs.push_back(paths.resourceFile.c_str());
    made.inputs.push_back(paths.programFile.c_str());
    // Whatever lies in the manifest folder goes into the archive: its names count as the
    // commands do.
    std::vector<std::string> manifestFiles;
    listFiles(std::string(paths.outputFolder.c_str()) + "/META-INF", manifestFiles);
    for (const std::string& file : manifestFiles) {
        all += "\n" + file;
        made.inputs.push_back(file);
    }
    made.hash = hashText(all);
    made.key = "step:package:" + std::string(made.package.c_str());
    made.outputs = {made.package.c_str(),
                    (made.packageFolder + "/devices.txt").c_str(),
                    (made.packageFolder + "/config.h").c_str()};
    return made;
}

bool packageHolds(DependencyLog* log, const RuntimePackage& made) {
    FileTimes times;
    return log != nullptr && log->holds(made.key, made.hash, times);
}

int32_t makeRuntimePackage(const BuildJob& job,
                           const RuntimePackage& made,
                           const BuildPaths& paths,
                           DependencyLog* log) {
    for (const char* file : {"/VeloraRuntime.jar", "/devices.txt", "/config.h"}) {
        if (!isCopyableFile(job.executor, made.runtimeFolder + file))
            return -1;
    }
    if (log != nullptr)
        log->drop(made.key);
    int64_t began = fileClockNow();
    if (job.executor != nullptr)
        runTool(job, Brenn::makeFolderCommand(made.packageFolder));
    for (const VLUtil::String& command : made.commands) {
        int32_t result = runTool(job, command);
        if (result != 0)
            return result;
    }
    // From the output folder, so that the archive's entries read META-INF/...
    Brenn::RunOptions inOutput = Brenn::runOptions(job);
    inOutput.folder = paths.outputFolder;
    int32_t result =
        job.executor != nullptr ? job.executor->execute(made.manifestZip, true, inOutput) : -1;
    if (result == 0 && log != nullptr && !(job.stop != nullptr && job.stop->isRequested()))
        log->record(made.key, made.hash, made.outputs, made.inputs, began);
    return result;
}

// Whether `path` holds exactly `text` (a manifest rewritten with the same text would look
// changed to every package).
bool holdsText(const VLUtil::String& path, const VLUtil::String& text) {
    std::string now;
    return Platform::readRegularFile(path.c_str(), static_cast<size_t>(text.length()) + 1, now) &&
           now == text.c_str();
}

} // namespace

int32_t packageJavaMe(const BuildJob& job, bool hasResources) {
    return packageJavaMe(job, hasResources, nullptr);
}

int32_t packageJavaMe(const BuildJob& job, bool hasResources, DependencyLog* log) {
    VLUtil::Vector<Brenn::Device*> devices = selectDevices(job.database, &job.project);
    std::printf("Building for %d devices\n\n", devices.size());
    std::vector<VLUtil::String> runtimes;
    for (const Brenn::Device* device : devices)
        runtimes.push_back(device->getRuntime());
    std::sort(runtimes.begin(), runtimes.end());
    runtimes.erase(std::unique(runtimes.begin(), runtimes.end()), runtimes.end());

    const VLUtil::String& name = job.project.getName();
    if (!isPlainFileName(name)) {
        show(job.executor, "Bad project name: \"" + name + "\" cannot name a package\n");
        return -1;
    }
    Brenn::BuildPaths paths = Brenn::buildPaths(job.project);
    VLUtil::String manifestFolder = paths.outputFolder + "/META-INF";
    VLUtil::String manifestFile = manifestFolder + "/MANIFEST.MF";
    const VLUtil::String manifest = manifestText(name);
    bool manifestKept = holdsText(manifestFile, manifest);
    bool allHold = manifestKept && !runtimes.empty();
    for (size_t i = 0; allHold && i < runtimes.size(); ++i) {
        allHold = isKitRuntime(runtimes[i]) &&
                  packageHolds(log, runtimePackage(job, runtimes[i], paths, hasResources));
    }
    if (allHold)
        return 0;

    if (job.executor != nullptr)
        runTool(job, Brenn::makeFolderCommand(manifestFolder));
    // A package without its manifest does not install, so a failed write ends the build.
    if (!manifestKept && !Platform::replaceFile(manifestFile.c_str(),
                                                manifest.c_str(),
                                                static_cast<size_t>(manifest.length()))) {
        show(job.executor, "Can't write \"" + manifestFile + "\"\n");
        return -1;
    }
    for (const VLUtil::String& runtime : runtimes) {
        if (!isKitRuntime(runtime)) {
            show(job.executor, "Bad runtime: \"" + runtime + "\"\n");
            return -1;
        }
        RuntimePackage made = runtimePackage(job, runtime, paths, hasResources);
        if (packageHolds(log, made))
            continue;
        int32_t result = makeRuntimePackage(job, made, paths, log);
        if (result != 0)
            return result;
    }
    return 0;
}

int32_t packageSymbian(const BuildJob& job) {
    const VLUtil::String uid = job.project.getProperty("S60v3UID");
    if (!isValidUid(uid)) {
        show(job.executor, "Bad UID: \"" + uid + "\"\n");
        return -1;
    }
    const VLUtil::String& name = job.project.getName();
    if (!isPlainFileName(name)) {
        show(job.executor, "Bad project name: \"" + name + "\" cannot name a package\n");
        return -1;
    }
    VLUtil::String hex = uid.substr(2);
    VLUtil::String program = job.project.getDirectory() + "Output/program";
    // The work folder "so" of the project folder, named in full: the process's own folder is
    // not the project's.
    Brenn::RunOptions inWork = Brenn::runOptions(job);
    inWork.folder = inWork.folder + "/so";
    const VLUtil::String& so = inWork.folder;
    mkdir(so.c_str(), 0777);

    if (fillTemplateFile(job.executor, so, "LauncherApp.cpp", {name, hex}) != 0 ||
        fillTemplateFile(job.executor, so, "Bld.inf", {}) != 0 ||
        fillTemplateFile(job.executor, so, "LauncherApp.mmp", {hex, uid, hex, hex}) != 0 ||
        fillTemplateFile(
            job.executor,
            so,
            "LauncherApp.pkg",
            {name, uid, hex, hex, program, hex, hex, hex, hex, hex, hex, hex, hex, hex, hex}) !=
            0 ||
        fillTemplateFile(job.executor, so, "xxxxxxxx.rss", {name, name}) != 0)
        return -1;
    if (std::rename((so + "/xxxxxxxx.rss").c_str(), (so + "/" + hex + ".rss").c_str()) != 0)
        return -1;
    if (fillTemplateFile(job.executor, so, "xxxxxxxx_reg.rss", {hex, uid, hex, hex}) != 0)
        return -1;
    if (std::rename((so + "/xxxxxxxx_reg.rss").c_str(), (so + "/" + hex + "_reg.rss").c_str()) != 0)
        return -1;

    auto run = [&job, &inWork](const VLUtil::String& command) {
        return job.executor != nullptr ? job.executor->execute(command, true, inWork) : -1;
    };
    int32_t result = run("bldmake bldfiles");
    if (result == 0)
        result = run("abld build gcce urel");
    if (result == 0)
        result = run(Brenn::toolPath(job.symbianSdk + "/Epoc32/tools/CreateSIS") +
                     " create -cert my.cert -key my.key " + kPassPhraseOption + " " +
                     job.passPhraseArgument + " LauncherApp.pkg");
    if (result != 0)
        return result;
    return std::rename((so + "/LauncherApp.sis").c_str(), (so + "/" + name + ".sis").c_str()) == 0
               ? 0
               : -1;
}

} // namespace Brenn
