#include "ui/UMemoView.h"

#include "ui/editor/UStyledCells.h"

#include "ui/editor/UEditorView.h"

#include "text/UEscapeSequences.h"
#include "text/ULineCut.h"
#include "text/ULineRule.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// The format of text the block lays out but does not draw: the memo draws its ink runs.
QTextCharFormat UnseenText() {
    QTextCharFormat unseen;
    unseen.setForeground(QColor(Qt::transparent));
    return unseen;
}

// The number of UTF-16 characters before each byte offset of valid UTF-8, [0, size]; an offset
// inside a character counts it, as a decoder gives one replacement for a cut sequence.
std::vector<int> CharactersAtBytes(const QByteArray& utf8) {
    std::vector<int> at(static_cast<std::size_t>(utf8.size()) + 1);
    int characters = 0;
    for (qsizetype byte = 0; byte < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[byte]);
        const qsizetype length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        at[static_cast<std::size_t>(byte)] = characters;
        for (qsizetype inside = 1; inside < length && byte + inside < utf8.size(); ++inside)
            at[static_cast<std::size_t>(byte + inside)] = characters + 1;
        characters += length == 4 ? 2 : 1;
        byte += length;
    }
    at.back() = characters;
    return at;
}

} // namespace

TMemoView::TMemoView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Scrolled, resized or given lines: the lines on screen may be others. Marked once the
    // update is over: the document may be in the middle of its layout when it asks.
    FMarkTimer = new QTimer(this);
    FMarkTimer->setSingleShot(true);
    FMarkTimer->setInterval(0);
    connect(FMarkTimer, &QTimer::timeout, this, &TMemoView::MarkMatchesOnScreen);
    connect(this, &QPlainTextEdit::updateRequest, FMarkTimer, qOverload<>(&QTimer::start));
}

void TMemoView::SetMatchMarker(TMatchMarker marker) {
    FMatchMarker = std::move(marker);
    ForgetMarks();
    MarkMatchesOnScreen();
}

void TMemoView::SetLineStyler(TLineStyler styler) {
    FLineStyler = std::move(styler);
    ForgetMarks();
    MarkMatchesOnScreen();
}

void TMemoView::SetEscapesHidden(bool hidden) {
    if (hidden == FEscapesHidden)
        return;
    FEscapesHidden = hidden;
    // The text is the same either way unless a line holds an ESC: shown, the document has the
    // lines as they came; hidden, FEscapedLines has those that hold one.
    if (hidden ? !document()->toPlainText().contains(QChar(EscapeByte)) : FEscapedLines.empty())
        return;
    std::vector<std::string> lines;
    lines.reserve(FLineStarts.size());
    std::size_t escaped = 0;
    for (std::size_t line = 0; line < FLineStarts.size(); ++line) {
        if (escaped < FEscapedLines.size() && FEscapedLines[escaped].first == line)
            lines.push_back(std::move(FEscapedLines[escaped++].second));
        else
            lines.push_back(LineText(line).toStdString());
    }
    const std::size_t top = TopLine();
    ClearLines();
    AppendShown(std::vector<std::string_view>(lines.begin(), lines.end()));
    SetTopRow(TViewRow(static_cast<std::int64_t>(top)));
}

const std::string* TMemoView::LineWithEscapes(std::size_t line) const {
    const auto found = std::lower_bound(FEscapedLines.begin(), FEscapedLines.end(), line,
                                        [](const std::pair<std::size_t, std::string>& escaped,
                                           std::size_t wanted) { return escaped.first < wanted; });
    return found != FEscapedLines.end() && found->first == line ? &found->second : nullptr;
}

std::vector<std::pair<int, int>> TMemoView::MarkedRanges() const {
    std::vector<std::pair<int, int>> ranges;
    for (const QTextEdit::ExtraSelection& mark : extraSelections())
        if (mark.format.background() == TEditorView::MatchMarkBackground())
            ranges.emplace_back(mark.cursor.selectionStart(), mark.cursor.selectionEnd());
    return ranges;
}

