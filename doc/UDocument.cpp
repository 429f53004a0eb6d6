#include "doc/UDocument.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentMarks.h"
#include "doc/UDocumentSearch.h"
#include "doc/UDocumentTime.h"
#include "doc/UDocumentTimeline.h"
#include "doc/UFileFacts.h"
#include "doc/UFileWatcher.h"
#include "doc/UKeptViewState.h"
#include "text/UAppendedCount.h"
#include "text/UEncodingChoice.h"
#include "text/ULineIndex.h"
#include "text/UReadControl.h"
#include "text/UTextFile.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

// How often the lines indexed so far are taken while a scan runs, in milliseconds.
constexpr int SnapshotInterval = 100;

// A followed file's index, continued at each change, is kept between runs at most this often
// (in milliseconds), and when the document goes: writing it is most of what a change costs.
constexpr qint64 KeepIntervalMs = 30000;

// What the scan's threads tell the runner's thread that waits for it.
struct TScanEnd {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    std::shared_ptr<const TLineIndex> Index;
    std::string Error;
};

class EIndexFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

TDocument::TDocument(std::string path, QObject* parent)
    : QObject(parent), FPath(std::move(path)), FWatcher(std::make_unique<TFileWatcher>()) {
    FIndexRunner = new TBackgroundRunner(this);
    FIndexRunner->setObjectName("IndexRunner");
    FIndexRunner->SetWaitLimit(std::chrono::milliseconds(0));
    FSnapshotTimer = new QTimer(this);
    FSnapshotTimer->setInterval(SnapshotInterval);
    connect(FSnapshotTimer, &QTimer::timeout, this, &TDocument::TakeSnapshot);
    connect(FWatcher.get(), &TFileWatcher::Changed, this, &TDocument::FileChanged);
    FSearch = new TDocumentSearch(*this);
    FSearch->setObjectName("Search");
    FMarks = new TDocumentMarks(this);
    FMarks->setObjectName("Marks");
    FFilter = new TDocumentFilter(*this);
    FTime = new TDocumentTime(*this);
    FTimeline = new TDocumentTimeline(*this);
    FFilter->setObjectName("Filter");
    FKeptState = new TKeptViewState(*this, KeptViewStateStore());
    FKeptState->setObjectName("KeptState");
}

TDocument::~TDocument() {
    FKeptState->WriteNow(); // while the filter and the marks it keeps are there
    FWatcher->Stop();
    FIndexRunner->Discard(); // before the scan it waits for goes
    // The index a followed file grew to, when its continued scans did not keep it: the next
    // run goes on from here rather than from an older one.
    if (FIndexUnkept && FIndex && FIndex->Complete() && FIndex->Stamp() == TFileStamp::Of(FPath)) {
        try {
            KeptIndexStore()->Keep(*FIndex);
        } catch (const std::exception&) {
            // A cache that cannot be written costs the next run a longer scan, nothing else.
        }
    }
}

const std::string& TDocument::EncodingName() const {
    if (!FEncodingName)
        FEncodingName = DetectEncodingName(FPath);
    return *FEncodingName;
}

void TDocument::DetectEncodingAgain() {
    FEncodingName.reset();
}

void TDocument::TakeSampledCount(const TCountLineResult& count, std::int64_t countedSize) {
    TakeCount(count, count.Estimated ? -1 : countedSize);
    FCountFromIndex = FCount.Estimated;
    EstimateCountFromIndex();
}

void TDocument::TakeCount(const TCountLineResult& count, std::int64_t countedSize) {
    FHasCount = true;
    FCountFromIndex = false;
    FCount = count;
    SetCountedSize(countedSize);
    if (!count.Estimated)
        return;
    // The exact count stands while the file is as it was indexed; else it is made anew (from
    // the index known, only the bytes appended).
    if (const std::shared_ptr<const TLineIndex> index = CurrentIndex()) {
        FCount = {index->LineCount(), false};
        SetCountedSize(index->FileSize());
    } else {
        EnsureIndex();
    }
}

bool TDocument::CountAppended(std::int64_t newSize) {
    if (!FHasCount || FCountedSize < 0)
        return false;
    const std::string encoding =
        FCountedSize >= static_cast<std::int64_t>(EncodingHeadSize) ? FCountedEncoding : "";
    auto appended = std::make_shared<std::string>();
    const std::int64_t oldSize = FCountedSize;
    const std::optional<TCountLineResult> grown = CountAfterAppend(
        FPath, FCount, FCountedSize, newSize, FCountedLastUnit, encoding, appended.get());
    if (!grown)
        return false;
    FCount = *grown;
    SetCountedSize(newSize, encoding);
    if (!appended->empty()) {
        FAppended = std::move(appended);
        FAppendedFrom = oldSize;
    }
    return true;
}

