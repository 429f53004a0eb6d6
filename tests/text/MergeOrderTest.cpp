// The merge of logs by their times against the real `sort -m -s -k1,2` on copies of the logs
// whose every line starts with the time the generator gave it; the compact order kept of it
// (rows to file lines and back, across checkpoints and chunks); the row of a time; rotated
// parts found and merged as one log.
#include "diag/UDebugHelper.h"
#include "tests/support/UTestFiles.h"
#include "text/UFileAccess.h"
#include "text/ULineIndex.h"
#include "text/UMergeOrder.h"
#include "text/UReadControl.h"
#include "text/URotatedParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 2026-06-01 00:00:00 UTC.
constexpr std::int64_t June1 = std::int64_t{1780272000} * 1000;
// Every file's modification time, in the year of the syslog lines: 2026-12-01.
constexpr std::time_t Modified = 1796083200;

std::string CivilTime(std::int64_t milliseconds, char separator) {
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d.%03d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, separator, parts.tm_hour, parts.tm_min,
                  parts.tm_sec, static_cast<int>(milliseconds % 1000));
    return text;
}

std::string SyslogTime(std::int64_t milliseconds) {
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", Months[parts.tm_mon], parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

enum class TForm { IsoSpace, IsoT, Syslog, NoTimes };

struct TFileShape {
    TForm Form = TForm::IsoSpace;
    int Lines = 200;
    // Lines in a hundred without a time of their own (continuations, stack traces).
    int UntimedPercent = 20;
    // The clock is set back an hour halfway.
    bool GoesBack = false;
};

struct TMergeCase {
    const char* Name;
    std::vector<TFileShape> Files;
};

// A generated log: its lines and, for each, the time the merge is to give it (its own or the
// one carried from above; none before the file's first time).
struct TGeneratedLog {
    std::string Path;
    std::vector<std::string> Lines;
    std::vector<std::optional<std::int64_t>> Times;
};

void SetModified(const std::string& path) {
    namespace fs = std::filesystem;
    const auto since = std::chrono::system_clock::from_time_t(Modified);
    fs::last_write_time(path, fs::file_time_type::clock::now() +
                                  (since - std::chrono::system_clock::now()));
}

// Times rise by 0, 0.5 or 1 s a line (whole seconds for syslog), from close starts, so that
// files share times often.
TGeneratedLog MakeLog(const std::string& path, const TFileShape& shape, int fileNumber,
                      std::mt19937& random) {
    TGeneratedLog log{path, {}, {}};
    std::int64_t time = June1 + static_cast<std::int64_t>(random() % 4) * 1000;
    std::optional<std::int64_t> carried;
    const std::int64_t steps[] = {0, 0, 500, 1000, 1000};
    std::string bytes;
    for (int line = 1; line <= shape.Lines; ++line) {
        std::string text;
        const bool untimed =
            shape.Form == TForm::NoTimes || static_cast<int>(random() % 100) < shape.UntimedPercent;
        if (shape.GoesBack && line == shape.Lines / 2)
            time -= 3'600'000;
        std::int64_t step = steps[random() % 5];
        if (shape.Form == TForm::Syslog)
            step = step / 1000 * 1000;
        time += step;
        const std::string tail =
            " file " + std::to_string(fileNumber) + " line " + std::to_string(line);
        if (untimed) {
            text = "    continued" + tail;
        } else {
            carried = time;
            switch (shape.Form) {
            case TForm::IsoSpace:
                text = CivilTime(time, ' ') + " INFO" + tail;
                break;
            case TForm::IsoT:
                text = CivilTime(time, 'T') + " WARN" + tail;
                break;
            case TForm::Syslog:
                text = SyslogTime(time) + " host app[7]:" + tail;
                break;
            case TForm::NoTimes:
                break;
            }
        }
        log.Lines.push_back(text);
        log.Times.push_back(carried);
        bytes += text + "\n";
    }
    WriteFileBytes(path, bytes);
    SetModified(path);
    return log;
}

struct TRow {
    int File = -1;
    std::int64_t Line = 0;
    std::string Text;
    bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRow& row) {
    return out << row.File << ":" << row.Line << ":" << row.Text;
}

// What `sort -m -s -k1,2` makes of the logs once every line is led by its time (a fixed
// width, so that text order is time order; lines before any time lead with zeros), the file
// and the line: the rows as a stable merge by time gives them.
std::vector<TRow> RowsBySort(const TTempDir& dir, const std::vector<TGeneratedLog>& logs) {
    std::string command = "LC_ALL=C sort -m -s -k1,2";
    for (std::size_t file = 0; file < logs.size(); ++file) {
        std::string led;
        for (std::size_t line = 0; line < logs[file].Lines.size(); ++line) {
            const auto& time = logs[file].Times[line];
            led += (time ? CivilTime(*time, ' ') : std::string("0000-00-00 00:00:00.000")) + " " +
                   std::to_string(file) + ":" + std::to_string(line + 1) + "\t" +
                   logs[file].Lines[line] + "\n";
        }
        const std::string ledPath = dir.File("led" + std::to_string(file));
        WriteFileBytes(ledPath, led);
        command += " " + ledPath;
    }
    const std::string outPath = dir.File("sorted");
    command += " > " + outPath;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<TRow> rows;
    std::istringstream sorted(ReadFileBytes(outPath));
    for (std::string line; std::getline(sorted, line);) {
        const std::size_t colon = line.find(':', 24);
        const std::size_t tab = line.find('\t', colon);
        rows.push_back(TRow{std::stoi(line.substr(24, colon - 24)),
                            std::stoll(line.substr(colon + 1, tab - colon - 1)),
                            line.substr(tab + 1)});
    }
    return rows;
}

std::vector<std::string> PathsOf(const std::vector<TGeneratedLog>& logs) {
    std::vector<std::string> paths;
    for (const TGeneratedLog& log : logs)
        paths.push_back(log.Path);
    return paths;
}

std::vector<TRow> RowsByWalk(const std::vector<TMergeInput>& inputs) {
    TMergeWalk walk(inputs);
    std::vector<TRow> rows;
    while (walk.Next())
        rows.push_back(TRow{walk.File(), walk.Line(), std::string(walk.Text())});
    return rows;
}

std::vector<TGeneratedLog> MakeLogs(const TTempDir& dir, const TMergeCase& test) {
    std::mt19937 random(17);
    std::vector<TGeneratedLog> logs;
    for (std::size_t i = 0; i < test.Files.size(); ++i)
        logs.push_back(MakeLog(dir.File("log" + std::to_string(i)), test.Files[i],
                               static_cast<int>(i), random));
    return logs;
}

const TMergeCase MergeCases[] = {
    {"equal times across files, continuation lines",
     {{TForm::IsoSpace, 300, 20}, {TForm::IsoSpace, 250, 30}, {TForm::IsoSpace, 280, 10}}},
    {"ISO with T and with a space", {{TForm::IsoT, 300, 15}, {TForm::IsoSpace, 300, 15}}},
    {"syslog mixed with ISO",
     {{TForm::Syslog, 300, 10}, {TForm::IsoSpace, 300, 20}, {TForm::Syslog, 200, 0}}},
    {"a file with no times at all", {{TForm::IsoSpace, 200, 20}, {TForm::NoTimes, 50, 100}}},
    {"an empty file", {{TForm::IsoSpace, 0, 0}, {TForm::IsoSpace, 200, 20}, {TForm::IsoSpace, 0}}},
    {"one file", {{TForm::IsoSpace, 300, 25}}},
    {"a file whose times go back", {{TForm::IsoSpace, 400, 10, true}, {TForm::IsoSpace, 300, 10}}},
    {"rows over many checkpoints",
     {{TForm::IsoSpace, 12000, 5},
      {TForm::IsoT, 9000, 40},
      {TForm::NoTimes, 3000, 100},
      {TForm::Syslog, 10000, 0}}},
};

TEST(MergeWalk, MergesAsStableSortByTimeDoes) {
    for (const TMergeCase& test : MergeCases) {
        SCOPED_TRACE(test.Name);
        TTempDir dir;
        const std::vector<TGeneratedLog> logs = MakeLogs(dir, test);
        const std::vector<TRow> expected = RowsBySort(dir, logs);
        const std::vector<TRow> merged = RowsByWalk(MergeInputsOf(PathsOf(logs)));
        ASSERT_EQ(merged.size(), expected.size());
        const auto differ = std::mismatch(merged.begin(), merged.end(), expected.begin());
        EXPECT_TRUE(differ.first == merged.end())
            << "row " << (differ.first - merged.begin()) << ": " << *differ.first << " instead of "
            << *differ.second;
    }
}

// The window's program keeps the debug log on the global logger, and a merge's readers all
// open their files (each logging as it does) at once: the merge comes out whole, again and
// again, and the log stays readable.
TEST(MergeWalk, ReadersOfManyFilesStartAtOnceWithTheDebugLogKept) {
    TTempDir dir;
    const TMergeCase test{"many small files",
                          std::vector<TFileShape>(16, {TForm::IsoSpace, 40, 10})};
    const std::vector<TGeneratedLog> logs = MakeLogs(dir, test);
    const std::vector<TRow> expected = RowsBySort(dir, logs);
    const std::vector<TMergeInput> inputs = MergeInputsOf(PathsOf(logs));
    for (int round = 0; round < 30; ++round)
        ASSERT_EQ(RowsByWalk(inputs), expected) << "round " << round;
    EXPECT_NE(TDebugHelper::GetLog().find("BlockTextReader EncodingName"), std::string::npos);
}

TEST(MergeWalk, ReadsCompressedFilesAsTheirText) {
    TTempDir dir;
    WriteFileBytes(dir.File("a.log"), "2026-06-01 00:00:01 a1\n2026-06-01 00:00:03 a2\n");
    WriteFileBytes(dir.File("b.log"), "2026-06-01 00:00:02 b1\n  at b\n2026-06-01 00:00:04 b2\n");
    ASSERT_EQ(std::system(("gzip -n " + dir.File("b.log")).c_str()), 0);
    const std::vector<TRow> expected = {{0, 1, "2026-06-01 00:00:01 a1"},
                                        {1, 1, "2026-06-01 00:00:02 b1"},
                                        {1, 2, "  at b"},
                                        {0, 2, "2026-06-01 00:00:03 a2"},
                                        {1, 3, "2026-06-01 00:00:04 b2"}};
    EXPECT_EQ(RowsByWalk(MergeInputsOf({dir.File("a.log"), dir.File("b.log.gz")})), expected);
}

TEST(MergeWalk, RefusesAMissingFileAndTooManyFiles) {
    TTempDir dir;
    WriteFileBytes(dir.File("a.log"), "2026-06-01 00:00:01 a\n");
    EXPECT_THROW(TMergeWalk(MergeInputsOf({dir.File("a.log"), dir.File("missing.log")})),
                 EFileOpenError);
    EXPECT_THROW(TMergeWalk(MergeInputsOf(std::vector<std::string>(65, dir.File("a.log")))),
                 std::invalid_argument);
    EXPECT_THROW(TMergeWalk(std::vector<TMergeInput>{}), std::invalid_argument);
}

// A file cut short while it is merged (read block by block, being over the reader's
// in-memory limit): the reader thread's error comes out of Next, after the rows read before.
TEST(MergeWalk, RaisesAReadErrorOfAFileCutShortWhileItIsRead) {
    TTempDir dir;
    const std::string big = dir.File("big.log");
    WriteLogLikeFile(big, std::int64_t{120} << 20,
                     [](std::int64_t line) { return CivilTime(June1 + line * 1000, ' '); });
    WriteFileBytes(dir.File("small.log"), "2026-06-01 00:00:00.500 small\n");
    TMergeWalk walk(MergeInputsOf({big, dir.File("small.log")}));
    for (int row = 0; row < 1000; ++row)
        ASSERT_TRUE(walk.Next());
    std::filesystem::resize_file(big, std::int64_t{8} << 20);
    std::int64_t rows = 1000;
    const auto readToTheEnd = [&] {
        while (walk.Next())
            ++rows;
    };
    EXPECT_THROW(readToTheEnd(), EFileReadError);
    EXPECT_LT(rows, 100000);
}

// For each row, the lines of each file on the rows before it.
std::vector<std::vector<std::int64_t>> LinesBeforeEachRow(const std::vector<TRow>& rows,
                                                          std::size_t files) {
    std::vector<std::vector<std::int64_t>> before;
    std::vector<std::int64_t> counts(files, 0);
    for (const TRow& row : rows) {
        before.push_back(counts);
        ++counts[static_cast<std::size_t>(row.File)];
    }
    before.push_back(counts);
    return before;
}

// Rows and file lines both ways, at rows picked at random and at the ends, as the order is
// built in pieces of uneven sizes.
void ExpectPlacesBothWays(const TMergeOrder& order, const std::vector<TRow>& rows,
                          const std::vector<std::vector<std::int64_t>>& linesBefore,
                          std::mt19937& random) {
    const auto count = static_cast<std::int64_t>(order.RowCount());
    std::vector<std::int64_t> picks = {0, count - 1};
    for (int i = 0; i < 300; ++i)
        picks.push_back(static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(count)));
    std::vector<std::int64_t> before(order.FileCount());
    for (const std::int64_t row : picks) {
        const TMergePlace place = order.PlaceOfRow(row);
        ASSERT_EQ(place, (TMergePlace{rows[row].File, rows[row].Line})) << "row " << row;
        ASSERT_EQ(order.RowOfPlace(place), row) << "row " << row;
        order.LinesBeforeRow(row, before);
        ASSERT_EQ(before, linesBefore[row]) << "row " << row;
    }
    order.LinesBeforeRow(count, before);
    ASSERT_EQ(before, linesBefore[count]);
}