void TMemoView::ForgetMarks() {
    FMarkedFirst = FMarkedEnd = 0;
    FStyledFirst = FStyledEnd = 0;
}

void TMemoView::MarkMatchesOnScreen() {
    if ((!FMatchMarker && !FLineStyler) || FLineStarts.empty()) {
        ForgetMarks();
        if (!extraSelections().isEmpty())
            setExtraSelections({});
        StyleLines(0, 0);
        return;
    }
    const std::size_t first = TopLine();
    const std::size_t last =
        LineAt(cursorForPosition(QPoint(0, std::max(0, viewport()->height() - 1))).position());
    const std::size_t end = std::min(std::max(last, first) + 1, FLineStarts.size());
    if (first == FMarkedFirst && end == FMarkedEnd)
        return; // the marks made are the ones on screen
    FMarkedFirst = first;
    FMarkedEnd = end;
    constexpr qsizetype MaxMarks = 4096;
    // Styled by whole blocks, kept while the blocks on screen stay: a block given other formats
    // is laid out again whole.
    if (!FLineStyler) {
        StyleLines(0, 0);
    } else {
        const QTextBlock firstBlock = document()->findBlock(LineStart(first));
        const QTextBlock lastBlock = document()->findBlock(LineStart(end - 1));
        const std::size_t styleFirst = LineAt(firstBlock.position());
        const std::size_t styleEnd =
            std::min(LineAt(lastBlock.position() + lastBlock.length() - 1) + 1, FLineStarts.size());
        if (styleFirst != FStyledFirst || styleEnd != FStyledEnd)
            StyleLines(styleFirst, styleEnd);
    }
    if (!FMatchMarker) {
        if (!extraSelections().isEmpty())
            setExtraSelections({});
        return;
    }
    QTextCharFormat format;
    format.setBackground(TEditorView::MatchMarkBackground());
    QList<QTextEdit::ExtraSelection> marks;
    for (std::size_t line = first; line < end && marks.size() < MaxMarks; ++line) {
        const TShownLine shown(*this, line);
        for (const TByteRange& match : FMatchMarker(shown.Bytes())) {
            if (match.End <= match.Begin || marks.size() >= MaxMarks)
                continue;
            QTextCursor cursor(document());
            cursor.setPosition(shown.Start + shown.Characters(match.Begin));
            cursor.setPosition(shown.Start + shown.Characters(match.End), QTextCursor::KeepAnchor);
            marks.push_back({cursor, format});
        }
    }
    setExtraSelections(marks);
}

