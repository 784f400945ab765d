// BuildPanel: the window's view of a build (form forms/BuildPanel.ui). It holds the output box,
// the issues list under it (a splitter between the two), the build's status, its error and
// warning counts and its progress, and the commands that belong to a build: Stop (an action
// the window also puts in its menu and tool bar, and Esc in the output box) and opening an
// issue's file. The panel keeps its own state from buildStarted() to buildEnded(); what the
// commands do is the window's, through the panel's signals.
#pragma once

#include "BuildSession.h"
#include "CompilerMessage.h"
#include "OutputView.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QTreeWidgetItem;

namespace Ui {
class BuildPanel;
}

namespace Gui {

enum class BuildOutcome { Complete, Failed, Stopped };

class BuildPanel : public QWidget {
    Q_OBJECT

public:
    // Rows of output the box keeps in sight however the splitter is moved.
    static constexpr int kLeastOutputRows = 8;
    // Issues beyond this many are counted but not listed.
    static constexpr int kListedIssues = 5000;

    explicit BuildPanel(QWidget* parent = nullptr);
    ~BuildPanel() override;

    OutputView* output() const;
    QAction* stopAction() const;

    // A build of `project` starts: the last one's issues and counts go, Stop comes on and the
    // progress shows.
    void buildStarted(const QString& project);
    // While the build runs: its issues found since the last call and its progress.
    void showIssues(const std::vector<Issue>& issues);
    void showProgress(const BuildProgress& progress);
    void buildEnded(BuildOutcome outcome, qint64 elapsedMs);

    // Another project is shown (or none): nothing of the last build stays, neither its output,
    // its issues, its counts nor its status.
    void clear();

    // The splitter's place, for the window's settings.
    QByteArray splitterState() const;
    void restoreSplitterState(const QByteArray& state);

signals:
    // Stop build was chosen (the action, or Esc in the output box during a build).
    void stopRequested();
    // An issue was activated: its file as the tool wrote it, and its line.
    void issueOpened(const QByteArray& file, int line);
    // The user moved the splitter.
    void splitterMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void addIssue(const Issue& issue);
    void showCounts();
    void activated(QTreeWidgetItem* item);
    void keepOutputRows();

    std::unique_ptr<Ui::BuildPanel> ui;
    bool building_ = false;
    QString project_;
    int errors_ = 0;
    int warnings_ = 0;
};

} // namespace Gui
