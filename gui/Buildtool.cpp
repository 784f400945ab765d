// Construction, menus, quitting, help and about, the no-project state, the profile database
// update, and the listener and update-interface sides of the window.
#include "Buildtool.h"

#include "ConfigDialog.h"
#include "KitIcon.h"
#include "QtText.h"

#include "platform/Process.h"
#include "util/Paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {

// The form's style sheets name their images relative to the kit's bin folder, current while
// the window is made; Qt reads them when the widget is first painted, after start-up has moved
// to the projects folder. Anchoring them here keeps the menu bar's picture.
void anchorStyleSheetImages(QWidget& widget) {
    QString sheet = widget.styleSheet();
    const QString folder = QDir::currentPath();
    static const QRegularExpression relative(QStringLiteral("url\\((gfx/[^)\"]*)\\)"));
    sheet.replace(relative, QStringLiteral("url(\"%1/\\1\")").arg(folder));
    widget.setStyleSheet(sheet);
}

} // namespace

Buildtool::Buildtool(const VLUtil::String& projectPath, const Gui::Seams& seams)
    : QMainWindow(nullptr), manager(this), seams(seams) {
    manager.addListener(this);
    ui.setupUi(this);
    anchorStyleSheetImages(*ui.menuBar);
    dropMissingIcons();
    resize(size().expandedTo(minimumSizeHint()));
    setUpBuildView();
    connectSignals();
    fillContextMenus();
    manager.getUpdateManager()->setInterface(this);
    // The defaults stand in for the user's settings until the file is mended or removed.
    if (!manager.configReadResult().isWhole())
        seams.boxes->warning(
            tr("Configuration"),
            tr("%1\n\nThe configuration could not be read, so the window runs on the default "
               "settings, and Preferences will not save over the file. Mend or remove it.")
                .arg(toQString(manager.configReadResult().describe(ProjectManager::configPath()))));
    connect(&updateChecks, &Gui::UpdateChecks::notice, this, &Buildtool::showUpdateNotice);
    connect(&updateChecks, &Gui::UpdateChecks::printed, this, &Buildtool::appendParagraph);
    connect(&updateChecks, &Gui::UpdateChecks::finished, this, &Buildtool::updateChecksEnded);
    // The checks wait for the network on their worker; the window is shown meanwhile, and
    // their boxes come after it.
    if (manager.getConfig()->autoUpdates)
        startUpdateChecks({true, true, true});
    buildProfileTree();
    loadIcons();
    if (projectPath.isEmpty())
        noProject();
    else
        openProjectFile(projectPath);
}

Buildtool::~Buildtool() {
    // The worker uses the manager and this window to the end of its build.
    buildSession.wait(true);
    // Before the window's parts go: a watch may be about to report to it.
    emulators.clear();
    editors.clear();
}

