#pragma once

#include "text/ULineFilter.h"
#include "text/ULineSet.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TBlockTextReader;

/// The levels (TLineLevel, None left out) that lines in the file's first sampleBytes bytes
/// name, in order of LineLevels; withoutEscapes: read in the lines without their terminal
/// escape sequences, as TFilterRules::WithoutEscapes reads them. Raises EFileOpenError,
/// EFileReadError, EReadCancelled.
std::vector<TLineLevel> LevelsNamedAtStart(const std::string& fileName, std::int64_t sampleBytes,
                                           bool withoutEscapes = false);

/// The lines of a file that its filter shows, found by one read of the file from its start:
/// the lines that pass the rules and, around each, the lines of context the rules ask for (as
/// grep -C N shows them). Lines are the reader's (TBlockTextReader: the same rule, encoding
/// and cut as every view), numbered from 1.
///
/// Run reads on the calling thread (a worker) and on helper threads it starts and joins
/// before it returns, all under the calling thread's read control when there is one (progress
/// in bytes, EReadCancelled when cancelled); Snapshot may be asked from another thread
/// meanwhile and gives the lines decided so far, in file order: a piece of the file read
/// ahead shows once the pieces before it are done. A line that passes is known at once;
/// a line's place as context after a passing one too; whether a line is context before a
/// later one is known only when that one is read, so up to ContextLines lines trail, also
/// once the file is read: they are not shown unless lines appended later make them context
/// (RunFrom).
class TFilterScan {
public:
    /// Bytes of the file in one piece of work, by default.
    static constexpr std::int64_t DefaultPieceBytes = std::int64_t{8} << 20;
    /// Threads of one scan at most (the calling thread among them).
    static constexpr int MaxThreads = 4;

    /// marked: the marked lines (1-based, rising), which pass, with their context, when the
    /// rules show marked lines. With countLevels, the lines read are counted by the level they
    /// name (LevelCounts). Raises EPatternError for a rule whose pattern cannot be compiled.
    TFilterScan(std::string fileName, const TFilterRules& rules,
                std::vector<std::int64_t> marked = {}, bool countLevels = false);
    ~TFilterScan();

    /// How the file is read: cut at line starts into pieces of about pieceBytes bytes (at
    /// least 1), read by up to `threads` threads at once (the calling one and helpers; 0: one
    /// per processor, at most MaxThreads). Each piece's lines are decided on their own; what
    /// a piece needs from the lines before it (the level in force, the context) is joined
    /// in file order, so the answer is that of one thread reading line after line. Call
    /// before Run.
    void SetPieces(std::int64_t pieceBytes, int threads = 0);

    /// Reads the whole file. Raises EFileOpenError, EFileReadError, EReadCancelled.
    void Run();
    /// Goes on with the lines from the byte offset (0-based) on, which must be the start of
    /// the line after the last one read: the file grew after a line end. Raises as Run.
    void RunFrom(std::int64_t offset);
    /// The lines decided so far: shown (in the set) or not. A later snapshot holds an
    /// earlier one as its first lines.
    TLineSet Snapshot() const;
    /// Lines read so far (decided, and the few context lines still undecided after them).
    std::int64_t LinesRead() const;
    /// The lines read by the runs so far, by the level they name (all zero unless counted);
    /// to be asked once a run is over, not while one goes on.
    const TLineFilter::TLevelCounts& LevelCounts() const { return FLevelCounts; }
    /// Where the last run read to: the file's size in bytes when it opened it (the offset a
    /// next RunFrom starts at, once the file grew after a line end there).
    std::int64_t ReadTo() const;

private:
    struct TPiece;
    struct TRun;
    // Reads pieces of the run until none is left, with the reader (opened here when it is
    // not open yet); never raises: the error goes to the run.
    void Work(TRun& run, TLineFilter& filter, TBlockTextReader& reader);
    void ScanPiece(TPiece& piece, TLineFilter& filter, TBlockTextReader& reader);
    // The piece is done: it and those after it done too are joined, in file order.
    void JoinDonePieces(TRun& run, std::size_t done);
    void Join(TPiece& piece);
    // The marked lines among the piece's, whose first is line `first`, pass.
    void PassMarked(TPiece& piece, std::int64_t first);
    // A thread's filter is done: the lines it counted are the scan's.
    void TakeCounts(const TLineFilter& filter);
    // Decides `lines` next lines that all pass or all fail, as context asks.
    void DecideRun(bool passes, std::int64_t lines);

    std::string FFileName;
    TFilterRules FRules;
    TLineFilter FFilter;               // the rules' levels, for the join
    std::vector<std::int64_t> FMarked; // shown whatever the rules say
    const bool FCountLevels;
    const std::int64_t FContext;
    std::int64_t FPieceBytes = DefaultPieceBytes;
    int FThreads = 0;

    // The join's state, under FJoinLock: the level in force after the lines joined; the lines
    // read but not decided yet (context before a line that may still pass), at most FContext
    // of them; and the lines of context still owed after the last passing line.
    std::mutex FJoinLock;
    TLineLevel FLevel = TLineLevel::None;
    std::int64_t FUndecided = 0;
    std::int64_t FAfterLeft = 0;

    std::mutex FCountLock;
    TLineFilter::TLevelCounts FLevelCounts{};

    mutable std::mutex FLock;
    TLineSet FSet;
    std::int64_t FLinesRead = 0;
    std::int64_t FReadTo = 0;
};
