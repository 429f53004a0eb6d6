// The lines a filter shows in a whole file, context included, against grep -n -C on the same
// file and against the rules applied one line after another; whatever pieces the file is cut
// into and however many threads read them, the answer is the same; snapshots taken while the
// scan runs are a prefix of its answer.
#include "text/UFilterScan.h"

#include "tests/support/UColouredLog.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UReadControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The lines grep shows (matching or context) for its options, by its -n output.
std::set<std::int64_t> GrepShown(const std::string& path, const std::string& options,
                                 const TTempDir& dir) {
    const std::string out = dir.File("grep.out");
    RunShellCommand("LC_ALL=C.UTF-8 grep -a -n " + options + " " + ShellQuoted(path) +
                    " | grep -v '^--$' | sed 's/^\\([0-9]*\\).*/\\1/' > " + ShellQuoted(out));
    std::set<std::int64_t> lines;
    std::istringstream numbers(ReadFileBytes(out));
    for (std::int64_t number; numbers >> number;)
        lines.insert(number);
    return lines;
}

std::set<std::int64_t> Shown(const TLineSet& set) {
    std::set<std::int64_t> lines;
    for (std::int64_t row = 0; row < set.Size(); ++row)
        lines.insert(set.LineOfRow(row));
    return lines;
}

// What a scan answers, as plain numbers.
struct TAnswer {
    std::set<std::int64_t> Shown;
    std::int64_t Decided = 0; // lines in the set's count: shown or not
    std::int64_t Read = 0;
    bool operator==(const TAnswer&) const = default;
};

void PrintTo(const TAnswer& answer, std::ostream* out) {
    *out << answer.Shown.size() << " lines shown of " << answer.Decided << " decided, "
         << answer.Read << " read";
}

TAnswer AnswerOf(const TFilterScan& scan) {
    const TLineSet set = scan.Snapshot();
    return {Shown(set), set.LineCount(), scan.LinesRead()};
}

// The answer written as plainly as possible: the reader's lines one after another through one
// filter, then each line that passes shown with `context` lines on either side; the last
// lines that are neither shown after a passing line nor further than `context` from the end
// wait undecided.
TAnswer OneLineAtATime(const std::string& path, const TFilterRules& rules) {
    TLineFilter filter(rules);
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    std::vector<std::int64_t> passing;
    std::int64_t lines = 0;
    while (reader.HasNextLine()) {
        reader.NextLine();
        ++lines;
        if (filter.Passes(reader.CurrentLineView()))
            passing.push_back(lines);
    }
    const std::int64_t context = rules.ContextLines;
    TAnswer answer;
    for (const std::int64_t line : passing)
        for (std::int64_t n = std::max<std::int64_t>(1, line - context);
             n <= std::min(lines, line + context); ++n)
            answer.Shown.insert(n);
    const std::int64_t settled = passing.empty() ? 0 : std::min(lines, passing.back() + context);
    answer.Decided = lines - std::min(context, lines - settled);
    answer.Read = lines;
    return answer;
}

TFilterRules Rules(std::vector<TFilterRule> rules, int context = 0,
                   std::vector<TLineLevel> hidden = {}) {
    TFilterRules filter;
    filter.Rules = std::move(rules);
    filter.ContextLines = context;
    for (const TLineLevel level : hidden)
        filter.HiddenLevels[static_cast<std::size_t>(level)] = true;
    return filter;
}

TFilterRule Show(std::string pattern) {
    return {{std::move(pattern)}, TFilterKind::Show, true};
}

TFilterRule Hide(std::string pattern) {
    return {{std::move(pattern)}, TFilterKind::Hide, true};
}

// How a scan cuts the file: bytes of a piece and threads.
struct TPieces {
    const char* Name;
    std::int64_t Bytes;
    int Threads;
};

constexpr TPieces ManyPieces[] = {
    {"a piece a byte, 3 threads", 1, 3},
    {"pieces of 7 bytes, 8 threads", 7, 8},
    {"pieces of 300 bytes, 4 threads", 300, 4},
    {"pieces of 4 KiB, 2 threads", 4096, 2},
    {"one piece, one thread", std::int64_t{1} << 40, 1},
    {"as the program reads", TFilterScan::DefaultPieceBytes, 0},
};

