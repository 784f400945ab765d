// Buildtool: VeloraBuild's main window. It owns the ProjectManager (and through it the project,
// the configuration and the profile database) and is the build library's way back to the user:
// it runs tools and shows their output (Brenn::CommandExecutor), hears when the project is
// replaced (Brenn::ProjectManagerListener) and shows the update manager's messages
// (Brenn::UpdateInterface).
//
// The implementation is split by concern, one file per area: Buildtool.cpp (construction,
// menus, quit, help, about, the three interface sides), BuildtoolProject.cpp (project tree,
// settings panel, project files), BuildtoolProfiles.cpp (profile tree, criteria),
// BuildtoolBuild.cpp (tool runs, build, output box), BuildtoolServices.cpp (update checks,
// phone, feedback and invitations).
//
// Everything runs on the GUI thread but a build: build() runs ProjectManager::build on a worker
// thread (Gui::BuildSession) and keeps the window working meanwhile, with every command that
// would change the project, the configuration or the profile database disabled until the
// build has ended. The build's executor is that session, passed down to the build; the window's
// own execute() and print() serve the GUI thread's tool runs only. Boxes and file dialogs go
// through the Gui::Seams given to the constructor, which must outlive the window.
// The update checks run on a worker of their own (Gui::UpdateChecks), which touches nothing of
// the window's.
#pragma once

#include "BuildPanel.h"
#include "BuildSession.h"
#include "Dialogs.h"
#include "EmulatorWatch.h"
#include "OutputView.h"
#include "Links.h"
#include "PhoneChoice.h"
#include "UpdateChecks.h"

#include "config/CommandExecutor.h"
#include "net/UpdateInterface.h"
#include "profiles/ProfileDatabase.h"
#include "project/ProjectManager.h"
#include "project/ProjectManagerListener.h"
#include "util/String.h"

#include "ui_Buildtool.h"

#include <QByteArray>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPoint>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QCloseEvent;
class QTimer;
class QTreeWidgetItem;

// The one-byte boolean of the build slot's success flag.
using Bool = bool;

