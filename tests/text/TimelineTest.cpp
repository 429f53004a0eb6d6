// The timeline of a file's lines: its buckets against counts made line by line, its width as
// the span grows, the gaps and bursts it names, and its bytes read back, also when damaged.
#include "text/UTimeline.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

struct TLine {
    std::int64_t Time = 0;
    TLineLevel Level = TLineLevel::None;
};

TTimeline TimelineOf(const std::vector<TLine>& lines) {
    TTimeline timeline;
    for (std::size_t i = 0; i < lines.size(); ++i)
        timeline.Add(lines[i].Time, lines[i].Level, static_cast<std::int64_t>(i) + 1);
    return timeline;
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

// Every bucket counts the lines whose time falls in it, by level, and knows the first of them.
void ExpectCountsOf(const TTimeline& timeline, const std::vector<TLine>& lines) {
    ASSERT_FALSE(timeline.Empty());
    const std::int64_t width = timeline.BucketWidth();
    std::map<std::int64_t, TTimeline::TBucket> expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TTimeline::TBucket& bucket = expected[FloorDiv(lines[i].Time, width)];
        ++bucket.Lines[static_cast<std::size_t>(lines[i].Level)];
        if (bucket.FirstLine == 0)
            bucket.FirstLine = static_cast<std::int64_t>(i) + 1;
    }
    EXPECT_EQ(timeline.Start(), expected.begin()->first * width);
    EXPECT_EQ(timeline.End(), (expected.rbegin()->first + 1) * width);
    ASSERT_EQ(timeline.BucketCount(),
              static_cast<std::size_t>(expected.rbegin()->first - expected.begin()->first + 1));
    for (std::size_t b = 0; b < timeline.BucketCount(); ++b) {
        const std::int64_t index = expected.begin()->first + static_cast<std::int64_t>(b);
        const auto found = expected.find(index);
        const TTimeline::TBucket none;
        const TTimeline::TBucket& want = found == expected.end() ? none : found->second;
        ASSERT_EQ(timeline.Bucket(b).Lines, want.Lines) << "bucket " << b;
        ASSERT_EQ(timeline.Bucket(b).FirstLine, want.FirstLine) << "bucket " << b;
    }
    EXPECT_EQ(timeline.Lines(), static_cast<std::int64_t>(lines.size()));
}

// A log's times: steps of up to 2 s, now and then a step back or a long pause.
std::vector<TLine> RandomLog(std::mt19937_64& random, std::size_t count, std::int64_t start,
                             bool stepsBack) {
    std::vector<TLine> lines;
    std::int64_t time = start;
    for (std::size_t i = 0; i < count; ++i) {
        const auto roll = random() % 1000;
        if (stepsBack && roll < 5)
            time -= static_cast<std::int64_t>(random() % 60000);
        else if (roll < 8)
            time += static_cast<std::int64_t>(random() % 3600000);
        else
            time += static_cast<std::int64_t>(random() % 2000);
        lines.push_back({time, static_cast<TLineLevel>(random() % TTimeline::LevelSlots)});
    }
    return lines;
}

} // namespace

