// The timeline of merged files made of theirs: columns and first rows recounted from the lines'
// times, gaps only where every file pauses, files without times, rotated parts, and a file
// whose times were not counted.
#include "text/UMergedTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr std::int64_t T0 = std::int64_t{1797465600} * 1000 + 10 * 3600 * 1000; // 10:00
constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;

// A file's lines: the own time of each (none: the time of the line above).
using TTimes = std::vector<std::optional<std::int64_t>>;

TTimes Every(std::int64_t from, std::int64_t to, std::int64_t step) {
    TTimes times;
    for (std::int64_t t = from; t < to; t += step)
        times.push_back(t);
    return times;
}

TTimes Joined(TTimes a, const TTimes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TMergedTimeline::TFile FileOf(const TTimes& times, bool continuesInput = false) {
    auto timeline = std::make_shared<TTimeline>();
    std::optional<std::int64_t> carried;
    for (std::size_t line = 0; line < times.size(); ++line) {
        if (times[line])
            carried = times[line];
        if (carried)
            timeline->Add(*carried, line % 5 == 0 ? TLineLevel::Error : TLineLevel::Info,
                          static_cast<std::int64_t>(line) + 1);
    }
    return {timeline, true, static_cast<std::int64_t>(times.size()), continuesInput};
}

// Each line's time as the merge gives it (carried; none before the file's first time).
std::vector<std::optional<std::int64_t>> Carried(const TTimes& times) {
    std::vector<std::optional<std::int64_t>> carried;
    std::optional<std::int64_t> last;
    for (const auto& time : times) {
        if (time)
            last = time;
        carried.push_back(last);
    }
    return carried;
}

// Rows before a time: every line of every file whose time is before it, or that has none.
std::int64_t RowsBefore(const std::vector<TTimes>& files, std::int64_t time) {
    std::int64_t rows = 0;
    for (const TTimes& file : files)
        for (const auto& carried : Carried(file))
            rows += !carried || *carried < time ? 1 : 0;
    return rows;
}

void ExpectColumnsAndFirstRows(const TMergedTimeline& merged, const std::vector<TTimes>& files) {
    const TTimeline& timeline = merged.Timeline;
    const std::int64_t width = timeline.BucketWidth();
    ASSERT_LE(timeline.BucketCount(), TTimeline::MaxBuckets);
    ASSERT_GE(timeline.BucketCount(), TTimeline::MaxBuckets / 4);
    std::vector<std::int64_t> lines(timeline.BucketCount(), 0);
    std::int64_t total = 0;
    for (const TTimes& file : files)
        for (const auto& carried : Carried(file))
            if (carried) {
                ++lines[timeline.BucketOf(*carried)];
                ++total;
            }
    EXPECT_EQ(timeline.Lines(), total);
    for (std::size_t b = 0; b < timeline.BucketCount(); ++b) {
        const TTimeline::TBucket& bucket = timeline.Bucket(b);
        ASSERT_EQ(bucket.Total(), lines[b]) << "column " << b;
        const std::int64_t start = timeline.Start() + static_cast<std::int64_t>(b) * width;
        EXPECT_EQ(bucket.FirstLine, lines[b] == 0 ? 0 : RowsBefore(files, start) + 1)
            << "column " << b;
    }
}

} // namespace

