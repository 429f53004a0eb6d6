#pragma once

#include "text/ULineTime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TBlockTextReader;
class TLineIndex;

/// The lines of several log files interleaved by their times, as a stable `sort -m` of them
/// by time would print them.
///
/// The rule: every line has a time, its own (as the file's TLineTimeParser reads it) or, for
/// a line without one (a stack trace, a continuation), the time of the nearest line above it
/// in its own file; lines before a file's first time count as earlier than any time. Among the
/// next unread line of each file, the earliest comes next; at equal times the file given
/// first comes first; each file keeps its own order. As with `sort -m`, a file whose times go
/// back is not sorted: its lines come in their own order, each when it is the earliest head.
///
/// Files and inputs: the merge reads inputs, each one log of one or more files (the rotated
/// parts of a log, oldest first: see URotatedParts.h) read one after the other as if they were
/// one file, so a line without a time at the start of a part takes the time of the part
/// before. Files are numbered 0-based across the inputs in order, parts in order; rows (the
/// merged lines) are 0-based; file lines 1-based. Each file's time format is recognised from
/// its own first lines (TimeFormatOfFile; the syslog year from its own modification time).
///
/// Lines are those TBlockTextReader hands out (compressed files and every encoding as
/// everywhere else): UTF-8 without their terminators, a line over MaxLineLength cut.

/// Files one merge reads at most (inputs and their parts together).
inline constexpr std::size_t MaxMergedFiles = 64;

/// A file line of a merge: which file (0-based, see above) and its 1-based line in it.
struct TMergePlace {
    int File = -1;
    std::int64_t Line = 0;
    bool operator==(const TMergePlace&) const = default;
};

/// The files of one input of a merge: one log, or the rotated parts of one, oldest first.
struct TMergeInput {
    std::vector<std::string> Files;
};

/// Where a walk starts in one file of a merge: after its first LinesBefore lines, at the byte
/// Offset where the next one starts (TLineIndex::LineStartOffset); Offset -1: after its last
/// line (the file is not read).
struct TMergeStart {
    std::int64_t LinesBefore = 0;
    std::int64_t Offset = 0;
};

/// One input per file name: the plain merge of files.
std::vector<TMergeInput> MergeInputsOf(const std::vector<std::string>& fileNames);

/// Reads the inputs line by line in merged order. Each input is read ahead on a thread of its
/// own, which decodes its lines and reads their times into batches of a few hundred KiB (a few
/// batches ahead at most), so that the merge itself only compares times and hands out lines.
/// Every file's time format is recognised at construction, which so raises EFileError for a
/// file that cannot be opened; a later failure (a read, a compressed file's data) raises its
/// EFileError from Next. The walk is used from one thread at a time.
class TMergeWalk {
public:
    /// Lines and bytes of text in one batch read ahead, at most (a longer line is one batch),
    /// and batches an input holds at most.
    static constexpr std::size_t BatchLines = 8192;
    static constexpr std::size_t BatchBytes = std::size_t{256} << 10;
    static constexpr std::size_t BatchesAhead = 3;

    /// At least one input; MaxMergedFiles files in all at most (std::invalid_argument).
    explicit TMergeWalk(const std::vector<TMergeInput>& inputs);
    /// A walk of the same inputs from a place further on: each file (numbered as above) with
    /// its time format known (ParserOf of a walk from the start) and where its lines start,
    /// one of each per file. The first line read of each file must have a time of its own, as
    /// the first line at or after a time has (so no time is carried into it from the lines
    /// left out); line numbers are those of the whole files.
    TMergeWalk(const std::vector<TMergeInput>& inputs, std::vector<TLineTimeParser> parsers,
               std::vector<TMergeStart> starts);
    ~TMergeWalk();
    TMergeWalk(const TMergeWalk&) = delete;
    TMergeWalk& operator=(const TMergeWalk&) = delete;

    /// Moves to the next merged row; false when every line was read.
    bool Next();
    /// The row's file, its 1-based line and its text (valid until the next Next).
    int File() const { return FCurrentFile; }
    std::int64_t Line() const { return FCurrentLine; }
    std::string_view Text() const { return FCurrentText; }

    /// Files of the merge, and the name, input and time format of each.
    std::size_t FileCount() const { return FFiles.size(); }
    const std::string& FileName(int file) const { return FFiles[file].Name; }
    int InputOf(int file) const { return FFiles[file].Input; }
    const TLineTimeParser& ParserOf(int file) const { return FFiles[file].Parser; }
    /// Rows handed out so far.
    std::int64_t RowsDone() const { return FRowsDone; }

private:
    struct TFile {
        std::string Name;
        int Input = 0;
        TLineTimeParser Parser;
        TMergeStart Start;
    };
    // Makes the streams of the inputs and starts their readers; FFiles are known.
    void StartStreams(const std::vector<TMergeInput>& inputs);
    struct TBatch;
    struct TStream;
    // Moves the stream to its next line, waiting for the reader's next batch at the end of
    // one; false when the stream has ended.
    bool Advance(TStream& stream);
    // The stream's reader thread: every line of its files into batches.
    void ReadAhead(TStream& stream);
    // Stops the reader threads and waits for them.
    void StopReaders();
    void SiftDown(std::size_t at);
    bool Before(const TStream& a, const TStream& b) const;