TEST(Timeline, BucketsCountTheLinesOfTheirTimeByLevel) {
    std::mt19937_64 random(7);
    struct TCase {
        const char* Name;
        std::size_t Lines;
        std::int64_t Start;
        bool StepsBack;
    };
    for (const TCase& c : {TCase{"a few lines", 10, 1'765'000'000'000, false},
                           TCase{"a day of lines", 50'000, 1'765'000'000'000, false},
                           TCase{"times that step back", 50'000, 1'765'000'000'000, true},
                           TCase{"before 1970", 20'000, -86'400'000, true},
                           TCase{"times of day", 20'000, 0, true}}) {
        SCOPED_TRACE(c.Name);
        const std::vector<TLine> lines = RandomLog(random, c.Lines, c.Start, c.StepsBack);
        const TTimeline timeline = TimelineOf(lines);
        ExpectCountsOf(timeline, lines);
        EXPECT_EQ(timeline.WentBack(), c.StepsBack);
        EXPECT_LE(timeline.BucketCount(), TTimeline::MaxBuckets);
        // A span of many buckets is drawn with at least half as many as the most.
        if (timeline.MaxTime() - timeline.MinTime() > std::int64_t{1} << 20) {
            EXPECT_GE(timeline.BucketCount(), TTimeline::MaxBuckets / 2);
        }
    }
}

// Pieces of a file counted on their own (by threads over its parts) and appended in order
// make the timeline that counting every line in order makes.
TEST(Timeline, PiecesAppendedInOrderCountAsTheWholeFile) {
    std::mt19937_64 random(3);
    for (const bool stepsBack : {false, true}) {
        const std::vector<TLine> lines = RandomLog(random, 40'000, 1'765'000'000'000, stepsBack);
        const TTimeline whole = TimelineOf(lines);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> cuts{0, lines.size()};
            for (int n = 0; n < round % 5 + 1; ++n)
                cuts.push_back(random() % lines.size());
            if (round == 0)
                cuts.push_back(1); // a piece of one line
            std::sort(cuts.begin(), cuts.end());
            TTimeline joined;
            for (std::size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
                TTimeline part;
                for (std::size_t i = cuts[piece]; i < cuts[piece + 1]; ++i)
                    part.Add(lines[i].Time, lines[i].Level,
                             static_cast<std::int64_t>(i - cuts[piece]) + 1);
                joined.Append(part, static_cast<std::int64_t>(cuts[piece]));
            }
            SCOPED_TRACE(round);
            ExpectCountsOf(joined, lines);
            EXPECT_EQ(joined.BucketWidth(), whole.BucketWidth());
            EXPECT_EQ(joined.WentBack(), whole.WentBack());
            EXPECT_EQ(joined.MedianPause(), whole.MedianPause());
            const auto gaps = joined.Gaps();
            const auto wholeGaps = whole.Gaps();
            ASSERT_EQ(gaps.size(), wholeGaps.size());
            for (std::size_t g = 0; g < gaps.size(); ++g)
                EXPECT_EQ(std::tie(gaps[g].From, gaps[g].To, gaps[g].LineAfter),
                          std::tie(wholeGaps[g].From, wholeGaps[g].To, wholeGaps[g].LineAfter));
            EXPECT_EQ(joined.Bursts(), whole.Bursts());
        }
    }
}

TEST(Timeline, ItsWidthGrowsWithTheSpan) {
    TTimeline timeline;
    timeline.Add(5000, TLineLevel::Info, 1);
    timeline.Add(5000, TLineLevel::Info, 2);
    EXPECT_EQ(timeline.BucketWidth(), 1);
    EXPECT_EQ(timeline.BucketCount(), 1u);
    timeline.Add(5399, TLineLevel::Error, 3); // 400 buckets of 1 ms
    EXPECT_EQ(timeline.BucketWidth(), 1);
    EXPECT_EQ(timeline.BucketCount(), 400u);
    timeline.Add(5400, TLineLevel::Error, 4); // one more: 2 ms each
    EXPECT_EQ(timeline.BucketWidth(), 2);
    EXPECT_EQ(timeline.BucketCount(), 201u);
    EXPECT_EQ(timeline.Bucket(0).Lines[static_cast<std::size_t>(TLineLevel::Info)], 2);
    // A week later: buckets of a little over half an hour.
    timeline.Add(5400 + 7 * 86'400'000, TLineLevel::Warn, 5);
    EXPECT_EQ(timeline.BucketWidth(), std::int64_t{1} << 21);
    EXPECT_GE(timeline.BucketCount(), 200u);
    EXPECT_EQ(timeline.Bucket(timeline.BucketOf(5000)).Total(), 4);
    EXPECT_EQ(timeline.Bucket(timeline.BucketCount() - 1).FirstLine, 5);
}

// A log of one line a second with two long pauses and a burst: the pauses of over 20 times
// the median are gaps; a second with 500 lines is a burst.
TEST(Timeline, NamesGapsAndBursts) {
    std::vector<TLine> lines;
    std::int64_t time = 1'765'000'000'000;
    for (int n = 1; n <= 3000; ++n) {
        if (n == 500)
            time += 300'000; // five minutes without a line
        else if (n == 800)
            time += 40'000;
        else if (n == 1200)
            time += 15'000; // under 20 times the median: no gap
        else
            time += 1000;
        lines.push_back({time, TLineLevel::Info});
        if (n == 2000)
            for (int burst = 0; burst < 500; ++burst)
                lines.push_back({time, TLineLevel::Error});
    }
    const TTimeline timeline = TimelineOf(lines);
    EXPECT_NEAR(static_cast<double>(timeline.MedianPause()), 1000.0, 60.0);
    const std::vector<TTimeline::TGap> gaps = timeline.Gaps();
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].LineAfter, 500);
    EXPECT_EQ(gaps[0].To - gaps[0].From, 300'000);
    EXPECT_EQ(gaps[1].LineAfter, 800);
    const std::vector<std::size_t> bursts = timeline.Bursts();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0], timeline.BucketOf(lines[2000].Time));
    EXPECT_GE(timeline.Bucket(bursts[0]).Lines[static_cast<std::size_t>(TLineLevel::Error)], 500);
}

TEST(Timeline, ItsBytesReadBackAndDamagedOnesAreRefused) {
    std::mt19937_64 random(11);
    const std::vector<TLine> lines = RandomLog(random, 5000, 1'765'000'000'000, true);
    const TTimeline timeline = TimelineOf(lines);
    const std::string bytes = timeline.Serialize();
    EXPECT_LT(bytes.size(), 64u * 1024);
    const std::optional<TTimeline> back = TTimeline::Parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Serialize(), bytes);
    ExpectCountsOf(*back, lines);
    EXPECT_EQ(back->Gaps().size(), timeline.Gaps().size());

    // Cut anywhere, or longer: refused.
    for (std::size_t size = 0; size < bytes.size(); size += 97)
        EXPECT_FALSE(TTimeline::Parse(bytes.substr(0, size))) << size;
    EXPECT_FALSE(TTimeline::Parse(bytes + "x"));
    // A count changed: the buckets no longer add up to the lines.
    std::string changed = bytes;
    const std::size_t firstBucket = 4 + 9 * 8 + 8 * 64 * 16 + 8;
    changed[firstBucket] = static_cast<char>(changed[firstBucket] + 1);
    EXPECT_FALSE(TTimeline::Parse(changed));
    // Any byte flipped: refused or a timeline that keeps its own rules.
    for (std::size_t at = 0; at < bytes.size(); at += 13) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
        if (const auto parsed = TTimeline::Parse(flipped)) {
            EXPECT_LE(parsed->BucketCount(), TTimeline::MaxBuckets);
            EXPECT_EQ(TTimeline::Parse(parsed->Serialize())->Serialize(), parsed->Serialize());
        }
    }
}
