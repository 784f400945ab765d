// Running tools with their output in the output box, opening files with their programs, and
// the build commands: the build on its worker thread, shown in the build panel.
#include "Buildtool.h"

#include "CompilerMessage.h"
#include "QtText.h"

#include "platform/Process.h"
#include "util/Paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// How often the worker's output reaches the box while a build runs.
constexpr int kOutputIntervalMs = 30;
// An editor that ends within this time with a failure opened nothing; the kit's stand-ins and
// xdg-open end at once when they cannot open the file.
constexpr int kEditorWatchMs = 3000;

QString toolReturned(int32_t result) {
    return QString::asprintf("Tool returned error: %d\n", result);
}

QString logNotWritten(const QString& logPath, const QString& failure) {
    return Buildtool::tr("The build's log %1 could not be written: %2.").arg(logPath, failure);
}

// Where the window's settings keep the build panel's splitter.
const char* const kSplitterKey = "buildPanel/outputSplitter";

QSettings windowSettings() { return QSettings("Velora", "VeloraBuild"); }

} // namespace

void Buildtool::appendParagraph(const QString& text) { outputBox()->appendParagraph(text); }

void Buildtool::appendToolOutput(const char* bytes, size_t count) {
    outputBox()->appendText(QByteArrayView(bytes, static_cast<qsizetype>(count)));
}

int32_t Buildtool::execute(const VLUtil::String& commandLine,
                           bool showOutput,
                           const Brenn::RunOptions& options) {
    if (showOutput)
        appendParagraph("Running: " + toQString(Brenn::shownCommandLine(commandLine)));
    VLUtil::String error;
    int32_t result = Brenn::runTool(
        commandLine,
        showOutput,
        options,
        [](void* window, const char* bytes, size_t count) {
            static_cast<Buildtool*>(window)->appendToolOutput(bytes, count);
        },
        this,
        &error);
    if (!error.isEmpty())
        appendParagraph(toQString(error));
    return result;
}

void Buildtool::print(const VLUtil::String& text) { appendParagraph(toQString(text)); }

void Buildtool::openFile(const VLUtil::String& fileName, int32_t line) {
    // During a build the configuration is the worker's; the copy taken at its start serves.
    VLUtil::String command = isBuilding()
                                 ? Brenn::fileTypeCommandLine(buildFileTypes, fileName, line, false)
                                 : manager.getCommandLine(fileName, line, false);
    if (command.isEmpty())
        return;
    startEditor(command, fileName, true);
}

void Buildtool::startEditor(const VLUtil::String& command,
                            const VLUtil::String& fileName,
                            bool reportStart) {
    editors.erase(std::remove_if(editors.begin(),
                                 editors.end(),
                                 [](const auto& watch) { return watch->finished(); }),
                  editors.end());
    const QString file = toQString(fileName);
    int error = 0;
    // A tool's relative file names are the project folder's, where the build ran them.
    const bool inProject =
        !projectDirectory.isEmpty() && QDir(toQString(projectDirectory)).exists();
    auto watch = Gui::EditorWatch::start(
        command.c_str(),
        inProject ? projectDirectory.c_str() : "",
        kEditorWatchMs,
        [this, file](int exitCode) {
            QMetaObject::invokeMethod(
                this,
                [this, file, exitCode] { sayNothingOpened(file, exitCode); },
                Qt::QueuedConnection);
        },
        &error);
    std::printf(watch ? "CreateProcess returned !0\n" : "CreateProcess returned 0 !\n");
    if (watch) {
        editors.push_back(std::move(watch));
        return;
    }
    if (reportStart)
        seams.boxes->warning(tr("Tool error"),
                             tr("The application associated with this file could not be "
                                "invoked. Please check your file type settings in "
                                "Tools->preferences"));
}

void Buildtool::sayNothingOpened(const QString& file, int exitCode) {
    seams.boxes->warning(
        tr("Nothing opened the file"),
        tr("Nothing opened %1: the command that opens it ended at once with exit status %2.\n\n"
           "Set VL_EDITOR to your editor's command (it is run as \"$VL_EDITOR +LINE FILE\"), "
           "or give the file type a command of its own in Tools > Preferences.")
            .arg(file)
            .arg(exitCode));
}

