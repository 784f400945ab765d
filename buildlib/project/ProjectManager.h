// ProjectManager: the one facade through which a front end (the window, the console build)
// reaches the build library. It owns the open project (or none), the tool configuration, the
// profile database and the update manager; it does not own the command executor or the
// listeners it is given, which must outlive it. Destroying it waits for a Bluetooth service
// search still running.
//
// Operations run synchronously on the calling thread; one thread uses a manager. The manager
// (vl_manager) sits above the model (vl_project), the build driver (vl_build) and the services
// (vl_config, vl_net, vl_bluetooth), and hands each its part of the work.
#pragma once

#include "bluetooth/Phone.h"
#include "build/BuildDriver.h"
#include "config/CommandExecutor.h"
#include "config/Config.h"
#include "net/UpdateManager.h"
#include "profiles/ProfileDatabase.h"
#include "project/Project.h"
#include "project/ProjectManagerListener.h"
#include "util/String.h"
#include "util/Vector.h"
#include "xml/XMLParser.h"

#include <cstdint>
#include <memory>

class ProjectManager {
public:
    // Loads the profile database from $VELORADIR/profiles/vendors (a database that cannot be
    // read ends the process, as the kit is unusable then; ProfileDatabase::loadOrExit) and reads
    // $VELORADIR/bin/config.xml (see configReadResult). `executor` may be null: every tool step
    // then fails with -1.
    explicit ProjectManager(Brenn::CommandExecutor* executor);
    ~ProjectManager();
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    // Appended as given, no duplicate check; notified in registration order.
    void addListener(Brenn::ProjectManagerListener* listener);

    Brenn::Project* getProject() const { return project; }
    Config* getConfig() const { return configuration; }
    // How reading $VELORADIR/bin/config.xml ended. When it is not isWhole() (the file cannot be
    // read, or it has an XML error), getConfig() holds the defaults of a missing file, not the
    // user's settings, and saveConfig() refuses to write over the file; a front end should say
    // so (describe() names the file, the line and the reason) and a build should not run.
    const Virtanel::XML::ReadResult& configReadResult() const { return configRead; }
    // $VELORADIR/bin/config.xml, the file the configuration is read from and saved to.
    static VLUtil::String configPath();
    Brenn::ProfileDatabase& getProfileDatabase() { return profileDatabase; }
    Brenn::CommandExecutor* getExecutor() const { return executor; }
    // Made with $VELORADIR, the network settings of the environment (NetSettings) and the
    // executor; its user interface is set by the window (setInterface).
    Brenn::UpdateManager* getUpdateManager() const { return updateManager.get(); }

    // Replaces the open project with a new, empty one for `directory` and notifies. The folder
    // is neither checked nor made. Always true.
    bool newProject(const VLUtil::String& directory);
    // What openProject does with a file that breaks off at an XML error after its Project
    // element: no project (Refuse), or the project read before the error (Keep), for a front
    // end that shows it as partly read and never saves it over the file without asking.
    enum class PartlyRead { Refuse, Keep };
    // Closes the open project, then reads the project file. True and notified when the file
    // was read whole and held a project; false with no project open otherwise. A file that
    // breaks off at an XML error (a truncated one) gives no project, whatever came before the
    // error, unless `partly` is Keep (then true, with `*read` Malformed). `*read` (when given)
    // says how the read ended: Unreadable or Malformed with the reason, or isWhole() when the
    // file was read but held no project.
    bool openProject(const VLUtil::String& path,
                     Virtanel::XML::ReadResult* read = nullptr,
                     PartlyRead partly = PartlyRead::Refuse);
    // As openProject, from a Visual C++ project file. Sources it names that exist in no letter
    // case are listed through the executor (the output box) once the project is open. `*why`
    // (when given) is set when no project was made, to one line naming the file and the reason.
    bool importVcproj(const VLUtil::String& path,
                      Virtanel::XML::ReadResult* read = nullptr,
                      VLUtil::String* why = nullptr);
    // Writes the open project's file text to `path`, replacing the old file only after a
    // complete write. False when no project is open or the file could not be written (the old
    // file is then whole).
    [[nodiscard]] bool saveProject(const VLUtil::String& path);

    // Reads the database again from $VELORADIR/profiles/vendors. False when it cannot be read:
    // the old database is kept and the reason is in getProfileDatabase().loadError().
    bool reloadProfileDatabase();
    // The devices that meet every criterion of the open project (none without a project). The
    // list is the caller's; the devices are the database's.
    VLUtil::Vector<Brenn::Device*> selectDevices() const;