void Buildtool::connectSignals() {
    connect(ui.actionCheck_for_updates, &QAction::triggered, this, &Buildtool::doUpdateCheck);
    connect(ui.actionRun, &QAction::triggered, this, &Buildtool::buildAndRun);
    connect(ui.actionNew_Project, &QAction::triggered, this, &Buildtool::newProject);
    connect(ui.actionOpen, &QAction::triggered, this, &Buildtool::open);
    connect(ui.actionImport_vcproj, &QAction::triggered, this, &Buildtool::import);
    connect(ui.actionSave, &QAction::triggered, this, &Buildtool::saveProject);
    connect(ui.actionBuild, &QAction::triggered, this, qOverload<>(&Buildtool::build));
    connect(ui.actionRebuild_all, &QAction::triggered, this, &Buildtool::rebuildAll);
    connect(ui.actionVelora_Help, &QAction::triggered, this, &Buildtool::showHelp);
    connect(ui.actionAbout_Velora, &QAction::triggered, this, &Buildtool::showAbout);
    connect(ui.actionQuit, &QAction::triggered, this, &Buildtool::doQuit);
    connect(ui.actionInvite, &QAction::triggered, this, &Buildtool::doInvite);
    connect(ui.actionSend_feedback, &QAction::triggered, this, &Buildtool::doFeedback);
    connect(ui.actionUpdate_profile_database,
            &QAction::triggered,
            this,
            &Buildtool::updateProfileDatabase);
    connect(ui.actionPreferences, &QAction::triggered, this, &Buildtool::doPreferences);
    connect(ui.actionSelect_phone, &QAction::triggered, this, &Buildtool::phoneSelect);
    connect(ui.actionSend_to_phone, &QAction::triggered, this, &Buildtool::phoneSend);

    connect(ui.appRadio, &QRadioButton::toggled, this, &Buildtool::appRadioToggled);
    connect(ui.checkWall, &QCheckBox::stateChanged, this, &Buildtool::wallStateChanged);
    connect(ui.checkWerror, &QCheckBox::stateChanged, this, &Buildtool::werrorStateChanged);
    connect(ui.checkWextra, &QCheckBox::stateChanged, this, &Buildtool::wextraStateChanged);
    connect(ui.checkDeadCode, &QCheckBox::stateChanged, this, &Buildtool::deadCodeStateChanged);
    connect(ui.checkIgnoreInclude,
            &QCheckBox::stateChanged,
            this,
            &Buildtool::ignoreIncludesStateChanged);
    connect(ui.checkIgnoreLibDirs,
            &QCheckBox::stateChanged,
            this,
            &Buildtool::ignoreLibDirsStateChanged);
    connect(ui.checkIgnoreLibs, &QCheckBox::stateChanged, this, &Buildtool::ignoreLibsStateChanged);

    connect(ui.lineOutputPath, &QLineEdit::editingFinished, this, &Buildtool::outputPathEdited);
    connect(ui.lineAddInclude, &QLineEdit::editingFinished, this, &Buildtool::addIncDirEdited);
    connect(ui.lineAddLib, &QLineEdit::editingFinished, this, &Buildtool::addLibDirEdited);
    connect(ui.lineLibs, &QLineEdit::editingFinished, this, &Buildtool::addLibsEdited);
    connect(ui.lineGcc, &QLineEdit::editingFinished, this, &Buildtool::addGccEdited);
    connect(ui.lineResourcer, &QLineEdit::editingFinished, this, &Buildtool::addResourcerEdited);
    connect(ui.lineLinker, &QLineEdit::editingFinished, this, &Buildtool::addLinkerEdited);
    connect(ui.lineScreenWidth, &QLineEdit::editingFinished, this, &Buildtool::screenWidthChanged);
    connect(
        ui.lineScreenHeight, &QLineEdit::editingFinished, this, &Buildtool::screenHeightChanged);

    connect(ui.addCriterionButton, &QPushButton::clicked, this, &Buildtool::addCriterionClicked);
    connect(
        ui.deleteCriterionButton, &QPushButton::clicked, this, &Buildtool::deleteCriterionClicked);

    connect(ui.projectTree,
            &QWidget::customContextMenuRequested,
            this,
            &Buildtool::projectMenuRequested);
    connect(ui.profileTree,
            &QWidget::customContextMenuRequested,
            this,
            &Buildtool::profileMenuRequested);
    connect(ui.projectTree,
            &QTreeWidget::itemDoubleClicked,
            this,
            &Buildtool::projectItemDoubleClicked);
    connect(
        outputBox(), &Gui::OutputView::selectionChanged, this, &Buildtool::outputSelectionChanged);
    connect(ui.projectTree, &QTreeWidget::itemChanged, this, &Buildtool::projectItemChanged);
}

void Buildtool::fillContextMenus() {
    projectRootMenu.addAction(tr("Add &new item..."), this, &Buildtool::newItemAdded);
    projectRootMenu.addAction(tr("Add &existing item..."), this, &Buildtool::existingItemAdded);
    folderItemMenu.addAction(tr("Add &new item..."), this, &Buildtool::newItemAdded);
    folderItemMenu.addAction(tr("Add &existing item..."), this, &Buildtool::existingItemAdded);
    folderItemMenu.addAction(tr("&Remove"), this, &Buildtool::itemRemoved);
    fileItemMenu.addAction(tr("&Open"), this, &Buildtool::fileOpened);
    fileItemMenu.addAction(tr("&Remove"), this, &Buildtool::itemRemoved);
    deviceItemMenu.addAction(tr("&View profile..."), this, &Buildtool::viewProfile);
    deviceItemMenu.addAction(tr("&Use as target"), this, &Buildtool::useAsTarget);
}