TEST(FilterScan, ShowsWhatGrepShowsWithItsContext) {
    const TTempDir dir;
    const std::string path = dir.File("app.log");
    {
        std::string log;
        for (int n = 1; n <= 200000; ++n)
            log += "line " + std::to_string(n) + (n % 997 == 0 || n % 1013 < 2 ? " ERROR" : "") +
                   (n % 5 == 0 ? " heartbeat" : "") + "\n";
        WriteFileBytes(path, log);
    }
    const struct {
        const char* Name;
        TFilterKind Kind;
        int Context;
        const char* GrepOptions;
    } cases[] = {
        {"matching lines", TFilterKind::Show, 0, "-F -e ERROR"},
        {"two lines around each", TFilterKind::Show, 2, "-C 2 -F -e ERROR"},
        {"context that joins groups", TFilterKind::Show, 40, "-C 40 -F -e ERROR"},
        {"lines hidden, with context", TFilterKind::Hide, 1, "-v -C 1 -F -e heartbeat"},
    };
    for (const auto& c : cases) {
        const std::set<std::int64_t> grep = GrepShown(path, c.GrepOptions, dir);
        for (const TPieces& pieces :
             {TPieces{"pieces of 4 KiB, 5 threads", 4096, 5},
              TPieces{"as the program reads", TFilterScan::DefaultPieceBytes, 0}}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + pieces.Name);
            TFilterRules rules;
            rules.Rules = {{{c.Kind == TFilterKind::Show ? "ERROR" : "heartbeat"}, c.Kind, true}};
            rules.ContextLines = c.Context;
            TFilterScan scan(path, rules);
            scan.SetPieces(pieces.Bytes, pieces.Threads);
            scan.Run();
            const TLineSet set = scan.Snapshot();
            // Up to the context's lines trail undecided at the end: none of them is shown.
            EXPECT_GE(set.LineCount(), 200000 - c.Context);
            EXPECT_EQ(scan.LinesRead(), 200000);
            EXPECT_EQ(Shown(set), grep);
        }
    }
}

// A log with levels, whose lines without a level (stack traces) run on across many pieces,
// some pieces holding no level at all; every kind of line end, empty lines, a byte-order mark,
// bad bytes and a line longer than many pieces. Lines of a hidden level take their
// continuation lines with them wherever the pieces are cut, and context runs across pieces
// of fewer lines than it.
std::string LeveledLog(bool ascii) {
    std::mt19937 random(2027);
    const char* const levels[] = {"ERROR", "WARN", "INFO", "DEBUG", "[debug]", "level=info"};
    const char* const ends[] = {"\n", "\n", "\n", "\r\n", "\r"};
    std::string log = ascii ? "" : "\xEF\xBB\xBF";
    for (int n = 1; n <= 2500; ++n) {
        const int kind = static_cast<int>(random() % 10);
        std::string line = "2027-01-02 10:00:" + std::to_string(n % 60) + " ";
        if (kind < 6)
            line += std::string(levels[kind]) + " request " + std::to_string(n) +
                    (random() % 7 == 0 ? " timeout" : "") + (random() % 3 == 0 ? " heartbeat" : "");
        else if (kind < 9)
            line = "    at frame " + std::to_string(n); // a continuation line, no level
        else
            line.clear();
        if (!ascii && n % 401 == 0)
            line += "\xFF\xE2\x82 bad bytes";
        if (n == 1200)
            line += " DEBUG " + std::string(20000, 'x') + " timeout";
        log += line + ends[random() % std::size(ends)];
        // Long stack traces now and then, over many pieces of few bytes.
        if (random() % 50 == 0)
            for (int frame = 0; frame < 40; ++frame)
                log += "    at deep frame " + std::to_string(frame) + "\n";
    }
    return log + "last line without end";
}

