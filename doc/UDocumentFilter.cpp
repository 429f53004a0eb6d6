/*
 * Finds the lines of a document that pass the filter's rules, in the background, and publishes
 * them in FLines. SetRules builds a scan and starts it; while it runs a timer publishes partial
 * results, and the run's finish publishes the last ones. When the file grows, the same scan goes
 * on from where it stopped reading if a line ended there, else everything is scanned again. A
 * second runner separately looks for level names near the start of the file.
 */
#include "doc/UDocumentFilter.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "doc/UDocumentMarks.h"
#include "text/UFileAccess.h"
#include "text/UFilterScan.h"
#include "text/ULineEnds.h"
#include "text/UReadControl.h"

#include <QTimer>

#include <chrono>

TDocumentFilter::TDocumentFilter(TDocument& document) : QObject(&document), FDocument(document) {
    FRunner = new TBackgroundRunner(this);
    FRunner->setObjectName("FilterRunner");
    FRunner->SetWaitLimit(std::chrono::milliseconds(0));
    FLevelRunner = new TBackgroundRunner(this);
    FLevelRunner->setObjectName("LevelRunner");
    FLevelRunner->SetWaitLimit(std::chrono::milliseconds(0));
    FSnapshotTimer = new QTimer(this);
    FSnapshotTimer->setInterval(SnapshotInterval);
    connect(FSnapshotTimer, &QTimer::timeout, this, &TDocumentFilter::TakeSnapshot);
    // Uses the document's marks at once, so the document has to create them before its filter.
    connect(&document.Marks(), &TDocumentMarks::Changed, this, &TDocumentFilter::MarksChanged);
}

TDocumentFilter::~TDocumentFilter() {
    // The runners are children, deleted by QObject only after this object's own members are gone.
    // Their finish functions write to those members, so both are discarded while the members still
    // exist.
    FRunner->Discard();
    FLevelRunner->Discard();
}

TFilterRules TDocumentFilter::ScannedRules(const TFilterRules& rules) const {
    // The escape setting goes into a copy, so FRules stays as the caller gave it and Refresh can
    // apply a changed setting to the same rules.
    TFilterRules scanned = rules;
    scanned.WithoutEscapes = FEscapesHidden;
    return scanned;
}

void TDocumentFilter::SetEscapesHidden(bool hidden) {
    if (hidden == FEscapesHidden)
        return;
    FEscapesHidden = hidden;
    if (FLevelsAsked)
        FindLevels();
    Refresh();
}

void TDocumentFilter::FindLevels() {
    FLevelsAsked = true;
    // The job writes to this shared vector and works on copies of the path and the setting;
    // FLevels itself changes only in the finish function.
    auto found = std::make_shared<std::vector<TLineLevel>>();
    FLevelRunner->Start(
        "Looking for levels", LevelSampleBytes,
        [found, path = FDocument.Path(), withoutEscapes = FEscapesHidden] {
            *found = LevelsNamedAtStart(path, LevelSampleBytes, withoutEscapes);
        },
        [this, found](std::exception_ptr error) {
            // A file that cannot be read says so when it is shown; it names no level here.
            FLevels = error ? std::vector<TLineLevel>() : *found;
            emit LevelsFound();
        });
}

void TDocumentFilter::SetRules(const TFilterRules& rules) {
    // Compiled once here, so that a bad pattern is told before anything changes.
    auto scan = std::make_shared<TFilterScan>(FDocument.Path(), ScannedRules(rules),
                                              rules.ShowMarked ? FDocument.Marks().Lines()
                                                               : std::vector<std::int64_t>(),
                                              !FLevels.empty());
    // Reached only if the scan's constructor did not throw: with a bad pattern the old rules, scan
    // and lines all stay in place.
    FRules = rules;
    Stop();
    FScan = std::move(scan);
    Start();
    emit RulesChanged();
}

void TDocumentFilter::MarksChanged() {
    if (!FRules.ShowMarked || !Active())
        return;
    Stop();
    FScan = std::make_shared<TFilterScan>(FDocument.Path(), ScannedRules(FRules),
                                          FDocument.Marks().Lines());
    // The rules are the same, so the lines shown are not emptied first and RulesChanged is not
    // emitted.
    Start(true);
}

void TDocumentFilter::Refresh() {
    if (Active())
        SetRules(FRules);
}

