// The main window's marks: Toggle Mark (Ctrl+M) and a click in the gutter's mark column mark
// the line, Next and Previous Mark (F2, Shift+F2) go round the marks the view shows, the
// Marks list, "Show Marked" on the filter bar; and the rules and marks kept from an earlier
// run brought back when a file opens. The marks are the document's, by file line.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentMarks.h"
#include "doc/UFilteredLines.h"
#include "doc/UKeptViewState.h"
#include "doc/UMergedFilter.h"
#include "doc/UMergedLines.h"
#include "doc/UWholeFileLines.h"
#include "ui/UFilterBar.h"
#include "ui/UMarksDialog.h"
#include "ui/UMemoView.h"
#include "ui/USynGutterMarks.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include <limits>

namespace {

constexpr int MarkNoteMilliseconds = 5000;
// Characters of a line's text the Marks list shows.
constexpr qsizetype ListedTextLength = 200;

QAction* NewMarkAction(QWidget* window, const char* name, const QString& text,
                       const QKeySequence& shortcut, const QString& tip) {
    auto* action = new QAction(text, window);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setToolTip(tip);
    action->setEnabled(false);
    window->addAction(action); // the key works wherever the focus is in the window
    return action;
}

} // namespace

void TMainForm::CreateMarkControls(QMenu* mniView) {
    actToggleMark = NewMarkAction(this, "actToggleMark", "Toggle &Mark", Qt::CTRL | Qt::Key_M,
                                  "Mark the caret's line, or unmark it (Ctrl+M)");
    actNextMark = NewMarkAction(this, "actNextMark", "&Next Mark", Qt::Key_F2,
                                "Go to the next marked line (F2)");
    actPreviousMark =
        NewMarkAction(this, "actPreviousMark", "&Previous Mark", Qt::SHIFT | Qt::Key_F2,
                      "Go to the last marked line before "
                      "the caret (Shift+F2)");
    actShowMarks = NewMarkAction(this, "actShowMarks", "Mar&ks\u2026", {}, "List the marked lines");
    mniView->addSeparator();
    for (QAction* action : {actToggleMark, actNextMark, actPreviousMark, actShowMarks})
        mniView->addAction(action);
    connect(actToggleMark, &QAction::triggered, this, [this] {
        if (IsMergeShown()) {
            ToggleMergedRowMark(
                MergedRowOfViewRow(static_cast<std::int64_t>(edtView->Caret().Line)));
            return;
        }
        const std::int64_t line = CaretFileLine();
        if (line < 1) {
            statusBar()->showMessage("Marks are set on the lines of the view with line numbers "
                                     "(Word Wrap off)",
                                     MarkNoteMilliseconds);
            return;
        }
        ToggleMark(line);
    });
    connect(actNextMark, &QAction::triggered, this, [this] { GoToMark(true); });
    connect(actPreviousMark, &QAction::triggered, this, [this] { GoToMark(false); });
    connect(actShowMarks, &QAction::triggered, this, &TMainForm::ShowMarksList);
}

void TMainForm::CreateMarkGutter() {
    // Beside the line numbers, between them and the text.
    FMarkGutter = edtView->Gutter().Parts().Create<TSynGutterMarks>();
    // In the merged view a "line" is a row + 1: each row is marked as its own file's line.
    FMarkGutter->SetHooks(
        [this](std::int64_t row) {
            if (IsMergeShown()) {
                const std::int64_t merged = MergedRowOfViewRow(row);
                return MergedLines() && merged >= 0 && MergedLines()->RowShown(merged) ? merged + 1
                                                                                       : 0;
            }
            return FileLineOfViewRow(row);
        },
        [this](std::int64_t line) {
            if (IsMergeShown())
                return IsMergedRowMarked(line - 1);
            return FDocument && FDocument->Marks().Contains(line);
        },
        [this](std::int64_t line) {
            if (IsMergeShown())
                ToggleMergedRowMark(line - 1);
            else
                ToggleMark(line);
        });
    connect(pnlFilter, &TFilterBar::ShowMarkedToggled, this, [this](bool on) {
        if (TMergedFilter* merged = MergedFilter()) {
            TFilterRules rules = merged->Rules();
            rules.ShowMarked = on;
            merged->SetRules(rules); // each file's marks, of the rows the merged view shows
            ShowMergedFiltered(merged->Active());
            return;
        }
        if (!FDocument)
            return;
        TFilterRules rules = FDocument->Filter().Rules();
        rules.ShowMarked = on;
        FDocument->Filter().SetRules(rules); // the patterns compiled before: nothing to fail
        ShowFiltered(FFilterShown);
    });
}

void TMainForm::WireDocumentMarks(TDocumentMarks& marks) {
    connect(&marks, &TDocumentMarks::Changed, DocumentWiring(), [this] { MarksChanged(); });
    connect(&FDocument->Filter(), &TDocumentFilter::RulesChanged, DocumentWiring(), [this] {
        pnlFilter->SetShowMarked(FDocument && FDocument->Filter().Rules().ShowMarked);
    });
    MarksChanged();
}

void TMainForm::MarksChanged() {
    const bool merged = MergedLines() != nullptr;
    const bool open = FDocument != nullptr || merged;
    actToggleMark->setEnabled(open);
    for (QAction* action : {actNextMark, actPreviousMark})
        action->setEnabled(merged ? AnyMergedMark() : open && !FDocument->Marks().Empty());
    actShowMarks->setEnabled(open);
    if (FMarkGutter)
        FMarkGutter->MarksChanged();
    const TMergedFilter* mergedFilter = MergedFilter();
    pnlFilter->SetShowMarked(mergedFilter ? mergedFilter->Rules().ShowMarked
                                          : FDocument && FDocument->Filter().Rules().ShowMarked);
    if (dlgMarks && dlgMarks->isVisible())
        FillMarksList();
}