void Buildtool::setUpBuildView() {
    scrollSettingsPage();
    Gui::BuildPanel* panel = ui.buildPanel;
    QAction* stop = panel->stopAction();
    ui.menuBuild->addAction(stop);
    // Beside Build and Run on the tool bar.
    QList<QAction*> tools = ui.toolBar->actions();
    qsizetype run = tools.indexOf(ui.actionRun);
    ui.toolBar->insertAction(run >= 0 && run + 1 < tools.size() ? tools[run + 1] : nullptr, stop);
    connect(panel, &Gui::BuildPanel::stopRequested, this, &Buildtool::stopBuild);
    connect(panel, &Gui::BuildPanel::issueOpened, this, [this](const QByteArray& file, int line) {
        openFile(VLUtil::String(file.constData(), static_cast<int32_t>(file.size())), line);
    });
    panel->restoreSplitterState(windowSettings().value(kSplitterKey).toByteArray());
    connect(panel, &Gui::BuildPanel::splitterMoved, this, [panel] {
        windowSettings().setValue(kSplitterKey, panel->splitterState());
    });

    buildSession.setOutput(&outputBox()->lines());
    manager.setBuildProgress(&buildSession);
    manager.setStopRequest(&buildSession.stopRequest());

    outputTimer = new QTimer(this);
    outputTimer->setInterval(kOutputIntervalMs);
    connect(outputTimer, &QTimer::timeout, this, &Buildtool::flushBuildOutput);
}

