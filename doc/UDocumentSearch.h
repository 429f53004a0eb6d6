#pragma once

#include "text/UFindMatch.h"
#include "text/USearchResultList.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TBackgroundRunner;
class TDocument;

/// What Find All found in a document, as data that views show (the results pane, the hit
/// strip): the matching lines found so far, how far the search got, and how it ended. The
/// document's search fills it on its runner's thread (Hits, BytesDone, BytesTotal); the rest
/// is set on the GUI thread. Byte counts are bytes of the file.
struct TFindAllResults {
    explicit TFindAllResults(std::string fileName, std::int64_t fileLineCount = 0)
        : FileName(std::move(fileName)), FileLineCount(fileLineCount) {}

    const std::string FileName;
    /// The file's line count (exact or estimated) when the search began, 0 when not known yet:
    /// what a view sizes its line numbers for before the hits arrive.
    const std::int64_t FileLineCount;
    const std::shared_ptr<TSearchResultList> Hits = std::make_shared<TSearchResultList>();
    /// The lines were searched without their terminal escape sequences: each hit's match is
    /// in bytes of the line so shown, not of the line itself.
    bool WithoutEscapes = false;
    std::atomic<std::int64_t> BytesDone{0};
    std::atomic<std::int64_t> BytesTotal{0};
    bool Searching = true;
    /// Stopped before the end of the file (by the user, or the file was closed).
    bool Stopped = false;
    /// Why the search failed; empty when it did not.
    QString Error;

    /// A file of a search over several files, as TSearchHit::File numbers them: its path, the
    /// short name its hits are labelled with, and the input (one log, or the rotated parts of
    /// one) it belongs to, which a view colours.
    struct TFile {
        std::string Path;
        std::string Name;
        int Input = 0;
    };
    /// The files of a search over several (the merged view's Find All, whose hits are in its
    /// rows' order); empty for a search of FileName alone.
    std::vector<TFile> Files;
};

/// The searches of one document, off the GUI thread through the project's runner: Find Next
/// and Find Previous (one at a time; a new one replaces the one running) and Find All (one
/// result set at a time). Answers come as signals on the document's thread. A line index of
/// the document lets Find Next and Find Previous begin near the place given.
class TDocumentSearch : public QObject {
    Q_OBJECT

public:
    explicit TDocumentSearch(TDocument& document);
    ~TDocumentSearch() override;

    /// The next match at or after place (forward) or the last one before it (backward),
    /// wrapping round the file's end or start: Found, NotFound or FindFailed follows. With a
    /// set of lines (the filtered view's rows), only matches on those lines count.
    void Find(std::shared_ptr<const TSearchPattern> pattern, TTextPlace place, bool forward,
              std::optional<TLineSet> lines = std::nullopt);
    void CancelFind();
    bool Finding() const;

    /// Starts listing every matching line in a new result set, dropping the one before; with a
    /// set of lines, the matching lines among them.
    void FindAll(std::shared_ptr<const TSearchPattern> pattern,
                 std::optional<TLineSet> lines = std::nullopt);
    /// Stops Find All; the lines found stay listed.
    void StopFindAll();
    /// Stops Find All and forgets its results.
    void ClearFindAll();
    /// The results of the last Find All, or null.
    std::shared_ptr<const TFindAllResults> FindAllResults() const { return FResults; }

signals:
    void Found(const TFoundMatch& match);
    void NotFound();
    /// The file could not be read, or the pattern needed too much work; the reason.
    void FindFailed(const QString& reason);
    /// Find All listed lines or moved on.
    void FindAllChanged();
    /// Find All ended (done, stopped, failed) or its results were forgotten.
    void FindAllFinished();

private:
    void PostFindAllUpdate();

    TDocument& FDocument;
    TBackgroundRunner* FFindRunner = nullptr;
    TBackgroundRunner* FFindAllRunner = nullptr;
    std::shared_ptr<TFindAllResults> FResults;
    // The searching thread posts at most one update at a time to the GUI thread.
    std::shared_ptr<std::atomic<bool>> FUpdatePosted;
};
