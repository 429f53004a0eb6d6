#pragma once

#include "text/UFileStamp.h"

#include <QObject>

#include <memory>

class QTimer;
class TDocument;
class TViewStateStore;

/// Keeps a document's filter rules and marks between runs (TViewStateStore): Restore brings
/// back what was kept for the file, and every change of the rules or the marks is written
/// WriteDelay ms after the last one, and at the latest when the document closes (WriteNow).
///
/// The marks are of the file as it was when the document took them: they are kept while it
/// is that file, or that file grown; a followed file that is replaced, truncated or written
/// over loses them (its lines are other lines), and keeps its rules.
class TKeptViewState : public QObject {
    Q_OBJECT

public:
    static constexpr int WriteDelay = 1000;

    TKeptViewState(TDocument& document, std::shared_ptr<const TViewStateStore> store);
    ~TKeptViewState() override;

    /// Gives the document what is kept for its file: the rules to its filter (dropped when one
    /// no longer compiles), the marks when they fit the file. Returns whether rules came back
    /// that leave lines out.
    bool Restore();
    /// As Restore for the marks alone, for a document that only shows the file among others
    /// (a merged view): its filter is not the file's, so from then on the rules kept for the
    /// file are written back as they are, whatever the document's filter holds.
    void RestoreMarks();
    /// Writes what changed since the last write, now.
    void WriteNow();
    /// A change waits to be written.
    bool Pending() const { return FPending; }

private:
    void Changed();

    TDocument& FDocument;
    std::shared_ptr<const TViewStateStore> FStore;
    QTimer* FWriteTimer = nullptr;
    // The file the marks were set in.
    TFileStamp FMarkedFile;
    bool FPending = false;
    bool FRestoring = false;
    bool FMarksOnly = false;
};
