// Running tools with their output in the output box, opening files with their programs, and
// the build commands: the build on its worker thread, the Stop action, the issues list and the
// build's status bar.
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
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// How often the worker's output reaches the box while a build runs.
constexpr int kOutputIntervalMs = 30;
// Issues beyond this many are counted but not listed.
constexpr int kListedIssues = 5000;

enum IssueColumn { kMessageColumn, kFileColumn, kLineColumn };
enum IssueRole { kFileRole = Qt::UserRole, kLineRole };

// Esc in the output box stops the build; at other times the box gets the key as before.
class EscapeStopsBuild : public QObject {
public:
    explicit EscapeStopsBuild(Buildtool* window) : QObject(window), window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && window->isBuilding() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            window->stopBuild();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Buildtool* window;
};

QString seconds(qint64 milliseconds) {
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1);
}

} // namespace

void Buildtool::appendParagraph(const QString& text) { ui.outputBox->appendParagraph(text); }

void Buildtool::appendToolOutput(const char* bytes, size_t count) {
    ui.outputBox->appendText(QByteArrayView(bytes, static_cast<qsizetype>(count)));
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
    if (!Brenn::startDetached(command))
        seams.boxes->warning(tr("Tool error"),
                             tr("The application associated with this file could not be "
                                "invoked. Please check your file type settings in "
                                "Tools->preferences"));
}

void Buildtool::setUpBuildView() {
    actionStop_build =
        new QAction(style()->standardIcon(QStyle::SP_BrowserStop), tr("Stop build"), this);
    actionStop_build->setObjectName("actionStop_build");
    actionStop_build->setToolTip(tr("Stop build (Esc in the output box)"));
    actionStop_build->setEnabled(false);
    ui.menuBuild->addAction(actionStop_build);
    // Beside Build and Run on the tool bar.
    QList<QAction*> tools = ui.toolBar->actions();
    qsizetype run = tools.indexOf(ui.actionRun);
    ui.toolBar->insertAction(run >= 0 && run + 1 < tools.size() ? tools[run + 1] : nullptr,
                             actionStop_build);
    connect(actionStop_build, &QAction::triggered, this, &Buildtool::stopBuild);
    ui.outputBox->installEventFilter(new EscapeStopsBuild(this));

    issuesList = new QTreeWidget;
    issuesList->setObjectName("issuesList");
    issuesList->setColumnCount(3);
    issuesList->setHeaderLabels({tr("Message"), tr("File"), tr("Line")});
    issuesList->setRootIsDecorated(false);
    issuesList->setUniformRowHeights(true);
    // Both small enough that the maximised window, the issues list added, still fits a screen
    // 800 pixels high with its status bar.
    issuesList->setMinimumHeight(40);
    ui.outputBox->setMinimumHeight(40);
    issuesList->header()->setStretchLastSection(false);
    issuesList->header()->setSectionResizeMode(kMessageColumn, QHeaderView::Stretch);
    issuesList->header()->setSectionResizeMode(kFileColumn, QHeaderView::ResizeToContents);
    issuesList->header()->setSectionResizeMode(kLineColumn, QHeaderView::ResizeToContents);
    connect(issuesList, &QTreeWidget::itemActivated, this, &Buildtool::issueActivated);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName("outputSplitter");
    // The layout hands back the item it held the box in.
    delete ui.gridLayout_8->replaceWidget(ui.outputBox, splitter);
    splitter->addWidget(ui.outputBox);
    splitter->addWidget(issuesList);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    issuesList->hide();
    splitter->setChildrenCollapsible(false);

    buildStatus = new QLabel;
    buildStatus->setObjectName("buildStatus");
    issueCounts = new QLabel;
    issueCounts->setObjectName("issueCounts");
    buildProgress = new QProgressBar;
    buildProgress->setObjectName("buildProgress");
    buildProgress->setMinimumWidth(160);
    buildProgress->setMaximumWidth(220);
    buildProgress->setFormat(tr("%v of %m steps"));
    buildProgress->hide();
    ui.statusBar->addWidget(buildStatus, 1);
    ui.statusBar->addPermanentWidget(issueCounts);
    ui.statusBar->addPermanentWidget(buildProgress);

    buildSession.setOutput(&ui.outputBox->lines());
    manager.setBuildProgress(&buildSession);
    manager.setStopRequest(&buildSession.stopRequest());

    outputTimer = new QTimer(this);
    outputTimer->setInterval(kOutputIntervalMs);
    connect(outputTimer, &QTimer::timeout, this, &Buildtool::flushBuildOutput);
}

