/*
 * Carries out a front end's requests on the one open project, the configuration and the profile
 * database. The constructor loads the database first, then the configuration, then the signing
 * settings. Creating, opening or importing closes the old project before the new one is made, so
 * the project pointer is null after a failed read, and listeners are told only once a new project
 * stands. Each build or packaging call checks that pointer, gathers the current settings into a
 * fresh job through buildJob() and returns the build driver's result.
 */
#include "project/ProjectManager.h"

#include "bluetooth/Discovery.h"
#include "build/BuildDriver.h"
#include "config/ConfigParser.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "project/DeviceSelection.h"
#include "project/ProjectParser.h"
#include "project/VcprojParser.h"
#include "util/Paths.h"

#include <cstdio>
#include <string>

namespace {

// The environment is asked at each call, so a changed VELORADIR moves where saveConfig() writes
// and reloadProfileDatabase() reads, while the update manager was handed the folder once.
VLUtil::String kitFolder() { return VLUtil::getEnv("VELORADIR"); }

// The most of the pass phrase file that is read; its first line is the phrase.
constexpr size_t kMaxPassPhraseBytes = 64 * 1024;

// The first line of the file VELORA_SIGN_PASSPHRASE_FILE names, else VELORA_SIGN_PASSPHRASE: a
// file keeps the phrase out of the environment of every program the build starts. Why a file
// cannot be read goes to `*problem`, for the builds to show.
VLUtil::String initialPassPhrase(VLUtil::String* problem) {
    VLUtil::String file = VLUtil::getEnv("VELORA_SIGN_PASSPHRASE_FILE");
    if (file.isEmpty())
        return VLUtil::getEnv("VELORA_SIGN_PASSPHRASE");
    std::string text;
    Platform::ReadProblem why;
    // A file that is named but cannot be read does not fall back to VELORA_SIGN_PASSPHRASE: the
    // phrase stays empty and the reason is kept.
    if (!Platform::readRegularFileHead(file.c_str(), kMaxPassPhraseBytes, text, &why)) {
        *problem = "Can't read the pass phrase file \"" + file + "\": " + why.text().c_str() + "\n";
        return VLUtil::String();
    }
    // Either line-end character cuts the text, so "abc\r\n" gives "abc"; with no line end
    // find_first_of() returns npos and the whole text is the phrase.
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    return VLUtil::String(line.data(), static_cast<int32_t>(line.size()));
}

} // namespace

VLUtil::String ProjectManager::configPath() { return kitFolder() + "/bin/config.xml"; }

ProjectManager::ProjectManager(Brenn::CommandExecutor* executor) : executor(executor) {
    profileDatabase.loadOrExit(kitFolder() + "/profiles/vendors");
    Brenn::ConfigParser configParser(configPath());
    // The configuration is owned from here on and deleted in the destructor; the read result is
    // copied too, as the parser ends with the constructor.
    configuration = configParser.takeConfig();
    configRead = configParser.readResult();
    VLUtil::String sdk = VLUtil::getEnv("VELORA_SYMBIAN_SDK");
    symbianSdk = sdk.isEmpty() ? VLUtil::String("/Symbian/9.2/S60_3rd_FP1") : sdk;
    // Shown by the builds that sign, through the executor: while the manager is made, its
    // executor (the window, which holds the manager) is not whole yet.
    VLUtil::String problem;
    setSigningPassPhrase(initialPassPhrase(&problem));
    // Has to follow setSigningPassPhrase(), which clears passPhraseProblem; the other way round
    // the reason would be lost before a build could show it.
    passPhraseProblem = problem;
    updateManager = std::make_unique<Brenn::UpdateManager>(
        kitFolder(), Brenn::NetSettings::fromEnvironment(), executor);
}

ProjectManager::~ProjectManager() {
    // The search worker may still be writing the service list this process shares.
    Brenn::joinServiceSearch();
    closeProject();
    delete configuration;
}

void ProjectManager::addListener(Brenn::ProjectManagerListener* listener) {
    listeners.add(listener);
}

// Each kind of change goes to all listeners before the next kind starts: with A and B registered,
// both hear settingsChanged() before A hears treeChanged().
void ProjectManager::notifyListeners() {
    for (Brenn::ProjectManagerListener* listener : listeners)
        listener->settingsChanged();
    for (Brenn::ProjectManagerListener* listener : listeners)
        listener->treeChanged();
    for (Brenn::ProjectManagerListener* listener : listeners)
        listener->profilesChanged();
    for (Brenn::ProjectManagerListener* listener : listeners)
        listener->criteriaChanged();
}

// Tells no listener, so the destructor can use it without calling into a view. With no project
// open it does nothing.
void ProjectManager::closeProject() {
    delete project;
    project = nullptr;
}

bool ProjectManager::newProject(const VLUtil::String& directory) {
    closeProject();
    project = new Brenn::Project(directory);
    notifyListeners();
    return true;
}

bool ProjectManager::openProject(const VLUtil::String& path,
                                 Virtanel::XML::ReadResult* read,
                                 PartlyRead partly) {
    closeProject();
    Brenn::ProjectParser parser(path);
    // Filled before the project is taken, so the caller learns the reason on the failing path as
    // well.
    if (read != nullptr)
        *read = parser.readResult();
    project = parser.takeProject();
    if (project == nullptr && partly == PartlyRead::Keep)
        project = parser.takeReadPart();
    if (project == nullptr)
        return false;
    notifyListeners();
    return true;
}