    std::vector<TFile> FFiles;
    std::vector<std::unique_ptr<TStream>> FStreams;
    // A binary heap of the streams that have a line waiting, the earliest on top.
    std::vector<TStream*> FHeap;
    TStream* FCurrent = nullptr;
    int FCurrentFile = -1;
    std::int64_t FCurrentLine = 0;
    std::string_view FCurrentText;
    std::int64_t FRowsDone = 0;
};

/// The merged order kept compactly: runs of consecutive rows from one file, each run one to a
/// few bytes (a varint of its length and file), and every CheckpointRows rows or so a
/// checkpoint holding each file's line position there, so that a row's file line and a file
/// line's row are found from the checkpoint before them. Ten logs of 11 M lines each that
/// alternate line by line take about 110 MiB; the checkpoints about 1 KiB per 8,192 rows.
///
/// The order grows at its end (Append, AppendRuns) while it is queried: every member locks,
/// so one thread may append while others query.
class TMergeOrder {
public:
    /// Rows between checkpoints, at least (a checkpoint falls at the end of a run).
    static constexpr std::int64_t CheckpointRows = 8192;

    /// The order of fileCount files (1 to MaxMergedFiles), no rows yet.
    explicit TMergeOrder(std::size_t fileCount);
    TMergeOrder(const TMergeOrder&) = delete;
    TMergeOrder& operator=(const TMergeOrder&) = delete;

    /// A run of rows to append: count next lines of the file.
    struct TRun {
        int File = 0;
        std::int64_t Count = 0;
    };
    /// Appends the next count (> 0) lines of the file as the next rows.
    void Append(int file, std::int64_t count);
    /// Appends the runs in order under one lock.
    void AppendRuns(std::span<const TRun> runs);
    /// The order is complete: every line of every file is in it.
    void SetComplete();
    bool Complete() const;

    std::size_t FileCount() const { return FFileCount; }
    /// Rows so far.
    std::int64_t RowCount() const;
    /// Lines of the file in the rows so far.
    std::int64_t LinesOf(int file) const;
    /// The file line on the 0-based row; {-1, 0} outside [0, RowCount()).
    TMergePlace PlaceOfRow(std::int64_t row) const;
    /// The 0-based row of the file's 1-based line; -1 when that line is not in the rows yet.
    std::int64_t RowOfPlace(TMergePlace place) const;
    /// For each file, its lines on the rows before row (0 to RowCount()): out gets
    /// FileCount() numbers. A search from row on starts in each file after those lines.
    void LinesBeforeRow(std::int64_t row, std::span<std::int64_t> out) const;
    /// Calls visit(file, first row, first 1-based line of the file, count) for each run of
    /// rows of one file from row 0 on, in row order, until it returns true (the rows from 0
    /// only, not a stretch). The order is locked meanwhile: appends wait.
    void
    ForEachRun(const std::function<bool(int file, std::int64_t firstRow, std::int64_t firstLine,
                                        std::int64_t count)>& visit) const;
    /// The same from the run that holds row on (it may begin before row), for a walk that
    /// goes on where the last one stopped.
    void
    ForEachRunFrom(std::int64_t row,
                   const std::function<bool(int file, std::int64_t firstRow, std::int64_t firstLine,
                                            std::int64_t count)>& visit) const;
    /// Memory held, in bytes.
    std::size_t MemoryBytes() const;

    /// A stretch: rows further on than RowCount(), computed before the rows from 0 reach them
    /// (for Go to Time past them): it begins at row FirstRow, after linesBefore[f] lines of
    /// each file f, and grows at its end as the rows do. Exact when each file's times rise
    /// (the row and lines of a time, MergedRowAtTime and LinesBeforeTimeInEach). PlaceOfRow,
    /// RowOfPlace and LinesBeforeRow answer for its rows too; RowCount(), LinesOf, Complete and
    /// ForEachRun are of the rows from 0. One stretch at a time: a new one replaces the last.
    struct TStretch {
        std::int64_t FirstRow = 0;
        std::int64_t Rows = 0;
        bool Complete = false; ///< it reaches the last row
    };
    void StartStretch(std::int64_t firstRow, std::vector<std::int64_t> linesBefore);
    void AppendStretchRuns(std::span<const TRun> runs);
    void SetStretchComplete();
    std::optional<TStretch> Stretch() const;
    /// Once RowCount() is the stretch's first row: when each file's lines before it are those
    /// of the rows, its rows become rows of the order (and the order is complete when it was)
    /// and true is returned; else it is dropped (false). Either way no stretch is left.
    bool JoinStretch();
    void DropStretch();

private:
    static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
    // A varint takes at most this many bytes: a chunk ends where one would not fit.
    static constexpr std::size_t MaxRunBytes = 10;
    struct TCheckpoint {
        std::int64_t Row = 0;
        std::size_t Chunk = 0;
        std::size_t Byte = 0;
    };
    void AppendLocked(int file, std::int64_t count);
    void EncodeOpenRun();
    // Walks the runs from the checkpoint at index on, calling visit(file, first row, count,
    // positions before the run) until it returns true; the open run last.
    template <typename TVisit> void WalkFrom(std::size_t checkpoint, TVisit visit) const;
    std::size_t CheckpointAtOrBeforeRow(std::int64_t row) const;
    std::int64_t PositionAt(std::size_t checkpoint, int file) const {
        return FPositions[checkpoint * FFileCount + static_cast<std::size_t>(file)];
    }