bool TDocumentFilter::Scanning() const {
    return FRunner->Running();
}

int TDocumentFilter::Percent() const {
    return FRunner->Percent();
}

void TDocumentFilter::Stop() {
    if (!FRunner->Running())
        return;
    FRunner->Cancel(); // its finish tells the end
}

void TDocumentFilter::Start(bool keepShown) {
    if (!keepShown)
        FLines = TLineSet();
    // The new scan begins at offset 0, so growth noted during the previous one needs no
    // continuation.
    FGrewWhileScanning = false;
    Run(0, keepShown);
}

void TDocumentFilter::FileGrown() {
    if (!Active() || !FScan)
        return;
    if (Scanning()) {
        // Only noted here; the finish of the running scan calls FileGrown again.
        FGrewWhileScanning = true;
        return;
    }
    // The scan goes on from where it read to, when a line ended there: an open last line
    // may pass once it is whole. A scan that failed starts again.
    const std::int64_t from = FScan->ReadTo();
    bool afterLineEnd = false;
    try {
        const TReadOnlyFile file(FDocument.Path());
        // With from at 1000, byte 999 must be a line feed. The checks keep the offset from going
        // negative or past the end of a file that has become shorter. If the file cannot be read,
        // afterLineEnd stays false and the whole scan is made again.
        if (FError.isEmpty() && from > 0 && file.Size() >= from) {
            char last = 0;
            file.ReadExactly(from - 1, &last, 1);
            afterLineEnd = last == '\n';
        }
    } catch (const std::exception&) {
    }
    // Looking at one byte settles a line end only where the line unit is a byte: in UTF-16LE a
    // line feed is 0A 00, whose last byte is 00.
    if (!afterLineEnd || LineUnitOfEncoding(FDocument.EncodingName()) != TLineUnit::Byte) {
        SetRules(FRules);
        return;
    }
    // Goes to Run rather than Start, which would empty FLines and begin at 0.
    Run(from);
}

void TDocumentFilter::Run(std::int64_t from, bool keepShown) {
    FError.clear();
    if (!keepShown)
        emit LinesChanged();
    if (!Active())
        return; // every line shows: nothing to scan
    // Used only to measure the work: 5000 bytes read from 4000 on count as 1000. The total is kept
    // at 1 or more, even when the size cannot be read.
    std::int64_t size = 1;
    try {
        size = std::max<std::int64_t>(1, GetFileSize(FDocument.Path()));
    } catch (const std::exception&) {
    }
    // Both functions below hold this scan themselves, so it outlives a replacement of FScan by
    // SetRules or MarksChanged.
    const std::shared_ptr<TFilterScan> scan = FScan;
    FRunner->Start(
        "Filtering", std::max<std::int64_t>(1, size - from),
        [scan, from] {
            if (from > 0)
                scan->RunFrom(from);
            else
                scan->Run();
        },
        [this, scan](std::exception_ptr error) {
            FSnapshotTimer->stop();
            // Taken after a cancelled or failed run too, so the lines found until then are
            // published. The level counts below are replaced only after a complete run.
            FLines = scan->Snapshot();
            const TJobEnd end = TJobEnd::Of(error);
            const bool cancelled = end.Cancelled;
            if (!end.Failure.isEmpty())
                FError = end.Failure;
            if (!cancelled && FError.isEmpty() && !FLevels.empty())
                FLevelCounts = scan->LevelCounts();
            emit LinesChanged();
            emit Finished();
            // The file grew meanwhile: the lines appended are read now.
            if (!cancelled && FGrewWhileScanning) {
                FGrewWhileScanning = false;
                // Goes through the event loop, so that the next run starts after this finish
                // function has returned.
                QTimer::singleShot(0, this, &TDocumentFilter::FileGrown);
            }
        });
    // With keepShown no partial snapshots are taken, as they would replace the fuller list still
    // on view.
    if (FRunner->Running() && !keepShown) {
        FSnapshotTimer->start();
        QTimer::singleShot(FirstSnapshotDelay, FSnapshotTimer, [this] { TakeSnapshot(); });
    }
}

void TDocumentFilter::TakeSnapshot() {
    // The single first shot can fire after the run has ended, when its finish has already
    // published the lines.
    if (!FScan || !FRunner->Running())
        return;
    FLines = FScan->Snapshot();
    emit LinesChanged();
}
