// OutputView: the output box. A read-only view over OutputLines that paints only the lines in
// sight, so that a tool printing hundreds of megabytes costs the window no more than one
// printing a page: the text is never laid out as a whole. It scrolls, follows the end while
// the scroll bar is at its bottom, and selects text with the mouse (a double click takes a
// word) or Ctrl+A; Ctrl+C and the context menu copy, and a selection made with the mouse is
// also the X11 primary selection.
//
// Lines are shown in the fixed-width system font with tabs at every eighth column; other
// control characters show as blanks. Copied text is the shown text.
#pragma once

#include "OutputLines.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace Gui {

class OutputView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A place in the text: a line's number (as OutputLines counts them) and a column of its
    // shown text.
    struct Position {
        int64_t line = 0;
        qsizetype column = 0;
        bool operator==(const Position& other) const {
            return line == other.line && column == other.column;
        }
        bool operator!=(const Position& other) const { return !(*this == other); }
        bool operator<(const Position& other) const {
            return line != other.line ? line < other.line : column < other.column;
        }
    };

    // The lines kept unless a view is made with another bound.
    static constexpr size_t kMaxLines = 200000;

    explicit OutputView(QWidget* parent = nullptr, size_t maxLines = kMaxLines);

    // The text. Other threads may add to it; refresh() shows what they added.
    OutputLines& lines() { return lines_; }
    // GUI thread: takes in what was added since the last call (scroll range, following the
    // end, the paint).
    void refresh();

    // GUI thread, shown at once.
    void appendText(QByteArrayView bytes);
    void appendParagraph(const QString& text);
    void setPlainText(const QString& text);
    void clear();
    // The kept lines joined by "\n", as they were added.
    QString toPlainText() const;
    int64_t lineCount() const;
    void scrollToEnd();
    // The whole rows of text in sight, and the height that shows `rows` of them with the
    // horizontal scroll bar showing.
    int rowsInSight() const;
    int heightForRows(int rows) const;

    bool hasSelection() const { return anchor_ != cursor_; }
    void setSelection(Position anchor, Position cursor);
    QString selectedText() const;
    // The bytes of the line the cursor is on (where a click or a selection ended), as added.
    QByteArray cursorLine() const;
    void selectAll();
    void copy() const;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Line `number` as it is shown.
    QString shownText(int64_t number) const;
    int rowHeight() const;
    int visibleRows() const;
    int64_t topLine() const;
    void updateScrollBars();
    Position positionAt(const QPoint& point) const;
    void selectWordAt(const QPoint& point);
    void selectionMoved(Position oldAnchor, Position oldCursor);
    void paintLine(QPainter& painter, const QString& shown, int64_t number, int y);

    OutputLines lines_;
    // What the view last took from lines_.
    OutputLines::Span shown_;
    Position anchor_;
    Position cursor_;
    // A drag with the mouse is under way; the selection before its press.
    bool selecting_ = false;
    Position pressAnchor_;
    Position pressCursor_;
    // The widest line painted since the last clear, in pixels.
    int widest_ = 0;
};

// A line as the view shows it: tabs to the next eighth column, other control characters blank.
QString shownLine(const QString& line);

} // namespace Gui