void Buildtool::build(bool showCompleteMessage, Bool* success) {
    if (success != nullptr)
        *success = true;
    if (isBuilding()) {
        if (success != nullptr)
            *success = false;
        return;
    }
    ui.outputBox->setFocus(Qt::OtherFocusReason);
    saveProject();
    ui.outputBox->clear();
    int32_t result = runBuild();
    ui.outputBox->scrollToEnd();
    if (result != 0) {
        QString line = QString::asprintf("Tool returned error: %d\n", result);
        appendParagraph(line);
        buildSession.appendToLog(line.toUtf8());
        ui.outputBox->scrollToEnd();
        if (success != nullptr)
            *success = false;
    }
    // The log is whole on disk before any box: the user may look at it meanwhile.
    buildSession.endLog();
    showBuildStatus(true, result);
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
    issuesList->clear();
    issuesList->hide();
    errorCount = 0;
    warningCount = 0;
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return manager.build();

    buildingName = project->getName();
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
    showBuildStatus(false, 0);
    untilFinished.exec();
    // The loop also ends when the application quits; the build is stopped then. The worker
    // signals its end just before its thread ends, so that wait is short and stops nothing.
    buildSession.wait(!workerEnded);
    outputTimer->stop();
    flushBuildOutput();
    bool stopped = buildSession.stopRequested();
    sayWhatWasDropped((stopped ? 1 : 0) + (buildSession.result() != 0 ? 1 : 0),
                      outputFolder + "/build.log");
    if (stopped) {
        QString line = tr("The build was stopped.");
        appendParagraph(line);
        buildSession.appendToLog((line + '\n').toUtf8());
    }
    setBuilding(false);
    return buildSession.result();
}

void Buildtool::setBuilding(bool building) {
    // Everything that would change the project, the configuration or the profile database, or
    // run a tool of its own beside the build.
    static const char* const actions[] = {"actionNew_Project",
                                          "actionOpen",
                                          "actionImport_vcproj",
                                          "actionSave",
                                          "actionBuild",
                                          "actionRun",
                                          "actionPreferences",
                                          "actionUpdate_profile_database",
                                          "actionCheck_for_updates",
                                          "actionSelect_phone",
                                          "actionSend_to_phone",
                                          "actionRebuild_all"};
    QWidget* const widgets[] = {ui.projectTree,
                                ui.profileTree,
                                ui.criteriaList,
                                ui.gccGroup,
                                ui.miscGroup,
                                ui.buildTypeGroup,
                                ui.addCriterionButton,
                                ui.deleteCriterionButton,
                                ui.lineScreenHeight,
                                ui.lineScreenWidth};
    if (building) {
        disabledForBuild.clear();
        for (const char* name : actions) {
            if (auto* action = findChild<QAction*>(name);
                action != nullptr && action->isEnabled()) {
                action->setEnabled(false);
                disabledForBuild.push_back(action);
            }
        }
        for (QWidget* widget : widgets) {
            if (widget->isEnabled()) {
                widget->setEnabled(false);
                disabledForBuild.push_back(widget);
            }
        }
    } else {
        for (QObject* object : disabledForBuild) {
            if (auto* action = qobject_cast<QAction*>(object))
                action->setEnabled(true);
            else
                static_cast<QWidget*>(object)->setEnabled(true);
        }
        disabledForBuild.clear();
    }
    actionStop_build->setEnabled(building);
    buildProgress->setVisible(building);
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
    QMainWindow::closeEvent(event);
}