void Buildtool::loadIcons() {
    // A missing file leaves the icon empty; the window works without pictures.
    auto load = [](QIcon& icon, const char* path) {
        if (QFileInfo::exists(path))
            icon = Gui::fileIcon(path);
    };
    // The icon start-up gave the application, so that the file is read once, or the kit's
    // where none was given (a window made without the program's start-up). Every window and
    // box without an icon of its own shows it; named by its whole path, it does not depend on
    // the folder that is current when it is read.
    appIcon = Gui::applicationIcon();
    if (!appIcon.availableSizes().isEmpty())
        QApplication::setWindowIcon(appIcon);
    load(cFileIcon, "gfx/c.png");
    load(asmFileIcon, "gfx/s.png");
    load(cppFileIcon, "gfx/cpp.png");
    load(headerFileIcon, "gfx/h.png");
    load(folderOpenIcon, "gfx/folder_open.png");
    load(folderClosedIcon, "gfx/folder_closed.png");
    load(resourceListIcon, "gfx/pacman.png");
    load(phoneIcon, "gfx/phone.png");
    load(targetPhoneIcon, "gfx/phoneTarget.png");
}

void Buildtool::dropMissingIcons() {
    // The form names its icons by file; one whose file is missing is empty but not null, and
    // would leave a blank tool bar button. Without an icon the button shows the action's text.
    for (QAction* action : {ui.actionNew_Project,
                            ui.actionOpen,
                            ui.actionSave,
                            ui.actionRun,
                            ui.actionSend_to_phone,
                            ui.actionSelect_phone,
                            ui.actionVelora_Help}) {
        if (!action->icon().isNull() && action->icon().availableSizes().isEmpty())
            action->setIcon(QIcon());
    }
    Gui::keepWindowIcon(*this);
}

void Buildtool::doQuit() {
    // A box or dialog that closes while the window is hidden is the last window closing again.
    if (quitting)
        return;
    quitting = true;
    endBuildForClose();
    bool letGo = letGoOfProject(tr("Quit"), true);
    quitting = false;
    if (!letGo) {
        // The last window may already be closed; the user chose to keep working.
        if (!isVisible())
            showMaximized();
        return;
    }
    QCoreApplication::exit(0);
}

void Buildtool::doPreferences() {
    ConfigDialog dialog(manager.getConfig());
    dialog.setMessageBoxes(seams.boxes);
    if (seams.dialogs->exec(dialog) != QDialog::Accepted)
        return;
    std::printf("About to save config...\n");
    // A configuration that cannot be written says so in the output box (the manager prints it).
    if (manager.saveConfig())
        std::printf("saved config...\n");
}

void Buildtool::updateProfileDatabase() { startUpdateChecks({true, false, false}); }

void Buildtool::doUpdateCheck() { updateCheck(false); }

void Buildtool::showHelp() {
    VLUtil::String page = VLUtil::getEnv("VELORADIR") + "/docs/index.html";
    if (!QFileInfo::exists(toQString(page))) {
        showMessage("Could not find the documentation file " + page + ".");
        return;
    }
    // The desktop's own browser, started as the editors are: Qt's desktop services find no
    // handler on a plain X session and cannot say why.
    VLUtil::String command =
        "xdg-open " + VLUtil::String(Platform::quoteArgumentIfNeeded(page.c_str()).c_str());
    if (!Brenn::startDetached(command))
        showMessage("Could not open the documentation file " + page +
                    ": xdg-open could not be started (it comes with xdg-utils).");
}

void Buildtool::showAbout() {
    seams.boxes->richText(
        tr("About Velora"),
        tr("<h1 align=\"center\">Velora<br/>Build Tool</h1><h2 align=\"center\">Beta 3</h2>"
           "<p align=\"center\">Builds C and C++ programs for mobile phones, runs them in the "
           "emulator<br/>and sends them to a phone, all from one window.</p>"));
}

void Buildtool::noProject() { setNoProject(true); }

void Buildtool::setNoProject(bool noProject) {
    bool enabled = !noProject;
    for (QWidget* widget : {static_cast<QWidget*>(ui.gccGroup),
                            static_cast<QWidget*>(ui.miscGroup),
                            static_cast<QWidget*>(ui.buildTypeGroup),
                            static_cast<QWidget*>(ui.addCriterionButton),
                            static_cast<QWidget*>(ui.deleteCriterionButton),
                            static_cast<QWidget*>(ui.lineScreenHeight),
                            static_cast<QWidget*>(ui.lineScreenWidth)})
        widget->setEnabled(enabled);
    for (QAction* action : {ui.actionSave,
                            ui.actionRun,
                            ui.actionSend_to_phone,
                            ui.actionBuild,
                            ui.actionRebuild_all})
        action->setEnabled(enabled);
}

void Buildtool::itemRenamed() {}

void Buildtool::settingsChanged() {
    std::printf("ooh, changed settings!\n");
    showProjectSettings();
}

void Buildtool::showMessage(const VLUtil::String& text) {
    seams.boxes->information(tr("VeloraBuild"), toQString(text));
}