std::string Utf16LE(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(FilterScan, ManyPiecesAnswerAsOneLineAtATime) {
    const TTempDir dir;
    const std::string utf8 = dir.File("leveled.log");
    WriteFileBytes(utf8, LeveledLog(false));
    const std::string utf16 = dir.File("leveled-utf16.log");
    WriteFileBytes(utf16, Utf16LE(LeveledLog(true)));
    const struct {
        const char* Name;
        TFilterRules Rules;
    } cases[] = {
        {"one Show rule", Rules({Show("ERROR")})},
        {"two Show rules with context", Rules({Show("ERROR"), Show("timeout")}, 5)},
        {"a Hide rule and a hidden level", Rules({Hide("heartbeat")}, 0, {TLineLevel::Debug})},
        {"hidden levels, a Show rule, context",
         Rules({Show("frame")}, 2, {TLineLevel::Debug, TLineLevel::Info})},
        {"context wider than many pieces",
         Rules({Show(std::string(50, 'x')), Show("last line")}, 300)},
        {"a hidden level alone, with context", Rules({}, 1, {TLineLevel::Info})},
    };
    for (const std::string& path : {utf8, utf16}) {
        for (const auto& c : cases) {
            const TAnswer expected = OneLineAtATime(path, c.Rules);
            ASSERT_GT(expected.Shown.size(), 0u) << c.Name;
            ASSERT_LT(expected.Shown.size(), static_cast<std::size_t>(expected.Read)) << c.Name;
            for (const TPieces& pieces : ManyPieces) {
                SCOPED_TRACE(path + ", " + c.Name + ", " + pieces.Name);
                TFilterScan scan(path, c.Rules);
                scan.SetPieces(pieces.Bytes, pieces.Threads);
                scan.Run();
                EXPECT_EQ(AnswerOf(scan), expected);
            }
        }
    }
}

// A followed file that grew after a line end: the scan goes on from the old end, and shows
// what a scan of the whole grown file shows, the lines of context before a line appended
// that passes included, and the level of the old last lines carried to the lines appended.
TEST(FilterScan, GoesOnFromTheOldEndAsAWholeScanWould) {
    const TTempDir dir;
    const std::string path = dir.File("grows.log");
    std::string text;
    for (int n = 1; n <= 5000; ++n)
        text += "line " + std::to_string(n) + (n % 500 == 0 ? " ERROR" : "") + "\n";
    text += "line 5001 DEBUG\n    at frame 1\n";
    std::string appended = "    at frame 2\n    at frame 3\nline 5005 ERROR\n";
    for (int n = 5006; n <= 9000; ++n)
        appended += "line " + std::to_string(n) + (n % 700 == 0 ? " ERROR" : "") + "\n";
    const struct {
        const char* Name;
        TFilterRules Rules;
        std::int64_t Shown;  // a line appended that must be shown
        std::int64_t Hidden; // one that must not
    } cases[] = {
        {"context before a line appended", Rules({Show("ERROR")}, 3), 5002, 4990},
        {"a level hidden above the old end", Rules({}, 0, {TLineLevel::Debug}), 5005, 5004},
    };
    for (const auto& c : cases) {
        for (const TPieces& pieces : ManyPieces) {
            SCOPED_TRACE(std::string(c.Name) + ", " + pieces.Name);
            WriteFileBytes(path, text);
            TFilterScan going(path, c.Rules);
            going.SetPieces(pieces.Bytes, pieces.Threads);
            going.Run();
            EXPECT_EQ(going.ReadTo(), std::ssize(text));
            AppendFileBytes(path, appended);
            going.RunFrom(std::ssize(text));
            EXPECT_EQ(going.ReadTo(), std::ssize(text + appended));
            EXPECT_EQ(AnswerOf(going), OneLineAtATime(path, c.Rules));
            EXPECT_TRUE(going.Snapshot().Contains(c.Shown));
            EXPECT_FALSE(going.Snapshot().Contains(c.Hidden));
        }
    }
}

// Marked lines pass with their context, counted by file line across a scan that goes on after
// the file grew; only when the rules show marked lines.
TEST(FilterScan, MarkedLinesPassWithTheirContextWhereverTheScanStarts) {
    const TTempDir dir;
    const std::string path = dir.File("marked.log");
    WriteFileBytes(path, LinesNumbered(1, 100));
    TFilterRules rules;
    rules.Rules = {{{"line 50"}, TFilterKind::Show, true}};
    rules.ContextLines = 1;
    rules.ShowMarked = true;
    const std::vector<std::int64_t> marked = {10, 102};
    // Whole, and in pieces of a few lines on several threads: the marks go by file line.
    for (const std::int64_t pieceBytes : {std::int64_t{0}, std::int64_t{40}}) {
        SCOPED_TRACE(pieceBytes);
        WriteFileBytes(path, LinesNumbered(1, 100));
        TFilterScan scan(path, rules, marked);
        if (pieceBytes > 0)
            scan.SetPieces(pieceBytes, 3);
        scan.Run();
        AppendFileBytes(path, LinesNumbered(101, 104));
        scan.RunFrom(static_cast<std::int64_t>(LinesNumbered(1, 100).size()));
        const std::set<std::int64_t> wanted = {9, 10, 11, 49, 50, 51, 101, 102, 103};
        EXPECT_EQ(Shown(scan.Snapshot()), wanted);
    }
    rules.ShowMarked = false;
    TFilterScan unmarked(path, rules, marked);
    unmarked.Run();
    EXPECT_EQ(Shown(unmarked.Snapshot()), (std::set<std::int64_t>{49, 50, 51}));
}

TEST(FilterScan, SnapshotsWhileItRunsArePrefixesOfItsAnswer) {
    const TTempDir dir;
    const std::string path = dir.File("big.log");
    WriteLogLikeFile(path, 64 * 1024 * 1024);
    TFilterRules rules;
    rules.Rules = {{{"INFO"}, TFilterKind::Hide, true}};
    rules.ContextLines = 3;
    for (const TPieces& pieces :
         {TPieces{"pieces of 256 KiB, 4 threads", 256 * 1024, 4},
          TPieces{"as the program reads", TFilterScan::DefaultPieceBytes, 0}}) {
        SCOPED_TRACE(pieces.Name);
        TFilterScan scan(path, rules);
        scan.SetPieces(pieces.Bytes, pieces.Threads);
        std::vector<TLineSet> snapshots;
        std::thread worker([&scan] { scan.Run(); });
        for (int n = 0; n < 200; ++n) {
            snapshots.push_back(scan.Snapshot());
            std::this_thread::yield();
        }
        worker.join();
        const TLineSet done = scan.Snapshot();
        for (const TLineSet& snapshot : snapshots) {
            ASSERT_LE(snapshot.LineCount(), done.LineCount());
            for (std::int64_t line = 1; line <= snapshot.LineCount(); line += 997)
                ASSERT_EQ(snapshot.Contains(line), done.Contains(line)) << line;
        }
    }
}

// The helper threads read under the caller's read control: their bytes count towards its
// progress, and a cancelled control stops them all.
TEST(FilterScan, EveryThreadReadsUnderTheCallersControl) {
    const TTempDir dir;
    const std::string path = dir.File("app.log");
    const std::int64_t lines = WriteLogLikeFile(path, 4 * 1024 * 1024);
    const std::int64_t size = GetFileSize(path);
    const TFilterRules rules = Rules({Show("timeout")});
    {
        TReadControl control;
        const TReadControlScope scope(control);
        TFilterScan scan(path, rules);
        scan.SetPieces(64 * 1024, 4);
        scan.Run();
        EXPECT_EQ(scan.LinesRead(), lines);
        EXPECT_GE(control.BytesRead(), size);
    }
    {
        TReadControl control;
        control.Cancel();
        const TReadControlScope scope(control);
        TFilterScan scan(path, rules);
        scan.SetPieces(64 * 1024, 4);
        EXPECT_THROW(scan.Run(), EReadCancelled);
        EXPECT_LT(control.BytesRead(), size);
    }
}

} // namespace

