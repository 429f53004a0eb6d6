#pragma once

#include "doc/ULineSource.h"
#include "doc/UWholeFileLines.h"
#include "text/UFindMatch.h"
#include "text/ULineSet.h"
#include "text/UMergeOrder.h"
#include "text/UTextSearch.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TBackgroundRunner;
class TDocument;
class TSearchResultList;

/// The lines of several open files interleaved by their times (text/UMergeOrder.h has the
/// rule: a stable `sort -m` by time), as one line source for the editor view.
///
/// Numbers: rows (the source's indices) are 0-based; a row's file is the 0-based index of its
/// document in the list given; file lines are 1-based.
///
/// How the window uses it:
/// - Make it of documents whose line indexes are complete (TDocument::CurrentIndex() for
///   each; wait for TDocument::Indexed): it reads each file's lines through them. Documents
///   that are the rotated parts of one log (RotatedPartsOf, oldest first) are given one after
///   the other with the same input number: they are read as one log, share one name and one
///   colour (InputOf), and each row keeps its own part and line (FileOf, FileLineOf).
/// - Construction computes the first FirstMergePieceRows rows at once (the first screen);
///   Start() computes the rest on the source's runner. Count() grows as pieces are done, with
///   the line-count handlers run on the GUI thread (and Grown()); Finished() tells the end.
///   Percent() is the part done for a progress bar.
/// - The gutter shows FileLineOf(row); the band and short name come from FileOf(row) and
///   InputOf(file). A click opens document FileOf(row) at FileLineOf(row); the way back is
///   RowOfFileLine.
/// - Go to Time: RowAtTime (bisection in each file, a few reads each); ShowRowAtTime makes
///   that row shown at once, as the first of a stretch of rows further on when the rows from 0
///   have not got there (RowShown tells the rows computed; those between show nothing).
/// - Find Next / Previous: for each document f, TDocumentSearch::Find(pattern,
///   SearchStartIn(f, caretRow, caretByte), forward, LinesShownIn(f)); once every document has
///   answered (Found or NotFound), NearestMatch picks the match the merged view goes to.
/// - Find All and filters: TMergedSearch and TMergedFilter run each document's own and place
///   its lines on the rows as they are merged (ForEachRunFrom, RowsBeforeFileLines); MergedHits
///   gives a finished list of each file's hits in row order (the timeline's overlay).
/// - Marks stay per document: a merged row's mark is its file line's (RowOfFileLine).
///
/// The merge is of the files as their indexes were when it was made: lines appended later
/// are not in it (a new source takes them). The documents must outlive the source; it never
/// changes them.
class TMergedLines : public QObject, public TLineSource {
    Q_OBJECT

public:
    /// documents: 1 to MaxMergedFiles, each with a complete index (std::invalid_argument
    /// otherwise). inputOf: for each document its input (0, then the same or one more than
    /// the document before); empty: each document an input of its own. Raises EFileError when
    /// a file cannot be opened.
    explicit TMergedLines(std::vector<TDocument*> documents, std::vector<int> inputOf = {},
                          QObject* parent = nullptr);
    ~TMergedLines() override;

    /// Computes the rows after the first piece on the runner; returns at once. When every row
    /// is computed already (small files), Finished is emitted at once, within Start.
    void Start();
    /// Stops the computation; the rows done stay.
    void Stop();
    /// Every row is computed.
    bool Complete() const { return FOrder->Complete() && FShownRows == FOrder->RowCount(); }
    /// The computation runs.
    bool Computing() const;
    /// Part of the rows computed, 0 to 100 (the files' line counts are known).
    int Percent() const;
    /// Why the computation stopped short (a file could not be read); empty otherwise.
    const QString& Failure() const { return FFailure; }

    /// The rows from 0 computed, or to the end of a stretch further on (RowShown).
    std::size_t Count() const override {
        return static_cast<std::size_t>(std::max(FShownRows, FShownStretchEnd));
    }
    std::string_view Line(std::size_t index) const override;
    void Trim(std::size_t first, std::size_t last) const override;
    bool InMemory() const override { return false; }
    std::int64_t MaxColumns() const override;
    /// Each file's bound (TWholeFileLines::TextBytes) of its lines on the rows, summed.
    std::uint64_t TextBytes(std::size_t first, std::size_t last) const override;
    /// The row's line number in its own file; 0 past the rows.
    std::int64_t FileLineOf(std::size_t index) const override;
    /// The line count of the longest file: rows are not in the order of any one file's lines.
    std::int64_t LargestFileLine() const override;

    /// The row's file (index into the documents); -1 past the rows.
    int FileOf(std::size_t row) const;
    /// The input (one log, or the rotated parts of one) of a file.
    int InputOf(int file) const { return FInputOf[static_cast<std::size_t>(file)]; }
    /// The short name an input is shown by: the file name (no folder) of its last file, the
    /// log itself for rotated parts (bytes as the path has them).
    std::string InputName(int input) const;
    std::size_t FileCount() const { return FDocuments.size(); }
    TDocument& Document(int file) const { return *FDocuments[static_cast<std::size_t>(file)]; }
    /// The row that shows the file's 1-based line; -1 when it is not computed yet.
    std::int64_t RowOfFileLine(int file, std::int64_t line) const;
    /// For each file, its lines on the rows before row (0 to Count()).
    std::vector<std::int64_t> LinesBeforeRow(std::size_t row) const;

