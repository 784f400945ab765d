// The build driver, Java ME packaging and Symbian packaging.
#include "build/BuildDriver.h"

#include "build/BuildCommands.h"
#include "build/BuildSteps.h"
#include "build/TemplateFile.h"
#include "project/DeviceSelection.h"

#include "platform/File.h"
#include "platform/Process.h"
#include "util/Paths.h"
#include "util/Text.h"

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

// Runs `command` as the step `kind` (which writes `file`): announced, and not at all once a
// stop is requested.
int32_t runStep(const BuildJob& job,
                StepCounter& steps,
                BuildStepKind kind,
                const VLUtil::String& file,
                const VLUtil::String& command) {
    if (steps.stopRequested())
        return kBuildStopped;
    BuildStep step = steps.step(kind, file);
    steps.started(step);
    int32_t result = runTool(job, command);
    // A tool that ended well in the moment of the stop still ends the build.
    if (result == 0 && steps.stopRequested())
        result = kBuildStopped;
    steps.finished(step, result);
    return result;
}

int32_t package(const BuildJob& job, StepCounter& steps, const BuildInputs& inputs) {
    if (steps.stopRequested())
        return kBuildStopped;
    BuildStep step = steps.step(BuildStepKind::Package, VLUtil::String());
    steps.started(step);
    int32_t result = job.project.getProperty("S60v3UID").isEmpty()
                         ? packageJavaMe(job, !inputs.resourceLists.isEmpty())
                         : packageSymbian(job);
    if (result == 0 && steps.stopRequested())
        result = kBuildStopped;
    steps.finished(step, result);
    return result;
}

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

    if (steps.stopRequested())
        return kBuildStopped;
    BuildStep folderStep = steps.step(BuildStepKind::OutputFolder, paths.outputFolder);
    steps.started(folderStep);
    runTool(job, Brenn::makeFolderCommand(paths.outputFolder));
    steps.finished(folderStep, 0);
    int32_t result = 0;
    if (!inputs.resourceLists.isEmpty()) {
        result = runStep(job,
                         steps,
                         BuildStepKind::Resources,
                         paths.resourceFile,
                         commands.resourceCommand(inputs.resourceLists));
        if (result != 0)
            return result;
    }
    result = compileSources(job, commands, inputs.sources, steps);
    if (result != 0)
        return result;
    // In list order, whatever order the compiles ended in.
    VLUtil::Vector<VLUtil::String> assemblyFiles;
    for (const VLUtil::String& source : inputs.sources)
        assemblyFiles.add(commands.assemblyFile(source));
    VLUtil::String linked = isLibrary ? job.project.getProperty("outputPath") : paths.programFile;
    result = runStep(job,
                     steps,
                     BuildStepKind::Link,
                     linked,
                     commands.linkCommand(assemblyFiles, inputs.assemblySources));
    if (result != 0)
        return result;
    if (job.project.getProperty("deadCodeElim") == "true") {
        result = runStep(
            job, steps, BuildStepKind::DeadCode, paths.programFile, commands.deadCodeCommand());
        if (result != 0)
            return result;
    }
    if (isLibrary)
        return steps.stopRequested() ? kBuildStopped : 0;

    result = package(job, steps, inputs);
    if (result != 0)
        return result;

    std::time_t now = std::time(nullptr);
    show(job.executor,
         VLUtil::String("Build complete, time: ") + std::asctime(std::localtime(&now)));
    return 0;
}

int32_t packageJavaMe(const BuildJob& job, bool hasResources) {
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
    if (job.executor != nullptr)
        runTool(job, Brenn::makeFolderCommand(manifestFolder));
    // A package without its manifest does not install, so a failed write ends the build.
    const VLUtil::String manifest = manifestText(name);
    if (!Platform::replaceFile(
            manifestFile.c_str(), manifest.c_str(), static_cast<size_t>(manifest.length()))) {
        show(job.executor, "Can't write \"" + manifestFile + "\"\n");
        return -1;
    }

    VLUtil::String zip = Brenn::toolPath(kitFolder() + "/bin/zip");
    for (const VLUtil::String& runtime : runtimes) {
        if (!isKitRuntime(runtime)) {
            show(job.executor, "Bad runtime: \"" + runtime + "\"\n");
            return -1;
        }
        VLUtil::String runtimeFolder = kitFolder() + "/" + VLUtil::toSlashes(runtime);
        VLUtil::String packageFolder = paths.outputFolder + "/" + VLUtil::lastPathPiece(runtime);
        VLUtil::String package = packageFolder + "/" + name + ".jar";
        for (const char* file : {"/VeloraRuntime.jar", "/devices.txt", "/config.h"}) {
            if (!isCopyableFile(job.executor, runtimeFolder + file))
                return -1;
        }
        if (job.executor != nullptr)
            runTool(job, Brenn::makeFolderCommand(packageFolder));
        int32_t result =
            Brenn::runTool(job, Brenn::copyCommand(runtimeFolder + "/VeloraRuntime.jar", package));
        if (result == 0)
            result =
                runTool(job, Brenn::copyCommand(runtimeFolder + "/devices.txt", packageFolder));
        if (result == 0)
            result = runTool(job, Brenn::copyCommand(runtimeFolder + "/config.h", packageFolder));
        if (result == 0 && hasResources)
            result = runTool(job,
                             zip + " -j -9 " + Brenn::toolPath(package) + " " +
                                 Brenn::toolPath(paths.resourceFile));
        if (result == 0)
            result = runTool(job,
                             zip + " -j -9 " + Brenn::toolPath(package) + " " +
                                 Brenn::toolPath(paths.programFile));
        if (result != 0)
            return result;
        // From the output folder, so that the archive's entries read META-INF/...
        Brenn::RunOptions inOutput = Brenn::runOptions(job);
        inOutput.folder = paths.outputFolder;
        result = job.executor != nullptr
                     ? job.executor->execute(
                           zip + " -r -9 " + Brenn::toolPath(package) + " META-INF", true, inOutput)
                     : -1;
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