// The lines of each level are counted over every piece once, whatever the pieces and threads,
// and on in lines appended later.
TEST(FilterScan, CountsTheLinesOfEachLevelOverEveryPiece) {
    const TTempDir dir;
    const std::string path = dir.File("levels.log");
    auto text = [](int from, int to) {
        std::string lines;
        for (int n = from; n <= to; ++n)
            lines += "10:00 " +
                     std::string(n % 5 == 0   ? "ERROR"
                                 : n % 3 == 0 ? "DEBUG"
                                              : "INFO") +
                     " event " + std::to_string(n) + "\n" + (n % 4 == 0 ? "  at frame\n" : "");
        return lines;
    };
    TLineFilter::TLevelCounts expected{};
    for (int n = 1; n <= 600; ++n)
        ++expected[static_cast<std::size_t>(n % 5 == 0   ? TLineLevel::Error
                                            : n % 3 == 0 ? TLineLevel::Debug
                                                         : TLineLevel::Info)];
    TFilterRules rules;
    rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Debug)] = true;
    for (const std::int64_t pieceBytes : {std::int64_t{0}, std::int64_t{100}}) {
        SCOPED_TRACE(pieceBytes);
        WriteFileBytes(path, text(1, 500));
        TFilterScan scan(path, rules, {}, true);
        if (pieceBytes > 0)
            scan.SetPieces(pieceBytes, 4);
        scan.Run();
        AppendFileBytes(path, text(501, 600));
        scan.RunFrom(static_cast<std::int64_t>(text(1, 500).size()));
        EXPECT_EQ(scan.LevelCounts(), expected);
    }
    // Not asked for: nothing counted.
    TFilterScan uncounted(path, rules);
    uncounted.Run();
    EXPECT_EQ(uncounted.LevelCounts(), TLineFilter::TLevelCounts{});
}