void TMainForm::RestoreKeptView() {
    if (!FDocument)
        return;
    const bool filtered = FDocument->KeptState().Restore();
    // The rules come back in the view shown: the whole file shows the lines they leave, the
    // other views stay as they are (Ctrl+Shift+F shows them).
    if (filtered && IsWholeFile())
        ShowFiltered(true);
    UpdateFilterBar();
}

void TMainForm::ToggleMark(std::int64_t line) {
    if (!FDocument)
        return;
    const bool marked = FDocument->Marks().Toggle(line);
    ShareMarks(*FDocument);
    statusBar()->showMessage(QString(marked ? "Line %1 marked" : "Line %1 unmarked").arg(line),
                             MarkNoteMilliseconds);
}

std::int64_t TMainForm::FileLineOfViewRow(std::int64_t row) const {
    if (!IsFileOpen() || row < 0 || row >= edtView->LineCount())
        return 0;
    switch (FShownMode) {
    case TLoadMode::WholeFile:
        return FWholeFile->IsOpen() ? edtView->Source().FileLineOf(static_cast<std::size_t>(row))
                                    : 0;
    case TLoadMode::BeginToEnd:
        return FReading && FWindowShown ? FReading->Loader.StartLine() + row : 0;
    case TLoadMode::EndToBegin: {
        // The tail's lines end at the file's last line: known when the count is exact.
        const TCountLineResult& count = FDocument->Count();
        return count.Estimated ? 0 : count.LineCount - edtView->LineCount() + 1 + row;
    }
    }
    return 0;
}

std::int64_t TMainForm::CaretFileLine() const {
    if (edtView->isHidden())
        return 0;
    return FileLineOfViewRow(edtView->CaretY() - 1);
}

void TMainForm::GoToMark(bool forward) {
    if (IsMergeShown()) {
        GoToMarkInMerge(forward);
        return;
    }
    if (!FDocument)
        return;
    const TDocumentMarks& marks = FDocument->Marks();
    // From the caret's line, or the line at the top of the memo, which has no caret.
    std::int64_t from = edtView->isHidden() ? TopFileLine() : CaretFileLine();
    if (from < 1)
        from = forward ? 0 : std::numeric_limits<std::int64_t>::max();
    // The filtered view goes round the marked lines it shows.
    const bool filtered = IsWholeFile() && FFilterShown && FFiltered;
    const TLineSet* shown = filtered ? &FDocument->Filter().Lines() : nullptr;
    const TDocumentMarks::TStep step =
        marks.Step(from, forward,
                   shown ? [shown](std::int64_t line) { return shown->Contains(line); }
                         : std::function<bool(std::int64_t)>());
    if (step.Line < 1) {
        statusBar()->showMessage(marks.Empty() ? QString("No marks")
                                               : QString("No marked line is shown by the filter"),
                                 MarkNoteMilliseconds);
        return;
    }
    if (step.Wrapped)
        statusBar()->showMessage(forward ? "Passed the last mark, continued from the first"
                                         : "Passed the first mark, continued from the last",
                                 MarkNoteMilliseconds);
    GoToFileLine(step.Line);
}

void TMainForm::GoToFileLine(std::int64_t line) {
    if (IsMergeShown()) {
        GoToMergedRow(line - 1); // the merged view's lines are its rows
        return;
    }
    // As a match at the line's start is shown: in every view and mode alike.
    TSearchHit hit;
    hit.LineNumber = line;
    ShowSearchHit(hit);
    FocusShownView();
}

void TMainForm::ShowMarksList() {
    if (!dlgMarks) {
        dlgMarks = new TMarksDialog(this);
        connect(dlgMarks, &TMarksDialog::GoToLineRequested, this, &TMainForm::GoToFileLine);
    }
    FillMarksList();
    dlgMarks->show();
    dlgMarks->raise();
    dlgMarks->activateWindow();
}

void TMainForm::FillMarksList() {
    if (IsMergeShown()) {
        FillMergedMarksList();
        return;
    }
    std::vector<TMarksDialog::TEntry> entries;
    const std::vector<std::int64_t> none;
    const std::vector<std::int64_t>& lines = FDocument ? FDocument->Marks().Lines() : none;
    // The text of a line is read through the whole file's lines when they are open.
    const TLineSource* all = FWholeFile->IsOpen() ? FWholeFile->Lines() : nullptr;
    for (const std::int64_t line : lines) {
        if (entries.size() == TMarksDialog::MaxListed)
            break;
        // Else through the window the editor view shows, when it holds the line.
        const TLineSource* source = all;
        std::int64_t index = line - 1;
        if (!all && !edtView->isHidden() && FShownMode == TLoadMode::BeginToEnd && FReading &&
            FWindowShown) {
            source = &edtView->Source();
            index = line - FReading->Loader.StartLine();
        }
        QString text;
        if (source && index >= 0 && index < static_cast<std::int64_t>(source->Count()))
            text = QString::fromUtf8(source->Line(static_cast<std::size_t>(index))
                                         .substr(0, static_cast<std::size_t>(ListedTextLength) * 4))
                       .left(ListedTextLength);
        entries.push_back({line, text});
    }
    dlgMarks->SetMarks(entries, lines.size());
}
