// The build panel in the window: what it holds, the output rows it keeps beside the issues list
// however the splitter is moved, the splitter's place kept in the window's settings, and the
// progress text beside its bar.
#include "BuildPanel.h"
#include "GuiTestSupport.h"

#include "ChildProcess.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using GuiTest::child;
using GuiTest::GuiKit;

// Builds `count` issues that alternate in severity, starting with an error, so an odd count holds
// one more error than warnings: 3 gives errors at i = 0 and 2 and a warning at i = 1. Lines are
// numbered from 1, and a count of 0 gives an empty list.
std::vector<Gui::Issue> someIssues(int count) {
    std::vector<Gui::Issue> issues;
    for (int i = 0; i < count; ++i) {
        Gui::Issue issue;
        issue.severity = i % 2 == 0 ? Gui::IssueSeverity::Error : Gui::IssueSeverity::Warning;
        issue.file = "/p/src/main.c";
        issue.line = i + 1;
        issue.text = QString("message %1").arg(i);
        issues.push_back(issue);
    }
    return issues;
}

class BuildPanelTest : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests can use these
    // pointers without checking them again.
    void SetUp() override {
        TestSupport::captureStdout([&] { window = kit.window(kit.copyDemo()); });
        panel = child<Gui::BuildPanel>(*window, "buildPanel");
        ASSERT_NE(panel, nullptr);
        output = child<Gui::OutputView>(*panel, "outputBox");
        issues = child<QTreeWidget>(*panel, "issuesList");
        splitter = child<QSplitter>(*panel, "outputSplitter");
        ASSERT_TRUE(output != nullptr && issues != nullptr && splitter != nullptr);
    }

    // The window at its smallest (and `taller` by so many pixels), shown, with issues listed.
    void showSmallestWithIssues(int taller = 0) {
        window->resize(window->minimumSizeHint() + QSize(0, taller));
        window->show();
        // A fatal assertion in a helper leaves only the helper. The calling test runs on, though
        // it is already marked as failed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        panel->buildStarted("Demo");
        panel->showIssues(someIssues(40));
        panel->buildEnded(Gui::BuildOutcome::Failed, 1200);
        // Runs the event loop for a moment so that pending layout work is done before any test
        // measures heights or rows.
        QTest::qWait(50);
        ASSERT_TRUE(issues->isVisible());
    }

    // Drags the handle between the box and the list by `dy` pixels, as the user does.
    void dragHandle(int dy) {
        // QSplitter's handle 0 is always hidden. Handle 1 is the one between the first and second
        // widgets, here the box and the list. A negative `dy` pulls it up and shrinks the box.
        QSplitterHandle* handle = splitter->handle(1);
        QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle + QPoint(0, dy / 2));
        QTest::mouseMove(handle, middle + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(0, dy));
        QTest::qWait(20);
    }

    // Declared before `window` so that it is destroyed after it, since members go in reverse
    // order.
    GuiKit kit;
    std::unique_ptr<Buildtool> window;
    // These four are borrowed from the widget tree of `window`. They dangle once the window is
    // reset and must be looked up again in the new one.
    Gui::BuildPanel* panel = nullptr;
    Gui::OutputView* output = nullptr;
    QTreeWidget* issues = nullptr;
    QSplitter* splitter = nullptr;
};

TEST_F(BuildPanelTest, ThePanelHoldsTheBuildsWidgetsAndItsStopIsInTheMenuAndToolBar) {
    for (const char* name : {"buildStatus", "issueCounts", "buildSteps"})
        EXPECT_NE(panel->findChild<QLabel*>(name), nullptr) << name;
    EXPECT_NE(panel->findChild<QProgressBar*>("buildProgress"), nullptr);
    EXPECT_EQ(output->parentWidget(), splitter);
    EXPECT_EQ(issues->parentWidget(), splitter);
    EXPECT_TRUE(panel->isAncestorOf(output));
    EXPECT_TRUE(child<QWidget>(*window, "outputGroup")->isAncestorOf(panel));

    QAction* stop = panel->stopAction();
    EXPECT_EQ(stop->objectName(), "actionStop_build");
    // No build has been started in this test, so there is nothing to stop.
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(child<QMenu>(*window, "menuBuild")->actions().contains(stop));
    QList<QAction*> tools = child<QToolBar>(*window, "toolBar")->actions();
    qsizetype run = tools.indexOf(child<QAction>(*window, "actionRun"));
    // indexOf gives -1 for an action that is not in the list, and run + 1 would then quietly point
    // at the first tool. The next check keeps tools[run + 1] inside the list.
    ASSERT_GE(run, 0);
    ASSERT_LT(run + 1, tools.size());
    EXPECT_EQ(tools[run + 1], stop) << "Stop comes right after Build and Run";
}

