#pragma once

#include "text/ULineLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The lines of a file counted over time, as a strip draws them: buckets of one width laid
/// from the first line's time to the last one's, each counting its lines by level and knowing
/// its first line. Built line after line in file order (during the index scan, and on as a
/// followed file grows) in memory bounded by MaxBuckets whatever the file's size: when the
/// times span more buckets than that, the width doubles and pairs of buckets merge, so a
/// timeline of any span has between MaxBuckets / 2 and MaxBuckets buckets (fewer only while
/// its span is under MaxBuckets / 2 milliseconds).
///
/// Besides, the longest pauses between one line and the next (gaps) are kept, the
/// MaxGapCandidates largest, so that those over GapFactor × the median pause can be named once
/// the file is read.
///
/// Units: times are milliseconds on the file's own clock (as the line time parser gives
/// them), widths milliseconds; lines 1-based; counts 64-bit.
class TTimeline {
public:
    static constexpr std::size_t MaxBuckets = 400;
    /// A gap is a pause longer than this many times the median pause between lines.
    static constexpr std::int64_t GapFactor = 20;
    static constexpr std::size_t MaxGapCandidates = 256;
    /// Levels counted, by TLineLevel (None last: lines that name no level).
    static constexpr std::size_t LevelSlots = LineLevels.size() + 1;
    /// Times are kept within ± this (about 285,000 years), so that no difference overflows.
    static constexpr std::int64_t MaxAbsTime = std::int64_t{1} << 53;
    /// The widest bucket times within MaxAbsTime can make.
    static constexpr std::int64_t MaxWidth = std::int64_t{1} << 48;

    struct TBucket {
        std::array<std::int64_t, LevelSlots> Lines{};
        /// The first line counted in it (the smallest line number; 0 while empty).
        std::int64_t FirstLine = 0;
        std::int64_t Total() const;
    };
    /// A pause between two lines that follow each other.
    struct TGap {
        std::int64_t From = 0;      ///< time of the line before it
        std::int64_t To = 0;        ///< time of the line after it
        std::int64_t LineAfter = 0; ///< the line after the pause
    };

    /// Counts the next line: its time (that of the line above when it gives none), its level.
    /// line is its number, which grows from call to call.
    void Add(std::int64_t time, TLineLevel level, std::int64_t line);

    /// Counts the lines of a timeline of the lines after these (built on its own, e.g. by
    /// another thread over a later piece of the file, its lines numbered from 1 + lineOffset
    /// on): as if each had been added here, one after the other.
    void Append(const TTimeline& later, std::int64_t lineOffset);
    /// Counts lines that take the time of the last line counted (lines without a time of their
    /// own after it): lines.Lines by level, lines.FirstLine the first of them. Nothing when no
    /// line was counted yet (lines before the first time are not counted).
    void AddAtLastTime(const TBucket& lines);
    /// The time of the last line counted; nothing while none was.
    std::optional<std::int64_t> LastTime() const { return FLastTime; }
    /// Whether every line number it holds (first lines of buckets, lines after gaps) lies in
    /// [1, lineCount].
    bool LinesWithin(std::int64_t lineCount) const;

    bool Empty() const { return FBuckets.empty(); }
    /// Lines counted.
    std::int64_t Lines() const { return FLines; }
    /// Width of each bucket (a power of two), milliseconds.
    std::int64_t BucketWidth() const { return FWidth; }
    /// Time where the first bucket begins (a multiple of the width).
    std::int64_t Start() const { return FFirst * FWidth; }
    /// Time where the last bucket ends.
    std::int64_t End() const {
        return (FFirst + static_cast<std::int64_t>(FBuckets.size())) * FWidth;
    }
    std::size_t BucketCount() const { return FBuckets.size(); }
    const TBucket& Bucket(std::size_t index) const { return FBuckets[index]; }
    /// The bucket that holds the time (clamped to the first or last one); 0 when empty.
    std::size_t BucketOf(std::int64_t time) const;
    /// Some line's time was before the time of the line above it.
    bool WentBack() const { return FWentBack; }
    /// Earliest and latest time counted.
    std::int64_t MinTime() const { return FMinTime; }
    std::int64_t MaxTime() const { return FMaxTime; }

    /// The median pause between a line and the next one with a later time, in milliseconds,
    /// 6% below at most (pauses are counted in 16 steps of each power of two); 0 when none
    /// was seen.
    std::int64_t MedianPause() const;
    /// The pauses over GapFactor × MedianPause (at least 1 s), in file order.
    std::vector<TGap> Gaps() const;
    /// Buckets that hold far more lines than most (over 4 × the median of the buckets that
    /// hold any, and at least 10 lines), in time order: where the log bursts.
    std::vector<std::size_t> Bursts() const;

    /// Widens the buckets to width (milliseconds, a power of two not below BucketWidth()):
    /// each new bucket counts the lines of the ones it covers. Timelines of other files so
    /// come onto one common width, whose buckets line up (each starts at a multiple of it).
    void WidenTo(std::int64_t width);
    /// A timeline of given buckets alone (the sum of several files' buckets, each bucket's
    /// FirstLine numbered as its caller chooses): buckets[i] covers
    /// [start + i * width, start + (i + 1) * width); minTime and maxTime are the earliest and
    /// latest times counted. It knows no pauses: Gaps() is empty, Bursts() as for any other.
    static TTimeline OfBuckets(std::int64_t width, std::int64_t start, std::vector<TBucket> buckets,
                               std::int64_t minTime, std::int64_t maxTime);

    /// The timeline as bytes, and back: Parse returns nothing for bytes that are not a whole,
    /// plausible timeline of this format (outside bytes: kept files are read back).
    std::string Serialize() const;
    static std::optional<TTimeline> Parse(std::string_view bytes);
    /// The most bytes Serialize gives.
    static constexpr std::size_t MaxSerializedBytes =
        4 + 9 * 8 + 64 * 16 * 8 + 8 + MaxBuckets * (LevelSlots + 1) * 8 + 8 + MaxGapCandidates * 24;

private:
    std::size_t BucketIndex(std::int64_t time);
    /// Counts the step from one line's time to the next one's.
    void CountStep(std::int64_t from, std::int64_t to, std::int64_t lineAfter);
    void KeepGapCandidate(const TGap& gap);
    static std::size_t PauseSlot(std::uint64_t pause);
    /// The shortest pause counted in the slot.
    static std::int64_t PauseOfSlot(std::size_t slot);
    void Widen();

    std::deque<TBucket> FBuckets;
    std::int64_t FWidth = 1;
    std::int64_t FFirst = 0; // index of the first bucket, in widths from time 0
    std::int64_t FLines = 0;
    std::int64_t FMinTime = 0;
    std::int64_t FMaxTime = 0;
    bool FWentBack = false;
    std::optional<std::int64_t> FLastTime;
    std::optional<std::int64_t> FFirstTime;
    std::int64_t FFirstLine = 0;
    // Pauses counted by the power of two they fall in and its sixteenth of it (index 16k + j:
    // [2^k (1 + j/16), 2^k (1 + (j+1)/16)) ms).
    static constexpr std::size_t PauseSteps = 16;
    // Pauses are under 2^MaxPausePower ms (two times within MaxAbsTime).
    static constexpr std::size_t MaxPausePower = 54;
    std::array<std::int64_t, 64 * PauseSteps> FPauses{};
    // The largest pauses so far, by length (a min-heap on To - From).
    std::vector<TGap> FGapCandidates;
};