TEST(MergeOrder, MapsRowsAndFileLinesBothWaysWhileItGrows) {
    const TMergeCase& test = MergeCases[std::size(MergeCases) - 1];
    TTempDir dir;
    const std::vector<TGeneratedLog> logs = MakeLogs(dir, test);
    const std::vector<TRow> rows = RowsByWalk(MergeInputsOf(PathsOf(logs)));
    const auto linesBefore = LinesBeforeEachRow(rows, logs.size());
    TMergeWalk walk(MergeInputsOf(PathsOf(logs)));
    TMergeOrder order(walk.FileCount());
    std::mt19937 random(5);
    bool ended = ExtendMergeOrder(walk, order, FirstMergePieceRows);
    while (!ended) {
        ASSERT_FALSE(order.Complete());
        ExpectPlacesBothWays(order, rows, linesBefore, random);
        ended = ExtendMergeOrder(walk, order, 1 + random() % 9000);
    }
    EXPECT_TRUE(order.Complete());
    ASSERT_EQ(order.RowCount(), static_cast<std::int64_t>(rows.size()));
    ExpectPlacesBothWays(order, rows, linesBefore, random);
    for (std::size_t file = 0; file < logs.size(); ++file) {
        const auto lines = static_cast<std::int64_t>(logs[file].Lines.size());
        EXPECT_EQ(order.LinesOf(static_cast<int>(file)), lines);
        EXPECT_EQ(order.RowOfPlace({static_cast<int>(file), lines + 1}), -1);
    }
    EXPECT_EQ(order.PlaceOfRow(order.RowCount()), TMergePlace{});
    EXPECT_EQ(order.PlaceOfRow(-1), TMergePlace{});
}