TEST_F(BuildPanelTest, TheOutputBoxKeepsEightRowsBesideTheIssuesListHoweverTheSplitterMoves) {
    showSmallestWithIssues();
    EXPECT_GE(output->rowsInSight(), Gui::BuildPanel::kLeastOutputRows)
        << "box " << output->height() << " px, list " << issues->height() << " px";
    // The user pulls the list up as far as it goes.
    dragHandle(-output->height());
    EXPECT_GE(output->rowsInSight(), Gui::BuildPanel::kLeastOutputRows)
        << "box " << output->height() << " px after the drag";
    EXPECT_GT(issues->height(), 0);
    // With its frame, menus and tool bar it still fits a screen 800 pixels high: the settings
    // page scrolls rather than take the rows.
    EXPECT_LE(window->minimumSizeHint().height(), 720);
}

TEST_F(BuildPanelTest, TheSplittersPlaceIsKeptInTheWindowsSettings) {
    // The extra 200 pixels give the list height it can yield when the handle is dragged down.
    showSmallestWithIssues(200);
    const QList<int> before = splitter->sizes();
    // The box takes about 40 pixels of the list's.
    dragHandle(40);
    const QList<int> moved = splitter->sizes();
    ASSERT_EQ(moved.size(), 2);
    // Makes sure the place really changed. Otherwise the comparison at the end would also hold for
    // a window that simply opened with its default sizes.
    EXPECT_GE(moved[0], before[0] + 30) << "the drag did not move the splitter";
    // Destroys the first window, so the second can only learn the splitter's place from what was
    // stored.
    window.reset();

    TestSupport::captureStdout([&] { window = kit.window(kit.copyDemo("Again")); });
    // The old pointers died with the first window. `output` is not renewed, so it must not be used
    // from here on.
    splitter = child<QSplitter>(*window, "outputSplitter");
    panel = child<Gui::BuildPanel>(*window, "buildPanel");
    issues = child<QTreeWidget>(*window, "issuesList");
    // Same extra height as before: the sizes are in pixels and can only be compared between
    // windows of equal height.
    showSmallestWithIssues(200);
    EXPECT_EQ(splitter->sizes(), moved);
}

TEST_F(BuildPanelTest, TheProgressTextStandsBesideTheBarNotOnIt) {
    window->resize(window->minimumSizeHint());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    panel->buildStarted("Demo");
    Gui::BuildProgress progress;
    progress.done = 3;
    progress.count = 12;
    progress.current = "Compiling a source with a rather long name to fill the row.c";
    panel->showProgress(progress);
    // Issues arrive while the build is still running, so the counts have to share the row with the
    // progress text and the bar.
    panel->showIssues(someIssues(3));
    QTest::qWait(50);
    auto* bar = child<QProgressBar>(*panel, "buildProgress");
    auto* steps = child<QLabel>(*panel, "buildSteps");
    auto* status = child<QLabel>(*panel, "buildStatus");
    auto* counts = child<QLabel>(*panel, "issueCounts");
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(steps->text(), "3 of 12 steps");
    // Three alternating issues make two errors and one warning, which also covers both the plural
    // and the singular wording.
    EXPECT_EQ(counts->text(), "2 errors, 1 warning");
    EXPECT_TRUE(status->text().startsWith("Building Demo: Compiling a source"));
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(bar->maximum(), 12);
    const QList<QWidget*> row = {status, counts, steps, bar};
    // Compares each widget with the other three. geometry() is relative to the parent, so the
    // overlap test means something only while all four share one parent.
    for (QWidget* one : row) {
        EXPECT_TRUE(one->isVisible()) << one->objectName().toStdString();
        for (QWidget* other : row) {
            if (one == other)
                continue;
            EXPECT_FALSE(one->geometry().intersects(other->geometry()))
                << one->objectName().toStdString() << " overlaps "
                << other->objectName().toStdString();
        }
    }
    EXPECT_GE(steps->width(), steps->sizeHint().width()) << "the steps text is cut";

    panel->buildEnded(Gui::BuildOutcome::Stopped, 2500);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(steps->isVisible());
    // buildEnded is given no name, so "Demo" has to be remembered from buildStarted. The 2500
    // milliseconds are shown as 2.5 s.
    EXPECT_EQ(status->text(), "Build of Demo stopped after 2.5 s");
}

} // namespace
