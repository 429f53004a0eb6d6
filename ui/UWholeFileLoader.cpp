#include "ui/UWholeFileLoader.h"

#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"

#include <QMetaObject>
#include <QTimer>

namespace {

// How often the lines indexed so far are taken while a scan runs, in milliseconds.
constexpr int SnapshotInterval = 100;

} // namespace

TWholeFileLoader::TWholeFileLoader(QObject* parent)
    : QObject(parent), FStoreFolder(TLineIndexStore::DefaultFolder()) {}

TWholeFileLoader::~TWholeFileLoader() {
    StopScan();
}

void TWholeFileLoader::Open(const std::string& fileName) {
    // Opened first, so that a file that cannot be read leaves everything as it was.
    auto starts = std::make_unique<TIndexLineStarts>();
    auto lines = std::make_unique<TWholeFileLines>(fileName, *starts);
    Close();
    FFileName = fileName;
    FStarts = std::move(starts);
    FLines = std::move(lines);
    // Told while the view paints: passed on once the paint is over.
    FLines->SetReadErrorHandler([this](const std::string& message) {
        const QString text = QString::fromStdString(message);
        QMetaObject::invokeMethod(
            this, [this, text] { emit Failed(text); }, Qt::QueuedConnection);
    });
    // An index kept from an earlier run shows the whole file at once; one of the file's
    // earlier bytes is continued from where it ended.
    const TLineIndexStore::TFound kept =
        FStoreFolder.empty() ? TLineIndexStore::TFound{}
                             : TLineIndexStore(FStoreFolder).Find(fileName);
    if (kept.Fit == TLineIndexStore::TFit::None) {
        StartScan(nullptr);
        return;
    }
    FStarts->SetIndex(kept.Index);
    FLines->Refresh();
    if (kept.Fit == TLineIndexStore::TFit::Grown) {
        StartScan(kept.Index);
        return;
    }
    emit LinesChanged();
    emit Indexed();
}

void TWholeFileLoader::Close() {
    StopScan();
    FLines.reset();
    FStarts.reset();
    FFileName.clear();
    FLookAgainAfterScan = false;
    FForgetOnSnapshot = false;
}

std::int64_t TWholeFileLoader::LineCount() const {
    return FLines ? static_cast<std::int64_t>(FLines->Count()) : 0;
}

double TWholeFileLoader::Progress() const {
    if (!FScan)
        return FLines ? 1.0 : 0.0;
    const std::int64_t total = FScan->BytesTotal();
    return total > 0 ? static_cast<double>(FScan->BytesDone()) / static_cast<double>(total) : 0.0;
}

void TWholeFileLoader::StartScan(std::shared_ptr<const TLineIndex> earlier) {
    StopScan();
    const std::uint64_t generation = ++FGeneration;
    // The callbacks run on a worker: they only queue calls to this object, which Qt drops
    // once it is gone; the generation drops those of a scan that was stopped.
    TLineIndexScan::TCallbacks callbacks;
    callbacks.Done = [this, generation,
                      folder = FStoreFolder](std::shared_ptr<const TLineIndex> index) {
        // Kept for the next time the file is opened, here on the worker: it writes a file.
        if (!folder.empty())
            TLineIndexStore(folder).Keep(*index);
        QMetaObject::invokeMethod(
            this, [this, generation, index] { ScanDone(generation, index); }, Qt::QueuedConnection);
    };
    callbacks.Failed = [this, generation](const std::string& message) {
        const QString text = QString::fromStdString(message);
        QMetaObject::invokeMethod(
            this, [this, generation, text] { ScanFailed(generation, text); }, Qt::QueuedConnection);
    };
    FScan = std::make_unique<TLineIndexScan>(FFileName, std::move(callbacks));
    auto* timer = new QTimer(this);
    timer->setObjectName("snapshotTimer");
    timer->setInterval(SnapshotInterval);
    connect(timer, &QTimer::timeout, this, [this, generation, timer] {
        if (generation != FGeneration)
            timer->deleteLater();
        else
            TakeSnapshot(generation);
    });
    timer->start();
    if (earlier)
        FScan->StartFrom(std::move(earlier));
    else
        FScan->Start();
}

void TWholeFileLoader::StopScan() {
    ++FGeneration;
    if (!FScan)
        return;
    FScan->Cancel();
    FScan.reset(); // waits for the workers, which stop at their next page
}

void TWholeFileLoader::TakeSnapshot(std::uint64_t generation) {
    if (generation != FGeneration || !FScan || !FLines)
        return;
    std::shared_ptr<const TLineIndex> snapshot = FScan->Snapshot();
    if (snapshot && snapshot != FStarts->Index())
        TakeIndex(std::move(snapshot));
    emit LinesChanged(); // the progress at least has moved
}

void TWholeFileLoader::TakeIndex(std::shared_ptr<const TLineIndex> index) {
    // A scan asked to continue the index of a file that the path no longer names started
    // anew: no line read from the old file may stay.
    const std::shared_ptr<const TLineIndex>& before = FStarts->Index();
    const bool anotherFile = before && (before->Stamp().Device != index->Stamp().Device ||
                                        before->Stamp().Inode != index->Stamp().Inode);
    FStarts->SetIndex(std::move(index));
    FLines->Refresh(FForgetOnSnapshot || anotherFile);
    FForgetOnSnapshot = false;
}

void TWholeFileLoader::ScanDone(std::uint64_t generation, std::shared_ptr<const TLineIndex> index) {
    if (generation != FGeneration || !FLines)
        return;
    FScan->Wait();
    FScan.reset();
    ++FGeneration; // retires the snapshot timer
    TakeIndex(std::move(index));
    emit LinesChanged();
    emit Indexed();
    if (FLookAgainAfterScan) {
        FLookAgainAfterScan = false;
        Refresh(); // what the file became meanwhile: grown, shrunk or replaced
    }
}

void TWholeFileLoader::ScanFailed(std::uint64_t generation, const QString& message) {
    if (generation != FGeneration)
        return;
    StopScan();
    emit Failed(message);
}

void TWholeFileLoader::Refresh() {
    if (!FLines)
        return;
    if (FScan) {
        // The scan under way stops at the size it started with: the file is looked at again
        // once it is done. Whether it grew cannot be told before then.
        FLookAgainAfterScan = true;
        return;
    }
    const std::shared_ptr<const TLineIndex>& index = FStarts->Index();
    if (!index)
        return;
    const TFileStamp now = TFileStamp::Of(FFileName);
    const TFileStamp& indexed = index->Stamp();
    if (now == indexed)
        return;
    const bool sameFile = now.Device == indexed.Device && now.Inode == indexed.Inode;
    FileChanged(!sameFile                 ? TFileChange::Replaced
                : now.Size > indexed.Size ? TFileChange::Grew
                                          : TFileChange::Shrank);
}

void TWholeFileLoader::FileChanged(TWholeFileLoader::TFileChange change) {
    if (!FLines)
        return;
    if (change == TFileChange::Grew) {
        if (FScan)
            FLookAgainAfterScan = true; // the scan stops at the size it started with
        else if (FStarts->Index())
            StartScan(FStarts->Index());
        return;
    }
    // Shrunk or another file: every line is read again once the new scan has some.
    StopScan();
    FLookAgainAfterScan = false;
    FStarts->SetIndex(nullptr);
    FForgetOnSnapshot = true;
    try {
        FLines->Refresh(true);
    } catch (const EFileError& error) {
        emit Failed(QString::fromStdString(error.what()));
        return;
    }
    emit LinesChanged();
    StartScan(nullptr);
}