void TMemoView::StyleLines(std::size_t first, std::size_t end) {
    FStyledFirst = first;
    FStyledEnd = end;
    std::map<int, QList<QTextLayout::FormatRange>> styles;
    std::vector<TRowBack> rowBacks;
    std::vector<TInkRun> inkRuns;
    const QColor viewFore = palette().color(QPalette::Text);
    for (std::size_t line = first; line < end; ++line) {
        const TShownLine shownLine(*this, line);
        const QString& shown = shownLine.Text;
        const std::string_view bytes = shownLine.Bytes();
        const int start = shownLine.Start;
        auto characters = [&shownLine](std::size_t at) { return shownLine.Characters(at); };
        // A line shown without its escape sequences is styled as it came, its spans then
        // placed on the text shown.
        const std::string* escaped = FEscapesHidden ? LineWithEscapes(line) : nullptr;
        // Its colours as the editor view gives them (a dim text halfway to the background).
        TStyledCells cells(FLineStyler, escaped ? std::string_view(*escaped) : bytes, 0);
        const std::vector<std::size_t> shownAt =
            escaped ? ShownOffsets(*escaped) : std::vector<std::size_t>();
        cells.SetViewColours(viewFore, palette().color(QPalette::Base));
        // Painted under the text by the memo itself: a selection would need a cursor, which
        // lays the block out to place itself.
        if (const std::optional<QColor> rowBack = cells.RowBack())
            rowBacks.push_back({start, start + static_cast<int>(shown.size()), *rowBack});
        // The spans' colours as ink runs, drawn by the memo over its text, which the block
        // draws unseen: a format per span would split the block's text into an item per
        // span, each shaped and drawn on its own. Only bold and underline, which change
        // the glyphs or add lines, are formats.
        const QTextBlock block = document()->findBlock(start);
        const int lineInBlock = start - block.position();
        const std::size_t inkFirst = inkRuns.size();
        QList<QTextLayout::FormatRange> lineStyles;
        int inked = 0; // characters of the line given ink so far
        for (std::size_t index = 0; index < cells.Spans().size(); ++index) {
            TStyleSpan span = cells.Spans()[index];
            if (escaped) {
                span.Begin = shownAt[std::min(span.Begin, escaped->size())];
                span.End = shownAt[std::min(span.End, escaped->size())];
                if (span.End <= span.Begin)
                    continue; // hidden bytes only
            }
            const int from = characters(span.Begin);
            const int to = characters(span.End);
            const QColor ink = span.Style.Fore || span.Style.Dim
                                   ? cells.ForeOf(static_cast<int>(index), viewFore)
                                   : viewFore;
            if (inked < from)
                inkRuns.push_back({start + inked, start + from, viewFore, std::nullopt});
            std::optional<QColor> back;
            if (span.Style.Back)
                back = ToQColor(*span.Style.Back);
            inkRuns.push_back({start + from, start + to, ink, back});
            inked = to;
            if (span.Style.Bold || span.Style.Underline) {
                QTextCharFormat glyphs = UnseenText();
                if (span.Style.Bold)
                    glyphs.setFontWeight(QFont::Bold);
                if (span.Style.Underline) {
                    glyphs.setFontUnderline(true);
                    glyphs.setUnderlineColor(ink);
                }
                lineStyles.push_back({lineInBlock + from, to - from, glyphs});
            }
        }
        if (inkRuns.size() > inkFirst) {
            const int length = static_cast<int>(shown.size());
            if (inked < length)
                inkRuns.push_back({start + inked, start + length, viewFore, std::nullopt});
            QList<QTextLayout::FormatRange>& blockStyles = styles[block.blockNumber()];
            blockStyles.push_back({lineInBlock, length, UnseenText()});
            blockStyles.append(lineStyles);
        }
    }
    SetBlockStyles(styles);
    if (rowBacks != FRowBacks || inkRuns != FInkRuns) {
        FRowBacks = std::move(rowBacks);
        FInkRuns = std::move(inkRuns);
        viewport()->update();
    }
}

TMemoView::TShownLine::TShownLine(const TMemoView& memo, std::size_t line)
    : Text(memo.LineText(line)), Utf8(Text.toUtf8()), Start(memo.LineStart(line)),
      FCharactersAt(CharactersAtBytes(Utf8)) {}

int TMemoView::TShownLine::Characters(std::size_t bytes) const {
    return FCharactersAt[std::min(bytes, FCharactersAt.size() - 1)];
}

void TMemoView::paintEvent(QPaintEvent* event) {
    std::vector<TInkedRows> inked;
    if (!FRowBacks.empty() || !FInkRuns.empty()) {
        QPainter painter(viewport());
        PaintRowBacks(painter, event->rect());
        inked = InkedRowsOnScreen(event->rect());
        for (const TInkedRows& rows : inked)
            rows.DrawBacks(painter);
    }
    QPlainTextEdit::paintEvent(event);
    if (!inked.empty()) {
        QPainter painter(viewport());
        painter.setClipRect(event->rect());
        for (const TInkedRows& rows : inked)
            rows.DrawGlyphs(painter);
    }
}