void Buildtool::flushBuildOutput() {
    ui.outputBox->refresh();
    for (const Gui::Issue& issue : buildSession.takeIssues())
        addIssue(issue);
    if (buildSession.isRunning())
        showBuildStatus(false, 0);
}

void Buildtool::sayWhatWasDropped(size_t linesToCome, const QString& logPath) {
    Gui::OutputLines& shown = ui.outputBox->lines();
    // The notice itself is one more line; a paragraph after an unended line is two.
    uint64_t open = shown.endLine() - 1;
    shown.makeRoom(linesToCome + 1 + (shown.line(open).empty() ? 0 : 1));
    uint64_t dropped = shown.firstLine();
    if (dropped > 0)
        appendParagraph(tr("%1 earlier lines are not shown here; the whole output is in %2.")
                            .arg(dropped)
                            .arg(logPath));
}

void Buildtool::addIssue(const Gui::Issue& issue) {
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    if (issue.severity == Gui::IssueSeverity::Error) {
        ++errorCount;
        icon = QStyle::SP_MessageBoxCritical;
    } else if (issue.severity == Gui::IssueSeverity::Warning) {
        ++warningCount;
        icon = QStyle::SP_MessageBoxWarning;
    }
    if (issuesList->topLevelItemCount() >= kListedIssues)
        return;
    // Shown once there is something in it, so that the output box has the room otherwise.
    issuesList->show();
    auto* item = new QTreeWidgetItem;
    item->setIcon(kMessageColumn, style()->standardIcon(icon));
    item->setText(kMessageColumn, issue.text);
    item->setToolTip(kMessageColumn, issue.text);
    item->setText(kFileColumn, QDir::fromNativeSeparators(issue.file).section('/', -1));
    item->setToolTip(kFileColumn, issue.file);
    item->setText(kLineColumn,
                  issue.column > 0 ? QString("%1:%2").arg(issue.line).arg(issue.column)
                                   : QString::number(issue.line));
    item->setData(kMessageColumn, kFileRole, QByteArray(fromQString(issue.file).c_str()));
    item->setData(kMessageColumn, kLineRole, issue.line);
    issuesList->addTopLevelItem(item);
}

void Buildtool::issueActivated(QTreeWidgetItem* item) {
    if (item == nullptr)
        return;
    QByteArray file = item->data(kMessageColumn, kFileRole).toByteArray();
    openFile(VLUtil::String(file.constData(), static_cast<int32_t>(file.size())),
             item->data(kMessageColumn, kLineRole).toInt());
}

void Buildtool::showBuildStatus(bool ended, int32_t result) {
    QString name = toQString(buildingName);
    Gui::BuildProgress progress = buildSession.progress();
    buildProgress->setRange(0, std::max(progress.count, progress.done));
    buildProgress->setValue(progress.done);
    if (!ended) {
        buildStatus->setText(progress.current.isEmpty()
                                 ? tr("Building %1").arg(name)
                                 : tr("Building %1: %2").arg(name, progress.current));
    } else {
        QString time = seconds(buildSession.elapsedMs());
        if (buildSession.stopRequested())
            buildStatus->setText(tr("Build of %1 stopped after %2 s").arg(name, time));
        else if (result != 0)
            buildStatus->setText(tr("Build of %1 failed after %2 s").arg(name, time));
        else
            buildStatus->setText(tr("Build of %1 complete in %2 s").arg(name, time));
    }
    issueCounts->setText(
        (errorCount == 1 ? tr("1 error") : tr("%1 errors").arg(errorCount)) + ", " +
        (warningCount == 1 ? tr("1 warning") : tr("%1 warnings").arg(warningCount)));
}

void Buildtool::buildAndRun() {
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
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
    if (opening || !ui.outputBox->hasSelection())
        return;
    Gui::CompilerMessage message;
    if (!Gui::parseCompilerMessage(ui.outputBox->cursorLine(), &message))
        return;
    std::printf("gcc error(%s, %d)\n", message.file.constData(), message.line);
    opening = true;
    openFile(VLUtil::String(message.file.constData(), static_cast<int32_t>(message.file.size())),
             message.line);
    opening = false;
}
