#include "ui/UMemoView.h"

#include "text/ULineCut.h"
#include "text/ULineRule.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <climits>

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
    FLines.FCount = lines.size();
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
    FCount = 0;
}

void TMemoView::TMemoLines::AppendLines(std::vector<std::string>&& lines) {
    if (lines.empty())
        return;
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const QString text = JoinForDisplay(views);
    if (FCount == 0 && !FMemo.document()->isEmpty())
        FMemo.clear();
    // One insertion at the end, whether the memo is empty or not: the document changes once
    // and lays the new lines out once, and the scroll position stays where it is.
    QTextCursor cursor(FMemo.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(FCount == 0 ? text : QChar('\n') + text);
    FCount += lines.size();
}
