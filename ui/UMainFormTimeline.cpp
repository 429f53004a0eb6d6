// The main window's timeline: the strip of the file's lines over time under the view in "Whole
// File" (View > "Timeline" hides it), the lines of Find All or the filter drawn over it, and
// View > "Next Gap" / "Next Burst". The timeline is the document's.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentSearch.h"
#include "doc/UDocumentTimeline.h"
#include "text/UMergedTimeline.h"
#include "text/USearchResultList.h"
#include "ui/UTimelineStrip.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int TimelineNoteMilliseconds = 5000;

} // namespace

// The strip starts hidden: UpdateTimeline shows it once there is a timeline to draw. A line chosen
// on it goes through GoToFileLine, as the jumps to the next gap and burst do.
void TMainForm::CreateTimelineStrip(QVBoxLayout* viewLayout) {
    pnlTimeline = new TTimelineStrip(pnlView);
    pnlTimeline->hide();
    viewLayout->addWidget(pnlTimeline);
    connect(pnlTimeline, &TTimelineStrip::LineChosen, this, &TMainForm::GoToFileLine);
}

void TMainForm::CreateTimelineActions(QMenu* mniView) {
    mniView->addSeparator();
    actShowTimeline = new QAction("T&imeline", this);
    actShowTimeline->setObjectName("actShowTimeline");
    actShowTimeline->setCheckable(true);
    actShowTimeline->setChecked(true);
    actShowTimeline->setToolTip("The file's lines over time, under the view in Whole File");
    mniView->addAction(actShowTimeline);
    // Connected after setChecked(true), so that setting the initial state does not run
    // UpdateTimeline while the window is still being built.
    connect(actShowTimeline, &QAction::toggled, this, &TMainForm::UpdateTimeline);
    actNextGap = new QAction("Next &Gap", this);
    actNextGap->setObjectName("actNextGap");
    actNextGap->setToolTip("The first line after the next pause of the log");
    mniView->addAction(actNextGap);
    connect(actNextGap, &QAction::triggered, this, [this] { GoToNextOnTimeline(false); });
    actNextBurst = new QAction("Next &Burst", this);
    actNextBurst->setObjectName("actNextBurst");
    actNextBurst->setToolTip("The first line of the next burst of the log");
    mniView->addAction(actNextBurst);
    connect(actNextBurst, &QAction::triggered, this, [this] { GoToNextOnTimeline(true); });
    // cbbLoadType must exist before this method is called. UpdateTimeline asks IsWholeFile()
    // afresh on each change of it.
    connect(cbbLoadType, &QComboBox::currentIndexChanged, this, &TMainForm::UpdateTimeline);
}

// FDocument must be set before this call, as its search and filter are wired here too. The wiring
// object is the context of these connections, so Qt drops them when it is destroyed.
void TMainForm::WireDocumentTimeline(TDocumentTimeline& timeline) {
    QObject* wiring = DocumentWiring();
    connect(&timeline, &TDocumentTimeline::Changed, wiring, [this] { UpdateTimeline(); });
    connect(&FDocument->Search(), &TDocumentSearch::FindAllFinished, wiring,
            [this] { UpdateTimeline(); });
    connect(&FDocument->Filter(), &TDocumentFilter::Finished, wiring, [this] { UpdateTimeline(); });
}