void TDocument::SetCountedSize(std::int64_t countedSize, const std::string& encodingName) {
    FAppended.reset();
    FAppendedFrom = -1;
    FCountedSize = countedSize;
    FCountedLastUnit.clear();
    FCountedEncoding.clear();
    if (countedSize <= 0 || FCount.Estimated)
        return;
    // Only what an append has to leave as it was: a file that cannot be read now is
    // counted again at its next change.
    try {
        FCountedEncoding = encodingName.empty() ? DetectEncodingName(FPath) : encodingName;
        FCountedLastUnit = LastUnitOf(FPath, countedSize, FCountedEncoding);
    } catch (const std::exception&) {
    }
}

int TDocument::CountingPercent() const {
    if (!FHasCount || !FCount.Estimated || !Indexing())
        return -1;
    return std::min(99, static_cast<int>(IndexProgress() * 100)); // done only once told
}

std::shared_ptr<const TLineIndex> TDocument::CurrentIndex() const {
    if (!FIndex || !FIndex->Complete() || FIndex->Stamp() != TFileStamp::Of(FPath))
        return nullptr;
    return FIndex;
}

bool TDocument::Indexing() const {
    return FScan != nullptr;
}

double TDocument::IndexProgress() const {
    if (!FScan)
        return 1.0;
    const std::int64_t total = FScan->BytesTotal();
    return total > 0 ? static_cast<double>(FScan->BytesDone()) / static_cast<double>(total) : 0.0;
}

void TDocument::EnsureIndex() {
    if (FScan) {
        // The scan under way stops at the size it started with: whether the file changed
        // since can be told once it is done.
        FLookAgainAfterScan = true;
        return;
    }
    if (FIndex && FIndex->Complete()) {
        const TFileStamp now = TFileStamp::Of(FPath);
        const TFileStamp& indexed = FIndex->Stamp();
        if (now == indexed)
            return;
        if (now.SameFile(indexed) && now.Size > indexed.Size) {
            StartScan(FIndex); // only the bytes appended
            return;
        }
        ForgetIndex();
    }
    if (!FIndex) {
        // An index kept from an earlier run answers at once; one of the file's earlier bytes
        // is continued from where it ended.
        // One kept without the lines' times (by `quillory count --exact`) is made anew.
        const TLineIndexStore::TFound kept = KeptIndexStore()->Find(FPath);
        if (kept.Fit != TLineIndexStore::TFit::None && kept.Index->TimesCounted()) {
            FIndex = kept.Index;
            if (kept.Fit == TLineIndexStore::TFit::Same) {
                ScanEnded(FIndex);
                return;
            }
            StartScan(FIndex);
            return;
        }
    }
    StartScan(nullptr);
}

void TDocument::CheckEncodingByIndex() {
    // The head's rule has seen the whole of a file no longer than the head.
    if (FIndex || FScan || EncodingName() != EncodingUtf8 ||
        TFileStamp::Of(FPath).Size <= static_cast<std::int64_t>(EncodingHeadSize))
        return;
    try {
        // A compressed file is decoded whole by a scan: there the index waits to be asked for.
        if (ChosenEncoding(FPath) || DetectBom(FPath) != BomNone ||
            !CompressedFileText(FPath).empty())
            return;
    } catch (const std::exception&) {
        return; // the file's own errors show when it is read
    }
    EnsureIndex();
}

void TDocument::ForgetIndex() {
    StopIndex();
    FIndex.reset();
}

void TDocument::StopIndex() {
    FLookAgainAfterScan = false;
    FSnapshotTimer->stop();
    FIndexRunner->Discard();
    FScan.reset();
}