bool ProjectManager::importVcproj(const VLUtil::String& path,
                                  Virtanel::XML::ReadResult* read,
                                  VLUtil::String* why) {
    closeProject();
    VLUtil::Vector<VLUtil::String> missing;
    project = Brenn::importVcproj(path, read, &missing, why);
    if (project == nullptr)
        return false;
    notifyListeners();
    // Missing sources do not fail the import. The report comes after the notification, when the
    // listeners have already heard of the new project.
    if (missing.size() > 0) {
        VLUtil::String list = "Sources of the imported project not found in any letter case "
                              "(kept as written):\n";
        for (int32_t i = 0; i < missing.size(); ++i)
            list = list + "  " + missing[i] + "\n";
        Brenn::showReport(executor, list);
    }
    return true;
}

bool ProjectManager::saveProject(const VLUtil::String& path) {
    if (project == nullptr)
        return false;
    // The text stays in the project until its next toXml() call, so a reference is enough for the
    // write.
    const VLUtil::String& text = project->toXml();
    return Platform::replaceFile(path.c_str(), text.c_str(), static_cast<size_t>(text.length()));
}

// Sends no notification: profilesChanged() goes out only when a project is replaced.
bool ProjectManager::reloadProfileDatabase() {
    return profileDatabase.load(kitFolder() + "/profiles/vendors");
}

VLUtil::Vector<Brenn::Device*> ProjectManager::selectDevices() const {
    return Brenn::selectDevices(profileDatabase, project);
}

bool ProjectManager::saveConfig() {
    // configRead is set once, in the constructor, so mending the file does not lift this refusal
    // for a manager that already exists.
    if (!configRead.isWhole()) {
        Brenn::showReport(executor,
                          "Not writing the configuration over " +
                              configRead.describe(configPath()) +
                              "\nMend or remove the file; the settings it holds are kept.\n");
        return false;
    }
    return configuration->save(configPath(), executor);
}

VLUtil::String
ProjectManager::getCommandLine(const VLUtil::String& fileName, int32_t line, bool isProfile) const {
    return Brenn::fileTypeCommandLine(*configuration, fileName, line, isProfile);
}

// An empty phrase also clears a pending file problem, but is not registered as a secret.
void ProjectManager::setSigningPassPhrase(const VLUtil::String& passPhrase) {
    signingPassPhrase = passPhrase;
    passPhraseProblem = VLUtil::String();
    if (passPhrase.isEmpty())
        return;
    Brenn::addSecretArgument(Brenn::kPassPhraseOption, passPhrase);
}

// The phrase is kept and registered as given; only the command line gets this quoted form.
VLUtil::String ProjectManager::passPhraseArgument() const {
    return Platform::quoteArgument(signingPassPhrase.c_str()).c_str();
}

// Needs an open project, since it dereferences the pointer; callers return 1 before coming here. A
// refused build setting is reported but does not stop the build.
Brenn::BuildJob ProjectManager::buildJob(Brenn::CommandExecutor* jobExecutor) {
    Brenn::BuildSettings settings;
    VLUtil::String error;
    if (!Brenn::buildSettings(*configuration, &settings, &error)) {
        // The file's values still hold; the user learns why the variable was not taken.
        Brenn::showReport(jobExecutor, error + "\n");
    }
    // The order of the two tests matters: getProperty() appends a missing S60v3UID to the
    // project's table, so it is asked only when there is a problem to show.
    if (!passPhraseProblem.isEmpty() && !project->getProperty("S60v3UID").isEmpty())
        Brenn::showReport(executor, passPhraseProblem);
    // These values are matched to BuildJob by position, so their order must follow its
    // declaration.
    return {*project,
            *configuration,
            profileDatabase,
            jobExecutor,
            symbianSdk,
            passPhraseArgument(),
            settings.jobs,
            settings.compilerLauncher,
            buildProgress,
            stopRequest};
}

int32_t ProjectManager::build() { return build(executor); }

int32_t ProjectManager::build(Brenn::CommandExecutor* buildExecutor) {
    if (project == nullptr)
        return 1;
    return Brenn::buildProject(buildJob(buildExecutor));
}

int32_t ProjectManager::rebuild() { return rebuild(executor); }

int32_t ProjectManager::rebuild(Brenn::CommandExecutor* buildExecutor) {
    if (project == nullptr)
        return 1;
    Brenn::BuildJob job = buildJob(buildExecutor);
    // Set on this call's own job, so a later build() is not affected.
    job.rebuild = true;
    return Brenn::buildProject(job);
}

int32_t ProjectManager::buildJavaMe(bool hasResources) {
    if (project == nullptr)
        return 1;
    // Packaging makes its own job, so it picks up settings changed since the last build.
    return Brenn::packageJavaMe(buildJob(executor), hasResources);
}

int32_t ProjectManager::buildSymbian() {
    if (project == nullptr)
        return 1;
    return Brenn::packageSymbian(buildJob(executor));
}
