#pragma once

#include "doc/UFileChangeQueue.h"
#include "text/UFileStamp.h"
#include "text/UTxtFileLineCounter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QTimer;
class TBackgroundRunner;
class TDocumentTime;
class TDocumentTimeline;
class TDocumentFilter;
class TDocumentMarks;
class TDocumentSearch;
class TKeptViewState;
class TFileWatcher;
class TLineIndex;
class TLineIndexScan;

/// One open file, which every view of it looks at: its path, its identity, its encoding, its
/// line count, its one line index (with the copy kept between runs), the watcher of a followed
/// file and the queue of changes that came while they could not be shown. The document never
/// knows its views: they ask it and repaint on its signals.
///
/// One file has one line index: the exact count, the whole-file view, the start of a window,
/// the searches and the kept copy all take it from here, and the file is scanned once per
/// change (EnsureIndex starts a scan only when no complete index fits the file as it is now
/// and none runs). The scan runs through the document's runner; its progress and its end come
/// as signals on the document's thread.
///
/// Units: sizes and offsets in bytes; line numbers 1-based; counts 64-bit.
class TDocument : public QObject {
    Q_OBJECT

public:
    /// path: absolute, its bytes as the system gives them (they need not be UTF-8). Nothing is
    /// read until asked.
    explicit TDocument(std::string path, QObject* parent = nullptr);
    ~TDocument() override;

    const std::string& Path() const { return FPath; }

    /// The encoding name (DetectEncodingName's), detected once per open and again only after
    /// the file was replaced or truncated (DetectEncodingAgain).
    const std::string& EncodingName() const;
    void DetectEncodingAgain();

    /// The line count to show: exact, or estimated for a large file until its index is done.
    /// Zero lines, exact, before any was taken.
    const TCountLineResult& Count() const { return FCount; }
    /// The file size in bytes the count is of; -1 when not known (the file changed size while
    /// it was counted).
    std::int64_t CountedSize() const { return FCountedSize; }
    bool HasCount() const { return FHasCount; }
    /// Takes a count made by a read (the count cache's). The exact count of a complete index
    /// of the file as it is now stands instead of an estimate; an estimate starts the index.
    void TakeCount(const TCountLineResult& count, std::int64_t countedSize);
    /// Takes a count sampled from the file's first bytes only (SampleFileLines): as TakeCount,
    /// but an estimate is made better from the part indexed at every snapshot of the scan
    /// (never below the lines found), and is not continued by CountAppended.
    void TakeSampledCount(const TCountLineResult& count, std::int64_t countedSize);
    /// The file grew to newSize bytes: the count becomes the old one plus the lines appended,
    /// read from the old end only. False when that cannot be told (no size known for the
    /// count, or the old end does not close a line as counted): the file is to be counted
    /// again.
    bool CountAppended(std::int64_t newSize);
    /// The file's bytes from offset `from` (bytes, 0-based) on, as the last CountAppended read
    /// them when it continued a count of from bytes (at most AppendedBytesKept of them); null
    /// for any other offset, or after any other count.
    std::shared_ptr<const std::string> AppendedBytes(std::int64_t from) const {
        return from == FAppendedFrom ? FAppended : nullptr;
    }
    /// Percent of the file the index scan has done while the count waits for it (the count
    /// is an estimate); -1 otherwise.
    int CountingPercent() const;

    /// The latest index of the file: complete, or of the part scanned so far; null before
    /// any.
    std::shared_ptr<const TLineIndex> Index() const { return FIndex; }
    /// The complete index when it is one of the file as it is now, else null.
    std::shared_ptr<const TLineIndex> CurrentIndex() const;
    /// A scan runs.
    bool Indexing() const;
    /// Part of the file the running scan has done, 0 to 1 (1 when none runs).
    double IndexProgress() const;
    /// Makes sure the file is, or is being, indexed as it is now: a complete index that fits
    /// it stands; one of a file that only grew is continued; else the file is scanned anew
    /// (an index kept from an earlier run is used when it fits). A scan under way stops at
    /// the size it started with: the file is looked at again once it is done.
    void EnsureIndex();
    /// Indexes a file read as UTF-8 by its first bytes alone (no byte-order mark, no encoding
    /// chosen, not compressed) that has bytes after them, when it is not indexed yet: the scan
    /// sees whether the rest is UTF-8 too (EncodingFound).
    void CheckEncodingByIndex();
    /// The file shrank, was rewritten or replaced: the index is forgotten (a scan under way
    /// stops) and the next snapshot starts from nothing.
    void ForgetIndex();
    /// Stops a scan under way; the index known stays.
    void StopIndex();

