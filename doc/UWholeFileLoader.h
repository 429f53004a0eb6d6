#pragma once

#include "doc/UWholeFileLines.h"
#include "text/UFileStamp.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDocument;
class TLineIndex;

/// The whole file of a document, of any size, as lines for an editor view: the lines its
/// document's one line index knows so far (TWholeFileLines), growing as the document's scan
/// goes on. It never scans the file itself: it asks the document to index it and takes its
/// snapshots. Lives on the GUI thread and never waits on the scan.
///
/// A watcher of the file tells it of changes through FileChanged: lines appended are indexed
/// from where the index ended; a file that shrank or was replaced is indexed anew, and no
/// line read from the old file stays.
///
/// Line numbers are 1-based and counts 64-bit.
class TWholeFileLoader : public QObject {
    Q_OBJECT

public:
    explicit TWholeFileLoader(QObject* parent = nullptr);
    ~TWholeFileLoader() override;

    /// Starts showing the document's file: its lines appear as they are indexed. Raises
    /// EFileOpenError when it cannot be opened; nothing changes then. The document outlives
    /// the loader's showing of it (Close, or Open of another).
    void Open(TDocument& document);
    /// Forgets the file and its lines (the document's index stays).
    void Close();
    bool IsOpen() const { return FLines != nullptr; }
    /// The document shown; null while none is.
    TDocument* Document() const { return FDocument; }
    const std::string& FileName() const;
    /// The lines for the view; null while no file is open. Owned by the loader.
    TWholeFileLines* Lines() const { return FLines.get(); }

    /// The index of the lines shown now (of a prefix while Indexing()); null before any.
    std::shared_ptr<const TLineIndex> Index() const { return FStarts ? FStarts->Index() : nullptr; }
    /// Lines known now (all of them once Indexing() is false).
    std::int64_t LineCount() const;
    /// Whether the document's scan is still going on.
    bool Indexing() const;
    /// Part of the file indexed, 0 to 1.
    double Progress() const;

public slots:
    /// Brings the lines up to date with the file after a change (Grown, Shrunk, Rewritten or
    /// Replaced; the others change nothing shown).
    void FileChanged(TFileChange change);
    /// Brings the lines up to date with the file as it is now, whatever changed since it was
    /// indexed (nobody watched it): nothing when it is the same, the lines appended when it
    /// grew, every line anew when it shrank or is another file.
    void Refresh();
    /// Reads the lines again in the document's encoding, which the index scan found (done on
    /// the document's EncodingFound).
    void EncodingChanged();

signals:
    /// More lines are known, or the progress moved.
    void LinesChanged();
    /// The whole file is indexed.
    void Indexed();
    /// The scan or a read failed: the message names the file and the reason.
    void Failed(const QString& message);

private:
    /// Shows the lines of the document's latest index.
    void TakeDocumentIndex();
    void TakeIndex(std::shared_ptr<const TLineIndex> index);

    TDocument* FDocument = nullptr;
    std::vector<QMetaObject::Connection> FConnections;
    // Made anew for each file; the lines refer to them, so they go after the lines.
    std::unique_ptr<TIndexLineStarts> FStarts;
    std::unique_ptr<TWholeFileLines> FLines;
    bool FForgetOnSnapshot = false; // the next index replaces every line read before
};
