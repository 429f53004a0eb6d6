/*
 * Mirrors the timeline carried by the document's line index. Each IndexChanged leads to
 * TakeFromIndex, which swaps the pointer and emits Changed only when it differs; Ensure requests
 * an index when there is none.
 */
#include "doc/UDocumentTimeline.h"

#include "doc/UDocument.h"
#include "text/ULineIndex.h"

TDocumentTimeline::TDocumentTimeline(TDocument& document)
    : QObject(&document), FDocument(document) {
    connect(&document, &TDocument::IndexChanged, this, &TDocumentTimeline::TakeFromIndex);
    connect(&document, &TDocument::IndexFailed, this, [this](const QString& message) {
        FError = message;
        emit Changed();
    });
}

TDocumentTimeline::~TDocumentTimeline() = default;

bool TDocumentTimeline::Counting() const {
    return FDocument.Indexing();
}

void TDocumentTimeline::Forget() {
    // Lets the next Ensure ask for an index again.
    FAsked = false;
    if (FTimeline) {
        FTimeline.reset();
        emit Changed();
    }
}

void TDocumentTimeline::Ensure() {
    if (!FAsked) {
        FAsked = true;
        // An index known, or one on its way, brings the timeline; else the file is indexed.
        if (!FDocument.Index() && !FDocument.Indexing())
            FDocument.EnsureIndex();
    }
    // An index already there may send no further IndexChanged, so its timeline is taken at once.
    TakeFromIndex();
}

void TDocumentTimeline::TakeFromIndex() {
    const std::shared_ptr<const TLineIndex> index = FDocument.Index();
    // A partial index leaves the earlier error standing; only a complete one clears it.
    if (index && index->Complete())
        FError.clear();
    std::shared_ptr<const TTimeline> timeline;
    // An empty timeline is treated as none, so callers need only test for null.
    if (index && index->Timeline() && !index->Timeline()->Empty())
        timeline = index->Timeline();
    if (timeline == FTimeline)
        return;
    FTimeline = std::move(timeline);
    FTimesOfDay = index && index->TimeFormat() == TTimeFormat::TimeOfDay;
    emit Changed();
}
