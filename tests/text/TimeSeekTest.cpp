// Finding the first line at or after a time, by bisection, against the answer the generator of
// each log knows and against a plain reading from the start: logs with gaps, lines without a
// time, CR LF and CR ends, UTF-16, times that go back.
#include "tests/support/UTestFiles.h"
#include "text/ULineIndex.h"
#include "text/UReadControl.h"
#include "text/UTimeSeek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// 2026-12-17 00:51:29 UTC.
constexpr std::int64_t Dec17 = std::int64_t{1797468689} * 1000;

struct TLogLine {
    std::int64_t Offset = 0;
    std::optional<std::int64_t> Time; // its own
};

// A generated log and, for each line, where it starts and the time it writes.
struct TLog {
    std::string Bytes;
    std::vector<TLogLine> Lines;
};

struct TLogShape {
    std::uint32_t Seed = 1;
    std::int64_t Bytes = 200'000;
    const char* LineEnd = "\n";
    // Where the clock is set back, as a fraction of the lines, and by how much; 0: never.
    double BackStepAt = 0;
    std::int64_t BackStep = 0;
};

std::string IsoTime(std::int64_t milliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(milliseconds % 1000));
    return text;
}

// Times rise by 0 to 2 s a line, with a gap of hours now and then; a line in ten is a stack
// trace line without a time.
TLog MakeLog(const TLogShape& shape) {
    std::mt19937 random(shape.Seed);
    TLog log;
    std::int64_t time = Dec17;
    const std::int64_t expectedLines = shape.Bytes / 60;
    bool stepped = false;
    while (static_cast<std::int64_t>(log.Bytes.size()) < shape.Bytes) {
        TLogLine line;
        line.Offset = static_cast<std::int64_t>(log.Bytes.size());
        const auto index = static_cast<std::int64_t>(log.Lines.size());
        if (random() % 10 == 0 && index > 0) {
            log.Bytes +=
                "    at com.example.Worker.run(Worker.java:" + std::to_string(random() % 500) + ")";
        } else {
            if (shape.BackStepAt > 0 && !stepped &&
                index >= static_cast<std::int64_t>(shape.BackStepAt * expectedLines)) {
                time -= shape.BackStep;
                stepped = true;
            }
            line.Time = time;
            log.Bytes += IsoTime(time) + " INFO #" + std::to_string(index + 1) + " served";
            time += random() % 100 == 0 ? std::int64_t{3'600'000} * (1 + random() % 5)
                                        : random() % 2000;
        }
        log.Bytes += shape.LineEnd;
        log.Lines.push_back(line);
    }
    return log;
}

// The first line whose own time is at or after target, as the generator wrote them.
std::optional<TLogLine> FirstAtOrAfter(const TLog& log, std::int64_t target) {
    for (const TLogLine& line : log.Lines)
        if (line.Time && *line.Time >= target)
            return line;
    return std::nullopt;
}

// Times to look for: before the first, each line's own, between, after the last.
std::vector<std::int64_t> Targets(const TLog& log, std::size_t count) {
    std::vector<std::int64_t> targets = {Dec17 - 86'400'000, Dec17};
    std::mt19937 random(7);
    for (std::size_t i = 0; i < count; ++i) {
        const TLogLine& line = log.Lines[random() % log.Lines.size()];
        if (line.Time) {
            targets.push_back(*line.Time);
            targets.push_back(*line.Time + 1);
            targets.push_back(*line.Time - 1);
        }
    }
    std::int64_t last = 0;
    for (const TLogLine& line : log.Lines)
        if (line.Time)
            last = std::max(last, *line.Time);
    targets.push_back(last);
    targets.push_back(last + 1);
    return targets;
}

