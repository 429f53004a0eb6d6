// The merged view's Find All and filter: each file's own search and filter, the hits listed
// in the merged rows' order in the results pane and marked on the hit strip, and the rows
// whose lines pass shown in the view.

#include "ui/UMainForm.h"

#include "doc/UMergedFilter.h"
#include "doc/UMergedLines.h"
#include "doc/UMergedSearch.h"
#include "ui/UFilterBar.h"
#include "ui/UFindBar.h"
#include "ui/UHitStrip.h"
#include "ui/USearchResultsPane.h"
#include "ui/editor/UEditorView.h"

#include <QAction>

TMergedSearch* TMainForm::MergedSearch() const {
    return IsMergeShown() ? FTabs[static_cast<std::size_t>(FActiveTab)].MergedSearch.get()
                          : nullptr;
}

void TMainForm::FindAllInMerge(std::shared_ptr<const TSearchPattern> pattern) {
    TFileTab& tab = FTabs[static_cast<std::size_t>(FActiveTab)];
    if (!tab.Merged)
        return;
    if (!tab.MergedSearch) {
        tab.MergedSearch = std::make_unique<TMergedSearch>(*tab.Merged);
        TMergedSearch* search = tab.MergedSearch.get();
        // Heard while its tab is shown: the pane then shows its results.
        connect(search, &TMergedSearch::Changed, search, [this, search] {
            if (MergedSearch() != search)
                return;
            const std::shared_ptr<const TFindAllResults> results = search->Results();
            if (pnlResults->Results() != (results ? results->Hits : nullptr))
                pnlResults->ShowResults(results);
            else
                pnlResults->Update();
        });
    }
    pnlFind->SetNote({});
    // In the filtered view, each file's lines that pass.
    std::vector<std::optional<TLineSet>> lines(tab.Merged->FileCount());
    if (MergedFilteredShown())
        for (std::size_t file = 0; file < lines.size(); ++file)
            lines[file] = tab.MergedFilter->LinesOfFile(static_cast<int>(file));
    tab.MergedSearch->FindAll(std::move(pattern), std::move(lines));
}

void TMainForm::ShowMergedHit(const TSearchHit& hit) {
    const TMergedLines* merged = MergedLines();
    const std::int64_t row = merged->RowOfFileLine(hit.File, hit.LineNumber);
    if (row < 0 || edtView->LineCount() == 0)
        return;
    const std::int64_t viewRow = ViewRowOfMergedRow(row);
    edtView->CenterLine(viewRow + 1);
    // A row the filter hides since: the nearest one shown, with nothing of it selected.
    if (MergedRowOfViewRow(viewRow) != row) {
        edtView->SetCaret({static_cast<std::size_t>(viewRow), 0});
        return;
    }
    SelectMatch(viewRow, hit.Match);
    FMergedMatchStart = std::pair(viewRow, edtView->Caret().Byte -
                                               std::min(edtView->Caret().Byte, hit.Match.Length));
}

void TMainForm::UpdateMergedHitStrip() {
    TMergedSearch* search = MergedSearch();
    const std::shared_ptr<const TSearchResultList> hits = pnlResults->Results();
    const bool shown = search && search->Results() && hits == search->Results()->Hits &&
                       !pnlResults->isHidden() && hits->ListedCount() > 0;
    pnlHitStrip->setVisible(shown);
    if (!shown) {
        pnlHitStrip->SetHits(nullptr, 0);
        return;
    }
    // The rows are of the result set marked: a new one drops it from the strip first.
    const TSearchResultList* marked = hits.get();
    pnlHitStrip->SetHits(hits, edtView->LineCount(),
                         [this, search, marked](std::size_t index, const TSearchHit&) {
                             const bool same = MergedSearch() == search && search->Results() &&
                                               search->Results()->Hits.get() == marked;
                             return same ? ViewRowOfMergedRow(search->RowOfHit(index)) + 1 : 1;
                         });
}

TMergedFilter* TMainForm::MergedFilter() const {
    return IsMergeShown() ? FTabs[static_cast<std::size_t>(FActiveTab)].MergedFilter.get()
                          : nullptr;
}

bool TMainForm::MergedFilteredShown() const {
    return FMergedFiltered && &edtView->Source() == FMergedFiltered.get();
}

std::int64_t TMainForm::MergedRowOfViewRow(std::int64_t viewRow) const {
    if (!MergedFilteredShown())
        return viewRow;
    return viewRow < 0 ? -1 : FMergedFiltered->MergedRowOf(static_cast<std::size_t>(viewRow));
}

std::int64_t TMainForm::ViewRowOfMergedRow(std::int64_t row) const {
    if (!MergedFilteredShown())
        return row;
    return static_cast<std::int64_t>(FMergedFiltered->RowOfMergedRow(row));
}

void TMainForm::WireMergedFilter(TMergedFilter& filter) {
    TMergedFilter* wired = &filter;
    // Heard while its tab is shown.
    connect(wired, &TMergedFilter::RowsChanged, wired, [this, wired] {
        if (MergedFilter() != wired)
            return;
        if (MergedFilteredShown())
            FMergedFiltered->SetRows(wired->Rows());
        UpdateFilterBar();
        ShowMergedRange();
    });
    connect(wired, &TMergedFilter::Finished, wired, [this, wired] {
        if (MergedFilter() != wired)
            return;
        pnlFilter->SetLevelCounts(wired->LevelCounts());
        UpdateFilterBar();
        UpdateHitStrip(); // its marks stand by rows
    });
    connect(wired, &TMergedFilter::LevelsFound, wired, [this, wired] {
        if (MergedFilter() != wired)
            return;
        std::vector<bool> hidden;
        for (const TLineLevel level : wired->Levels())
            hidden.push_back(wired->Rules().HiddenLevels[static_cast<std::size_t>(level)]);
        pnlFilter->SetLevels(wired->Levels(), hidden);
        pnlFilter->SetLevelCounts(wired->LevelCounts());
        UpdateFilterBar();
    });
    // The filters read the lines as the view shows them, as Find does.
    filter.SetEscapesHidden(!FColours.ShowEscapes);
    filter.FindLevels();
}

void TMainForm::ShowMergedFiltered(bool on) {
    TMergedLines* merged = MergedLines();
    TMergedFilter* filter = MergedFilter();
    if (!merged || !filter)
        return;
    on = on && filter->Active();
    actFilterLines->setChecked(on);
    FFilterShown = on;
    if (on == MergedFilteredShown()) {
        if (on) {
            FMergedFiltered->SetGroups(filter->Rules().ContextLines > 0);
            FMergedFiltered->SetRows(filter->Rows());
        }
        UpdateFilterBar();
        ShowMergedRange();
        return;
    }
    // The caret's merged row, kept both ways (or the nearest row shown).
    const std::int64_t caretRow =
        edtView->LineCount() > 0 ? MergedRowOfViewRow(edtView->CaretY() - 1) : -1;
    if (on) {
        FMergedFiltered = std::make_unique<TMergedFilteredLines>(*merged);
        FMergedFiltered->SetGroups(filter->Rules().ContextLines > 0);
        FMergedFiltered->SetRows(filter->Rows());
        edtView->ShowSource(FMergedFiltered.get());
    } else {
        edtView->ShowSource(merged);
        FMergedFiltered.reset();
    }
    if (caretRow >= 0 && edtView->LineCount() > 0) {
        const std::int64_t row = ViewRowOfMergedRow(caretRow);
        edtView->CenterLine(row + 1);
        edtView->SetCaret({static_cast<std::size_t>(row), 0});
    }
    UpdateFilterBar();
    ShowMergedRange();
    UpdateHitStrip();
}