// Runs of every size a varint takes (1 to 2^40 lines), side by side in one file and across
// files, more of them than one chunk of runs holds, against their plain sums.
TEST(MergeOrder, KeepsRunsOfAnyLengthAcrossChunks) {
    constexpr int Files = 64;
    TMergeOrder order(Files);
    std::mt19937_64 random(11);
    struct TModelRun {
        int File;
        std::int64_t FirstRow;
        std::int64_t FirstLine; // 1-based
        std::int64_t Count;
    };
    std::vector<TModelRun> model;
    std::vector<std::int64_t> lines(Files, 0);
    std::int64_t rows = 0;
    for (int i = 0; i < 1'200'000; ++i) {
        const int file = static_cast<int>(random() % Files);
        const int kind = static_cast<int>(random() % 100);
        const std::int64_t count = kind < 90   ? 1
                                   : kind < 98 ? 1 + static_cast<std::int64_t>(random() % 5000)
                                               : std::int64_t{1} << (random() % 41);
        order.Append(file, count);
        if (!model.empty() && model.back().File == file)
            model.back().Count += count;
        else
            model.push_back({file, rows, lines[file] + 1, count});
        rows += count;
        lines[file] += count;
    }
    ASSERT_GT(order.MemoryBytes(), std::size_t{1} << 20) << "the runs fill more than one chunk";
    ASSERT_EQ(order.RowCount(), rows);
    for (int i = 0; i < 20000; ++i) {
        const TModelRun& run = model[random() % model.size()];
        const std::int64_t into = static_cast<std::int64_t>(random() % run.Count);
        const TMergePlace place{run.File, run.FirstLine + into};
        ASSERT_EQ(order.PlaceOfRow(run.FirstRow + into), place);
        ASSERT_EQ(order.RowOfPlace(place), run.FirstRow + into);
    }
    for (int file = 0; file < Files; ++file)
        EXPECT_EQ(order.LinesOf(file), lines[file]);
}

