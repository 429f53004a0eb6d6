// The merged view's Find All: each file's own search, the hits listed in the merged rows'
// order in the results pane and marked on the hit strip, a chosen one shown on its row.

#include "ui/UMainForm.h"

#include "doc/UMergedLines.h"
#include "doc/UMergedSearch.h"
#include "ui/UFindBar.h"
#include "ui/UHitStrip.h"
#include "ui/USearchResultsPane.h"
#include "ui/editor/UEditorView.h"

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
    tab.MergedSearch->FindAll(std::move(pattern));
}

void TMainForm::ShowMergedHit(const TSearchHit& hit) {
    const TMergedLines* merged = MergedLines();
    const std::int64_t row = merged->RowOfFileLine(hit.File, hit.LineNumber);
    if (row < 0)
        return;
    edtView->CenterLine(row + 1);
    SelectMatch(row, hit.Match);
    FMergedMatchStart =
        std::pair(row, edtView->Caret().Byte - std::min(edtView->Caret().Byte, hit.Match.Length));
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
    pnlHitStrip->SetHits(hits, edtView->LineCount(),
                         [this, search](std::size_t index, const TSearchHit&) {
                             return MergedSearch() == search ? search->RowOfHit(index) + 1 : 1;
                         });
}