    /// Watches the file for changes from the stamp given (or the file as it is now);
    /// FileChanged tells them.
    void Follow(const std::optional<TFileStamp>& from = std::nullopt);
    void StopFollowing();
    bool Following() const;
    TFileWatcher& Watcher() { return *FWatcher; }
    /// Changes that came while they could not be shown, merged.
    TFileChangeQueue& MissedChanges() { return FMissedChanges; }

    /// The searches of the file: Find Next and Previous, Find All and its results.
    TDocumentSearch& Search() { return *FSearch; }
    /// The file's filter: its rules and the lines they show.
    TDocumentFilter& Filter() { return *FFilter; }
    /// The file lines marked.
    TDocumentMarks& Marks() { return *FMarks; }
    /// The filter's rules and the marks kept between runs: restored when asked
    /// (KeptState().Restore()), written as they change and when the document goes.
    TKeptViewState& KeptState() { return *FKeptState; }
    /// The times of the file's lines and Go to Time.
    TDocumentTime& Time() { return *FTime; }
    /// The file's lines counted over time, by the index scan.
    TDocumentTimeline& Timeline() { return *FTimeline; }

signals:
    /// The index grew (a new snapshot) or the scan moved on.
    void IndexChanged();
    /// The index is complete.
    void Indexed();
    /// The scan failed: the message names the file and the reason.
    void IndexFailed(const QString& message);
    /// Count() changed (the exact count arrived, or the percent counted moved).
    void CountChanged();
    /// The index scan found the text not UTF-8 from the 1-based line on (its first bytes are):
    /// EncodingName() is now the legacy encoding found, which every reader opened from now on
    /// decodes (TLineIndex::EncodingFoundByScan). Once for each encoding found.
    void EncodingFound(const QString& encodingName, qint64 line);
    /// The followed file changed from `before` to `now`.
    void FileChanged(TFileChange change, const TFileStamp& before, const TFileStamp& now);

private:
    void StartScan(std::shared_ptr<const TLineIndex> earlier);
    void TakeSnapshot();
    void EstimateCountFromIndex();
    /// The count is now of countedSize bytes (-1: not known). encodingName: the file's, when
    /// known (see CountAfterAppend).
    void SetCountedSize(std::int64_t countedSize, const std::string& encodingName = {});
    void ScanEnded(std::shared_ptr<const TLineIndex> index);
    void TakeEncodingOf(const TLineIndex& index);

    std::string FPath;
    mutable std::optional<std::string> FEncodingName;
    TCountLineResult FCount;
    bool FHasCount = false;
    std::int64_t FCountedSize = -1;
    // The last unit of the text counted, which an append must leave as it was; empty when
    // not known.
    std::string FCountedLastUnit;
    // The encoding of the text counted (DetectEncodingName), told again only while the text
    // is shorter than the head it is told from: an append leaves a longer head as it was.
    std::string FCountedEncoding;
    // The count is a sampled estimate, made better from the index as it grows.
    bool FCountFromIndex = false;
    // The bytes the last CountAppended read, from FAppendedFrom on (see AppendedBytes).
    std::shared_ptr<const std::string> FAppended;
    std::int64_t FAppendedFrom = -1;

    std::shared_ptr<const TLineIndex> FIndex;
    // The scan under way (read by the GUI thread for snapshots and progress), or null.
    std::shared_ptr<TLineIndexScan> FScan;
    TBackgroundRunner* FIndexRunner = nullptr;
    QTimer* FSnapshotTimer = nullptr;
    bool FLookAgainAfterScan = false;
    // When a scan last kept its index between runs (see StartScan); whether one ran since
    // without keeping it.
    QElapsedTimer FIndexKeptAt;
    bool FIndexUnkept = false;

    std::unique_ptr<TFileWatcher> FWatcher;
    TDocumentSearch* FSearch = nullptr;     // a child
    TDocumentFilter* FFilter = nullptr;     // a child
    TDocumentMarks* FMarks = nullptr;       // a child
    TKeptViewState* FKeptState = nullptr;   // a child
    TDocumentTime* FTime = nullptr;         // a child
    TDocumentTimeline* FTimeline = nullptr; // a child
    TFileChangeQueue FMissedChanges;
};
