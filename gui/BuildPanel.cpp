/*
 * Shows a build's output, issues, counts and progress, and turns Stop, Esc and an activated issue
 * into signals for the window. buildStarted() empties the issue list and counts, showIssues() and
 * showProgress() fill them while the build runs, and buildEnded() writes the result into the
 * status text. building_ is true between start and end: it decides whether Esc means stop and
 * whether progress may change the status text.
 */
#include "BuildPanel.h"

#include "QtText.h"

#include "ui_BuildPanel.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

namespace Gui {

namespace {

// Used directly as column numbers, so the order must match the columns of issuesList.
enum IssueColumn { kMessageColumn, kFileColumn, kLineColumn };
// Both roles are stored on the message column, where activated() reads them back.
enum IssueRole { kFileRole = Qt::UserRole, kLineRole };

// One decimal: 12345 ms gives "12.3".
QString seconds(qint64 milliseconds) {
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1);
}

} // namespace

BuildPanel::BuildPanel(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::BuildPanel>()) {
    ui->setupUi(this);
    ui->actionStop_build->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    connect(ui->actionStop_build, &QAction::triggered, this, &BuildPanel::stopRequested);
    // With the filter in place, eventFilter() sees the box's key presses before the box does.
    ui->outputBox->installEventFilter(this);

    QHeaderView* header = ui->issuesList->header();
    // The message column takes the spare width; left on, this setting would stretch the line
    // column as well.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kMessageColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(kFileColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kLineColumn, QHeaderView::ResizeToContents);
    connect(ui->issuesList, &QTreeWidget::itemActivated, this, &BuildPanel::activated);
    // Shown once it has entries, so that the output box has the room otherwise.
    ui->issuesList->hide();

    ui->outputSplitter->setStretchFactor(0, 2);
    ui->outputSplitter->setStretchFactor(1, 1);
    connect(ui->outputSplitter, &QSplitter::splitterMoved, this, &BuildPanel::splitterMoved);
    keepOutputRows();
    ui->buildProgress->hide();
    ui->buildSteps->hide();
}

// Defined here because unique_ptr needs the complete Ui::BuildPanel to delete it, and the header
// just declares that class.
BuildPanel::~BuildPanel() = default;

OutputView* BuildPanel::output() const { return ui->outputBox; }

QAction* BuildPanel::stopAction() const { return ui->actionStop_build; }

void BuildPanel::buildStarted(const QString& project) {
    building_ = true;
    project_ = project;
    errors_ = 0;
    warnings_ = 0;
    ui->issuesList->clear();
    ui->issuesList->hide();
    ui->actionStop_build->setEnabled(true);
    ui->buildProgress->setRange(0, 0);
    ui->buildProgress->show();
    ui->buildSteps->show();
    // building_ and project_ must be set before this call, which also writes the "Building"
    // status.
    showProgress(BuildProgress());
}

void BuildPanel::showIssues(const std::vector<Issue>& issues) {
    for (const Issue& issue : issues)
        addIssue(issue);
    // The counts are written once for the whole batch, not once per issue.
    if (!issues.empty())
        showCounts();
}

void BuildPanel::showProgress(const BuildProgress& progress) {
    // If more steps finish than were announced, the total follows: count 3 and done 4 show "4 of 4
    // steps".
    int steps = std::max(progress.count, progress.done);
    // A bar of no steps would show as busy; until the first step it is empty instead.
    ui->buildProgress->setRange(0, std::max(steps, 1));
    ui->buildProgress->setValue(progress.done);
    ui->buildSteps->setText(tr("%1 of %2 steps").arg(progress.done).arg(steps));
    // A report that comes after buildEnded() must not overwrite the final status.
    if (building_)
        ui->buildStatus->setText(progress.current.isEmpty()
                                     ? tr("Building %1").arg(project_)
                                     : tr("Building %1: %2").arg(project_, progress.current));
    showCounts();
}

