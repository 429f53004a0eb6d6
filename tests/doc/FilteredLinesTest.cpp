// The lines a filter shows, as rows of a view: each row the text of its file line and that
// line's number, the nearest row for a line not shown, and no row for a line the whole file's
// lines do not hold yet.
#include "doc/UFilteredLines.h"

#include "doc/UEditorLines.h"
#include "doc/UWholeFileLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UFilterScan.h"
#include "text/ULineIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TLineSet SetOf(std::int64_t lines, std::initializer_list<std::int64_t> in) {
    TLineSet set;
    for (std::int64_t line = 1; line <= lines; ++line)
        set.Append(std::find(in.begin(), in.end(), line) != in.end());
    return set;
}

TEST(FilteredLines, RowsAreTheLinesShownWithTheirOwnNumbers) {
    TEditorLines all;
    all.SetText("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n");
    TFilteredLines shown(all);
    int changes = 0;
    shown.AddLineCountHandler(&changes, [&changes] { ++changes; });
    shown.SetLines(SetOf(10, {2, 5, 9}));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(shown.Count(), 3u);
    EXPECT_EQ(shown.Line(0), "two");
    EXPECT_EQ(shown.Line(1), "five");
    EXPECT_EQ(shown.Line(2), "nine");
    EXPECT_EQ(shown.Line(3), "");
    EXPECT_EQ(shown.FileLineOf(1), 5);
    EXPECT_EQ(shown.FileLineOf(2), 9);
    // A line not shown goes to the next one shown, past the last to the last.
    EXPECT_EQ(shown.RowOfFileLine(5), 1u);
    EXPECT_EQ(shown.RowOfFileLine(6), 2u);
    EXPECT_EQ(shown.RowOfFileLine(1), 0u);
    EXPECT_EQ(shown.RowOfFileLine(10), 2u);
    EXPECT_EQ(shown.TextBytes(0, 2), all.TextBytes(1, 1) + all.TextBytes(4, 4) + all.TextBytes(8, 8));
    EXPECT_EQ(shown.LineColumns(2), 4);

    // A scan ahead of the whole file's lines (a file that grew): rows only for lines held.
    shown.SetLines(SetOf(14, {2, 12, 13}));
    EXPECT_EQ(shown.Count(), 1u);
    shown.SetLines(TLineSet());
    EXPECT_EQ(shown.Count(), 0u);
    EXPECT_EQ(shown.RowOfFileLine(3), 0u);
}

// Through a real file's index, as "Whole File" reads it: the rows' texts are the lines the
// filter scan chose.
TEST(FilteredLines, ReadsTheChosenLinesOfAFileThroughItsIndex) {
    const TTempDir dir;
    const std::string path = dir.File("app.log");
    std::string text;
    for (int n = 1; n <= 50000; ++n)
        text += "line " + std::to_string(n) + (n % 4999 == 0 ? " ERROR" : "") + "\n";
    WriteFileBytes(path, text);
    TLineIndexScan::TCallbacks callbacks;
    std::shared_ptr<const TLineIndex> index;
    callbacks.Done = [&index](std::shared_ptr<const TLineIndex> done) { index = std::move(done); };
    TLineIndexScan scan(path, std::move(callbacks));
    scan.Start();
    scan.Wait();
    ASSERT_NE(index, nullptr);
    TIndexLineStarts starts(index);
    TWholeFileLines all(path, starts);
    TFilterRules rules;
    rules.Rules = {{{"ERROR"}, TFilterKind::Show, true}};
    TFilterScan filter(path, rules);
    filter.Run();
    TFilteredLines shown(all);
    shown.SetLines(filter.Snapshot());
    ASSERT_EQ(shown.Count(), 10u);
    for (std::size_t row = 0; row < shown.Count(); ++row) {
        const std::int64_t line = 4999 * static_cast<std::int64_t>(row + 1);
        EXPECT_EQ(shown.FileLineOf(row), line);
        EXPECT_EQ(shown.Line(row), "line " + std::to_string(line) + " ERROR");
    }
}

} // namespace