class Buildtool : public QMainWindow,
                  public Brenn::CommandExecutor,
                  public Brenn::ProjectManagerListener,
                  public Brenn::UpdateInterface {
    Q_OBJECT

public:
    // `projectPath`: the absolute path of a project file to open, or "" for none. Reads
    // $VELORADIR's configuration and profile database; the current directory must be
    // $VELORADIR/bin so that the relative icon paths ("gfx/...") resolve.
    explicit Buildtool(const VLUtil::String& projectPath,
                       const Gui::Seams& seams = Gui::realDialogs());
    ~Buildtool() override;

    // Brenn::CommandExecutor
    using Brenn::CommandExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override;
    void print(const VLUtil::String& text) override;
    // Brenn::ProjectManagerListener
    void settingsChanged() override;
    void criteriaChanged() override;
    // Brenn::UpdateInterface
    void showMessage(const VLUtil::String& text) override;

    // Whether a build runs on the worker thread; the manager is the worker's until it ends.
    bool isBuilding() const { return buildSession.isRunning(); }
    // Whether update checks run on their worker; their boxes come when they have answers.
    bool isCheckingForUpdates() const { return updateChecks.isRunning(); }
    // The lines the output box keeps; older lines go, the build log keeps them all.
    static constexpr int kOutputLines = static_cast<int>(Gui::OutputView::kMaxLines);

    ProjectManager& projectManager() { return manager; }
    const VLUtil::String& getProjectPath() const { return projectPath; }
    const VLUtil::String& getProjectDirectory() const { return projectDirectory; }
    const VLUtil::String& getLastDirectory() const { return lastDirectory; }
    Brenn::Device* getTargetDevice() const { return targetDevice; }

    // The context menus, for the views that pop them up (and for tests to look at).
    QMenu& fileMenu() { return fileItemMenu; }
    QMenu& folderMenu() { return folderItemMenu; }
    QMenu& rootMenu() { return projectRootMenu; }
    QMenu& deviceMenu() { return deviceItemMenu; }

    void buildProjectTree();
    void showProjectSettings();
    void openProjectFile(const VLUtil::String& path);
    void importProjectFile(const VLUtil::String& path);
    // Disables (true) or enables (false) the widgets that need a project.
    void setNoProject(bool noProject);
    void buildProfileTree();
    // Opens `fileName` at `line` with the program its file type names; a failed start is
    // reported with the "Tool error" box, a file without a type is silently not opened.
    void openFile(const VLUtil::String& fileName, int32_t line);
    // Starts the program of `command` on `fileName`; when nothing opens the file (the program
    // ends at once with a failure) a box says so and names the settings that choose the
    // editor. A failed start gives the "Tool error" box when `reportStart` is true.
    void
    startEditor(const VLUtil::String& command, const VLUtil::String& fileName, bool reportStart);
    void sayNothingOpened(const QString& file, int exitCode);

public slots:
    void projectItemChanged(QTreeWidgetItem* item, int column);
    void updateCheck(bool silent);
    void screenWidthChanged();
    void screenHeightChanged();
    void buildAndRun();
    void newProject();
    void open();
    void import();
    void saveProject();
    void doQuit();
    void doPreferences();
    void doInvite();
    void doFeedback();
    void updateProfileDatabase();
    void doUpdateCheck();
    void httpFinished(int id, bool error);
    void showHelp();
    void showAbout();
    void noProject();
    void build(bool showCompleteMessage, Bool* success);
    void build(bool showCompleteMessage);
    void build();
    // Build > Rebuild all: a build that first forgets what earlier builds recorded.
    void rebuildAll();
    void phoneSend();
    void phoneSelect();
    void appRadioToggled(bool state);
    void werrorStateChanged(int state);
    void wallStateChanged(int state);
    void wextraStateChanged(int state);
    void deadCodeStateChanged(int state);
    void ignoreIncludesStateChanged(int state);
    void ignoreLibDirsStateChanged(int state);
    void ignoreLibsStateChanged(int state);
    void outputPathEdited();
    void addIncDirEdited();
    void addLibDirEdited();
    void addLibsEdited();
    void addGccEdited();
    void addResourcerEdited();
    void addLinkerEdited();
    void deleteCriterionClicked(bool checked);
    void addCriterionClicked(bool checked);
    void projectMenuRequested(QPoint pos);
    void profileMenuRequested(QPoint pos);
    void outputSelectionChanged();
    void fileOpened();
    void newItemAdded();
    void existingItemAdded();
    void itemRemoved();
    void itemRenamed();
    void viewProfile();
    void useAsTarget();
    void projectItemDoubleClicked(QTreeWidgetItem* item, int column);
    // Ends the running build (its tool and everything the tool started); the build ends as
    // failed. Nothing happens without a build.
    void stopBuild();

protected:
    // Closing the window is Quit: a build still running is stopped and waited for, and the
    // window stays open when Quit keeps the project.
    void closeEvent(QCloseEvent* event) override;

private:
    void connectSignals();
    void fillContextMenus();
    void loadIcons();
    void dropMissingIcons();
    // `text` as a paragraph of its own in the output box, ended by a line end.
    void appendParagraph(const QString& text);
    // Starts the emulator and shows why when it ends within its first seconds.
    void startEmulator(const VLUtil::String& command);
    void appendToolOutput(const char* bytes, size_t count);

    // The build view (BuildtoolBuild.cpp): the build panel, its Stop action in the menu and
    // the tool bar, its splitter in the window's settings.
    void setUpBuildView();
    void scrollSettingsPage();
    Gui::OutputView* outputBox() const { return ui.buildPanel->output(); }
    // Runs the build on the worker and returns its result once it has ended.
    int32_t runBuild();
    void setBuilding(bool building);
    // Shows what the worker has added: output, issues, progress.
    void flushBuildOutput();
    // The build's last lines in the box and the log: what was dropped from the box, whether the
    // log could be written, a stop, the result; then the log is closed.
    void endBuildOutput(const QString& logPath);
    // Makes room for the lines the end of a build adds and says what was dropped for them, and
    // why the log could not be written; true when it said the latter.
    bool tellWhatWasDropped(size_t linesToCome, const QString& logPath);
    // Stops a running build, waits for it and keeps its end from showing boxes.
    void endBuildForClose();

    // Settings panel helpers (BuildtoolProject.cpp).
    void writeCheckProperty(const char* property, int state, bool printProject);
    void writeLineProperty(const char* property, const QLineEdit* line);
    void screenSizeChanged(QLineEdit* line,
                           const char* property,
                           const char* trace,
                           const char* title,
                           const char* text,
                           int32_t fallback);
    // True when the project's stored screen sizes are ones the emulator takes; otherwise warns
    // with the size and its field named.
    bool screenSizesUsable();
    void addProjectChildren(QTreeWidgetItem* parent, Brenn::Folder* folder, bool topLevel);
    const QIcon* iconFor(const Brenn::ProjectItem* item) const;
    Brenn::ProjectItem* modelItem(const QTreeWidgetItem* item) const;
    // The folder of the one selected tree item, or null.
    Brenn::Folder* selectedFolder() const;
    void addItem(const QString& chosen, const char* printed);
    // Where the file dialogs start: the open project's folder (else as lastUsedFolder), and the
    // folder of the project file last opened, made or imported (else the home folder).
    QString projectFolder();
    QString lastUsedFolder() const;
    // Enables the project widgets and shows the settings of the project just opened.
    void enterProject();
    // The no-project state after a failed open or import: nothing of the project before stays
    // on show.
    void leaveProject();
    // Empties the settings fields, which keep their texts while disabled.
    void clearProjectSettings();
    // Empties the output box, the issues list and the build's status.
    void clearBuildView();
    // Says what the reader found when the project file could not be read whole.
    void tellPartlyRead(const VLUtil::String& path);
    // The question before a save over a partly read file; true for Yes.
    bool mayWriteOverPartlyRead();
    // The model items whose tree items are expanded, and expanding them again after a rebuild.
    std::set<const Brenn::ProjectItem*> expandedProjectItems() const;
    void expandProjectItems(const std::set<const Brenn::ProjectItem*>& items);
    // How a save of the project ended: written; nothing to write (no project); the file dialog
    // of a never-saved project cancelled; writing over a partly read file declined; or the
    // write failed (and was reported).
    enum class Saved { Written, NoProject, Cancelled, Declined, Failed };
    // saveProject(), saying how it ended.
    Saved writeProject();
    // Saves the current project before `action` ("Quit", "Open", "Import") replaces it; true
    // when it was saved or the user agreed to lose the changes since the last save. A cancelled
    // file dialog lets the project go, unless `askWhenCancelled`: then the user is asked.
    bool letGoOfProject(const QString& action, bool askWhenCancelled = false);
    void printProject();

    // Profile tree helper (BuildtoolProfiles.cpp): the vendor icon map made anew from the
    // database's vendors.
    void loadVendorIcons();

    // Web service and phone helpers (BuildtoolServices.cpp).
    // Posts `body` as a form to the service host's `path`; the request's identifier.
    int postForm(const char* path, const QByteArray& body);
    // Starts update checks on their worker, or says that the last ones still run.
    void startUpdateChecks(const Gui::UpdateChecks::Request& request);
    // Shows the checks' boxes over the window one after another, never one inside another.
    void showUpdateNotice(bool warning, const QString& title, const QString& text);
    void updateChecksEnded(bool profilesMayHaveChanged);
    // Reads the profile database again once no build holds it.
    void reloadProfilesWhenIdle();

    // Folder of the last file chosen in a project or add-item dialog.
    VLUtil::String lastDirectory;
    // Absolute folder of the open project file, with its trailing separator.
    VLUtil::String projectDirectory;
    Ui::BuildtoolClass ui;
    ProjectManager manager;
    QIcon appIcon;
    QIcon cFileIcon;
    QIcon asmFileIcon;
    QIcon cppFileIcon;
    QIcon headerFileIcon;
    QIcon folderOpenIcon;
    QIcon folderClosedIcon;
    QIcon resourceListIcon;
    QIcon phoneIcon;
    QIcon targetPhoneIcon;
    // Vendor name to its icon, rebuilt with the profile tree.
    std::map<VLUtil::String, std::unique_ptr<QIcon>> vendorIcons;
    QMenu fileItemMenu;
    QMenu folderItemMenu;
    QMenu projectRootMenu;
    QMenu deviceItemMenu;
    // Full path of the project file; "" while the project has never been saved.
    VLUtil::String projectPath;
    // How that file was read: not isWhole() when it broke off at an XML error and the project
    // holds only what came before it, so that saving over it would lose the rest.
    Virtanel::XML::ReadResult partlyRead;
    // A device of the profile database, not owned; cleared before the database is reloaded.
    Brenn::Device* targetDevice = nullptr;
    // Made at the first post (the library it comes from is opened then); a child of the window.
    Gui::FormSender* formSender = nullptr;
    Gui::Seams seams;
    // Identifiers of the last posts of each kind (0: none yet), for httpFinished().
    int lastRequestId = 0;
    int inviteRequestId = 0;
    int feedbackRequestId = 0;
    // The update checks' worker and the boxes it sent that are still to show.
    struct UpdateNotice {
        bool warning;
        QString title;
        QString text;
    };
    Gui::UpdateChecks updateChecks;
    std::deque<UpdateNotice> pendingNotices;
    bool showingNotices = false;
    bool reloadAfterChecks = false;
    // The device dialog of "Select phone"; made the manager's choice on construction.
    Gui::DialogPhoneChooser phoneChooser{manager, seams};

    // The build in the window.
    Gui::BuildSession buildSession;
    // The emulators Build and Run started; each ends with the window.
    std::vector<std::unique_ptr<Gui::EmulatorWatch>> emulators;
    // The editors opening files were started with, while they are watched.
    std::vector<std::unique_ptr<Gui::EditorWatch>> editors;
    QTimer* outputTimer = nullptr;
    // The file types as they were when the build started, copied so that opening a file during
    // the build reads nothing the worker holds.
    Config buildFileTypes;
    bool closingDuringBuild = false;
    // Set while Quit runs: a box closing while the window is hidden must not start another.
    bool quitting = false;
    // The next build is Rebuild all's (rebuildAll() sets it around its build).
    bool rebuildNext = false;
    // The actions and widgets the running build turned off, to turn on again at its end.
    std::vector<QAction*> actionsOffForBuild;
    std::vector<QWidget*> widgetsOffForBuild;
};
