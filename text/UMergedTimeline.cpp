#include "text/UMergedTimeline.h"

#include <algorithm>
#include <limits>

namespace {

using TFile = TMergedTimeline::TFile;

constexpr std::int64_t Unbounded = std::numeric_limits<std::int64_t>::max();

bool HasTimes(const TFile& file) {
    return file.Timeline && !file.Timeline->Empty();
}

// A stretch of time (From, To) in which a file has no line, and its lines before any time in
// it. From is -Unbounded before its first line, To Unbounded after its last.
struct TQuiet {
    std::int64_t From = 0;
    std::int64_t To = 0;
    std::int64_t LinesBefore = 0;
};

std::vector<TQuiet> QuietStretchesOf(const TFile& file) {
    if (!HasTimes(file))
        return {{-Unbounded, Unbounded, file.LineCount}};
    const TTimeline& timeline = *file.Timeline;
    std::vector<TTimeline::TGap> gaps = timeline.Gaps();
    std::sort(gaps.begin(), gaps.end(),
              [](const TTimeline::TGap& a, const TTimeline::TGap& b) { return a.From < b.From; });
    // Lines before the first time are before every stretch.
    std::vector<TQuiet> quiet{{-Unbounded, timeline.MinTime(), timeline.Bucket(0).FirstLine - 1}};
    for (const TTimeline::TGap& gap : gaps) {
        // Gaps of a file whose times go back may overlap: they are joined.
        if (gap.From < quiet.back().To) {
            quiet.back().To = std::max(quiet.back().To, gap.To);
            continue;
        }
        quiet.push_back({gap.From, gap.To, gap.LineAfter - 1});
    }
    quiet.push_back({timeline.MaxTime(), Unbounded, file.LineCount});
    return quiet;
}

// The stretches in both lists (each in time order, none overlapping).
std::vector<TQuiet> Within(const std::vector<TQuiet>& a, const std::vector<TQuiet>& b) {
    std::vector<TQuiet> both;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::int64_t from = std::max(a[i].From, b[j].From);
        const std::int64_t to = std::min(a[i].To, b[j].To);
        if (from < to)
            both.push_back({from, to, 0});
        if (a[i].To < b[j].To)
            ++i;
        else
            ++j;
    }
    return both;
}

// The merged row of the first line at or after a time, from each file's lines before it: a
// rotated part counts only when every line of the part before it is before the time.
std::int64_t RowOf(std::span<const TFile> files, std::span<const std::int64_t> linesBefore) {
    std::int64_t row = 0;
    bool partBeforeEnded = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].ContinuesInput && !partBeforeEnded)
            continue;
        row += linesBefore[i];
        partBeforeEnded = linesBefore[i] == files[i].LineCount;
    }
    return row;
}

} // namespace

std::optional<TMergedTimeline> TMergedTimeline::Of(std::span<const TFile> files) {
    std::int64_t width = 1;
    bool any = false;
    std::int64_t minTime = 0;
    std::int64_t maxTime = 0;
    for (const TFile& file : files) {
        if (file.Timed && !file.Timeline)
            return std::nullopt;
        if (!HasTimes(file))
            continue;
        const TTimeline& timeline = *file.Timeline;
        width = std::max(width, timeline.BucketWidth());
        minTime = any ? std::min(minTime, timeline.MinTime()) : timeline.MinTime();
        maxTime = any ? std::max(maxTime, timeline.MaxTime()) : timeline.MaxTime();
        any = true;
    }
    if (!any)
        return std::nullopt;

    // One width for all whose buckets span the times of every file in MaxBuckets at most.
    auto floorDiv = [](std::int64_t value, std::int64_t by) {
        return value / by - ((value % by != 0 && value < 0) ? 1 : 0);
    };
    std::int64_t first = 0;
    std::int64_t last = 0;
    for (;; width *= 2) {
        first = floorDiv(minTime, width);
        last = floorDiv(maxTime, width);
        if (last - first + 1 <= static_cast<std::int64_t>(TTimeline::MaxBuckets))
            break;
    }
    const auto bucketCount = static_cast<std::size_t>(last - first + 1);

    // Each file's lines counted into the common buckets, and its lines before each one's start.
    std::vector<TTimeline::TBucket> buckets(bucketCount);
    std::vector<std::vector<std::int64_t>> linesBefore(files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::vector<std::int64_t>& before = linesBefore[f];
        before.assign(bucketCount, files[f].LineCount);
        if (!HasTimes(files[f]))
            continue;
        TTimeline widened = *files[f].Timeline;
        widened.WidenTo(width);
        const std::int64_t offset = widened.Start() / width - first;
        for (std::size_t b = 0; b < widened.BucketCount(); ++b) {
            const TTimeline::TBucket& bucket = widened.Bucket(b);
            auto& to = buckets[static_cast<std::size_t>(offset) + b];
            for (std::size_t slot = 0; slot < TTimeline::LevelSlots; ++slot)
                to.Lines[slot] += bucket.Lines[slot];
        }
        // From the last bucket back: lines before the next bucket of the file that has any.
        std::int64_t next = files[f].LineCount;
        for (std::size_t b = bucketCount; b-- > 0;) {
            const std::int64_t own = static_cast<std::int64_t>(b) - offset;
            if (own >= 0 && own < static_cast<std::int64_t>(widened.BucketCount()) &&
                widened.Bucket(static_cast<std::size_t>(own)).FirstLine != 0)
                next = widened.Bucket(static_cast<std::size_t>(own)).FirstLine - 1;
            before[b] = next;
        }
    }
    std::vector<std::int64_t> each(files.size());
    for (std::size_t b = 0; b < bucketCount; ++b) {
        if (buckets[b].Total() == 0)
            continue;
        for (std::size_t f = 0; f < files.size(); ++f)
            each[f] = linesBefore[f][b];
        buckets[b].FirstLine = RowOf(files, each) + 1;
    }

    TMergedTimeline merged{
        TTimeline::OfBuckets(width, first * width, std::move(buckets), minTime, maxTime), {}};

    // Gaps: the stretches quiet in every file, within the merged times.
    std::vector<std::vector<TQuiet>> quiet;
    std::int64_t shortestMedian = 0;
    for (const TFile& file : files) {
        quiet.push_back(QuietStretchesOf(file));
        if (HasTimes(file))
            if (const std::int64_t median = file.Timeline->MedianPause(); median > 0)
                shortestMedian = shortestMedian == 0 ? median : std::min(shortestMedian, median);
    }
    std::vector<TQuiet> everywhere = quiet.front();
    for (std::size_t f = 1; f < quiet.size(); ++f)
        everywhere = Within(everywhere, quiet[f]);
    const std::int64_t longer = std::max<std::int64_t>(TTimeline::GapFactor * shortestMedian, 1000);
    for (const TQuiet& stretch : everywhere) {
        if (stretch.From == -Unbounded || stretch.To == Unbounded ||
            stretch.To - stretch.From <= longer)
            continue;
        // Each file's lines before the stretch's end: those before its own stretch that holds it.
        for (std::size_t f = 0; f < files.size(); ++f) {
            const auto holding =
                std::find_if(quiet[f].begin(), quiet[f].end(), [&](const TQuiet& own) {
                    return own.From <= stretch.From && stretch.To <= own.To;
                });
            each[f] = holding != quiet[f].end() ? holding->LinesBefore : files[f].LineCount;
        }
        merged.Gaps.push_back({stretch.From, stretch.To, RowOf(files, each) + 1});
    }
    return merged;
}
