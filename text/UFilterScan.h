#pragma once

#include "text/ULineFilter.h"
#include "text/ULineSet.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

/// The lines of a file that its filter shows, found by one read of the file from its start:
/// the lines that pass the rules and, around each, the lines of context the rules ask for (as
/// grep -C N shows them). Lines are the reader's (TBlockTextReader: the same rule, encoding
/// and cut as every view), numbered from 1.
///
/// Run reads on the calling thread (a worker), under its read control when there is one
/// (progress in bytes, EReadCancelled when cancelled); Snapshot may be asked from another
/// thread meanwhile and gives the lines decided so far. A line that passes is known at once;
/// a line's place as context after a passing one too; whether a line is context before a
/// later one is known only when that one is read, so up to ContextLines lines trail, also
/// once the file is read: they are not shown unless lines appended later make them context
/// (RunFrom).
/// The levels (TLineLevel, None left out) that lines in the file's first sampleBytes bytes
/// name, in order of LineLevels. Raises EFileOpenError, EFileReadError, EReadCancelled.
std::vector<TLineLevel> LevelsNamedAtStart(const std::string& fileName, std::int64_t sampleBytes);

class TFilterScan {
public:
    /// marked: the marked lines (1-based, rising), shown when the rules show marked lines.
    /// With countLevels, the lines read are counted by the level they name (LevelCounts).
    /// Raises EPatternError for a rule whose pattern cannot be compiled.
    TFilterScan(std::string fileName, const TFilterRules& rules,
                std::vector<std::int64_t> marked = {}, bool countLevels = false);

    /// Reads the whole file. Raises EFileOpenError, EFileReadError, EReadCancelled.
    void Run();
    /// Goes on with the lines from the byte offset (0-based) on, which must be the start of
    /// the line after the last one read: the file grew after a line end. Raises as Run.
    void RunFrom(std::int64_t offset);
    /// The lines decided so far: shown (in the set) or not.
    TLineSet Snapshot() const;
    /// Lines read so far.
    std::int64_t LinesRead() const;
    /// The lines read by the level they name; to be asked once a run is over, not while one
    /// goes on.
    const TLineFilter::TLevelCounts& LevelCounts() const { return FFilter.LevelCounts(); }
    /// Where the last run read to: the file's size in bytes when it opened it (the offset a
    /// next RunFrom starts at, once the file grew after a line end there).
    std::int64_t ReadTo() const;

private:
    void Decide(bool passes);
    void Publish(bool force);

    std::string FFileName;
    TLineFilter FFilter;
    const std::int64_t FContext;
    // Lines read but not decided yet (context before a line that may still pass), at most
    // FContext of them; and the lines of context still owed after the last passing line.
    std::int64_t FUndecided = 0;
    std::int64_t FAfterLeft = 0;
    // Decisions not handed to the shared set yet (a lock for each line would cost more).
    std::deque<bool> FDecided;

    mutable std::mutex FLock;
    TLineSet FSet;
    std::int64_t FLinesRead = 0;
    std::int64_t FReadTo = 0;
};
