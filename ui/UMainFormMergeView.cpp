// The main window's merged view, beyond its rows: the timeline of every merged file under it
// (the files' Find All drawn over it), marks on merged rows (each the mark of its file's line,
// kept with that file), and going to a row or a time the merge has not got to yet.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentMarks.h"
#include "doc/UDocumentSearch.h"
#include "doc/UKeptViewState.h"
#include "doc/UMergedLines.h"
#include "text/ULineIndex.h"
#include "text/UMergedTimeline.h"
#include "text/USearchResultList.h"
#include "ui/ULocalPath.h"
#include "ui/UMarksDialog.h"
#include "ui/USynGutterMarks.h"
#include "ui/UTimelineStrip.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QStatusBar>

#include <algorithm>

namespace {

constexpr int MergeViewNoteMilliseconds = 5000;
// Characters of a line's text the Marks list shows.
constexpr qsizetype ListedTextLength = 200;

// Gathers one entry per file, in file order, and joins them into one timeline. A single file
// without an index yet makes the whole result null, as its lines could not be placed among the
// others; null also comes back when the files' timelines do not combine.
std::shared_ptr<const TMergedTimeline> MergedTimelineOf(const TMergedLines& merged) {
    std::vector<TMergedTimeline::TFile> files;
    for (std::size_t file = 0; file < merged.FileCount(); ++file) {
        const auto index = merged.Document(static_cast<int>(file)).CurrentIndex();
        if (!index)
            return nullptr;
        // The last field tells whether the file belongs to the same input as the file before it:
        // files of inputs 0, 0, 1 give false, true, false. The test for file > 0 comes first, so
        // file -1 is never asked for.
        files.push_back({index->Timeline(), index->TimeFormat() != TTimeFormat::None,
                         index->LineCount(),
                         file > 0 && merged.InputOf(static_cast<int>(file)) ==
                                         merged.InputOf(static_cast<int>(file) - 1)});
    }
    std::optional<TMergedTimeline> timeline = TMergedTimeline::Of(files);
    return timeline ? std::make_shared<const TMergedTimeline>(std::move(*timeline)) : nullptr;
}

} // namespace

TFileTab* TMainForm::ShownMergeTab() {
    return IsMergeShown() ? &FTabs[static_cast<std::size_t>(FActiveTab)] : nullptr;
}

const TFileTab* TMainForm::ShownMergeTab() const {
    return IsMergeShown() ? &FTabs[static_cast<std::size_t>(FActiveTab)] : nullptr;
}

// Builds the tab's merged timeline once and keeps it in the tab; while the result is null, each
// call tries again. It is built even with the strip switched off, because MergedLastTime and
// MergedTimeOfRow read it too.
void TMainForm::UpdateMergedTimeline() {
    TFileTab* tab = ShownMergeTab();
    if (tab && tab->Merged && !tab->MergedTimeline)
        tab->MergedTimeline = MergedTimelineOf(*tab->Merged);
    const std::shared_ptr<const TMergedTimeline> merged =
        tab && tab->Merged && actShowTimeline->isChecked() ? tab->MergedTimeline : nullptr;
    pnlTimeline->setVisible(merged != nullptr);
    if (!merged) {
        pnlTimeline->SetTimeline(nullptr, false);
        return;
    }
    // The strip holds the merged timeline through its buckets.
    const std::shared_ptr<const TTimeline> timeline(merged, &merged->Timeline);
    // The aliased pointer has the address of the Timeline inside the tab's kept object, so it
    // stays equal from call to call for the same tab. The timeline and its gaps are then left
    // alone and just the overlay below is renewed. The first file alone decides whether times are
    // shown as times of day.
    if (pnlTimeline->Timeline() != timeline.get()) {
        const auto first = tab->Merged->Document(0).CurrentIndex();
        pnlTimeline->SetTimeline(timeline, first && first->TimeFormat() == TTimeFormat::TimeOfDay);
        pnlTimeline->SetGaps(merged->Gaps);
    }
    // Over it, the rows of what the files' Find All found (on the rows merged).
    const TMergedLines& lines = *tab->Merged;
    std::vector<std::shared_ptr<const TSearchResultList>> perFile;
    bool found = false;
    for (std::size_t file = 0; file < lines.FileCount(); ++file) {
        const auto results = lines.Document(static_cast<int>(file)).Search().FindAllResults();
        // A file without results still gets its null entry: the position in the list is the file's
        // number.
        perFile.push_back(results ? results->Hits : nullptr);
        found = found || (results && results->Hits->ListedCount() > 0);
    }
    std::vector<std::int64_t> overlay;
    // With nothing found the overlay stays empty and is still handed over below, which clears the
    // marks of an earlier search.
    if (found) {
        const std::vector<TMergedLines::TMergedHit> hits = lines.MergedHits(perFile);
        // Merged rows count from 0 and timeline lines from 1, hence the + 1 on each hit. With 10
        // rows the lines are 1 to 10, and 11 is passed as the line past the last.
        overlay =
            TTimelineStrip::LinesPerBucket(merged->Timeline, lines.TotalRows() + 1, hits.size(),
                                           [&](std::size_t i) { return hits[i].Row + 1; });
    }
    pnlTimeline->SetOverlay(std::move(overlay));
}