void TDocument::StartScan(std::shared_ptr<const TLineIndex> earlier) {
    StopIndex();
    auto end = std::make_shared<TScanEnd>();
    TLineIndexScan::TCallbacks callbacks;
    auto finish = [end](std::shared_ptr<const TLineIndex> index, std::string error) {
        {
            const std::lock_guard<std::mutex> lock(end->Lock);
            end->Done = true;
            end->Index = std::move(index);
            end->Error = std::move(error);
        }
        end->Ended.notify_all();
    };
    callbacks.Done = [finish](std::shared_ptr<const TLineIndex> index) {
        finish(std::move(index), {});
    };
    callbacks.Failed = [finish](const std::string& message) { finish(nullptr, message); };
    // Kept between runs: an index kept that fits is used at once, a new one is kept; one
    // continued over the lines appended only now and then.
    const bool keep =
        !earlier || !FIndexKeptAt.isValid() || FIndexKeptAt.elapsed() >= KeepIntervalMs;
    if (keep)
        FIndexKeptAt.start();
    FIndexUnkept = !keep;
    auto scan = std::make_shared<TLineIndexScan>(FPath, std::move(callbacks), 0, KeptIndexStore());
    scan->SetContinuedKept(keep);
    scan->SetTimesCounted(true); // the timeline is counted as the lines are
    FScan = scan;
    // The runner's thread only waits for the scan's own workers, and stops them when the
    // runner is cancelled.
    FIndexRunner->Start(
        "Indexing", 1,
        [scan, end, earlier = std::move(earlier)] {
            if (earlier)
                scan->StartFrom(earlier);
            else
                scan->Start();
            const TReadControl* control = TReadControlScope::Current();
            std::unique_lock<std::mutex> lock(end->Lock);
            while (!end->Ended.wait_for(lock, std::chrono::milliseconds(20),
                                        [&end] { return end->Done; })) {
                if (control && control->Cancelled()) {
                    lock.unlock();
                    scan->Cancel();
                    scan->Wait();
                    throw EReadCancelled();
                }
            }
            lock.unlock();
            scan->Wait();
            if (!end->Index)
                throw EIndexFailed(end->Error);
        },
        [this, end](std::exception_ptr error) {
            if (!error) {
                ScanEnded(end->Index);
                return;
            }
            try {
                std::rethrow_exception(error);
            } catch (const EReadCancelled&) {
            } catch (const std::exception& failure) {
                FSnapshotTimer->stop();
                FScan.reset();
                // A file changed under the scan (cut shorter, say) is looked at as it is now
                // rather than left unindexed.
                if (FLookAgainAfterScan) {
                    FLookAgainAfterScan = false;
                    ForgetIndex();
                    EnsureIndex();
                    return;
                }
                emit IndexFailed(QString::fromStdString(failure.what()));
                emit CountChanged();
            }
        });
    FSnapshotTimer->start();
    emit CountChanged(); // counting has started
}

void TDocument::TakeSnapshot() {
    if (!FScan)
        return;
    std::shared_ptr<const TLineIndex> snapshot = FScan->Snapshot();
    if (snapshot && snapshot != FIndex)
        FIndex = std::move(snapshot);
    emit IndexChanged(); // the progress at least has moved
    EstimateCountFromIndex();
    if (FHasCount && FCount.Estimated)
        emit CountChanged();
}

void TDocument::EstimateCountFromIndex() {
    if (!FCountFromIndex || !FCount.Estimated || !FIndex || FIndex->IndexedBytes() <= 0)
        return;
    // The lines per byte of the part indexed, over the whole file, and never below the lines
    // already found (one on screen, say).
    FCount.LineCount =
        std::max(EstimateLineCount(FIndex->LineCount(), FIndex->IndexedBytes(), FIndex->FileSize()),
                 FIndex->LineCount());
}

void TDocument::ScanEnded(std::shared_ptr<const TLineIndex> index) {
    FSnapshotTimer->stop();
    FScan.reset();
    FIndex = std::move(index);
    TakeEncodingOf(*FIndex);
    const bool lookAgain = FLookAgainAfterScan;
    FLookAgainAfterScan = false;
    // The exact count, where the count was an estimate or is of fewer bytes than were indexed
    // (a followed file grew, and the index read the lines appended), while the file is as it
    // was indexed.
    if (FHasCount && (FCount.Estimated || FCountedSize < FIndex->FileSize()) &&
        FIndex->Stamp() == TFileStamp::Of(FPath)) {
        FCount = {FIndex->LineCount(), false};
        SetCountedSize(FIndex->FileSize(), FIndex->EncodingName());
    }
    emit IndexChanged();
    emit Indexed();
    emit CountChanged();
    // What the file became meanwhile: grown, shrunk or replaced. An estimated count is made
    // exact from the file as it is now.
    if (lookAgain || (FHasCount && FCount.Estimated))
        EnsureIndex();
}

void TDocument::TakeEncodingOf(const TLineIndex& index) {
    // Told also when the document had told none yet: a view may have opened its reader.
    if (!index.EncodingFoundByScan() || (FEncodingName && *FEncodingName == index.EncodingName()))
        return;
    FEncodingName = index.EncodingName();
    emit EncodingFound(QString::fromStdString(index.EncodingName()), index.NonUtf8().Line);
}

void TDocument::Follow(const std::optional<TFileStamp>& from) {
    if (from)
        FWatcher->Watch(FPath, *from);
    else
        FWatcher->Watch(FPath);
}

void TDocument::StopFollowing() {
    FWatcher->Stop();
    FMissedChanges.Clear();
}

bool TDocument::Following() const {
    return FWatcher->IsWatching();
}