// A coloured log filtered as a view that hides its escape sequences shows it: the lines that
// pass are those of the same log written without them, also where a sequence is cut by the end
// of a block the reader reads (4 MiB) or of a piece of the scan; the bytes as they are, when
// asked for, leave out the lines whose match the colours cut.
TEST(FilterScan, ColouredLinesPassAsTheirTextShown) {
    const TTempDir dir;
    const std::int64_t block = TBlockTextReader::BlockSize;
    const TColouredLog log = MakeColouredLog(40000, {block, 2 * block + 1000});
    ASSERT_GT(log.Coloured.size(), static_cast<std::size_t>(2 * block + 1000));
    ASSERT_EQ(log.Coloured[static_cast<std::size_t>(block) - 3], '\x1b');
    const std::string plain = dir.File("plain.log");
    const std::string coloured = dir.File("coloured.log");
    WriteFileBytes(plain, log.Plain);
    WriteFileBytes(coloured, log.Coloured);

    auto regex = [](std::string pattern, TFilterKind kind) {
        return TFilterRule{{std::move(pattern), TPatternSyntax::Extended}, kind, true};
    };
    struct TCase {
        const char* Name;
        TFilterRules Rules;
    };
    const TCase cases[] = {
        {"a text across colours", Rules({Show("WARN disk full")})},
        {"a sequence inside the match",
         Rules({regex(":[0-9]+:00 (ERROR|FATAL) ", TFilterKind::Show)})},
        {"anchored at the line's ends", Rules({regex("^2026.*full$", TFilterKind::Show)}, 1)},
        {"hidden by a rule", Rules({Hide("INFO request")})},
        {"levels named in colour, their traces with them",
         Rules({}, 0, {TLineLevel::Info, TLineLevel::Debug})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFilterRules shown = c.Rules;
        shown.WithoutEscapes = true;
        const TAnswer expected = OneLineAtATime(plain, c.Rules);
        ASSERT_GT(expected.Shown.size(), 100u);
        ASSERT_LT(expected.Shown.size(), static_cast<std::size_t>(expected.Read));
        EXPECT_EQ(OneLineAtATime(coloured, shown), expected);
        for (const std::int64_t pieceBytes : {std::int64_t{4093}, TFilterScan::DefaultPieceBytes}) {
            TFilterScan scan(coloured, shown);
            scan.SetPieces(pieceBytes, 4);
            scan.Run();
            EXPECT_EQ(AnswerOf(scan), expected) << pieceBytes << " bytes a piece";
        }
    }
    // As they are, the coloured lines do not hold the text shown.
    TFilterScan raw(coloured, Rules({Show("WARN disk full")}));
    raw.Run();
    EXPECT_TRUE(AnswerOf(raw).Shown.empty());

    EXPECT_EQ(LevelsNamedAtStart(coloured, 1 << 20, true), LevelsNamedAtStart(plain, 1 << 20));
    EXPECT_TRUE(LevelsNamedAtStart(coloured, 1 << 20, false).empty());
}