TEST(TimeSeek, FindsTheFirstLineAtOrAfterATimeInLogsWithGaps) {
    const TTempDir dir;
    const struct {
        const char* Name;
        TLogShape Shape;
    } cases[] = {
        {"small, read whole", {1, 3'000, "\n"}},
        {"lf", {2, 3'000'000, "\n"}},
        {"crlf", {3, 1'500'000, "\r\n"}},
        {"cr", {4, 1'500'000, "\r"}},
    };
    for (const auto& c : cases) {
        const TLog log = MakeLog(c.Shape);
        const std::string path = dir.File("log");
        WriteFileBytes(path, log.Bytes);
        const TLineTimeParser parser = TimeFormatOfFile(path);
        ASSERT_EQ(parser.Format(), TTimeFormat::Iso8601) << c.Name;
        const std::vector<std::int64_t> targets = Targets(log, 40);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::int64_t target = targets[i];
            const std::optional<TLogLine> expected = FirstAtOrAfter(log, target);
            const TTimeSeekResult found = FindLineAtTime(path, parser, target);
            const std::string where = std::string(c.Name) + " at " + IsoTime(target);
            ASSERT_EQ(found.Found, expected.has_value()) << where;
            EXPECT_FALSE(found.TimesGoBack) << where;
            if (expected) {
                EXPECT_EQ(found.Offset, expected->Offset) << where;
                EXPECT_EQ(found.Time, *expected->Time) << where;
            }
            if (log.Bytes.size() > 1'000'000) {
                EXPECT_FALSE(found.ReadFromStart) << where;
                EXPECT_LT(found.BytesRead, 300'000) << where;
            }
            // The plain reading for some of the times: it reads the whole file each time.
            if (i % 8 != 0 && i + 1 != targets.size())
                continue;
            const TTimeSeekResult scanned = ScanForLineAtTime(path, parser, target);
            ASSERT_EQ(scanned.Found, expected.has_value()) << where;
            EXPECT_FALSE(scanned.TimesGoBack) << where;
            if (!expected)
                continue;
            EXPECT_EQ(scanned.Offset, expected->Offset) << where;
            const auto line =
                std::find_if(log.Lines.begin(), log.Lines.end(),
                             [&](const TLogLine& l) { return l.Offset == expected->Offset; });
            EXPECT_EQ(scanned.Line, line - log.Lines.begin() + 1) << where;
        }
    }
}

TEST(TimeSeek, ReadsLittleOfALargeLog) {
    const TTempDir dir;
    const TLog log = MakeLog({5, 64'000'000, "\n"});
    const std::string path = dir.File("large.log");
    WriteFileBytes(path, log.Bytes);
    const TLineTimeParser parser = TimeFormatOfFile(path);
    TReadControl control;
    const TReadControlScope scope(control);
    const TLogLine& middle = log.Lines[log.Lines.size() / 2 + 1];
    const std::int64_t target = middle.Time ? *middle.Time : *log.Lines[log.Lines.size() / 2].Time;
    const TTimeSeekResult found = FindLineAtTime(path, parser, target);
    EXPECT_EQ(found.Offset, FirstAtOrAfter(log, target)->Offset);
    // The bytes every read of the search asked for (its encoding guess too), and its own count.
    EXPECT_LE(found.BytesRead, control.BytesRead());
    EXPECT_LT(control.BytesRead(), 1 << 20);
}

TEST(TimeSeek, TimesThatGoBackAreSaidAndTheFirstLineAtOrAfterIsTaken) {
    const TTempDir dir;
    const std::string path = dir.File("joined.log");
    // Two logs of the same hours joined end to end, as a rotated log copied after the new one.
    TLog first = MakeLog({6, 1'000'000, "\n"});
    const TLog second = MakeLog({6, 1'000'000, "\n"});
    const auto shift = static_cast<std::int64_t>(first.Bytes.size());
    for (TLogLine line : second.Lines) {
        line.Offset += shift;
        first.Lines.push_back(line);
    }
    first.Bytes += second.Bytes;
    WriteFileBytes(path, first.Bytes);
    const TLineTimeParser parser = TimeFormatOfFile(path);
    for (const std::int64_t target : Targets(second, 10)) {
        const std::optional<TLogLine> expected = FirstAtOrAfter(first, target);
        const TTimeSeekResult found = FindLineAtTime(path, parser, target);
        const std::string where = IsoTime(target);
        EXPECT_TRUE(found.TimesGoBack) << where;
        EXPECT_TRUE(found.ReadFromStart) << where;
        ASSERT_EQ(found.Found, expected.has_value()) << where;
        if (expected) {
            EXPECT_EQ(found.Offset, expected->Offset) << where;
        }
    }
}

TEST(TimeSeek, ABackStepIsSaidWhenReadElseTheAnswerStillEndsTheTimesBeforeIt) {
    const TTempDir dir;
    const std::string path = dir.File("stepped.log");
    for (const double at : {0.2, 0.5, 0.93}) {
        const TLog log = MakeLog({8, 2'000'000, "\n", at, 600'000});
        WriteFileBytes(path, log.Bytes);
        const TLineTimeParser parser = TimeFormatOfFile(path);
        EXPECT_TRUE(ScanForLineAtTime(path, parser, Dec17).TimesGoBack) << at;
        for (const std::int64_t target : Targets(log, 30)) {
            const TTimeSeekResult found = FindLineAtTime(path, parser, target);
            const std::optional<TLogLine> expected = FirstAtOrAfter(log, target);
            const std::string where = std::to_string(at) + " at " + IsoTime(target);
            ASSERT_EQ(found.Found, expected.has_value()) << where;
            if (!found.Found)
                continue;
            if (found.TimesGoBack) {
                EXPECT_EQ(found.Offset, expected->Offset) << where;
                continue;
            }
            // Not seen: a line at or after the time whose nearest timed line above is before it.
            const auto line =
                std::find_if(log.Lines.begin(), log.Lines.end(),
                             [&](const TLogLine& l) { return l.Offset == found.Offset; });
            ASSERT_NE(line, log.Lines.end()) << where;
            ASSERT_TRUE(line->Time) << where;
            EXPECT_GE(*line->Time, target) << where;
            for (auto above = line; above != log.Lines.begin();) {
                --above;
                if (above->Time) {
                    EXPECT_LT(*above->Time, target) << where;
                    break;
                }
            }
        }
    }
}

TEST(TimeSeek, Utf16AndBomFilesAreReadByTheirUnits) {
    const TTempDir dir;
    const TLog log = MakeLog({9, 400'000, "\r\n"});
    std::string utf16le = "\xFF\xFE";
    std::string utf8bom = "\xEF\xBB\xBF" + log.Bytes;
    for (const char c : log.Bytes) {
        utf16le += c;
        utf16le += '\0';
    }
    const struct {
        const char* Name;
        std::string Bytes;
        std::int64_t Scale;
        std::int64_t Shift;
    } cases[] = {{"utf-16le", utf16le, 2, 2}, {"utf-8 bom", utf8bom, 1, 3}};
    for (const auto& c : cases) {
        const std::string path = dir.File("log");
        WriteFileBytes(path, c.Bytes);
        const TLineTimeParser parser = TimeFormatOfFile(path);
        ASSERT_EQ(parser.Format(), TTimeFormat::Iso8601) << c.Name;
        for (const std::int64_t target : Targets(log, 20)) {
            const std::optional<TLogLine> expected = FirstAtOrAfter(log, target);
            const TTimeSeekResult found = FindLineAtTime(path, parser, target);
            ASSERT_EQ(found.Found, expected.has_value()) << c.Name;
            if (!expected)
                continue;
            // Line 1 starts at 0 with its mark; the others after it.
            const std::int64_t offset =
                expected->Offset == 0 ? 0 : expected->Offset * c.Scale + c.Shift;
            EXPECT_EQ(found.Offset, offset) << c.Name << " " << IsoTime(target);
        }
    }
}

TEST(TimeSeek, TheFileTellsItsFormatItsFirstAndLastTimes) {
    const TTempDir dir;
    const std::string path = dir.File("syslog");
    // A syslog of December, modified in January: its lines are of the year before.
    WriteFileBytes(path, "Dec 31 23:59:58 host a: x\nJan  1 00:00:01 host b: y\n"
                         "    continued\n");
    const struct timespec times[2] = {{1798970400, 0}, {1798970400, 0}}; // 2027-01-03
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const TLineTimeParser parser = TimeFormatOfFile(path);
    EXPECT_EQ(parser.Format(), TTimeFormat::Syslog);
    const std::int64_t newYear = std::int64_t{1798761600} * 1000; // 2027-01-01 00:00:00
    EXPECT_EQ(FirstTimeOfFile(path, parser), newYear - 2000);
    EXPECT_EQ(LastTimeOfFile(path, parser), newYear + 1000);

    // The last time lies further back than the first piece read from the end.
    const std::string longer = dir.File("trace");
    WriteFileBytes(longer, "00:00:01 start\n" + std::string(100'000, 'x') + "\n12:00:00 last\n" +
                               std::string(3 * ProbePieceBytes, 'y') + "\n");
    const TLineTimeParser ofDay = TimeFormatOfFile(longer);
    EXPECT_EQ(ofDay.Format(), TTimeFormat::TimeOfDay);
    EXPECT_EQ(LastTimeOfFile(longer, ofDay), 43'200'000);

    const std::string prose = dir.File("prose");
    WriteFileBytes(prose, "no time\nat all\n");
    const TLineTimeParser none = TimeFormatOfFile(prose);
    EXPECT_EQ(none.Format(), TTimeFormat::None);
    EXPECT_FALSE(FindLineAtTime(prose, none, 0).Found);
    EXPECT_EQ(LastTimeOfFile(prose, none), std::nullopt);
}

TEST(TimeSeek, TheReadFromTheStartStopsWhenCancelled) {
    const TTempDir dir;
    const std::string path = dir.File("log");
    const TLog log = MakeLog({10, 3'000'000, "\n", 0.5, 3'600'000});
    WriteFileBytes(path, log.Bytes);
    const std::atomic<bool> cancel{true};
    EXPECT_THROW(ScanForLineAtTime(path, TimeFormatOfFile(path), Dec17, &cancel), EReadCancelled);
}

} // namespace

namespace {

TEST(TimeSeek, TheLineFoundIsNumberedThroughTheIndexOrByCounting) {
    const TTempDir dir;
    const std::string path = dir.File("log");
    const TLog log = MakeLog({11, 3'000'000, "\r\n"});
    WriteFileBytes(path, log.Bytes);
    const std::shared_ptr<const TLineIndex> index = TLineIndexScan::Build(path, 1, nullptr);
    ASSERT_GT(index->Checkpoints().size(), 2u);
    for (const std::size_t line :
         {std::size_t{0}, std::size_t{1}, log.Lines.size() / 3, log.Lines.size() - 1}) {
        const std::int64_t offset = log.Lines[line].Offset;
        const auto expected = static_cast<std::int64_t>(line + 1);
        EXPECT_EQ(LineNumberAtOffset(path, index.get(), offset), expected) << offset;
        EXPECT_EQ(LineNumberAtOffset(path, nullptr, offset), expected) << offset;
    }
}

} // namespace

namespace {

TEST(TimeSeek, ALongLineCostsNoMoreThanTheBytesLookedAt) {
    const TTempDir dir;
    const std::string path = dir.File("long-line.log");
    // A line of 8 MiB between timed lines.
    const TLog before = MakeLog({12, 300'000, "\n"});
    WriteFileBytes(path, std::string(8 << 20, 'x') + "\n" + before.Bytes);
    {
        TReadControl control;
        const TReadControlScope scope(control);
        EXPECT_EQ(TimeFormatOfFile(path).Format(), TTimeFormat::None);
        EXPECT_LE(control.BytesRead(), 2 * static_cast<std::int64_t>(TimeSampleBytes));
    }
    // The long line in the middle: the probes that land in it give way to a reading from the
    // start, which finds the line all the same.
    const TLog log = MakeLog({13, 600'000, "\n"});
    const std::int64_t cut = log.Lines[log.Lines.size() / 2].Offset;
    const std::int64_t longLine = (8 << 20) + 1;
    WriteFileBytes(path, log.Bytes.substr(0, static_cast<std::size_t>(cut)) +
                             std::string(8 << 20, 'x') + "\n" +
                             log.Bytes.substr(static_cast<std::size_t>(cut)));
    const TLineTimeParser parser = TimeFormatOfFile(path);
    ASSERT_EQ(parser.Format(), TTimeFormat::Iso8601);
    for (const std::int64_t target : Targets(log, 10)) {
        const std::optional<TLogLine> expected = FirstAtOrAfter(log, target);
        const TTimeSeekResult found = FindLineAtTime(path, parser, target);
        ASSERT_EQ(found.Found, expected.has_value()) << IsoTime(target);
        if (expected) {
            EXPECT_EQ(found.Offset, expected->Offset + (expected->Offset >= cut ? longLine : 0))
                << IsoTime(target);
        }
    }
    // The last time lies before a last line of 8 MiB: not within the bytes looked at.
    WriteFileBytes(path, before.Bytes + std::string(8 << 20, 'x'));
    EXPECT_EQ(LastTimeOfFile(path, parser), std::nullopt);
}

} // namespace