    /// The merged row of the first line at or after target (milliseconds as the files' lines
    /// give them, see ULineTime.h): each file's lines before it, found by bisection, summed.
    /// Exact when each file's times rise. May be called from any thread.
    std::int64_t RowAtTime(std::int64_t target, const std::atomic<bool>* cancel = nullptr) const;

    /// Rows computed from 0 on and shown (before a stretch's gap).
    std::int64_t RowsFromStart() const { return FShownRows; }
    /// Rows of the whole merge: every line of every file.
    std::int64_t TotalRows() const { return FTotalLines; }
    /// Whether the row is computed and shown: a row from 0 on, or one of the stretch. Rows
    /// between the two (under Count()) show nothing (no file, no text) until merged.
    bool RowShown(std::int64_t row) const;
    /// The stretch shown as its first row and the row after its last; nothing without one.
    std::optional<std::pair<std::int64_t, std::int64_t>> ShownStretch() const;
    /// RowAtTime, made shown at once when it is past the rows computed: the merge then
    /// computes a stretch of rows from it (its first FirstMergePieceRows at once, the rest
    /// on the runner before the rows from 0 go on, which join it when they get there), its
    /// row numbers those of the whole merge. That needs each file's times to rise (their
    /// timelines never went back): else the row is shown once the rows from 0 reach it.
    std::int64_t ShowRowAtTime(std::int64_t target);

    /// The lines of the file a search may find now: those on the rows computed; nullopt once
    /// the order is complete.
    std::optional<TLineSet> LinesShownIn(int file) const;
    /// Where a search of the file starts for a caret at (row, byte): the caret itself in the
    /// row's own file, else the start of the file's first line on a row at or after it.
    TTextPlace SearchStartIn(int file, std::size_t row, std::size_t byte) const;

    /// A hit of one file's search, on its merged row.
    struct TMergedHit {
        std::int64_t Row = 0;
        int File = 0;
        TSearchHit Hit;
    };
    /// The hits of each file's Find All (one list per file, in file order; null for none)
    /// merged into row order; hits on lines not on the rows yet are left out.
    std::vector<TMergedHit>
    MergedHits(std::span<const std::shared_ptr<const TSearchResultList>> perFile) const;
    /// Of each file's answer to Find Next or Previous from SearchStartIn (nullopt: none), the
    /// one the merged view goes to: the first row from the caret row on (forward) or back from
    /// it, going round the end; nullopt when no file found one on the rows.
    std::optional<TMergedHit> NearestMatch(std::span<const std::optional<TFoundMatch>> perFile,
                                           std::size_t caretRow, bool forward) const;
    /// Tests only: a call the worker makes after each piece of every merged lines' computation
    /// (null: none), which may hold it there until stop is set, to see a merge under way.
    using TPieceGate = std::function<void(const std::atomic<bool>& stop)>;
    static void SetPieceGate(TPieceGate gate);
    /// Calls visit(file, first row, first 1-based line of the file, count) for each run of
    /// rows of one file on the rows computed, from the run that holds row on (it may begin
    /// before row; the last one is cut at Count()), until it returns true.
    void
    ForEachRunFrom(std::size_t row,
                   const std::function<bool(int file, std::int64_t firstRow, std::int64_t firstLine,
                                            std::int64_t count)>& visit) const;
    /// The rows before the first one that shows any file's given line (one 1-based line per
    /// file; a line past a file's rows computed, or past its end, holds nothing back): the
    /// rows above which every file has been looked at when each file's lines before its given
    /// one have been.
    std::size_t RowsBeforeFileLines(std::span<const std::int64_t> lines) const;

    /// Memory held by the order, in bytes (the line caches not counted).
    std::size_t OrderBytes() const { return FOrder->MemoryBytes(); }

signals:
    /// More rows were computed (after the line-count handlers ran).
    void Grown();
    /// The computation ended: done, stopped, or failed (Failure()).
    void Finished();

private:
    void TakeRows();
    // Starts the runner on the merge's fronts from where they are.
    void StartRunner();
    // Each file's lines [first, last) (0-based) on rows [firstRow, lastRow].
    void FileLinesOnRows(std::size_t firstRow, std::size_t lastRow, std::vector<std::int64_t>& from,
                         std::vector<std::int64_t>& to) const;

    std::vector<TDocument*> FDocuments;
    std::vector<int> FInputOf;
    std::vector<TTimedFile> FTimedFiles;
    std::vector<std::unique_ptr<TIndexLineStarts>> FStarts;
    std::vector<std::unique_ptr<TWholeFileLines>> FLines;
    std::vector<TMergeInput> FInputs;
    TMergeWalks FWalks;
    std::unique_ptr<TMergeOrder> FOrder;
    // Every file's timeline says its times rise: a stretch from a time is exact.
    bool FTimesRise = true;
    // The runner is stopped to start a stretch: its finish is not the merge's end.
    bool FPausing = false;
    std::int64_t FTotalLines = 0;
    // Rows shown: taken from the order on the GUI thread only.
    std::int64_t FShownRows = 0;
    std::int64_t FShownStretchFirst = 0;
    std::int64_t FShownStretchEnd = 0; // 0: no stretch
    TBackgroundRunner* FRunner = nullptr;
    std::atomic<bool> FStop{false};
    std::shared_ptr<std::atomic<bool>> FGrowthPosted = std::make_shared<std::atomic<bool>>(false);
    QString FFailure;
};