TEST(MergeOrder, StopsWhenCancelledKeepingThePiecesDone) {
    TTempDir dir;
    std::mt19937 random(3);
    const TGeneratedLog log = MakeLog(dir.File("a.log"), {TForm::IsoSpace, 200'000, 0}, 0, random);
    TMergeWalk walk(MergeInputsOf({log.Path}));
    TMergeOrder order(1);
    std::atomic<bool> cancel{false};
    std::vector<std::int64_t> reports;
    EXPECT_THROW(ComputeMergeOrder(walk, order, &cancel,
                                   [&](std::int64_t done) {
                                       reports.push_back(done);
                                       if (reports.size() == 2)
                                           cancel = true;
                                   }),
                 EReadCancelled);
    EXPECT_EQ(reports, (std::vector<std::int64_t>{MergePieceRows, 2 * MergePieceRows}));
    EXPECT_EQ(order.RowCount(), 2 * MergePieceRows);
    EXPECT_FALSE(order.Complete());
    ComputeMergeOrder(walk, order, nullptr);
    EXPECT_TRUE(order.Complete());
    EXPECT_EQ(order.RowCount(), 200'000);
}

// The row of a time by bisection in each file, against the rows of the merge whose time is
// earlier, for times before, between, on and after the lines'.
TEST(MergedRowAtTime, CountsTheRowsBeforeTheTime) {
    TTempDir dir;
    const TMergeCase test{"sorted logs",
                          {{TForm::IsoSpace, 6000, 20},
                           {TForm::Syslog, 4000, 10},
                           {TForm::NoTimes, 30, 100},
                           {TForm::IsoT, 5000, 30}}};
    const std::vector<TGeneratedLog> logs = MakeLogs(dir, test);
    TMergeWalk walk(MergeInputsOf(PathsOf(logs)));
    std::vector<TTimedFile> files;
    for (std::size_t file = 0; file < logs.size(); ++file)
        files.push_back(TTimedFile{logs[file].Path, walk.ParserOf(static_cast<int>(file)),
                                   TLineIndexScan::Build(logs[file].Path, 1)});
    std::vector<std::optional<std::int64_t>> rowTimes;
    while (walk.Next())
        rowTimes.push_back(logs[walk.File()].Times[walk.Line() - 1]);
    std::mt19937 random(23);
    std::vector<std::int64_t> targets = {June1 - 1000, June1, June1 + 2'500, June1 + 99'000'000};
    for (int i = 0; i < 40; ++i)
        targets.push_back(June1 + static_cast<std::int64_t>(random() % 3'500'000));
    for (const std::int64_t target : targets) {
        const auto before = std::count_if(rowTimes.begin(), rowTimes.end(), [&](const auto& time) {
            return !time || *time < target;
        });
        EXPECT_EQ(MergedRowAtTime(files, target), before) << CivilTime(target, ' ');
    }
}

// A stretch of rows from a time, before the rows from the start get there: its rows are those
// the whole merge has there, both ways, with their numbers; once the rows from the start
// reach it, it is joined and the merge goes on from it to the same end. One stretch set at a
// wrong row is dropped and the merge comes out right all the same. Rotated parts included.
TEST(MergeOrder, AStretchFromATimeHasTheRowsOfTheWholeMergeAndIsJoined) {
    TTempDir dir;
    const TMergeCase test{"sorted logs",
                          {{TForm::IsoSpace, 9000, 20},
                           {TForm::Syslog, 6000, 10},
                           {TForm::NoTimes, 30, 100},
                           {TForm::IsoT, 7000, 30}}};
    std::vector<TGeneratedLog> logs = MakeLogs(dir, test);
    // The first log rotated: its first 4,000 lines in a part of their own, oldest first.
    std::string older, newer;
    for (std::size_t line = 0; line < logs[0].Lines.size(); ++line)
        (line < 4000 ? older : newer) += logs[0].Lines[line] + "\n";
    WriteFileBytes(dir.File("app.log.1"), older);
    WriteFileBytes(dir.File("app.log"), newer);
    std::vector<TMergeInput> inputs = {{{dir.File("app.log.1"), dir.File("app.log")}}};
    for (std::size_t file = 1; file < logs.size(); ++file)
        inputs.push_back({{logs[file].Path}});
    const std::vector<TRow> rows = RowsByWalk(inputs);
    const auto linesBefore = LinesBeforeEachRow(rows, 5);
    const auto total = static_cast<std::int64_t>(rows.size());

    TMergeWalk probe(inputs);
    std::vector<TTimedFile> files;
    std::vector<TLineTimeParser> parsers;
    for (int file = 0; file < 5; ++file) {
        files.push_back(TTimedFile{probe.FileName(file), probe.ParserOf(file),
                                   TLineIndexScan::Build(probe.FileName(file), 1), file == 1});
        parsers.push_back(probe.ParserOf(file));
    }
    auto walkFrom = [&](const std::vector<std::int64_t>& before) {
        std::vector<TMergeStart> starts;
        for (std::size_t file = 0; file < files.size(); ++file) {
            const TLineIndex& index = *files[file].Index;
            starts.push_back(
                before[file] < index.LineCount()
                    ? TMergeStart{before[file], index.LineStartOffset(before[file] + 1)}
                    : TMergeStart{before[file], -1});
        }
        return std::make_unique<TMergeWalk>(inputs, parsers, starts);
    };

    std::mt19937 random(29);
    // In the first part, in the second, near the end, and past the last line.
    for (const std::int64_t target :
         {June1 + 1'500'000, June1 + 3'000'000, June1 + 4'400'000, June1 + 99'000'000}) {
        SCOPED_TRACE(CivilTime(target, ' '));
        const std::vector<std::int64_t> before = LinesBeforeTimeInEach(files, target);
        std::int64_t row = 0;
        for (const std::int64_t lines : before)
            row += lines;
        ASSERT_EQ(row, MergedRowAtTime(files, target));
        ASSERT_EQ(before, linesBefore[static_cast<std::size_t>(row)]);

        TMergeOrder order(5);
        TMergeWalks walks{std::make_unique<TMergeWalk>(inputs), walkFrom(before)};
        ExtendMergeOrder(*walks.Rows, order, FirstMergePieceRows);
        order.StartStretch(row, before);
        ExtendMergeOrder(*walks.Stretch, order, 3000, true);
        const std::optional<TMergeOrder::TStretch> stretch = order.Stretch();
        ASSERT_TRUE(stretch);
        EXPECT_EQ(stretch->FirstRow, row);
        EXPECT_EQ(stretch->Rows, std::min<std::int64_t>(3000, total - row));
        EXPECT_EQ(stretch->Complete, row + 3000 >= total);
        std::vector<std::int64_t> lines(5);
        for (std::int64_t at = row; at < row + stretch->Rows; at += 1 + random() % 40) {
            const TMergePlace place = order.PlaceOfRow(at);
            ASSERT_EQ(place, (TMergePlace{rows[at].File, rows[at].Line})) << "row " << at;
            ASSERT_EQ(order.RowOfPlace(place), at);
            order.LinesBeforeRow(at, lines);
            ASSERT_EQ(lines, linesBefore[static_cast<std::size_t>(at)]);
        }
        // Between the rows from the start and the stretch: nothing yet.
        if (row > FirstMergePieceRows) {
            EXPECT_EQ(order.PlaceOfRow(row - 1), TMergePlace{});
            EXPECT_EQ(order.RowOfPlace({rows[row - 1].File, rows[row - 1].Line}), -1);
        }
        EXPECT_EQ(order.RowCount(), std::min<std::int64_t>(FirstMergePieceRows, total));

        ComputeMergeOrder(walks, order, nullptr);
        EXPECT_TRUE(order.Complete());
        EXPECT_FALSE(order.Stretch());
        ASSERT_EQ(order.RowCount(), total);
        ExpectPlacesBothWays(order, rows, linesBefore, random);
    }

    // A stretch set one row off: its lines do not follow the rows before it, so it goes.
    const std::vector<std::int64_t> before = LinesBeforeTimeInEach(files, June1 + 2'000'000);
    std::int64_t row = 0;
    for (const std::int64_t lines : before)
        row += lines;
    TMergeOrder order(5);
    TMergeWalks walks{std::make_unique<TMergeWalk>(inputs), walkFrom(before)};
    order.StartStretch(row + 1, before);
    ExtendMergeOrder(*walks.Stretch, order, 100, true);
    ComputeMergeOrder(walks, order, nullptr);
    EXPECT_FALSE(order.Stretch());
    ASSERT_EQ(order.RowCount(), total);
    ExpectPlacesBothWays(order, rows, linesBefore, random);
}

TEST(RotatedParts, FindsThePartsOldestFirst) {
    TTempDir dir;
    for (const char* name : {"app.log", "app.log.1", "app.log.2.gz", "app.log.3.bz2", "app.log.4",
                             "app.log.4.gz", "app.log.10.zst", "app.log.old", "app.log.02",
                             "app.log.5.tar", "app.logx.1", "other.log.1"})
        WriteFileBytes(dir.File(name), "x\n");
    std::filesystem::create_directory(dir.File("app.log.6"));
    const std::vector<std::string> expected = {dir.File("app.log.10.zst"), dir.File("app.log.4"),
                                               dir.File("app.log.3.bz2"),  dir.File("app.log.2.gz"),
                                               dir.File("app.log.1"),      dir.File("app.log")};
    EXPECT_EQ(RotatedPartsOf(dir.File("app.log")), expected);
    // The log itself gone: its parts; nothing at all: the log, to fail when opened.
    std::filesystem::remove(dir.File("app.log"));
    EXPECT_EQ(RotatedPartsOf(dir.File("app.log")),
              std::vector<std::string>(expected.begin(), expected.end() - 1));
    EXPECT_EQ(RotatedPartsOf(dir.File("none.log")), std::vector<std::string>{dir.File("none.log")});
}

TEST(RotatedParts, MergeAsOneLogWhoseLinesCarryTimesAcrossParts) {
    TTempDir dir;
    WriteFileBytes(dir.File("app.log.2"), "2026-06-01 00:00:01 old\n");
    WriteFileBytes(dir.File("app.log.1"), "2026-06-01 00:00:05 mid\n  trace\n");
    ASSERT_EQ(std::system(("gzip -n " + dir.File("app.log.2")).c_str()), 0);
    // A rotation in the middle of a stack trace: the new part starts with its last lines.
    WriteFileBytes(dir.File("app.log"), "  trace end\n2026-06-01 00:00:09 new\n");
    WriteFileBytes(dir.File("web.log"), "2026-06-01 00:00:03 web\n2026-06-01 00:00:07 web\n");
    const std::vector<TMergeInput> inputs = {{RotatedPartsOf(dir.File("app.log"))},
                                             {{dir.File("web.log")}}};
    const std::vector<TRow> expected = {{0, 1, "2026-06-01 00:00:01 old"},
                                        {3, 1, "2026-06-01 00:00:03 web"},
                                        {1, 1, "2026-06-01 00:00:05 mid"},
                                        {1, 2, "  trace"},
                                        {2, 1, "  trace end"},
                                        {3, 2, "2026-06-01 00:00:07 web"},
                                        {2, 2, "2026-06-01 00:00:09 new"}};
    EXPECT_EQ(RowsByWalk(inputs), expected);
    TMergeWalk walk(inputs);
    EXPECT_EQ(walk.FileCount(), 4u);
    EXPECT_EQ(walk.InputOf(2), 0);
    EXPECT_EQ(walk.InputOf(3), 1);
    EXPECT_EQ(walk.FileName(0), dir.File("app.log.2.gz"));
}

} // namespace
