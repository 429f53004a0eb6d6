#pragma once

#include "ui/editor/UWholeFileLines.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class TLineIndex;
class TLineIndexScan;

/// Shows a whole file, of any size, in an editor view: indexes the file on worker threads and
/// hands the view the lines indexed so far (TWholeFileLines), growing as the scan goes on.
/// Lives on the GUI thread; the scan's callbacks reach it as queued calls, and it never waits
/// on the scan.
///
/// A complete index is kept in the cache folder (TLineIndexStore) once the scan is done, and
/// used again when the same file is opened: at once when it is unchanged, continued from where
/// it ended when the file only grew.
///
/// A watcher of the file tells it of changes through FileChanged: lines appended are indexed
/// from where the index ended; a file that shrank or was replaced is indexed anew.
///
/// Line numbers are 1-based and counts 64-bit.
class TWholeFileLoader : public QObject {
    Q_OBJECT

public:
    explicit TWholeFileLoader(QObject* parent = nullptr);
    ~TWholeFileLoader() override;

    /// Starts showing the file (a full path, its bytes as the system gives them): its lines
    /// appear as they are indexed. Raises EFileOpenError when it cannot be opened; nothing
    /// changes then.
    void Open(const std::string& fileName);
    /// Stops the scan and forgets the file and its lines.
    void Close();
    bool IsOpen() const { return FLines != nullptr; }
    const std::string& FileName() const { return FFileName; }
    /// The lines for the view; null while no file is open. Owned by the loader.
    TWholeFileLines* Lines() const { return FLines.get(); }

    /// The index of the lines known now (of a prefix while Indexing()); null before any.
    std::shared_ptr<const TLineIndex> Index() const {
        return FStarts ? FStarts->Index() : nullptr;
    }
    /// Lines known now (all of them once Indexing() is false).
    std::int64_t LineCount() const;
    /// Whether the scan is still going on.
    bool Indexing() const { return FScan != nullptr; }
    /// Part of the file indexed, 0 to 1.
    double Progress() const;

    /// What a watcher saw happen to the file.
    enum class TFileChange {
        Grew,     ///< lines were appended
        Shrank,   ///< it became shorter (truncated, rewritten)
        Replaced, ///< the path now names another file (rotated)
    };

public slots:
    /// Brings the lines up to date with the file after a change.
    void FileChanged(TWholeFileLoader::TFileChange change);
    /// Brings the lines up to date with the file as it is now, whatever changed since it was
    /// indexed (nobody watched it): nothing when it is the same, the lines appended when it
    /// grew, every line anew when it shrank or is another file.
    void Refresh();

signals:
    /// More lines are known, or the progress moved.
    void LinesChanged();
    /// The whole file is indexed.
    void Indexed();
    /// The scan failed: the message names the file and the reason.
    void Failed(const QString& message);

private:
    void StartScan(std::shared_ptr<const TLineIndex> earlier);
    void StopScan();
    void TakeSnapshot(std::uint64_t generation);
    /// Shows the lines of a new index (a snapshot or the complete one) of the scan.
    void TakeIndex(std::shared_ptr<const TLineIndex> index);
    void ScanDone(std::uint64_t generation, std::shared_ptr<const TLineIndex> index);
    void ScanFailed(std::uint64_t generation, const QString& message);

    std::string FFileName;
    std::string FStoreFolder; // where complete indexes are kept; empty: none are
    // Made anew for each file; the lines refer to them, so they go after the lines.
    std::unique_ptr<TIndexLineStarts> FStarts;
    std::unique_ptr<TWholeFileLines> FLines;
    std::unique_ptr<TLineIndexScan> FScan;
    // Counts scans, so that what an ended scan queued is not taken for the new one's.
    std::uint64_t FGeneration = 0;
    bool FSnapshotQueued = false;
    // The file changed during the scan: compared with the new index once the scan is done.
    bool FLookAgainAfterScan = false;
    bool FForgetOnSnapshot = false; // the next snapshot replaces every line read before
};