    // Writes the configuration to $VELORADIR/bin/config.xml; false when it could not be
    // written (the old file is then whole). Also false, with the reason shown through the
    // executor and nothing written, when the file was there but not read whole at start-up
    // (configReadResult): writing the defaults over it would lose the user's settings.
    [[nodiscard]] bool saveConfig();

    // The command line that opens `fileName` at `line` with its file-type association ("" when
    // it has none); `isProfile` picks the "*profile" association.
    VLUtil::String
    getCommandLine(const VLUtil::String& fileName, int32_t line, bool isProfile) const;

    // Builds the open project. 0 on success, 1 without a project, otherwise the
    // failing step's result, passed up unchanged.
    int32_t build();
    // As build(), with every tool and report of the build going to `buildExecutor` instead of
    // the manager's executor (a window's build on its own thread).
    int32_t build(Brenn::CommandExecutor* buildExecutor);
    // As build(), after forgetting what earlier builds recorded: every step runs.
    int32_t rebuild();
    int32_t rebuild(Brenn::CommandExecutor* buildExecutor);
    // Packages the linked program once per distinct runtime of the selected devices; 1 without a
    // project.
    int32_t buildJavaMe(bool hasResources);
    // Packages the linked program as a Symbian installation file; 1 without a project.
    int32_t buildSymbian();

    // The device choice "Select phone" asks; the window gives its device dialog. Not owned.
    void setPhoneChooser(Brenn::PhoneChooser* chooser) { phoneChooser = chooser; }
    // Lets the user choose one phone, finds its OBEX Object Push channel and stores address and
    // channel in the configuration, saved at once. 1 when stored, 2 when the user cancelled, 0
    // on any failure (no chooser, no service, the configuration not written); the stored phone
    // is unchanged unless the result is 1.
    int32_t selectPhone();
    // Sends the open project's package for `runtimePath` ("profiles\runtimes\1") to the stored
    // phone by running obexpush through the executor: its result, -1 without an executor or a
    // project. The package is the one the last build wrote; sending does not build.
    int32_t sendToPhone(const VLUtil::String& runtimePath);

    // The Symbian settings, from the environment when the manager is made (see the README):
    // VELORA_SYMBIAN_SDK (default "/Symbian/9.2/S60_3rd_FP1") and the first line of the file
    // VELORA_SIGN_PASSPHRASE_FILE names, else VELORA_SIGN_PASSPHRASE (default empty). The pass
    // phrase is registered as the secret value of the signing tool's -pass option, so no
    // executor shows that argument (addSecretArgument). A file that cannot be read is reported
    // through the executor by every build of a Symbian project (not by the constructor, which
    // may run before its executor is whole), until setSigningPassPhrase gives a phrase.
    // What later builds tell of their steps, and the request that stops them (both may be
    // null; not owned). See build/BuildProgress.h.
    void setBuildProgress(Brenn::BuildProgress* progress) { buildProgress = progress; }
    void setStopRequest(const Brenn::StopRequest* request) { stopRequest = request; }

    const VLUtil::String& getSymbianSdk() const { return symbianSdk; }
    void setSymbianSdk(const VLUtil::String& folder) { symbianSdk = folder; }
    void setSigningPassPhrase(const VLUtil::String& passPhrase);

private:
    void notifyListeners();
    void closeProject();
    VLUtil::String passPhraseArgument() const;
    Brenn::BuildJob buildJob(Brenn::CommandExecutor* jobExecutor);

    VLUtil::Vector<Brenn::ProjectManagerListener*> listeners{4};
    Brenn::Project* project = nullptr;
    Brenn::CommandExecutor* executor;
    Brenn::PhoneChooser* phoneChooser = nullptr;
    Config* configuration = nullptr;
    Virtanel::XML::ReadResult configRead;
    Brenn::ProfileDatabase profileDatabase;
    std::unique_ptr<Brenn::UpdateManager> updateManager;
    VLUtil::String symbianSdk;
    VLUtil::String signingPassPhrase;
    // Why the pass phrase file could not be read ("" when it could, or none was named).
    VLUtil::String passPhraseProblem;
    Brenn::BuildProgress* buildProgress = nullptr;
    const Brenn::StopRequest* stopRequest = nullptr;
};