std::vector<TInkedRows> TMemoView::InkedRowsOnScreen(const QRect& area) const {
    std::vector<TInkedRows> inked;
    const QPointF offset = contentOffset();
    const QTextCursor selection = textCursor();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF blockRect = blockBoundingGeometry(block).translated(offset);
        if (blockRect.top() > area.bottom())
            break;
        if (!block.isVisible() || !block.layout() || blockRect.bottom() < area.top())
            continue;
        // The runs on the block, in its own positions.
        const int from = block.position();
        const int to = from + block.length();
        std::vector<TInkRun> runs;
        for (auto run = std::lower_bound(FInkRuns.begin(), FInkRuns.end(), from,
                                         [](const TInkRun&run, int at) { return run.To <= at; });
             run != FInkRuns.end() && run->From < to; ++run) {
            runs.push_back(*run);
            runs.back().From = std::max(run->From, from) - from;
            runs.back().To = std::min(run->To, to) - from;
        }
        if (runs.empty())
            continue;
        // The selection is drawn by the block in the colours of a selection.
        const std::pair<int, int> skip =
            selection.hasSelection()
                ? std::pair(selection.selectionStart() - from, selection.selectionEnd() - from)
                : std::pair(0, 0);
        inked.emplace_back(*block.layout(), block.text(), blockRect.topLeft(), runs, skip, area);
    }
    return inked;
}

void TMemoView::PaintRowBacks(QPainter& painter, const QRect& area) const {
    const QPointF offset = contentOffset();
    for (const TRowBack& back : FRowBacks) {
        // A line of a paragraph separator of its own ends in a later block.
        const QTextBlock block = document()->findBlock(back.From);
        const QTextBlock lastBlock = document()->findBlock(back.To);
        if (!block.isVisible() || !block.layout() || !lastBlock.layout())
            continue;
        const QTextLine first = block.layout()->lineForTextPosition(back.From - block.position());
        const QTextLine last =
            lastBlock.layout()->lineForTextPosition(back.To - lastBlock.position());
        if (!first.isValid() || !last.isValid())
            continue;
        // Every row the line wraps to, from its text's left edge to the viewport's right.
        const QRectF blockRect = blockBoundingGeometry(block).translated(offset);
        const QRectF lastRect = blockBoundingGeometry(lastBlock).translated(offset);
        const qreal left = blockRect.left() + first.x();
        const qreal top = blockRect.top() + first.y();
        const QRectF rows(left, top, viewport()->width() - left,
                          lastRect.top() + last.y() + last.height() - top);
        if (rows.intersects(area))
            painter.fillRect(rows, back.Colour);
    }
}

void TMemoView::SetBlockStyles(const std::map<int, QList<QTextLayout::FormatRange>>& styles) {
    auto give = [this](int number, const QList<QTextLayout::FormatRange>& formats) {
        const QTextBlock block = document()->findBlockByNumber(number);
        if (!block.isValid() || block.layout()->formats() == formats)
            return;
        block.layout()->setFormats(formats);
        // Its glyphs kept between paints while it is styled, as the ink runs are drawn from
        // them; only blocks on screen are styled.
        block.layout()->setCacheEnabled(!formats.isEmpty());
        document()->markContentsDirty(block.position(), block.length());
    };
    for (const int number : FStyledBlocks)
        if (!styles.contains(number))
            give(number, {});
    FStyledBlocks.clear();
    for (const auto& [number, formats] : styles) {
        give(number, formats);
        FStyledBlocks.push_back(number);
    }
}

std::vector<std::pair<int, int>> TMemoView::StyledRanges(const QColor& fore) const {
    std::vector<std::pair<int, int>> ranges;
    for (const TInkRun& run : FInkRuns)
        if (run.Ink == fore)
            ranges.emplace_back(run.From, run.To);
    return ranges;
}

