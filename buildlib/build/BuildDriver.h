// The build driver: compiles and links a project with the kit's tools and packages the
// program once per runtime (Java ME) or as a Symbian installation file. Every tool runs
// through the job's executor; the first tool that fails ends the build with its result.
//
// The driver never changes the process's current folder: every tool is given its working folder
// (the project folder, the output folder for the archive's manifest, the Symbian work folder),
// and the files the driver writes itself are named in full. A build may run on a thread of its
// own while the rest of the process goes on.
#pragma once

#include "build/BuildProgress.h"
#include "config/CommandExecutor.h"
#include "config/Config.h"
#include "profiles/ProfileDatabase.h"
#include "project/Project.h"
#include "util/String.h"

#include <cstdint>

namespace Brenn {

// What one build reads. The references must outlive the call; `executor` may be null, and
// every tool step then fails with -1.
struct BuildJob {
    Project& project;
    const Config& config;
    const ProfileDatabase& database;
    CommandExecutor* executor;
    // The Symbian SDK folder, and the pass phrase as it stands on the signing command line.
    VLUtil::String symbianSdk;
    VLUtil::String passPhraseArgument;
    // How many compiles may run at once (0: one per online core), and the program put in front
    // of every compile command line ("" for none); see Brenn::buildSettings.
    int32_t jobs = 1;
    VLUtil::String compilerLauncher;
    // Told of every step (may be null).
    BuildProgress* progress = nullptr;
    // Looked at before every step, and it ends the running tools at once (may be null). Once it
    // is set, no step starts, the running tools are ended at any job count, the assembly files
    // of the compiles it ended are removed, and the build never succeeds: it returns the ended
    // step's result, or kBuildStopped.
    const StopRequest* stop = nullptr;
    // Forget what earlier builds recorded first, so that every step runs.
    bool rebuild = false;
};

// The signing tool's option that the pass phrase follows on its command line.
inline constexpr char kPassPhraseOption[] = "-pass";

// Builds the project: 0 on success, otherwise the failing step's result, passed up unchanged.
// A step whose record in the output folder's dependency log still holds (see
// build/DependencyLog.h) is skipped: a compile whose command line, source and the headers it
// read are unchanged since it made its assembly file; the resources, the link, the dead-code
// pass and a runtime's package whose inputs are unchanged. Every build writes
// compile_commands.json beside the project file.
// With one job every tool runs through the executor's execute(), one after another. With more,
// the compiles run through a Platform::ToolSet, up to `jobs` at once (fewer when the open-file
// limit allows fewer, said once; never two writing the same assembly file), each shown as one
// block through the executor's showBlock() when it ends; the first compile that fails lets the
// running ones finish, starts no more, and its result is the build's. Every other step keeps its
// place and runs alone.
int32_t buildProject(const BuildJob& job);
// Packages the linked program once per distinct runtime of the selected devices.
int32_t packageJavaMe(const BuildJob& job, bool hasResources);
// Packages the linked program as a Symbian installation file.
int32_t packageSymbian(const BuildJob& job);

} // namespace Brenn
