/*
 * Carries filter rules and marks between a document and a store. Restoring puts them into the
 * document with FRestoring set, so that the signals this raises do not count as edits. Later
 * changes set FPending and start a single-shot timer that ends in WriteNow. FMarkedFile is the
 * stamp of the file the marks belong to, and is compared with the file's stamp at writing to
 * decide whether they are still worth keeping.
 */
#include "doc/UKeptViewState.h"

#include "diag/ULog.h"
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentMarks.h"
#include "text/UPatternDialect.h"
#include "text/UViewStateStore.h"

#include <QTimer>

TKeptViewState::TKeptViewState(TDocument& document, std::shared_ptr<const TViewStateStore> store)
    : QObject(&document), FDocument(document), FStore(std::move(store)),
      FMarkedFile(TFileStamp::Of(document.Path())) {
    FWriteTimer = new QTimer(this);
    FWriteTimer->setSingleShot(true);
    FWriteTimer->setInterval(WriteDelay);
    connect(FWriteTimer, &QTimer::timeout, this, &TKeptViewState::WriteNow);
    connect(&document.Marks(), &TDocumentMarks::Changed, this, &TKeptViewState::Changed);
    connect(&document.Filter(), &TDocumentFilter::RulesChanged, this, &TKeptViewState::Changed);
    connect(&document, &TDocument::FileChanged, this,
            [this](TFileChange change, const TFileStamp&, const TFileStamp& now) {
                if (change == TFileChange::None || change == TFileChange::Grown ||
                    change == TFileChange::Gone)
                    return;
                // The stamp moves along with the clearing: left at the old file, it would make
                // WriteNow drop marks set in the new one.
                FMarkedFile = now;
                FDocument.Marks().Clear();
            });
}

// Writes nothing itself; a change still pending has to go through WriteNow before.
TKeptViewState::~TKeptViewState() = default;

bool TKeptViewState::Restore() {
    const std::optional<TViewState> kept = FStore->Find(FDocument.Path());
    if (!kept)
        return false;
    FRestoring = true;
    FMarkedFile = TFileStamp::Of(FDocument.Path());
    // Set ahead of the rules, so that a pattern that no longer compiles costs the rules but not
    // the marks.
    FDocument.Marks().SetLines(kept->Marks);
    bool active = false;
    try {
        FDocument.Filter().SetRules(kept->Rules);
        active = FDocument.Filter().Active();
    } catch (const EPatternError& error) {
        TLog::Global().Debug(std::string("Kept filter rules dropped: ") + error.what());
    }
    FRestoring = false;
    return active;
}

void TKeptViewState::RestoreMarks() {
    // Set before the lookup, so that it holds even when nothing is kept for the file yet.
    FMarksOnly = true;
    const std::optional<TViewState> kept = FStore->Find(FDocument.Path());
    if (!kept)
        return;
    FRestoring = true;
    FMarkedFile = TFileStamp::Of(FDocument.Path());
    FDocument.Marks().SetLines(kept->Marks);
    FRestoring = false;
}

void TKeptViewState::Changed() {
    if (FRestoring)
        return;
    FPending = true;
    // Starting a running timer begins its wait again, so a burst of changes ends in one write.
    FWriteTimer->start();
}

void TKeptViewState::WriteNow() {
    FWriteTimer->stop();
    if (!FPending)
        return;
    FPending = false;
    TViewState state{FDocument.Filter().Rules(), FDocument.Marks().Lines()};
    if (FMarksOnly) {
        // Read again at each write, so that rules stored since RestoreMarks are kept too.
        const std::optional<TViewState> kept = FStore->Find(FDocument.Path());
        state.Rules = kept ? kept->Rules : TFilterRules{};
    }
    const TFileStamp now = TFileStamp::Of(FDocument.Path());
    const TFileChange change = ClassifyChange(FMarkedFile, now);
    if (change != TFileChange::None && change != TFileChange::Grown)
        state.Marks.clear(); // set in a file that is not there any more
    FStore->Keep(FDocument.Path(), now, state);
}