    mutable std::mutex FMutex;
    const std::size_t FFileCount;
    std::vector<std::unique_ptr<std::uint8_t[]>> FChunks;
    std::size_t FUsedInLastChunk = ChunkBytes; // no chunk yet
    std::vector<TCheckpoint> FCheckpoints;
    // FileCount() line positions per checkpoint, back to back.
    std::vector<std::int64_t> FPositions;
    // Where the encoded runs end: rows and each file's position.
    std::int64_t FEncodedRows = 0;
    std::vector<std::int64_t> FEncodedPositions;
    // The last run, not encoded yet while it may grow.
    int FOpenFile = -1;
    std::int64_t FOpenCount = 0;
    bool FComplete = false;
    // The stretch: its rows numbered from 0 and its files' lines from 1 after FStretchBefore.
    std::unique_ptr<TMergeOrder> FStretch;
    std::int64_t FStretchFirstRow = 0;
    std::vector<std::int64_t> FStretchBefore;
};

/// Rows computed at once for a first screen, before the rest goes to a worker.
inline constexpr std::int64_t FirstMergePieceRows = 4096;
/// Rows computed between two progress reports (and looks at the cancellation flag).
inline constexpr std::int64_t MergePieceRows = 65536;

/// Rows a stretch is computed ahead of the rows from 0 before these go on (in pieces of
/// MergePieceRows): screens enough to scroll through from the place gone to.
inline constexpr std::int64_t StretchRowsAhead = 4 * MergePieceRows;

/// Appends up to maxRows next rows of the walk to order (its files, in the same numbering);
/// true when the walk has ended, and then the order is set complete. toStretch: to the
/// order's stretch instead (set complete when the walk ends).
bool ExtendMergeOrder(TMergeWalk& walk, TMergeOrder& order, std::int64_t maxRows,
                      bool toStretch = false);

/// The walks of a merge order's two fronts: the rows from 0 on, and its stretch (null when
/// it has none).
struct TMergeWalks {
    std::unique_ptr<TMergeWalk> Rows;
    std::unique_ptr<TMergeWalk> Stretch;
};
/// As ComputeMergeOrder below, on both fronts: first the stretch up to StretchRowsAhead rows,
/// then the rows from 0 up to the stretch, where the stretch is joined to them (its walk goes
/// on as walks.Rows) or dropped (a file's times went back), then on to the end.
void ComputeMergeOrder(TMergeWalks& walks, TMergeOrder& order, const std::atomic<bool>* cancel,
                       const std::function<void(std::int64_t rowsDone)>& progress = {});

/// Extends the order piece by piece (MergePieceRows) to the end of the walk: after each
/// piece, progress(rows done); raises EReadCancelled once cancel (when given) is set, with the
/// rows of the pieces before kept. File errors leave as EFileError.
void ComputeMergeOrder(TMergeWalk& walk, TMergeOrder& order, const std::atomic<bool>* cancel,
                       const std::function<void(std::int64_t rowsDone)>& progress = {});

/// The file as a merge sees it for Go to Time: its name, its time format and its complete
/// line index (for the line of an offset).
struct TTimedFile {
    std::string Name;
    TLineTimeParser Parser;
    std::shared_ptr<const TLineIndex> Index;
    /// A rotated part after the first of its input: its lines before its first time carry
    /// the time of the part before.
    bool ContinuesInput = false;
};

/// The lines of the file whose time (own or carried) is before target (milliseconds, as the
/// file's parser gives them): all of them for a file
/// without times, and those before the first line at or after target otherwise, found by
/// bisection (FindLineAtTime) when its times rise.
std::int64_t LinesBeforeTime(const TTimedFile& file, std::int64_t target,
                             const std::atomic<bool>* cancel = nullptr);

/// The merged row of the first line at or after target: the sum of each file's lines before
/// it, which is exact when each file's times rise (a merge of sorted files is sorted), also
/// from part to part of an input. Files as numbered in the merge; a part is searched only when
/// every line of the part before it is before target.
std::int64_t MergedRowAtTime(std::span<const TTimedFile> files, std::int64_t target,
                             const std::atomic<bool>* cancel = nullptr);
/// Each file's lines before that row (those MergedRowAtTime sums; 0 for a part after the
/// one the time was reached in): where a walk from the row starts.
std::vector<std::int64_t> LinesBeforeTimeInEach(std::span<const TTimedFile> files,
                                                std::int64_t target,
                                                const std::atomic<bool>* cancel = nullptr);