// Brings the strip in line with the present state from scratch, so any signal may call it, in any
// order and more than once. The merged view has an update of its own.
void TMainForm::UpdateTimeline() {
    if (IsMergeShown()) {
        UpdateMergedTimeline();
        return;
    }
    const bool wanted = FDocument && IsWholeFile() && actShowTimeline->isChecked();
    if (wanted)
        FDocument->Timeline().Ensure();
    // May still be null after Ensure(): the strip then stays hidden until Changed runs this method
    // again. The shared pointer keeps the timeline alive while its buckets are read below.
    const std::shared_ptr<const TTimeline> timeline =
        wanted ? FDocument->Timeline().Timeline() : nullptr;
    pnlTimeline->setVisible(timeline != nullptr);
    if (!timeline) {
        pnlTimeline->SetTimeline(nullptr, false);
        return;
    }
    // Compared by address: a new result of a search or filter over the same timeline replaces only
    // the overlay.
    if (pnlTimeline->Timeline() != timeline.get())
        pnlTimeline->SetTimeline(timeline, FDocument->Timeline().TimesOfDay());
    // Over it, the lines Find All found, else those the filter shows while it is shown.
    const std::int64_t end = timeline->Lines() + 1;
    // Stays empty when neither case below holds, and is handed over even so, in place of the
    // overlay before it.
    std::vector<std::int64_t> overlay;
    const auto results = FDocument->Search().FindAllResults();
    // A Find All that listed no hits does not count, and the filter's lines may show instead.
    if (results && results->Hits->ListedCount() > 0) {
        const TSearchResultList& hits = *results->Hits;
        overlay =
            TTimelineStrip::LinesPerBucket(*timeline, end, hits.ListedCount(),
                                           [&](std::size_t i) { return hits.Hit(i).LineNumber; });
    } else if (FFilterShown && FDocument->Filter().Active()) {
        const std::vector<std::int64_t> bounds = TTimelineStrip::BucketBounds(*timeline, end);
        const TLineSet& lines = FDocument->Filter().Lines();
        overlay.assign(timeline->BucketCount(), 0);
        // The rows of the filter at a bucket's two bounds differ by the number of its lines in the
        // bucket: rows 40 and 55 give 15. Bucket b reads bounds[b + 1], so there must be one bound
        // more than buckets.
        for (std::size_t b = 0; b < timeline->BucketCount(); ++b)
            overlay[b] = lines.RowOf(bounds[b + 1]) - lines.RowOf(bounds[b]);
    }
    pnlTimeline->SetOverlay(std::move(overlay));
}

void TMainForm::GoToNextOnTimeline(bool burst) {
    // In the merged view, its timeline over every file, with rows for lines (row + 1).
    const TFileTab* merge = ShownMergeTab();
    std::shared_ptr<const TTimeline> timeline;
    // The pointer aims at the Timeline inside the merged one but shares ownership of the whole, so
    // neither goes away while it is used here.
    if (merge && merge->MergedTimeline)
        timeline = std::shared_ptr<const TTimeline>(merge->MergedTimeline,
                                                    &merge->MergedTimeline->Timeline);
    else if (!merge && FDocument)
        timeline = FDocument->Timeline().Timeline();
    if (!timeline) {
        statusBar()->showMessage(merge ? "No timeline: the merged files' lines have no time, or "
                                         "they are not merged yet"
                                       : "No timeline: the file's lines have no time, or it is "
                                         "not shown in Whole File yet",
                                 TimelineNoteMilliseconds);
        return;
    }
    const std::int64_t from =
        merge ? MergedRowOfViewRow(static_cast<std::int64_t>(edtView->Caret().Line)) + 1
              : std::max<std::int64_t>(0, CaretFileLine());
    // Lines start at 1, so 0 stands for nothing found.
    std::int64_t next = 0;
    if (burst) {
        for (const std::size_t b : timeline->Bursts())
            if (const std::int64_t line = timeline->Bucket(b).FirstLine; line > from) {
                next = next == 0 ? line : std::min(next, line);
            }
    } else {
        // The first match ends the search, which relies on gaps in rising order of LineAfter.
        for (const TTimeline::TGap& gap : merge ? merge->MergedTimeline->Gaps : timeline->Gaps())
            if (gap.LineAfter > from) {
                next = gap.LineAfter;
                break;
            }
    }
    if (next == 0) {
        const bool rows = merge != nullptr;
        statusBar()->showMessage(
            burst ? (rows ? "No burst after this row" : "No burst after this line")
                  : (rows ? "No gap after this row" : "No gap after this line"),
            TimelineNoteMilliseconds);
        return;
    }
    GoToFileLine(next);
}
