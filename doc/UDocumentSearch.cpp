/*
 * Runs Find and Find All on a background runner each, so that neither replaces the other. A job
 * writes into shared objects that its lambdas hold, and the finish callback turns them into
 * signals. Find drops the search before it, while FindAll installs a new FResults; callbacks
 * compare their own pointer with it to tell whether they still speak for the current results.
 */
#include "doc/UDocumentSearch.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "text/UReadControl.h"

#include <chrono>
#include <optional>

namespace {

// The control of the runner's job: its flag is the search's cancellation.
const std::atomic<bool>* CancelFlag() {
    // Has to be called inside the job, where the runner's control is the current one. Without a
    // control the result is null and callers go without cancellation.
    const TReadControl* control = TReadControlScope::Current();
    return control ? &control->CancelledFlag() : nullptr;
}

} // namespace

TDocumentSearch::TDocumentSearch(TDocument& document) : QObject(&document), FDocument(document) {
    FFindRunner = new TBackgroundRunner(this);
    FFindRunner->setObjectName("FindRunner");
    FFindRunner->SetWaitLimit(std::chrono::milliseconds(0));
    FFindAllRunner = new TBackgroundRunner(this);
    FFindAllRunner->setObjectName("FindAllRunner");
    FFindAllRunner->SetWaitLimit(std::chrono::milliseconds(0));
}

TDocumentSearch::~TDocumentSearch() {
    // The callbacks capture this, so the jobs are discarded while the members still exist; the
    // runners, being children, are deleted later by the QObject destructor.
    FFindRunner->Discard();
    FFindAllRunner->Discard();
}

void TDocumentSearch::Find(std::shared_ptr<const TSearchPattern> pattern, TTextPlace place,
                           bool forward, std::optional<TLineSet> lines) {
    FFindRunner->Discard();
    // Shared by the job, which fills it, and the finish callback, which reads it; an empty
    // optional means no match.
    auto found = std::make_shared<std::optional<TFoundMatch>>();
    FFindRunner->Start(
        "Searching", 1,
        [found, file = FDocument.Path(), pattern, place, forward, index = FDocument.Index(),
         lines = std::move(lines)] {
            const TKnownLineStarts starts(index, file);
            const std::atomic<bool>* cancel = CancelFlag();
            const TLineSet* only = lines ? &*lines : nullptr;
            *found = forward ? FindNextMatch(file, *pattern, place, cancel, starts, only)
                             : FindPreviousMatch(file, *pattern, place, cancel, starts, only);
            // A search cut short may come back without a match. Throwing keeps that from being
            // reported as NotFound.
            if (cancel && cancel->load())
                throw EReadCancelled();
        },
        [this, found](std::exception_ptr error) {
            if (error) {
                const QString reason = TJobEnd::Of(error).Failure;
                if (!reason.isEmpty())
                    emit FindFailed(reason);
            } else if (*found) {
                emit Found(**found);
            } else {
                emit NotFound();
            }
        });
}

void TDocumentSearch::CancelFind() {
    FFindRunner->Discard();
}

bool TDocumentSearch::Finding() const {
    return FFindRunner->Running();
}

void TDocumentSearch::FindAll(std::shared_ptr<const TSearchPattern> pattern,
                              std::optional<TLineSet> lines) {
    FFindAllRunner->Discard();
    // A new set instead of a cleared one: views that hold the old pointer keep their data. The
    // posted flag is new too, so an update still queued for the old set cannot hold back the first
    // one of this set.
    FResults = std::make_shared<TFindAllResults>(
        FDocument.Path(), FDocument.HasCount() ? FDocument.Count().LineCount : 0);
    FResults->WithoutEscapes = pattern->Request().WithoutEscapes;
    FUpdatePosted = std::make_shared<std::atomic<bool>>(false);
    emit FindAllChanged();

    class TSink : public TSearchSink {
    public:
        TSink(TFindAllResults& results, std::function<void()> post,
              const std::optional<TLineSet>& lines)
            : FResults(results), FPost(std::move(post)), FLines(lines) {}
        bool OnHit(const TSearchHit& hit, std::string_view) override {
            // True keeps the search going; a hit outside the set is only skipped.
            if (FLines && !FLines->Contains(hit.LineNumber))
                return true;
            FResults.Hits->Add(hit);
            // The first hit is announced at once; later ones show with the next progress update.
            if (FResults.Hits->TotalCount() == 1)
                FPost();
            return true;
        }
        void OnProgress(std::int64_t done, std::int64_t total) override {
            FResults.BytesDone = done;
            FResults.BytesTotal = total;
            FPost();
        }

    private:
        TFindAllResults& FResults;
        std::function<void()> FPost;
        const std::optional<TLineSet>& FLines;
    };
    // Queued to this object: dropped with it; an update of an earlier result set is dropped.
    auto post = [this, results = FResults, posted = FUpdatePosted] {
        // When an update is already queued this one is dropped, as the queued one will show
        // whatever the results hold by then.
        if (posted->exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, results, posted] {
                // Cleared before the signal, so progress made while views react queues another
                // update and is not missed.
                posted->store(false);
                if (results == FResults)
                    emit FindAllChanged();
            },
            Qt::QueuedConnection);
    };
    auto complete = std::make_shared<bool>(false);
    FFindAllRunner->Start(
        "Finding all", 1,
        [results = FResults, pattern, post, complete, lines = std::move(lines)] {
            TSink sink(*results, post, lines);
            *complete = SearchFile(results->FileName, *pattern, sink, CancelFlag()).Complete;
        },
        [this, results = FResults, complete](std::exception_ptr error) {
            // The set is marked as ended even when it is no longer the current one, since others
            // may still hold it; only the signals are withheld.
            results->Searching = false;
            results->Error = error ? TJobEnd::Of(error).Failure : QString();
            // A search that ended early without an error counts as stopped, while a failed one
            // shows its Error.
            results->Stopped = results->Stopped || (!*complete && results->Error.isEmpty());
            if (results != FResults)
                return;
            emit FindAllChanged();
            emit FindAllFinished();
        });
}

void TDocumentSearch::StopFindAll() {
    if (!FResults || !FResults->Searching)
        return;
    // Searching stays true until the finish callback runs.
    FResults->Stopped = true;
    FFindAllRunner->Cancel(); // its finish tells the end
}

void TDocumentSearch::ClearFindAll() {
    // Stopping needs FResults, so it comes before the reset. The finish callback then finds
    // another pointer and stays silent, which is why FindAllFinished is emitted here.
    StopFindAll();
    FResults.reset();
    emit FindAllChanged();
    emit FindAllFinished();
}
