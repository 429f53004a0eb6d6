#pragma once

#include "text/ULineIndex.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class TLineIndexStore;

/// The line index scan of one file (TLineIndexScan) for the GUI: its progress, its end and its
/// failure arrive as signals on the thread the task lives on (queued from the scan's threads),
/// and the GUI thread never waits on the scan: Cancel returns at once, and a cancelled scan's
/// threads are joined when the next one starts or the task goes (they stop within one page).
///
/// One scan at a time: Start cancels the one under way, and nothing that scan queued is
/// signalled after it. Byte counts are bytes of the file.
class TLineIndexTask : public QObject {
    Q_OBJECT

public:
    explicit TLineIndexTask(QObject* parent = nullptr);
    ~TLineIndexTask() override;

    /// Starts indexing the file (a local path), using and keeping indexes in store (null:
    /// none kept). A kept index that fits the file gives Done at once, without Progress.
    void Start(const std::string& fileName, std::shared_ptr<const TLineIndexStore> store);
    /// Stops the scan under way, if any; no signal of it follows.
    void Cancel();
    /// Whether a scan is under way.
    bool Running() const { return FRunning; }
    /// The file of the last Start.
    const std::string& FileName() const { return FFileName; }
    /// The index of the part of the file done so far (see TLineIndexScan::Snapshot), or null.
    std::shared_ptr<const TLineIndex> Snapshot() const;

signals:
    /// bytesDone of bytesTotal are indexed.
    void Progress(qint64 bytesDone, qint64 bytesTotal);
    /// The complete index of the file.
    void Done(std::shared_ptr<const TLineIndex> index);
    /// The scan failed; the message names the file and the reason.
    void Failed(const QString& message);

private:
    std::string FFileName;
    std::unique_ptr<TLineIndexScan> FScan;
    // Counts scans, so that what an ended scan queued is not taken for the next one's.
    std::uint64_t FGeneration = 0;
    bool FRunning = false;
};

Q_DECLARE_METATYPE(std::shared_ptr<const TLineIndex>)
