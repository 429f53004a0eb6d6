#pragma once

#include "doc/UDocumentSearch.h"
#include "text/ULineSet.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TMergedLines;

/// Find All over the files of a merged view (doc/UMergedLines.h): each file's own search
/// (TDocumentSearch::FindAll of its document, the files searched at once, each on its
/// document's runner), their hits listed in the merged rows' order as one result set that the
/// results pane shows: a TFindAllResults with Files, each hit's File its file in the merge.
///
/// A hit is listed once its place is sure: the merge has computed its row, and every file's
/// search has gone past the lines of the rows above it, so that no hit found later can go
/// before it. The list so only grows at its end and never names a wrong row; hits on rows the
/// merge has not reached yet are listed once it does. A search gone past a line is told by
/// its last hit and by the line index's line starts below the bytes it has read.
///
/// Numbers: rows 0-based (the merged lines'), file lines 1-based; a hit is its own file's
/// (LineNumber, LineOffset), with File the file's index in the merge.
///
/// The merged lines and their documents outlive it; it lives on the GUI thread.
class TMergedSearch : public QObject {
    Q_OBJECT

public:
    /// How often at most the files' news are taken while they are searched.
    static constexpr int RefreshInterval = 50;

    explicit TMergedSearch(TMergedLines& merged, QObject* parent = nullptr);
    ~TMergedSearch() override;

    /// Starts listing every matching line of every file in a new result set, dropping the one
    /// before; with a set of lines for a file (its filter's lines; one per file, nullopt: all
    /// of its lines), the matching lines among them.
    void FindAll(std::shared_ptr<const TSearchPattern> pattern,
                 std::vector<std::optional<TLineSet>> linesOfFile = {});
    /// Stops every file's search; the hits listed stay.
    void Stop();
    /// Stops and forgets the results.
    void Clear();
    /// The results of the last Find All, or null.
    std::shared_ptr<const TFindAllResults> Results() const { return FResults; }
    /// Takes the files' news now and lists the hits whose place is sure (their signals and
    /// the merge's growth do it at most every RefreshInterval ms).
    void Refresh();
    /// The merged row of the index-th hit listed (below Results()->Hits->ListedCount()).
    std::int64_t RowOfHit(std::size_t index) const { return FRows[index]; }

signals:
    /// Hits were listed, the search moved on, or a new result set replaced the one before.
    void Changed();
    /// The search ended (done, stopped, failed) or its results were forgotten.
    void Finished();

private:
    struct TFileSearch {
        std::shared_ptr<const TFindAllResults> Results; // the file's own result set
        std::size_t Taken = 0;                          // of its hits
        std::int64_t LastHitLine = 0;
        std::deque<TSearchHit> Waiting; // taken, not placed yet, in line order
    };

    void RefreshSoon();
    /// The first line of the file its search may still find a hit on (past its end when it
    /// searched the whole file).
    std::int64_t FirstLineNotSearched(int file, std::int64_t bytesDone) const;
    /// Lists the waiting hits on rows before rows, in row order.
    void PlaceHits(std::int64_t rows);
    /// The files' searches ended, or their hits wait for rows the merge will not compute.
    bool Ended() const;

    TMergedLines& FMerged;
    std::shared_ptr<TFindAllResults> FResults;
    std::vector<TFileSearch> FFiles;
    std::vector<std::int64_t> FRows; // of the hits listed
    std::int64_t FPlacedRows = 0;    // every hit above this row is listed
    bool FStopAsked = false;
    QTimer* FRefreshLater = nullptr;
};
