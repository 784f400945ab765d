/*
 * Paints, scrolls and selects in a bounded store of output lines, decoding just what a paint, a
 * hit test or a copy asks for. refresh() compares the store's version with shown_; when they
 * differ it takes the new span, resets the scroll ranges and requests a paint. Scrolling and hit
 * testing reckon with shown_, so text added from elsewhere counts there only after a refresh().
 * Selection ends are line numbers with columns of the shown text, so they keep naming the same
 * line while older ones are dropped. Between press and release selecting_ holds selectionChanged()
 * back.
 */
#include "OutputView.h"

#include "QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace Gui {

namespace {

// What the kept lines may hold in all; long lines take the room of many short ones.
constexpr size_t kMaxBytes = size_t{64} << 20;
// Room left of the text and above its first row.
constexpr int kMargin = 4;
constexpr int kTopMargin = 2;
constexpr int kTabColumns = 8;

// The encoding is chosen for each call as a whole, so decoding line by line confines the Latin-1
// fallback to the line that holds the malformed bytes.
QString decoded(const std::string& bytes) {
    return bytesToQString(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Half of a surrogate pair is neither letter nor number, so a character outside the 16-bit range
// ends a word.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == '_'; }

} // namespace

QString shownLine(const QString& line) {
    auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    // A line without control characters, tabs included, is returned as it is, with no new string
    // built.
    if (std::none_of(line.begin(), line.end(), isControl))
        return line;
    QString shown;
    shown.reserve(line.size() + kTabColumns);
    for (QChar c : line) {
        // The blanks depend on the columns already filled: "ab", a tab and "c" have 2 filled, so 8
        // - 2 = 6 blanks put the "c" in column 8. A tab at column 8 itself adds a full 8.
        if (c == '\t')
            shown.append(QString(kTabColumns - shown.size() % kTabColumns, ' '));
        else
            shown.append(isControl(c) ? QChar(' ') : c);
    }
    return shown;
}

OutputView::OutputView(QWidget* parent, size_t maxLines)
    : QAbstractScrollArea(parent), lines_(maxLines, kMaxBytes) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The span is taken before the scroll bars are set, because their vertical range is computed
    // from shown_.
    shown_ = lines_.span();
    updateScrollBars();
}

void OutputView::refresh() {
    OutputLines::Span span = lines_.span();
    // An unchanged version makes the call cheap, so it can be made often without causing paints.
    if (span.version == shown_.version)
        return;
    QScrollBar* bar = verticalScrollBar();
    bool atEnd = bar->value() >= bar->maximum();
    int64_t top = topLine();
    shown_ = span;
    updateScrollBars();
    // The lines in sight stay in sight while the front is dropped, unless the view follows
    // the end.
    if (atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(static_cast<int>(std::max<int64_t>(top - static_cast<int64_t>(span.first), 0)));
    // Needed even when the bar did not move, as the text of the rows in sight may have changed.
    viewport()->update();
}

void OutputView::appendText(QByteArrayView bytes) {
    lines_.append(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    refresh();
}

void OutputView::appendParagraph(const QString& text) {
    QByteArray bytes = text.toUtf8();
    lines_.appendParagraph(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    refresh();
}

void OutputView::setPlainText(const QString& text) {
    // When there was a selection, this emits selectionChanged() while the text is still empty,
    // before the new text is added.
    clear();
    appendText(text.toUtf8());
}

void OutputView::clear() {
    bool had = hasSelection();
    lines_.clear();
    // Line numbers start again after a clear, so the old ends would name other lines.
    anchor_ = cursor_ = Position();
    widest_ = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    refresh();
    if (had)
        emit selectionChanged();
}

QString OutputView::toPlainText() const {
    std::string text = lines_.text();
    return decoded(text);
}

// Counts from the store and not from shown_, so lines added since the last refresh() are included.
// The open line counts too, which makes the result at least 1.
int64_t OutputView::lineCount() const {
    OutputLines::Span span = lines_.span();
    return static_cast<int64_t>(span.end - span.first);
}

void OutputView::scrollToEnd() {
    // Brings the range up to date first; otherwise the maximum would still be that of the text
    // last taken.
    refresh();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// The positions are stored unchecked; painting and copying clip the columns to the text they find.
void OutputView::setSelection(Position anchor, Position cursor) {
    Position oldAnchor = anchor_;
    Position oldCursor = cursor_;
    anchor_ = anchor;
    cursor_ = cursor;
    selectionMoved(oldAnchor, oldCursor);
}

QString OutputView::selectedText() const {
    if (!hasSelection())
        return QString();
    Position start = std::min(anchor_, cursor_);
    Position end = std::max(anchor_, cursor_);
    uint64_t from = 0;
    std::vector<std::string> taken = lines_.lines(
        static_cast<uint64_t>(start.line), static_cast<uint64_t>(end.line) + 1, &from);
    QStringList parts;
    for (size_t i = 0; i < taken.size(); ++i) {
        int64_t number = static_cast<int64_t>(from + i);
        QString shown = shownLine(decoded(taken[i]));
        // The end is cut before the start, because removing the start would shift the end column.
        // For columns 2 to 4 of "abcdef", truncating gives "abcd" and removing two gives "cd".
        if (number == end.line)
            shown.truncate(end.column);
        if (number == start.line)
            shown.remove(0, start.column);
        parts.append(shown);
    }
    return parts.join('\n');
}

QByteArray OutputView::cursorLine() const {
    std::string line = lines_.line(static_cast<uint64_t>(cursor_.line));
    return QByteArray(line.data(), static_cast<qsizetype>(line.size()));
}

void OutputView::selectAll() {
    OutputLines::Span span = lines_.span();
    // The end column has to be a length of the shown text, where one tab byte may be up to eight
    // columns.
    QString last = shownText(static_cast<int64_t>(span.end) - 1);
    setSelection(Position{static_cast<int64_t>(span.first), 0},
                 Position{static_cast<int64_t>(span.end) - 1, last.size()});
}

void OutputView::copy() const {
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

QString OutputView::shownText(int64_t number) const {
    return shownLine(decoded(lines_.line(static_cast<uint64_t>(number))));
}

// Kept at 1 or more because the row computations divide by it.
int OutputView::rowHeight() const { return std::max(fontMetrics().lineSpacing(), 1); }

// At least one row even in a box too short for it, so page steps and paints have something to work
// with; rowsInSight() reports 0 there.
int OutputView::visibleRows() const {
    return std::max((viewport()->height() - kTopMargin) / rowHeight(), 1);
}

int OutputView::rowsInSight() const {
    return std::max((viewport()->height() - kTopMargin) / rowHeight(), 0);
}

int OutputView::heightForRows(int rows) const {
    return 2 * frameWidth() + kTopMargin + rows * rowHeight() +
           horizontalScrollBar()->sizeHint().height();
}

// The bar holds an offset from the first line of shown_, which fits its int, while line numbers
// themselves are 64 bits wide.
int64_t OutputView::topLine() const {
    return static_cast<int64_t>(shown_.first) + verticalScrollBar()->value();
}

void OutputView::updateScrollBars() {
    // An empty last line takes no row of its own at the end: the last text stays at the
    // bottom of the box.
    int64_t count = static_cast<int64_t>(shown_.end - shown_.first);
    // Text "a\nb\n" has three lines, the last one open and empty, and counts as 2. An empty text
    // keeps its single line.
    if (shown_.openEmpty && count > 1)
        --count;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visibleRows());
    bar->setSingleStep(1);
    // The largest value puts the last line on the bottom row: 100 lines and 30 rows give 0 to 70,
    // and at 70 the rows show offsets 70 to 99.
    bar->setRange(0, static_cast<int>(std::max<int64_t>(count - visibleRows(), 0)));
    // Most output is ASCII in a fixed-width font: a byte is a column. Wider lines found while
    // painting widen the range.
    int column = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    // The cap of 1048576 bytes keeps the product with the column width inside an int at ordinary
    // font sizes: at 10 pixels it is 10485760.
    size_t longest = std::min<size_t>(lines_.longestLine(), 1 << 20);
    int width = std::max(static_cast<int>(longest) * column, widest_) + 2 * kMargin;
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(std::max(viewport()->width(), 1));
    across->setSingleStep(column * 4);
    across->setRange(0, std::max(width - viewport()->width(), 0));
}

OutputView::Position OutputView::positionAt(const QPoint& point) const {
    int y = point.y() - kTopMargin;
    // Points above the text get row -1 explicitly, since integer division would round a small
    // negative y to row 0. A drag above the box thus reaches the line before the top one.
    int row = y >= 0 ? y / rowHeight() : -1;
    // The clamp needs its lower bound not to exceed the upper one, which holds because there is at
    // least one line.
    int64_t number = std::clamp(topLine() + row,
                                static_cast<int64_t>(shown_.first),
                                static_cast<int64_t>(shown_.end) - 1);
    QString shown = shownText(number);
    QFontMetrics metrics = fontMetrics();
    int x = point.x() - kMargin + horizontalScrollBar()->value();
    // The most characters whose width fits before x, then the nearer of the two boundaries.
    qsizetype low = 0;
    // Throughout the search the first `low` characters are known to fit before x, and `high` is
    // the most that still might.
    qsizetype high = shown.size();
    while (low < high) {
        qsizetype middle = (low + high) / 2;
        if (metrics.horizontalAdvance(shown.left(middle + 1)) <= x)
            low = middle + 1;
        else
            high = middle;
    }
    // With 8-pixel characters and x = 21 the search ends at 2, as 16 fits and 24 does not. x is 5
    // past the boundary at 16 and 3 short of the one at 24, so the column becomes 3.
    if (low < shown.size()) {
        int before = metrics.horizontalAdvance(shown.left(low));
        int after = metrics.horizontalAdvance(shown.left(low + 1));
        if (x - before > after - x)
            ++low;
    }
    // Steps over the second half of a surrogate pair, so a position does not split a character.
    if (low > 0 && low < shown.size() && shown[low].isLowSurrogate())
        ++low;
    return Position{number, low};
}

// Grows both ways from the boundary nearest the point. With no word character on either side,
// start and end stay equal and the selection becomes empty.
void OutputView::selectWordAt(const QPoint& point) {
    Position at = positionAt(point);
    QString shown = shownText(at.line);
    qsizetype start = at.column;
    qsizetype end = at.column;
    while (start > 0 && isWordCharacter(shown[start - 1]))
        --start;
    while (end < shown.size() && isWordCharacter(shown[end]))
        ++end;
    setSelection(Position{at.line, start}, Position{at.line, end});
}

// Takes the old ends because the callers have already stored the new ones. Clearing a selection is
// told as well as making one; moving a bare cursor is not.
void OutputView::selectionMoved(Position oldAnchor, Position oldCursor) {
    bool had = oldAnchor != oldCursor;
    bool changed = oldAnchor != anchor_ || oldCursor != cursor_;
    viewport()->update();
    // While the mouse drags, the selection is told once, when the button comes up.
    if (changed && (had || hasSelection()) && !selecting_)
        emit selectionChanged();
}

void OutputView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    int64_t top = topLine();
    uint64_t from = 0;
    // One row more than fits is asked for, to fill the partly visible one at the bottom. If lines
    // were dropped since the last refresh(), `from` is past `top`; each row is placed by its line
    // number, so the rest do not slide up.
    std::vector<std::string> taken = lines_.lines(
        static_cast<uint64_t>(top), static_cast<uint64_t>(top + visibleRows() + 1), &from);
    int widest = widest_;
    for (size_t i = 0; i < taken.size(); ++i) {
        int64_t number = static_cast<int64_t>(from + i);
        paintLine(painter, shownLine(decoded(taken[i])), number,
                  kTopMargin + static_cast<int>(number - top) * rowHeight());
    }
    // The scroll range is set outside the paint.
    if (widest_ > widest)
        QMetaObject::invokeMethod(this, &OutputView::updateScrollBars, Qt::QueuedConnection);
}

void OutputView::paintLine(QPainter& painter, const QString& shown, int64_t number, int y) {
    QFontMetrics metrics = fontMetrics();
    int x = kMargin - horizontalScrollBar()->value();
    int baseline = y + metrics.ascent();
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(x, baseline, shown);
    // Character count times the widest glyph is a cheap upper bound, so only lines that might beat
    // widest_ are measured. With a maximum of 10 pixels, 50 characters need no measuring once
    // widest_ is 500.
    if (shown.size() * metrics.maxWidth() > widest_)
        widest_ = std::max(widest_, metrics.horizontalAdvance(shown));

    Position start = std::min(anchor_, cursor_);
    Position end = std::max(anchor_, cursor_);
    if (!hasSelection() || number < start.line || number > end.line)
        return;
    qsizetype first = number == start.line ? std::min(start.column, shown.size()) : 0;
    qsizetype last = number == end.line ? std::min(end.column, shown.size()) : shown.size();
    int left = x + metrics.horizontalAdvance(shown.left(first));
    int right = x + metrics.horizontalAdvance(shown.left(last));
    // A selection that goes on to the next line takes this one's line end too.
    if (number < end.line)
        right += metrics.horizontalAdvance(QLatin1Char(' '));
    // The band covers the text just drawn, so the line is drawn again in the highlight colour,
    // clipped to the band. Drawing the whole line from the same x keeps each glyph where it was.
    QRect band(left, y, right - left, rowHeight());
    painter.fillRect(band, palette().brush(QPalette::Highlight));
    painter.save();
    painter.setClipRect(band);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(x, baseline, shown);
    painter.restore();
}

void OutputView::resizeEvent(QResizeEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    // Read before the range changes. With 100 lines at value 70, shrinking from 30 to 20 rows
    // raises the maximum to 80, and the bar would otherwise stay at 70 and stop following the end.
    bool atEnd = bar->value() >= bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void OutputView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The old width was measured in the previous font and would keep the horizontal range too
        // wide after a change to a smaller one.
        widest_ = 0;
        updateScrollBars();
    }
}

void OutputView::scrollContentsBy(int, int) { viewport()->update(); }

void OutputView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    Position oldAnchor = anchor_;
    Position oldCursor = cursor_;
    Position at = positionAt(event->position().toPoint());
    // With Shift held the anchor stays, so the click extends the selection to the new place.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = at;
    cursor_ = at;
    selecting_ = true;
    // Kept so that the release can compare the selection with the one before the press, whatever
    // the drag passed through.
    pressAnchor_ = oldAnchor;
    pressCursor_ = oldCursor;
    viewport()->update();
}

void OutputView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls on.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Computed after the scroll step, so the cursor lands on the line that step brought into
    // sight.
    cursor_ = positionAt(point);
    viewport()->update();
}

void OutputView::mouseReleaseEvent(QMouseEvent* event) {
    if (!selecting_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Cleared before selectionMoved(), which would otherwise hold the signal back.
    selecting_ = false;
    selectionMoved(pressAnchor_, pressCursor_);
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void OutputView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The word is the selection, not a drag from this press.
    selecting_ = false;
    selectWordAt(event->position().toPoint());
}

void OutputView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->key() == Qt::Key_Home) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End) {
        // Home and End move the view and leave the cursor alone; at the bottom, refresh() follows
        // the end again.
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void OutputView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &OutputView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(tr("Select &All"), this, &OutputView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    // Blocks until the menu closes, so the local menu outlives the action chosen from it.
    menu.exec(event->globalPos());
}

} // namespace Gui