QString TMemoView::DisplayLine(std::string_view line) {
    if (line.size() <= DisplayCap)
        return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    const std::string shown = CutLongLine(line, DisplayCap);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

void TMemoView::SetText(const std::string& text) {
    std::vector<std::string_view> lines;
    ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    ClearLines();
    AppendShown(lines);
}

void TMemoView::ClearLines() {
    ForgetMarks();
    clear();
    FStyledBlocks.clear(); // gone with the text
    FRowBacks.clear();
    FInkRuns.clear();
    FCutLines.clear();
    FEscapedLines.clear();
    FLineStarts.clear();
    FLinesInBlock = 0;
    FCharactersInBlock = 0;
}

void TMemoView::AppendShown(const std::vector<std::string_view>& lines) {
    if (lines.empty())
        return;
    const std::size_t first = FLineStarts.size();
    // With the sequences hidden, the lines that hold an ESC are kept as they came and the text
    // shows them without their sequences.
    std::vector<std::string> stripped;
    std::vector<std::string_view> shownLines;
    shownLines.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        shownLines.push_back(lines[i]);
        if (!FEscapesHidden || !HoldsEscape(lines[i]))
            continue;
        FEscapedLines.emplace_back(first + i, std::string(lines[i]));
        stripped.push_back(StripEscapeSequences(lines[i]));
    }
    if (!stripped.empty()) {
        // Pointed to once every stripped line is made: the vector no longer moves them.
        std::size_t next = 0;
        for (std::string_view& line : shownLines)
            if (HoldsEscape(line))
                line = stripped[next++];
    }
    QString text;
    std::size_t size = 0;
    for (const auto line : shownLines)
        size += std::min(line.size(), DisplayCap) + 1;
    text.reserve(static_cast<qsizetype>(size));
    int position = FLineStarts.empty() ? 0 : document()->characterCount() - 1;
    for (const auto line : shownLines) {
        // The line end before the line is chosen once its length in characters is known.
        const qsizetype lineEnd = FLineStarts.empty() ? -1 : text.size();
        if (lineEnd >= 0)
            text += QChar('\n');
        const qsizetype start = text.size();
        text += DisplayLine(line);
        const auto characters = static_cast<std::size_t>(text.size() - start);
        if (lineEnd >= 0) {
            if (FLinesInBlock < GroupLines && FCharactersInBlock + characters <= GroupCharacters)
                text[lineEnd] = QChar(QChar::LineSeparator);
            else
                FLinesInBlock = 0, FCharactersInBlock = 0;
            ++position;
        }
        FLineStarts.push_back(position);
        position += static_cast<int>(characters);
        ++FLinesInBlock;
        FCharactersInBlock += characters;
    }
    NoteCutLines(shownLines, first);
    ForgetMarks(); // lines may come on screen
    // One insertion at the end, whether the memo is empty or not: the document changes once
    // and lays the new lines out once, and the scroll position stays where it is.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // The caret of an empty memo sits at its end, and an insertion there would carry it along
    // to the last line fed: a window's caret starts on its first line, where a search from it
    // begins, however many slices come after.
    if (first == 0) {
        QTextCursor start = textCursor();
        start.setPosition(0);
        setTextCursor(start);
    }
}

void TMemoView::NoteCutLines(const std::vector<std::string_view>& lines, std::size_t first) {
    // A line reaches the memo whole or already cut by the loader; either way it is shown cut
    // when it is longer than DisplayCap characters or ends in the marker.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (IsCutLine(lines[i]) ||
            (lines[i].size() > DisplayCap && Utf8CharacterCount(lines[i]) > DisplayCap))
            FCutLines.push_back(first + i);
}

std::size_t TMemoView::CutLinesSelected() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || FCutLines.empty())
        return 0;
    const std::size_t first = LineAt(cursor.selectionStart());
    const std::size_t last = LineAt(cursor.selectionEnd());
    return static_cast<std::size_t>(std::upper_bound(FCutLines.begin(), FCutLines.end(), last) -
                                    std::lower_bound(FCutLines.begin(), FCutLines.end(), first));
}

std::size_t TMemoView::LineAt(int position) const {
    const auto after = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), position);
    return after == FLineStarts.begin() ? 0
                                        : static_cast<std::size_t>(after - FLineStarts.begin() - 1);
}

int TMemoView::LineStart(std::size_t line) const {
    return line < FLineStarts.size() ? FLineStarts[line] : document()->characterCount() - 1;
}

QTextCursor TMemoView::LineCursor(std::size_t line) const {
    QTextCursor cursor(document());
    if (line >= FLineStarts.size())
        return cursor;
    // The line ends where the next one starts, less the line end between them.
    const int end = line + 1 < FLineStarts.size() ? FLineStarts[line + 1] - 1 : LineStart(line + 1);
    cursor.setPosition(FLineStarts[line]);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor;
}

