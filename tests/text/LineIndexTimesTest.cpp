// The timeline the line index scan counts as it goes: per bucket and level as awk counts a
// generated log scanned in several segments (lines without a time at a segment's start, a
// line over whole segments, a last line without a line end), in UTF-16 and after a byte-order
// mark as in UTF-8, read back from a kept index, made anew from one kept without times, and
// continued as the file grows.
#include "tests/support/UTestFiles.h"
#include "tests/support/UTimedLog.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"
#include "text/ULineIndexTimes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Segment = TLineIndexScan::SegmentSize;

// A log of about 58 MiB, four segments: lines to the end of the first segment exactly, then
// lines without a time from the second segment's start, lines on, a line of zeros (a hole of
// the sparse file) over two whole segments, and lines after it, the last without a line end.
std::string SegmentedLog(const std::string& path) {
    TLogWriter log;
    std::string text;
    log.Until(text, Segment - 4096);
    log.LineEndingAt(text, Segment);
    for (int i = 0; i < 5; ++i)
        text += "\tat Worker.loop(Worker.java:" + std::to_string(i) + ")\n";
    log.Until(text, Segment + 2 * MiB);
    const std::int64_t holeEnd = static_cast<std::int64_t>(text.size()) + 2 * Segment + 4096;
    MakeSparseFile(path, holeEnd);
    WriteBytesAt(path, 0, text);
    std::string after = "\n";
    log.Until(after, MiB);
    after += Stamp(TenOClock + 86'400'000) + " WARN the last line, without a line end";
    AppendFileBytes(path, after);
    return path;
}

// ASCII text in UTF-16.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string units;
    for (const char c : ascii) {
        units += bigEndian ? '\0' : c;
        units += bigEndian ? c : '\0';
    }
    return units;
}

// A smaller log of one segment, ending in LF.
std::string SmallLog(std::int64_t size) {
    TLogWriter log;
    std::string text;
    log.Until(text, size);
    return text;
}

std::shared_ptr<const TLineIndex> ScanWithTimes(const std::string& path, int threads = 0,
                                                std::shared_ptr<TLineIndexStore> store = nullptr) {
    return TLineIndexScan::Build(path, threads, std::move(store), true);
}

std::shared_ptr<const TLineIndex> Continue(const std::string& path,
                                           std::shared_ptr<const TLineIndex> earlier,
                                           std::int64_t* bytesScanned) {
    std::shared_ptr<const TLineIndex> result;
    TLineIndexScan scan(path, {nullptr, [&](auto index) { result = index; }, nullptr});
    scan.SetTimesCounted(true);
    scan.StartFrom(std::move(earlier));
    scan.Wait();
    *bytesScanned = scan.BytesTotal();
    return result;
}

// The same timeline as far as anything shows it: which of equally long pauses stay candidates
// may differ with the pieces it was joined from.
void ExpectSameTimeline(const TTimeline& actual, const TTimeline& expected) {
    EXPECT_EQ(actual.Lines(), expected.Lines());
    EXPECT_EQ(actual.BucketWidth(), expected.BucketWidth());
    EXPECT_EQ(actual.Start(), expected.Start());
    EXPECT_EQ(CountsOfTimeline(actual), CountsOfTimeline(expected));
    ASSERT_EQ(actual.BucketCount(), expected.BucketCount());
    for (std::size_t b = 0; b < actual.BucketCount(); ++b)
        ASSERT_EQ(actual.Bucket(b).FirstLine, expected.Bucket(b).FirstLine) << b;
    EXPECT_EQ(actual.MinTime(), expected.MinTime());
    EXPECT_EQ(actual.MaxTime(), expected.MaxTime());
    EXPECT_EQ(actual.WentBack(), expected.WentBack());
    EXPECT_EQ(actual.MedianPause(), expected.MedianPause());
    const auto lineAfter = [](const std::vector<TTimeline::TGap>& gaps) {
        std::vector<std::int64_t> lines;
        for (const TTimeline::TGap& gap : gaps)
            lines.push_back(gap.LineAfter);
        return lines;
    };
    EXPECT_EQ(lineAfter(actual.Gaps()), lineAfter(expected.Gaps()));
    EXPECT_EQ(actual.Bursts(), expected.Bursts());
}

