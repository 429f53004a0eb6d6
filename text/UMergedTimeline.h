#pragma once

#include "text/UTimeline.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

/// The timeline of several files merged by time (UMergeOrder.h has the merge's rule), made of
/// the timelines their line indexes counted (no read of the files): each file's buckets
/// widened to one common width, summed bucket by bucket over one common time range.
///
/// Rows: a bucket's FirstLine, and a gap's LineAfter, are 1 + the 0-based merged row of the
/// first row at or after the bucket's start (the gap's end): each file's lines before that
/// time summed, as MergedRowAtTime sums them, so exact when each file's times rise. Lines
/// before a file's first time are not counted in the buckets, as in a file's own timeline,
/// but are rows before every bucket; so are the lines a rotated part starts with before its
/// first time (they carry the part before's last time, which no part's timeline counts).
///
/// Gaps: a stretch of time in which no file has a line, each file being in one of its own
/// gaps (TTimeline::Gaps) or before its first line or after its last, longer than a second
/// and than GapFactor × the shortest median pause of the files.
struct TMergedTimeline {
    /// One file of the merge, in the merge's file order.
    struct TFile {
        /// The timeline its index counted; null or empty when its lines have no time.
        std::shared_ptr<const TTimeline> Timeline;
        /// Its lines carry times (a time format was recognised): without a timeline then, the
        /// merged timeline cannot be told.
        bool Timed = false;
        std::int64_t LineCount = 0;
        /// A rotated part after the first of its input (TTimedFile::ContinuesInput).
        bool ContinuesInput = false;
    };

    TTimeline Timeline;
    /// In time order.
    std::vector<TTimeline::TGap> Gaps;

    /// Nothing when no file has a timeline, or a timed file has none (its times not counted).
    static std::optional<TMergedTimeline> Of(std::span<const TFile> files);
};