QString TMemoView::LineText(std::size_t line) const {
    if (line >= FLineStarts.size())
        return {};
    // From the block's text: a cursor would lay the block out to place itself.
    const int start = FLineStarts[line];
    const int end = line + 1 < FLineStarts.size() ? FLineStarts[line + 1] - 1 : LineStart(line + 1);
    const QTextBlock block = document()->findBlock(start);
    if (end >= block.position() + block.length())
        return LineCursor(line).selectedText(); // a paragraph separator of its own parts it
    return block.text().mid(start - block.position(), end - start);
}

void TMemoView::SelectLine(std::size_t line) {
    if (line < FLineStarts.size())
        setTextCursor(LineCursor(line));
}

std::size_t TMemoView::TopLine() const {
    // The view scrolls by whole rows: the middle of its first row is on the top line.
    return LineAt(cursorForPosition(QPoint(0, fontMetrics().height() / 2)).position());
}

void TMemoView::CopySelection() {
    copy();
    if (const std::size_t cut = CutLinesSelected())
        emit CopiedCutLines(cut);
}

void TMemoView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    // Read only, the memo has no caret the keys move: the start and end of the text are
    // reached as in the editor view all the same.
    if (event->matches(QKeySequence::MoveToStartOfDocument) ||
        event->matches(QKeySequence::MoveToEndOfDocument)) {
        const bool start = event->matches(QKeySequence::MoveToStartOfDocument);
        moveCursor(start ? QTextCursor::Start : QTextCursor::End);
        verticalScrollBar()->setValue(start ? verticalScrollBar()->minimum()
                                            : verticalScrollBar()->maximum());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemoView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("edit-copy")) {
            // In place of the menu's own copy, which would copy without the note.
            action->disconnect();
            connect(action, &QAction::triggered, this, &TMemoView::CopySelection);
        }
    menu->exec(event->globalPos());
}

void TMemoView::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        FSinceDoubleClick.start();
        FDoubleClickPos = event->position().toPoint();
    }
}

void TMemoView::mousePressEvent(QMouseEvent* event) {
    const bool tripleClick =
        event->button() == Qt::LeftButton && FSinceDoubleClick.isValid() &&
        !FSinceDoubleClick.hasExpired(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
        (event->position().toPoint() - FDoubleClickPos).manhattanLength() <
            QGuiApplication::styleHints()->startDragDistance();
    FSinceDoubleClick.invalidate();
    if (!tripleClick) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    SelectLine(LineAt(cursorForPosition(event->position().toPoint()).position()));
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
    event->accept();
}

void TMemoView::SetWordWrap(bool wrap) {
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemoView::SetTopRow(TViewRow row) {
    const auto line = static_cast<std::size_t>(std::max<std::int64_t>(0, row.Value));
    // The vertical scroll position of a plain-text edit counts lines on the screen: a block
    // above takes as many as it has, and the line sits some rows into its own block.
    QScrollBar* bar = verticalScrollBar();
    if (line >= FLineStarts.size()) {
        bar->setValue(bar->maximum());
        return;
    }
    const int position = FLineStarts[line];
    const QTextBlock block = document()->findBlock(position);
    // Lays the block out, so that its rows are known.
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const int rowInBlock =
        layout && layout->lineCount() > 0
            ? layout->lineForTextPosition(position - block.position()).lineNumber()
            : 0;
    bar->setValue(block.firstLineNumber() + std::max(0, rowInBlock));
}

void TMemoView::TMemoLines::Clear() {
    FMemo.ClearLines();
}

void TMemoView::TMemoLines::AppendLines(std::vector<std::string>&& lines) {
    if (lines.empty())
        return;
    if (Count() == 0 && !FMemo.document()->isEmpty())
        FMemo.ClearLines();
    FMemo.AppendShown(std::vector<std::string_view>(lines.begin(), lines.end()));
}