void Buildtool::scrollSettingsPage() {
    // The page's fields need more height than a screen 800 pixels high leaves above the build
    // panel's eight rows of output and the issues list; the page scrolls instead.
    int index = ui.tabPane->indexOf(ui.tab_2);
    QString title = ui.tabPane->tabText(index);
    ui.tabPane->removeTab(index);
    auto* area = new QScrollArea;
    area->setObjectName("settingsScroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(ui.tab_2);
    area->viewport()->setAutoFillBackground(false);
    ui.tab_2->setAutoFillBackground(false);
    ui.tabPane->insertTab(index, area, title);
}

void Buildtool::clearBuildView() { ui.buildPanel->clear(); }

void Buildtool::build(bool showCompleteMessage, Bool* success) {
    if (success != nullptr)
        *success = true;
    if (isBuilding()) {
        if (success != nullptr)
            *success = false;
        return;
    }
    outputBox()->setFocus(Qt::OtherFocusReason);
    saveProject();
    outputBox()->clear();
    // The box and the log end with the result, and the log is whole on disk before any box: the
    // user may look at it meanwhile.
    int32_t result = runBuild();
    outputBox()->scrollToEnd();
    if (result != 0 && success != nullptr)
        *success = false;
    ui.buildPanel->buildEnded(buildSession.stopRequested() ? Gui::BuildOutcome::Stopped
                              : result != 0                ? Gui::BuildOutcome::Failed
                                                           : Gui::BuildOutcome::Complete,
                              buildSession.elapsedMs());
    // A window closing during the build wants no boxes after it.
    if (closingDuringBuild)
        return;
    if (result != 0) {
        QApplication::beep();
        seams.boxes->warning(tr("Build error"), tr("There were build errors."));
    } else if (showCompleteMessage) {
        seams.boxes->information(tr("Build complete!"), tr("The build completed successfully"));
    }
}

void Buildtool::build(bool showCompleteMessage) { build(showCompleteMessage, nullptr); }

void Buildtool::build() { build(true); }

void Buildtool::rebuildAll() {
    if (isBuilding())
        return;
    rebuildNext = true;
    build(true);
    rebuildNext = false;
}

int32_t Buildtool::runBuild() {
    closingDuringBuild = false;
    Brenn::Project* project = manager.getProject();
    if (project == nullptr) {
        int32_t result = manager.build();
        if (result != 0)
            appendParagraph(toolReturned(result));
        return result;
    }

    ui.buildPanel->buildStarted(toQString(project->getName()));
    buildFileTypes.fileTypes.clear();
    for (const FileAssociation& type : manager.getConfig()->fileTypes) {
        // Copies of the bytes: the originals' counts belong to the worker from now on.
        FileAssociation copy;
        copy.extension = VLUtil::String(type.extension.c_str(), type.extension.length());
        copy.cmdLine = VLUtil::String(type.cmdLine.c_str(), type.cmdLine.length());
        buildFileTypes.fileTypes.add(copy);
    }
    QString outputFolder = toQString(project->getDirectory()) + "Output";
    QDir().mkpath(outputFolder);

    setBuilding(true);
    QEventLoop untilFinished;
    bool workerEnded = false;
    connect(&buildSession, &Gui::BuildSession::finished, &untilFinished, [&] {
        workerEnded = true;
        untilFinished.quit();
    });
    // The session is the build's one executor: every tool and report of it goes there.
    const bool rebuild = rebuildNext;
    buildSession.start(
        [this, rebuild] {
            return rebuild ? manager.rebuild(&buildSession) : manager.build(&buildSession);
        },
        outputFolder + "/build.log");
    outputTimer->start();
    untilFinished.exec();
    // The loop also ends when the application quits; the build is stopped then. The worker
    // signals its end just before its thread ends, so that wait is short and stops nothing.
    buildSession.wait(!workerEnded);
    outputTimer->stop();
    flushBuildOutput();
    endBuildOutput(outputFolder + "/build.log");
    setBuilding(false);
    return buildSession.result();
}

void Buildtool::endBuildOutput(const QString& logPath) {
    // A tool's last line without a line end would be glued to what follows.
    buildSession.endOpenLine();
    bool stopped = buildSession.stopRequested();
    int32_t result = buildSession.result();
    bool logFailureTold = tellWhatWasDropped((stopped ? 1 : 0) + (result != 0 ? 1 : 0), logPath);
    if (stopped)
        buildSession.showParagraph(tr("The build was stopped."));
    if (result != 0)
        buildSession.showParagraph(toolReturned(result));
    // Its last writes may fail too.
    if (!buildSession.endLog() && !logFailureTold)
        appendParagraph(logNotWritten(logPath, buildSession.logFailure()));
    outputBox()->refresh();
}

void Buildtool::setBuilding(bool building) {
    if (!building) {
        for (QAction* action : actionsOffForBuild)
            action->setEnabled(true);
        for (QWidget* widget : widgetsOffForBuild)
            widget->setEnabled(true);
        actionsOffForBuild.clear();
        widgetsOffForBuild.clear();
        return;
    }
    // Everything that would change the project, the configuration or the profile database, or
    // run a tool of its own beside the build. What is off already stays off afterwards.
    for (QAction* action : {ui.actionNew_Project,
                            ui.actionOpen,
                            ui.actionImport_vcproj,
                            ui.actionSave,
                            ui.actionBuild,
                            ui.actionRun,
                            ui.actionPreferences,
                            ui.actionUpdate_profile_database,
                            ui.actionCheck_for_updates,
                            ui.actionSelect_phone,
                            ui.actionSend_to_phone,
                            ui.actionRebuild_all}) {
        if (action->isEnabled()) {
            action->setEnabled(false);
            actionsOffForBuild.push_back(action);
        }
    }
    for (QWidget* widget : {static_cast<QWidget*>(ui.projectTree),
                            static_cast<QWidget*>(ui.profileTree),
                            static_cast<QWidget*>(ui.criteriaList),
                            static_cast<QWidget*>(ui.gccGroup),
                            static_cast<QWidget*>(ui.miscGroup),
                            static_cast<QWidget*>(ui.buildTypeGroup),
                            static_cast<QWidget*>(ui.checkDeadCode),
                            static_cast<QWidget*>(ui.addCriterionButton),
                            static_cast<QWidget*>(ui.deleteCriterionButton),
                            static_cast<QWidget*>(ui.lineScreenHeight),
                            static_cast<QWidget*>(ui.lineScreenWidth)}) {
        if (widget->isEnabled()) {
            widget->setEnabled(false);
            widgetsOffForBuild.push_back(widget);
        }
    }
}

void Buildtool::stopBuild() {
    if (isBuilding())
        buildSession.requestStop();
}

void Buildtool::endBuildForClose() {
    if (!isBuilding())
        return;
    closingDuringBuild = true;
    buildSession.wait(true);
}

void Buildtool::closeEvent(QCloseEvent* event) {
    endBuildForClose();
    // The window stays while Quit saves and asks, and after it when the user keeps working:
    // hidden, every box it shows would close the last window and run Quit once more. Quit ends
    // the program when it lets the project go.
    event->ignore();
    doQuit();
}

void Buildtool::flushBuildOutput() {
    outputBox()->refresh();
    ui.buildPanel->showIssues(buildSession.takeIssues());
    ui.buildPanel->showProgress(buildSession.progress());
}

bool Buildtool::tellWhatWasDropped(size_t linesToCome, const QString& logPath) {
    QString failure = buildSession.logFailure();
    Gui::OutputLines& shown = outputBox()->lines();
    // The notice itself is one more line.
    shown.makeRoom(linesToCome + 1);
    uint64_t dropped = shown.firstLine();
    if (dropped > 0 && failure.isEmpty())
        appendParagraph(tr("%1 earlier lines are not shown here; the whole output is in %2.")
                            .arg(dropped)
                            .arg(logPath));
    else if (dropped > 0)
        appendParagraph(tr("%1 earlier lines are not shown here and are lost. %2")
                            .arg(dropped)
                            .arg(logNotWritten(logPath, failure)));
    else if (!failure.isEmpty())
        appendParagraph(logNotWritten(logPath, failure));
    return !failure.isEmpty();
}

void Buildtool::buildAndRun() {
    Brenn::Project* project = manager.getProject();
    if (project == nullptr || !screenSizesUsable())
        return;
    Bool success = false;
    build(false, &success);
    if (!success)
        return;
    // The project may have been replaced while the build's box was up; read it again.
    project = manager.getProject();
    if (project == nullptr)
        return;
    auto quoted = [](const VLUtil::String& text) {
        return VLUtil::String(Platform::quoteArgumentIfNeeded(text.c_str()).c_str());
    };
    VLUtil::String directory = project->getDirectory();
    VLUtil::String command = quoted(VLUtil::getEnv("VELORADIR") + "/bin/VeloraEmu") + " -program " +
                             quoted(directory + "/Output/program") + " -resource " +
                             quoted(directory + "/Output/resources") + " -resolution " +
                             quoted(project->getProperty("screenWidth")) + " " +
                             quoted(project->getProperty("screenHeight"));
    startEmulator(command);
}

void Buildtool::startEmulator(const VLUtil::String& command) {
    emulators.erase(std::remove_if(emulators.begin(),
                                   emulators.end(),
                                   [](const auto& watch) { return watch->finished(); }),
                    emulators.end());
    // A runtime that cannot start (no resources, no sound device) ends at once; its messages
    // would reach only a terminal the user may not have.
    emulators.push_back(std::make_unique<Gui::EmulatorWatch>(
        command.c_str(), std::chrono::seconds(3), [this](const std::string& text) {
            QString shown = QString::fromUtf8(text);
            QMetaObject::invokeMethod(
                this, [this, shown] { appendParagraph(shown); }, Qt::QueuedConnection);
        }));
}

void Buildtool::outputSelectionChanged() {
    // Opening a file prints into the box, which must not come back here.
    static bool opening = false;
    if (opening || !outputBox()->hasSelection())
        return;
    Gui::CompilerMessage message;
    if (!Gui::parseCompilerMessage(outputBox()->cursorLine(), &message))
        return;
    std::printf("gcc error(%s, %d)\n", message.file.constData(), message.line);
    opening = true;
    openFile(VLUtil::String(message.file.constData(), static_cast<int32_t>(message.file.size())),
             message.line);
    opening = false;
}