std::optional<std::int64_t> TMainForm::MergedLastTime() const {
    // The files' timelines know it before the merge gets there.
    const TFileTab* tab = ShownMergeTab();
    if (!tab || !tab->MergedTimeline)
        return std::nullopt;
    return tab->MergedTimeline->Timeline.MaxTime();
}

std::optional<std::int64_t> TMainForm::MergedTimeOfRow(std::int64_t row) const {
    // The rows the timeline names (a column's first, the row after a gap) are where a time's
    // rows begin.
    const TFileTab* tab = ShownMergeTab();
    if (!tab || !tab->MergedTimeline)
        return std::nullopt;
    const TMergedTimeline& merged = *tab->MergedTimeline;
    // Gaps are looked at first because they hold the exact time after the gap, while a column
    // gives just the time it starts at. For row 41, a gap with LineAfter 42 answers with its To.
    for (const TTimeline::TGap& gap : merged.Gaps)
        if (gap.LineAfter == row + 1)
            return gap.To;
    const TTimeline& timeline = merged.Timeline;
    // A column's time is worked out from its place: with a start of 1000 and a width of 60, column
    // 2 gives 1120. A row that begins neither a gap's end nor a column has no answer.
    for (std::size_t b = 0; b < timeline.BucketCount(); ++b)
        if (timeline.Bucket(b).FirstLine == row + 1)
            return timeline.Start() + static_cast<std::int64_t>(b) * timeline.BucketWidth();
    return std::nullopt;
}

void TMainForm::GoToMergedRow(std::int64_t row) {
    TMergedLines* merged = MergedLines();
    if (!merged || row < 0 || row >= merged->TotalRows())
        return;
    // A row not merged yet is asked for by its time, when the timeline knows one. The row returned
    // is not used: ShowMergedRow checks the wanted row itself and leaves it pending if it is still
    // not there.
    if (!merged->RowShown(row))
        if (const std::optional<std::int64_t> time = MergedTimeOfRow(row))
            merged->ShowRowAtTime(*time);
    ShowMergedRow(row);
}

void TMainForm::GoToMergedTime(std::int64_t target) {
    TMergedLines* merged = MergedLines();
    if (!merged)
        return;
    const std::int64_t row = merged->ShowRowAtTime(target);
    // A result of TotalRows or more means that no line is late enough; the view and any pending
    // row then stay as they were.
    if (row >= merged->TotalRows()) {
        statusBar()->showMessage("No line is at or after that time", MergeViewNoteMilliseconds);
        return;
    }
    ShowMergedRow(row);
}

// Needs a shown merge, which the callers make sure of, and a merged row rather than a view row.
// There is one pending row: a later request for an unmerged row replaces the earlier one.
void TMainForm::ShowMergedRow(std::int64_t row) {
    TMergedLines* merged = MergedLines();
    if (!merged->RowShown(row)) {
        FPendingMergedRow = row; // shown once the merge gets there
        statusBar()->showMessage("Merging up to that row\u2026", MergeViewNoteMilliseconds);
        return;
    }
    // Cleared before moving, so that an older request cannot pull the view away later.
    FPendingMergedRow = -1;
    // While filtered, the row shown at it or the nearest one.
    const std::int64_t viewRow = ViewRowOfMergedRow(row);
    // The first row of a stretch further on goes to the top: the rows above it are not merged.
    if (row > 0 && !merged->RowShown(row - 1))
        edtView->SetTopRow(TViewRow(viewRow));
    else
        edtView->CenterLine(viewRow + 1);
    edtView->SetHighlightedLine(viewRow);
    edtView->SetCaret({static_cast<std::size_t>(viewRow), 0});
    ShowMergedRange();
}

