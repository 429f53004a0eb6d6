/*
 * Runs one file search at a time in a TSearchJob and brings its outcome back by a queued call to
 * the runner's own thread, which emits the signal. FGeneration ties each outcome to its Start; it
 * has no lock, so Start and Cancel belong on that thread.
 */
#include "ui/UFindRunner.h"


TFindRunner::TFindRunner(QObject* parent) : QObject(parent) {}

TFindRunner::~TFindRunner() {
    FJob.reset(); // cancels and waits
}

void TFindRunner::Cancel() {
    // Resetting the job cannot take back an answer already queued; the new number makes it stale.
    ++FGeneration;
    FJob.reset();
}

void TFindRunner::Start(const std::string& fileName, std::shared_ptr<const TSearchPattern> pattern,
                        TTextPlace place, bool forward, std::shared_ptr<const TLineIndex> index) {
    Cancel();
    const int generation = FGeneration;
    FJob = std::make_unique<TSearchJob>(
        [this, generation, file = fileName, pattern, place, forward,
         index = std::move(index)](const std::atomic<bool>& cancel) {
            std::optional<TFoundMatch> found;
            QString error;
            try {
                const TKnownLineStarts starts(index, file);
                found = forward ? FindNextMatch(file, *pattern, place, &cancel, starts)
                                : FindPreviousMatch(file, *pattern, place, &cancel, starts);
            } catch (const std::exception& failure) {
                error = QString::fromStdString(failure.what());
            }
            if (cancel.load())
                return;
            QMetaObject::invokeMethod(
                this,
                [this, generation, found, error] {
                    if (generation != FGeneration)
                        return; // a newer search took its place
                    // Let go before the signals, so that a slot sees IsRunning() false and may
                    // call Start without its new job being reset here.
                    FJob.reset();
                    if (!error.isEmpty())
                        emit Failed(error);
                    else if (found)
                        emit Found(*found);
                    else
                        emit NotFound();
                },
                Qt::QueuedConnection);
        });
}
