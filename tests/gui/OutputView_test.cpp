// The output box as a user works it: scrolling while lines come and go, selecting with the
// mouse and the keyboard, copying, and what it paints.
#include "GuiTestSupport.h"
#include "OutputView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Gui::OutputView;

class OutputViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::application();
        view = std::make_unique<OutputView>(nullptr, 50);
        view->resize(420, 220);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The middle of column `column` of the row `row` of the view.
    QPoint at(int row, int column) const {
        QFontMetrics metrics = view->fontMetrics();
        int width = metrics.horizontalAdvance(QLatin1Char('x'));
        return QPoint(4 + column * width + width / 2 - 1,
                      2 + row * metrics.lineSpacing() + metrics.lineSpacing() / 2);
    }

    void addLines(int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += "line " + std::to_string(i) + "\n";
        view->lines().append(text);
        view->refresh();
    }

    // The text of the first row in sight.
    std::string topRow() const {
        return view->lines().line(view->lines().firstLine() + view->verticalScrollBar()->value());
    }

    std::unique_ptr<OutputView> view;
};

TEST_F(OutputViewTest, FollowsTheEndUntilScrolledUpThenKeepsItsLinesInSight) {
    addLines(0, 30);
    QScrollBar* bar = view->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the end while lines come";
    addLines(30, 40);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(bar->maximum() - 5);
    std::string seen = topRow();
    // The bound of 50 drops lines at the front; what the user looks at stays.
    addLines(40, 60);
    EXPECT_EQ(view->lines().firstLine(), 11u);
    EXPECT_EQ(topRow(), seen);
    QTest::keyClick(view.get(), Qt::Key_End);
    addLines(60, 70);
    EXPECT_EQ(bar->value(), bar->maximum()) << "End follows the end again";
    // The last text is on the bottom row, not the empty line after it.
    int rows = (view->viewport()->height() - 2) / view->fontMetrics().lineSpacing();
    EXPECT_EQ(view->lines().line(view->lines().firstLine() + bar->value() + rows - 1), "line 69");
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(topRow(), "line 21");
}

TEST_F(OutputViewTest, ADragSelectsAcrossLinesAndIsToldOnceWhenTheButtonComesUp) {
    view->appendText("first\tline\nsecond line\nthird\n");
    QSignalSpy changed(view.get(), &OutputView::selectionChanged);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(0, 2));
    QTest::mouseMove(view->viewport(), at(1, 3));
    QTest::mouseMove(view->viewport(), at(1, 6));
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 6));
    EXPECT_EQ(changed.count(), 1);
    // The tab shows as blanks to the eighth column; what is copied is what is shown.
    EXPECT_EQ(view->selectedText(), "rst   line\nsecond");
    EXPECT_EQ(view->cursorLine(), "second line");
    view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "rst   line\nsecond");

    // A click elsewhere takes the selection away, and says so.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(2, 1));
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(OutputViewTest, ADoubleClickSelectsTheWordAndCtrlASelectsAll) {
    view->appendText("src/main.c:12: error: expected ';'\nnext\n");
    QSignalSpy changed(view.get(), &OutputView::selectionChanged);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(0, 5));
    EXPECT_EQ(view->selectedText(), "main");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(view->cursorLine(), "src/main.c:12: error: expected ';'");

    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "src/main.c:12: error: expected ';'\nnext\n");
}

TEST_F(OutputViewTest, PaintsTheSelectionWhereItsTextIs) {
    view->appendText("0123456789\nabcdefghij\n");
    view->setFocus();
    view->setSelection({1, 2}, {1, 6});
    QImage picture = view->viewport()->grab().toImage();
    QColor highlight = view->palette().color(QPalette::Highlight);
    QFontMetrics metrics = view->fontMetrics();
    int top = 2 + metrics.lineSpacing() + 1;
    EXPECT_EQ(QColor(picture.pixel(at(1, 4).x(), top)), highlight) << "inside the selection";
    EXPECT_NE(QColor(picture.pixel(at(1, 0).x(), top)), highlight) << "before it";
    EXPECT_NE(QColor(picture.pixel(at(0, 4).x(), 3)), highlight) << "the line above";
}

TEST_F(OutputViewTest, LinesInOtherEncodingsAndControlCharactersStayReadable) {
    view->appendText("caf\xE9 latin-1\nbell\x07here\n");
    EXPECT_EQ(view->lines().line(0), "caf\xE9 latin-1") << "the bytes are kept";
    view->selectAll();
    EXPECT_EQ(view->selectedText(), QString::fromUtf8("caf\xC3\xA9 latin-1\nbell here\n"));
}

} // namespace