// Meant to run once per tab, as a second run would connect the signals twice. Each document is the
// context of its own connections, so they end with it.
void TMainForm::WireMergedDocuments(TFileTab& tab) {
    for (const std::unique_ptr<TDocument>& each : tab.MergedDocuments) {
        TDocument* document = each.get();
        connect(&document->Search(), &TDocumentSearch::FindAllFinished, document, [this] {
            if (IsMergeShown())
                UpdateTimeline();
        });
        // The file's marks: those kept, or those of its own tab when it is open.
        document->KeptState().RestoreMarks();
        // The marks of an open copy replace the kept ones, as they may be newer. The document
        // itself is passed to be left out, since its tab may already be in the list.
        if (TDocument* open = OpenDocumentOf(document->Path(), document))
            document->Marks().SetLines(open->Marks().Lines());
        // Connected after the marks are filled in, so that filling them does not count as a change
        // by the user.
        connect(&document->Marks(), &TDocumentMarks::Changed, document, [this] {
            if (IsMergeShown())
                MarksChanged();
        });
    }
}

// Returns the first match in tab order, a tab's own document before its merged ones. The tab keeps
// ownership of it.
TDocument* TMainForm::OpenDocumentOf(const std::string& path, const TDocument* besides) const {
    for (const TFileTab& tab : FTabs) {
        if (tab.Document && tab.Document.get() != besides &&
            SameLocalFile(tab.Document->Path(), path))
            return tab.Document.get();
        for (const std::unique_ptr<TDocument>& each : tab.MergedDocuments)
            if (each.get() != besides && SameLocalFile(each->Path(), path))
                return each.get();
    }
    return nullptr;
}

// Copies the marks to every other open document of the same file, in plain tabs and merges alike.
// The source is skipped, as the lines are read from it by reference, and so are documents that
// already hold the same marks.
void TMainForm::ShareMarks(TDocument& from) {
    const std::vector<std::int64_t>& lines = from.Marks().Lines();
    auto share = [&](TDocument* document) {
        if (document && document != &from && document->Marks().Lines() != lines &&
            SameLocalFile(document->Path(), from.Path()))
            document->Marks().SetLines(lines);
    };
    for (TFileTab& tab : FTabs) {
        share(tab.Document.get());
        for (const std::unique_ptr<TDocument>& each : tab.MergedDocuments)
            share(each.get());
    }
}

bool TMainForm::IsMergedRowMarked(std::int64_t row) const {
    const TMergedLines* merged = MergedLines();
    // RowShown has to come first: the row is turned into an unsigned index below, and an unmerged
    // row has no file line to look up.
    if (!merged || !merged->RowShown(row))
        return false;
    const auto at = static_cast<std::size_t>(row);
    const int file = merged->FileOf(at);
    return file >= 0 && merged->Document(file).Marks().Contains(merged->FileLineOf(at));
}

void TMainForm::ToggleMergedRowMark(std::int64_t row) {
    const TMergedLines* merged = MergedLines();
    if (!merged || !merged->RowShown(row)) {
        statusBar()->showMessage("Marks are set on merged rows", MergeViewNoteMilliseconds);
        return;
    }
    const auto at = static_cast<std::size_t>(row);
    TDocument& document = merged->Document(merged->FileOf(at));
    const std::int64_t line = merged->FileLineOf(at);
    const bool marked = document.Marks().Toggle(line);
    // Shared after the toggle, so that the other copies receive the new state.
    ShareMarks(document);
    // Kept now: the file's own tab, opened next, reads them back.
    document.KeptState().WriteNow();
    statusBar()->showMessage(
        QString(marked ? "Line %1 of %2 marked" : "Line %1 of %2 unmarked")
            .arg(line)
            .arg(QString::fromStdString(merged->InputName(merged->InputOf(merged->FileOf(at))))),
        MergeViewNoteMilliseconds);
}