void ExpectCountsAsAwk(const TLineIndex& index, const std::string& path) {
    ASSERT_TRUE(index.TimesCounted());
    ASSERT_TRUE(index.Timeline());
    const TTimeline& timeline = *index.Timeline();
    ASSERT_FALSE(timeline.Empty());
    const TTimelineCounts awk = AwkCountsOfLog(path, timeline.BucketWidth());
    ASSERT_FALSE(awk.empty());
    EXPECT_EQ(CountsOfTimeline(timeline), awk);
    EXPECT_EQ(timeline.Lines(), index.LineCount());
}

class LineIndexTimes : public ::testing::Test {
protected:
    TTempDir Files;
};

} // namespace

TEST_F(LineIndexTimes, EachBucketAndLevelCountsWhatAwkCountsWhateverTheSegments) {
    const std::string path = SegmentedLog(Files.File("segmented.log"));
    ASSERT_GT(std::filesystem::file_size(path), static_cast<std::uintmax_t>(3 * Segment));
    std::shared_ptr<const TLineIndex> byOne;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const auto index = ScanWithTimes(path, threads);
        EXPECT_EQ(index->TimeFormat(), TTimeFormat::Iso8601);
        ExpectCountsAsAwk(*index, path);
        if (byOne) {
            ExpectSameTimeline(*index->Timeline(), *byOne->Timeline());
        }
        byOne = index;
    }
    EXPECT_TRUE(byOne->Timeline()->WentBack());
    EXPECT_FALSE(byOne->Timeline()->Gaps().empty()) << "the pauses of a minute and a day";
    // The scan without times counts none, and finds the same lines.
    const auto plain = TLineIndexScan::Build(path);
    EXPECT_FALSE(plain->TimesCounted());
    EXPECT_FALSE(plain->Timeline());
    EXPECT_EQ(plain->LineCount(), byOne->LineCount());
}

TEST_F(LineIndexTimes, TheSameLinesInOtherEncodingsCountAlike) {
    const std::string text = SmallLog(2 * MiB);
    const std::string plain = Files.File("plain.log");
    WriteFileBytes(plain, text);
    const auto expected = ScanWithTimes(plain);
    ExpectCountsAsAwk(*expected, plain);
    struct TCase {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text},
        {"UTF-16LE with a byte-order mark", "\xFF\xFE" + Utf16(text, false)},
        {"UTF-16BE with a byte-order mark", "\xFE\xFF" + Utf16(text, true)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Files.File("encoded.log");
        WriteFileBytes(path, c.Bytes);
        const auto index = ScanWithTimes(path);
        ASSERT_EQ(index->LineCount(), expected->LineCount());
        ExpectSameTimeline(*index->Timeline(), *expected->Timeline());
    }
    // Lines that write no time: a timeline of nothing.
    const std::string none = Files.File("none.txt");
    WriteFileBytes(none, LinesNumbered(1, 5000));
    const auto untimed = ScanWithTimes(none);
    EXPECT_EQ(untimed->TimeFormat(), TTimeFormat::None);
    ASSERT_TRUE(untimed->Timeline());
    EXPECT_TRUE(untimed->Timeline()->Empty());
}