// web: a line a second 10:00–10:10 with a pause 10:04–10:07 and two trace lines at its head;
// db: from 10:30, a line every 10 s to 15:00, pausing 11:00–11:30, when cron (every 2 s) fills
// the pause. Gaps: web's own (nobody else writes yet), and web's end to db's start; db's pause
// is none.
TEST(MergedTimeline, SumsTheColumnsAndFindsTheGapsOfEveryFile) {
    const TTimes web =
        Joined(Joined({std::nullopt, std::nullopt}, Every(T0, T0 + 4 * Minute, Second)),
               Every(T0 + 7 * Minute, T0 + 10 * Minute, Second));
    const TTimes db = Joined(Every(T0 + 30 * Minute, T0 + 60 * Minute, 10 * Second),
                             Every(T0 + 90 * Minute, T0 + 300 * Minute, 10 * Second));
    const TTimes cron = Every(T0 + 60 * Minute + Second, T0 + 90 * Minute, 2 * Second);
    const std::vector<TTimes> files = {web, db, cron};
    const std::vector<TMergedTimeline::TFile> timelines = {FileOf(web), FileOf(db), FileOf(cron)};
    ASSERT_NE(timelines[0].Timeline->BucketWidth(), timelines[1].Timeline->BucketWidth());
    const std::optional<TMergedTimeline> merged = TMergedTimeline::Of(timelines);
    ASSERT_TRUE(merged);
    ExpectColumnsAndFirstRows(*merged, files);
    EXPECT_EQ(merged->Timeline.MinTime(), T0);
    EXPECT_EQ(merged->Timeline.MaxTime(), T0 + 300 * Minute - 10 * Second);

    ASSERT_EQ(merged->Gaps.size(), 2u);
    EXPECT_EQ(merged->Gaps[0].From, T0 + 4 * Minute - Second);
    EXPECT_EQ(merged->Gaps[0].To, T0 + 7 * Minute);
    EXPECT_EQ(merged->Gaps[0].LineAfter, RowsBefore(files, T0 + 7 * Minute) + 1);
    EXPECT_EQ(merged->Gaps[1].From, T0 + 10 * Minute - Second);
    EXPECT_EQ(merged->Gaps[1].To, T0 + 30 * Minute);
    EXPECT_EQ(merged->Gaps[1].LineAfter, RowsBefore(files, T0 + 30 * Minute) + 1);
}

// A file without times comes before every column; a log in two rotated parts counts as the
// log whole; a file whose times were not counted leaves no merged timeline to tell, as do
// files none of which has a time.
TEST(MergedTimeline, TakesFilesWithoutTimesRotatedPartsAndRefusesUncountedTimes) {
    const TTimes app = Every(T0, T0 + 50 * Minute, 3 * Second);
    const TTimes web = Every(T0 + 20 * Minute, T0 + 80 * Minute, 5 * Second);
    const TTimes notes(40, std::nullopt);
    const TMergedTimeline::TFile untimed{nullptr, false, 40, false};

    const std::optional<TMergedTimeline> plain =
        TMergedTimeline::Of(std::vector{FileOf(app), FileOf(web), untimed});
    ASSERT_TRUE(plain);
    ExpectColumnsAndFirstRows(*plain, {app, web, notes});

    // The log rotated as it wrote a stack trace: the new part starts with its last two lines,
    // which take the old part's last time. They are rows before the new part's first time,
    // but no part's own timeline counts them.
    TTimes older(app.begin(), app.begin() + 400);
    TTimes newer = Joined({std::nullopt, std::nullopt}, TTimes(app.begin() + 400, app.end()));
    const TTimes rotated = Joined(older, newer);
    const std::optional<TMergedTimeline> whole =
        TMergedTimeline::Of(std::vector{FileOf(rotated), FileOf(web), untimed});
    const std::optional<TMergedTimeline> parts =
        TMergedTimeline::Of(std::vector{FileOf(older), FileOf(newer, true), FileOf(web), untimed});
    ASSERT_TRUE(whole && parts);
    ASSERT_EQ(parts->Timeline.BucketCount(), whole->Timeline.BucketCount());
    for (std::size_t b = 0; b < whole->Timeline.BucketCount(); ++b)
        EXPECT_EQ(parts->Timeline.Bucket(b).FirstLine, whole->Timeline.Bucket(b).FirstLine)
            << "column " << b;
    EXPECT_EQ(parts->Timeline.Lines(), whole->Timeline.Lines() - 2);

    EXPECT_FALSE(TMergedTimeline::Of(std::vector{untimed, untimed}));
}