std::vector<std::int64_t> TMainForm::MergedMarkedRows() const {
    std::vector<std::int64_t> rows;
    const TMergedLines* merged = MergedLines();
    if (!merged)
        return rows;
    // Lines without a merged row are left out. Rows are collected file by file, so rows 2 and 9 of
    // one file and 5 of the next arrive as 2, 9, 5; the sort gives the order that the binary
    // searches in GoToMarkInMerge rely on.
    for (std::size_t file = 0; file < merged->FileCount(); ++file)
        for (const std::int64_t line : merged->Document(static_cast<int>(file)).Marks().Lines())
            if (const std::int64_t row = merged->RowOfFileLine(static_cast<int>(file), line);
                row >= 0)
                rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool TMainForm::AnyMergedMark() const {
    const TMergedLines* merged = MergedLines();
    if (!merged)
        return false;
    // Asks the files and not the rows, so marks on lines not merged yet count as well.
    for (std::size_t file = 0; file < merged->FileCount(); ++file)
        if (!merged->Document(static_cast<int>(file)).Marks().Empty())
            return true;
    return false;
}

void TMainForm::GoToMarkInMerge(bool forward) {
    const std::vector<std::int64_t> rows = MergedMarkedRows();
    if (rows.empty()) {
        statusBar()->showMessage(AnyMergedMark() ? "No marked line is merged yet" : "No marks",
                                 MergeViewNoteMilliseconds);
        return;
    }
    // The marks are merged rows, so the caret's view row is converted before comparing; the two
    // differ while filtered.
    const std::int64_t caret = MergedRowOfViewRow(static_cast<std::int64_t>(edtView->Caret().Line));
    std::int64_t row = -1;
    // A mark on the caret's own row is passed over both ways. With marks at 3, 8 and 15 and the
    // caret at 8, forward gives 15 and backward 3; from 15, forward finds nothing and wraps to 3
    // below.
    if (forward) {
        const auto after = std::upper_bound(rows.begin(), rows.end(), caret);
        row = after != rows.end() ? *after : -1;
    } else {
        const auto at = std::lower_bound(rows.begin(), rows.end(), caret);
        row = at != rows.begin() ? *std::prev(at) : -1;
    }
    if (row < 0) {
        row = forward ? rows.front() : rows.back();
        statusBar()->showMessage(forward ? "Passed the last mark, continued from the first"
                                         : "Passed the first mark, continued from the last",
                                 MergeViewNoteMilliseconds);
    }
    ShowMergedRow(row);
}

void TMainForm::FillMergedMarksList() {
    const TMergedLines* merged = MergedLines();
    std::vector<TMarksDialog::TEntry> entries;
    std::size_t total = 0;
    if (merged) {
        // The total counts marks not merged yet and those past the listing limit, so it can exceed
        // the number of entries.
        for (std::size_t file = 0; file < merged->FileCount(); ++file)
            total += merged->Document(static_cast<int>(file)).Marks().Lines().size();
        for (const std::int64_t row : MergedMarkedRows()) {
            if (entries.size() == TMarksDialog::MaxListed)
                break;
            const auto at = static_cast<std::size_t>(row);
            // Cut in bytes first, so a huge line is not converted whole. A UTF-8 character takes
            // at most 4 bytes, so 800 bytes are enough for 200 characters, and one split at the
            // cut falls beyond those kept.
            const QString text =
                QString::fromUtf8(
                    merged->Line(at).substr(0, static_cast<std::size_t>(ListedTextLength) * 4))
                    .left(ListedTextLength);
            // Listed by row, each named by its file and its own line.
            entries.push_back({row + 1, QString("%1:%2: %3")
                                            .arg(QString::fromStdString(merged->InputName(
                                                merged->InputOf(merged->FileOf(at)))))
                                            .arg(merged->FileLineOf(at))
                                            .arg(text)});
        }
    }
    // Reached without a merge too: the empty list and a total of 0 then clear the dialog.
    dlgMarks->SetMarks(entries, total);
}
