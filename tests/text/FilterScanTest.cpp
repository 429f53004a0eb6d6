// The lines a filter shows in a whole file, context included, against grep -n -C on the same
// file; snapshots taken while the scan runs are a prefix of its answer.
#include "text/UFilterScan.h"

#include "tests/support/UTestFiles.h"

#include <gtest/gtest.h>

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
        SCOPED_TRACE(c.Name);
        TFilterRules rules;
        rules.Rules = {{{c.Kind == TFilterKind::Show ? "ERROR" : "heartbeat"}, c.Kind, true}};
        rules.ContextLines = c.Context;
        TFilterScan scan(path, rules);
        scan.Run();
        const TLineSet set = scan.Snapshot();
        // Up to the context's lines trail undecided at the end: none of them is shown.
        EXPECT_GE(set.LineCount(), 200000 - c.Context);
        EXPECT_EQ(scan.LinesRead(), 200000);
        EXPECT_EQ(Shown(set), GrepShown(path, c.GrepOptions, dir));
    }
}

// A followed file that grew after a line end: the scan goes on from the old end, and shows
// what a scan of the whole grown file shows, the lines of context before a line appended
// that passes included.
TEST(FilterScan, GoesOnFromTheOldEndAsAWholeScanWould) {
    const TTempDir dir;
    const std::string path = dir.File("grows.log");
    std::string text;
    for (int n = 1; n <= 5000; ++n)
        text += "line " + std::to_string(n) + (n % 500 == 0 ? " ERROR" : "") + "\n";
    WriteFileBytes(path, text);
    TFilterRules rules;
    rules.Rules = {{{"ERROR"}, TFilterKind::Show, true}};
    rules.ContextLines = 3;
    TFilterScan going(path, rules);
    going.Run();
    const auto oldSize = static_cast<std::int64_t>(text.size());
    AppendFileBytes(path, "line 5001 ERROR\nline 5002\nline 5003\nline 5004\nline 5005\n");
    going.RunFrom(oldSize);
    TFilterScan whole(path, rules);
    whole.Run();
    EXPECT_EQ(Shown(going.Snapshot()), Shown(whole.Snapshot()));
    EXPECT_TRUE(going.Snapshot().Contains(4998)) << "context before the line appended";
    EXPECT_EQ(going.LinesRead(), 5005);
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
    TFilterScan scan(path, rules, marked);
    scan.Run();
    AppendFileBytes(path, LinesNumbered(101, 104));
    scan.RunFrom(static_cast<std::int64_t>(LinesNumbered(1, 100).size()));
    const std::set<std::int64_t> wanted = {9, 10, 11, 49, 50, 51, 101, 102, 103};
    EXPECT_EQ(Shown(scan.Snapshot()), wanted);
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
    TFilterScan scan(path, rules);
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

} // namespace