TEST_F(LineIndexTimes, AKeptIndexGivesItsTimelineBackAndOneKeptWithoutTimesIsMadeAnew) {
    const std::string path = SegmentedLog(Files.File("kept.log"));
    auto store = std::make_shared<TLineIndexStore>(Files.File("cache"));
    const auto scanned = ScanWithTimes(path, 0, store);
    const TLineIndexStore::TFound found = store->Find(path);
    ASSERT_EQ(found.Fit, TLineIndexStore::TFit::Same);
    ASSERT_TRUE(found.Index->TimesCounted());
    ExpectCountsAsAwk(*found.Index, path);
    EXPECT_TRUE(found.Index->Timeline()->Serialize() == scanned->Timeline()->Serialize());
    EXPECT_EQ(found.Index->TimeFormat(), scanned->TimeFormat());
    EXPECT_EQ(found.Index->TimeModified(), scanned->TimeModified());
    ASSERT_TRUE(found.Index->ContinueTimeline());
    EXPECT_TRUE(found.Index->ContinueTimeline()->Serialize() ==
                scanned->ContinueTimeline()->Serialize());
    // With its timeline the kept index stays small.
    EXPECT_LT(std::filesystem::file_size(store->PathFor(path)), 200'000u);

    // An index kept without times (as `count --exact` keeps it) serves a scan without times,
    // and a scan that counts them makes it anew and keeps that one.
    auto bare = std::make_shared<TLineIndexStore>(Files.File("bare"));
    TLineIndexScan::Build(path, 0, bare);
    EXPECT_FALSE(bare->Find(path).Index->TimesCounted());
    EXPECT_FALSE(TLineIndexScan::Build(path, 0, bare)->TimesCounted());
    const auto anew = ScanWithTimes(path, 0, bare);
    ExpectCountsAsAwk(*anew, path);
    EXPECT_TRUE(bare->Find(path).Index->TimesCounted());
    // A kept index with times serves a scan without them as it is.
    EXPECT_TRUE(TLineIndexScan::Build(path, 0, bare)->TimesCounted());
}

TEST_F(LineIndexTimes, AGrownFileContinuesItsTimelineFromTheOldEnd) {
    const std::string tail = SmallLog(MiB).substr(0, 200'000);
    struct TCase {
        const char* Name;
        std::string Before;
        std::string Appended;
    } cases[] = {
        {"after a line end", SmallLog(MiB), tail},
        {"a last line without a line end, its time cut",
         SmallLog(MiB) + Stamp(TenOClock + 7'200'000).substr(0, 14),
         Stamp(TenOClock + 7'200'000).substr(14) + " ERROR finished\n" + tail},
        {"a last line of no time, without a line end", SmallLog(MiB) + "    at Tra",
         "ce.run()\n" + tail},
        {"by several segments", SmallLog(MiB), SmallLog(3 * Segment + MiB)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Files.File("grown.log");
        WriteFileBytes(path, c.Before);
        const auto before = ScanWithTimes(path);
        ExpectCountsAsAwk(*before, path);
        AppendFileBytes(path, c.Appended);
        std::int64_t scanned = 0;
        const auto grown = Continue(path, before, &scanned);
        ASSERT_TRUE(grown);
        EXPECT_LT(scanned, static_cast<std::int64_t>(c.Appended.size()) + 200) << "only the end";
        ExpectCountsAsAwk(*grown, path);
        ExpectSameTimeline(*grown->Timeline(), *ScanWithTimes(path)->Timeline());
    }
}

// Lines whose first bytes a page of the scan cuts, at every place in the time and the level,
// with the date changing there and elsewhere, levels written at other places and in other
// ways, CR LF ends and lines without a time: the scan counts each line as its time and level
// read from the line alone give them.
TEST_F(LineIndexTimes, LinesCutByAPageCountAsTheirTimeAndLevelReadAlone) {
    const auto page = static_cast<std::int64_t>(TLineIndexScan::PageSize);
    const char* const heads[] = {" WARN x",
                                 " [main] error y",
                                 " level=debug z",
                                 " Info w",
                                 " #12 CRITICAL",
                                 " ERRORS none",
                                 " x",
                                 ""};
    std::string text;
    std::int64_t time = TenOClock;
    int line = 0;
    int cut = 1;
    while (static_cast<std::int64_t>(text.size()) < 12 * page) {
        ++line;
        // Before a page's end: a line that runs to a few bytes before it, so that the next
        // line's time (and the day, changed there) is cut at another byte each time.
        const std::int64_t toPage = page - static_cast<std::int64_t>(text.size()) % page;
        if (toPage < 200) {
            text +=
                std::string(static_cast<std::size_t>(std::max<std::int64_t>(toPage - cut - 1, 0)),
                            'p') +
                "\n";
            cut = cut % 60 + 1;
            time += 86'400'000;
        }
        time += line % 50 == 0 ? 61'000 : 7;
        if (line % 17 == 0)
            text += "    at Worker.run(Worker.java:" + std::to_string(line) + ")\r\n";
        text += Stamp(time) + heads[line % std::size(heads)] + (line % 3 == 0 ? "\r\n" : "\n");
    }
    const std::string path = Files.File("cut.log");
    WriteFileBytes(path, text);
    const auto index = ScanWithTimes(path, 4);
    ASSERT_EQ(index->TimeFormat(), TTimeFormat::Iso8601);

    const TLineTimeParser parser(TTimeFormat::Iso8601);
    TTimeline expected;
    std::int64_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string_view head = std::string_view(text).substr(start, end - start);
        head = head.substr(0, std::min(head.size(), LineHeadUnits));
        head = head.substr(0, std::min(head.size(), head.find('\r')));
        ++number;
        if (const std::optional<std::int64_t> own = parser.TimeOfLine(head))
            expected.Add(*own, LevelOfLine(head), number);
        else if (expected.LastTime())
            expected.Add(*expected.LastTime(), LevelOfLine(head), number);
        start = end + 1;
    }
    ASSERT_EQ(index->LineCount(), number);
    ExpectSameTimeline(*index->Timeline(), expected);
}
