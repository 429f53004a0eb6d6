#include "ui/UMemoView.h"

#include "text/ULineCut.h"
#include "text/ULineRule.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

QString JoinForDisplay(const std::vector<std::string_view>& lines) {
    QString text;
    std::size_t size = 0;
    for (auto line : lines)
        size += std::min(line.size(), TMemoView::DisplayCap) + 1;
    text.reserve(static_cast<qsizetype>(size));
    bool first = true;
    for (auto line : lines) {
        if (!first)
            text += QChar('\n');
        first = false;
        text += TMemoView::DisplayLine(line);
    }
    return text;
}

} // namespace

TMemoView::TMemoView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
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
    setPlainText(JoinForDisplay(lines));
    FCutLines.clear();
    NoteCutLines(lines, 0);
    FLines.FCount = lines.size();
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
    const auto first =
        static_cast<std::size_t>(document()->findBlock(cursor.selectionStart()).blockNumber());
    const auto last =
        static_cast<std::size_t>(document()->findBlock(cursor.selectionEnd()).blockNumber());
    return static_cast<std::size_t>(std::upper_bound(FCutLines.begin(), FCutLines.end(), last) -
                                    std::lower_bound(FCutLines.begin(), FCutLines.end(), first));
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

void TMemoView::SetWordWrap(bool wrap) {
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemoView::SetTopLine(std::size_t line) {
    // The vertical scroll position of a plain-text edit counts lines on the screen, so with
    // word wrap a text line that wraps takes several: go by the block's first screen line.
    const QTextBlock block =
        document()->findBlockByNumber(static_cast<int>(std::min<std::size_t>(line, INT_MAX)));
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(block.isValid() ? block.firstLineNumber() : bar->maximum());
}

void TMemoView::TMemoLines::Clear() {
    FMemo.clear();
    FMemo.FCutLines.clear();
    FCount = 0;
}

void TMemoView::TMemoLines::AppendLines(std::vector<std::string>&& lines) {
    if (lines.empty())
        return;
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const QString text = JoinForDisplay(views);
    if (FCount == 0 && !FMemo.document()->isEmpty()) {
        FMemo.clear();
        FMemo.FCutLines.clear();
    }
    FMemo.NoteCutLines(views, FCount);
    // One insertion at the end, whether the memo is empty or not: the document changes once
    // and lays the new lines out once, and the scroll position stays where it is.
    QTextCursor cursor(FMemo.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(FCount == 0 ? text : QChar('\n') + text);
    FCount += lines.size();
}
