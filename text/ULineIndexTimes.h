#pragma once

#include "text/UFileAccess.h"
#include "text/ULineEnds.h"
#include "text/ULineLevel.h"
#include "text/ULineTime.h"
#include "text/UTimeline.h"

#include <cstdint>
#include <optional>
#include <string>

/// The time and level of a file's lines counted by the line index scan as it goes (see
/// TLineIndexScan::SetTimesCounted): each segment of the scan counts the lines that start in it
/// on its own, and the pieces are joined in file order into the file's TTimeline.
///
/// A line's time and level are read from the first LineHeadUnits units of its text (no line
/// end; line 1 without its byte-order mark; UTF-16 decoded to UTF-8), as TLineTimeParser and
/// LevelOfLine read a whole line: both look at no more than that. Units and bases: offsets are
/// bytes of the file (0-based); line numbers 1-based, local to a segment until joined.

/// Units of a line's text read for its time and level: the time is looked for within
/// TimeSearchBytes and may run on a little past them, the level within LevelSearchBytes plus
/// the unit after them (which tells whether a word goes on).
inline constexpr std::size_t LineHeadUnits = LevelSearchBytes + 8;
static_assert(LineHeadUnits >= TimeSearchBytes + 48);

/// A line as counted: its own time (nothing when it writes none), its level, its number.
struct TCountedLine {
    std::optional<std::int64_t> Time;
    TLineLevel Level = TLineLevel::None;
    std::int64_t Line = 0;
};

/// The lines of one segment over time. Lines before the segment's first line with a time of
/// its own take the time of a line in a segment before: they are counted apart (Leading), by
/// level, and the last line is held back (Last) since the scan after a file grew reads it again
/// when it had no line end.
class TSegmentTimes {
public:
    TSegmentTimes(const TReadOnlyFile& file, TLineUnit unit, std::int64_t textStart,
                  std::int64_t textEnd, const TLineTimeParser& parser)
        : FFile(file), FUnit(unit), FTextStart(textStart), FTextEnd(textEnd), FTimes(parser) {}

    /// The bytes of the file in memory: [offset, offset + size); lines whose head lies in them
    /// are read from there, others from the file.
    void SetPage(const char* bytes, std::int64_t offset, std::int64_t size) {
        FPage = bytes;
        FPageOffset = offset;
        FPageEnd = offset + size;
    }
    /// Counts the line that starts at offset start (below the text's end), numbered line.
    /// Raises EFileReadError when its head cannot be read.
    void CountLineAt(std::int64_t start, std::int64_t line);

    /// The lines with a time, and those without one after the first of them.
    TTimeline Piece;
    /// The lines before the piece's first time, by level (FirstLine the first of them).
    TTimeline::TBucket Leading;
    /// The segment's last line, not in Piece nor Leading.
    std::optional<TCountedLine> Last;

private:
    void Count(const TCountedLine& line);

    const TReadOnlyFile& FFile;
    TLineUnit FUnit;
    std::int64_t FTextStart;
    std::int64_t FTextEnd;
    TLineTimeReader FTimes;
    const char* FPage = nullptr;
    std::int64_t FPageOffset = 0;
    std::int64_t FPageEnd = 0;
    std::string FHead;
};

/// The segments' pieces joined in file order.
class TTimelineJoin {
public:
    TTimelineJoin() = default;
    /// Goes on from the lines of a timeline counted before (all of them, none held back).
    explicit TTimelineJoin(TTimeline before) : FJoined(std::move(before)) {}

    /// Joins the next segment's lines; lineOffset: the lines before its first one.
    void Join(const TSegmentTimes& segment, std::int64_t lineOffset);
    /// All the lines joined.
    TTimeline All() const;
    /// All but the last line joined.
    const TTimeline& AllButLast() const { return FJoined; }

private:
    TTimeline FJoined;
    std::optional<TCountedLine> FLast;
};

/// Counts a line into a timeline: at its own time, else at the time of the line above (not at
/// all before the first time).
void CountLine(TTimeline& timeline, const TCountedLine& line);