void BuildPanel::buildEnded(BuildOutcome outcome, qint64 elapsedMs) {
    building_ = false;
    ui->actionStop_build->setEnabled(false);
    ui->buildProgress->hide();
    ui->buildSteps->hide();
    QString time = seconds(elapsedMs);
    switch (outcome) {
    case BuildOutcome::Stopped:
        // Both values go into one arg() call, so a "%2" inside the project name is not taken for
        // the place of the time.
        ui->buildStatus->setText(tr("Build of %1 stopped after %2 s").arg(project_, time));
        break;
    case BuildOutcome::Failed:
        ui->buildStatus->setText(tr("Build of %1 failed after %2 s").arg(project_, time));
        break;
    case BuildOutcome::Complete:
        ui->buildStatus->setText(tr("Build of %1 complete in %2 s").arg(project_, time));
        break;
    }
    showCounts();
}

// building_, project_ and the Stop action keep their state, so this does not end a build.
void BuildPanel::clear() {
    errors_ = 0;
    warnings_ = 0;
    ui->outputBox->clear();
    ui->issuesList->clear();
    ui->issuesList->hide();
    ui->buildStatus->clear();
    ui->issueCounts->clear();
    ui->buildProgress->reset();
}

QByteArray BuildPanel::splitterState() const { return ui->outputSplitter->saveState(); }

// An empty state, as when nothing was saved yet, leaves the default sizes.
void BuildPanel::restoreSplitterState(const QByteArray& state) {
    if (!state.isEmpty())
        ui->outputSplitter->restoreState(state);
}

// Returning true keeps Esc from the output box during a build; without a build it goes on to the
// box as usual.
bool BuildPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->outputBox && event->type() == QEvent::KeyPress && building_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit stopRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The minimum height is counted in rows, so it is worked out again when a new font or style may
// change the row height.
void BuildPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        keepOutputRows();
}

void BuildPanel::keepOutputRows() {
    ui->outputBox->setMinimumHeight(ui->outputBox->heightForRows(kLeastOutputRows));
}

// Counts come before the limit: with 5000 rows listed, another error still raises errors_ but adds
// no row. Notes get the information icon and are not counted.
void BuildPanel::addIssue(const Issue& issue) {
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    if (issue.severity == IssueSeverity::Error) {
        ++errors_;
        icon = QStyle::SP_MessageBoxCritical;
    } else if (issue.severity == IssueSeverity::Warning) {
        ++warnings_;
        icon = QStyle::SP_MessageBoxWarning;
    }
    if (ui->issuesList->topLevelItemCount() >= kListedIssues)
        return;
    ui->issuesList->show();
    auto* item = new QTreeWidgetItem;
    item->setIcon(kMessageColumn, style()->standardIcon(icon));
    item->setText(kMessageColumn, issue.text);
    item->setToolTip(kMessageColumn, issue.text);
    item->setText(kFileColumn, QDir::fromNativeSeparators(issue.file).section('/', -1));
    item->setToolTip(kFileColumn, issue.file);
    item->setText(kLineColumn,
                  issue.column > 0 ? QString("%1:%2").arg(issue.line).arg(issue.column)
                                   : QString::number(issue.line));
    // The file is kept as the tool wrote it, since the visible text holds just its last part.
    // QByteArray copies the characters, so the temporary string may go.
    item->setData(kMessageColumn, kFileRole, QByteArray(fromQString(issue.file).c_str()));
    item->setData(kMessageColumn, kLineRole, issue.line);
    ui->issuesList->addTopLevelItem(item);
}

void BuildPanel::showCounts() {
    ui->issueCounts->setText((errors_ == 1 ? tr("1 error") : tr("%1 errors").arg(errors_)) + ", " +
                             (warnings_ == 1 ? tr("1 warning") : tr("%1 warnings").arg(warnings_)));
}

// Reads from the message column whichever column was activated, because the data is stored there
// alone.
void BuildPanel::activated(QTreeWidgetItem* item) {
    if (item == nullptr)
        return;
    emit issueOpened(item->data(kMessageColumn, kFileRole).toByteArray(),
                     item->data(kMessageColumn, kLineRole).toInt());
}

} // namespace Gui
