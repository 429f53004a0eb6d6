// The filter of a merged view: one set of rules run by each file's own filter, the rows whose
// lines pass made in row order as the scans and the merge go on, and the filtered rows as a
// line source numbered with each file's own lines.
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UMergedFilter.h"
#include "doc/UMergedLines.h"
#include "tests/doc/UMergedLogs.h"
#include "tests/support/UTestFiles.h"
#include "text/UTextSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MergedFilter : public TMergedDocumentsTest {
protected:
    std::vector<TDocument*> OpenLogs(const std::vector<std::string>& texts) {
        return Open(WriteTexts(texts));
    }
};

// The first LineCount() bits of a set, as text ("0110…").
std::string Bits(const TLineSet& set) {
    std::string bits;
    for (std::int64_t line = 1; line <= set.LineCount(); ++line)
        bits += set.Contains(line) ? '1' : '0';
    return bits;
}

TFilterRules ShowRule(const std::string& pattern) {
    TFilterRules rules;
    rules.Rules.push_back({TSearchRequest{pattern}, TFilterKind::Show, true});
    return rules;
}

} // namespace

// A Show rule set while only the first screen is merged: each look at the rows is a prefix
// of the rows whose text has the word, and they end as all of them; the filtered rows show
// those lines with their own files' line numbers.
TEST_F(MergedFilter, KeepsTheRowsWhoseLinesPassInEveryFileAsTheMergeGoesOn) {
    TMergedLines merged(
        OpenLogs({MakeMergeLog(120000, 1), MakeMergeLog(80000, 2), MakeMergeLog(100000, 3)}));
    TMergedFilter filter(merged);
    std::vector<std::string> looks;
    QObject::connect(&filter, &TMergedFilter::RowsChanged,
                     [&] { looks.push_back(Bits(filter.Rows())); });
    filter.SetRules(ShowRule("needle"));
    EXPECT_TRUE(filter.Active());
    EXPECT_TRUE(filter.Scanning());
    bool mergedAll = false;
    QObject::connect(&merged, &TMergedLines::Finished, [&] { mergedAll = true; });
    merged.Start();
    ASSERT_TRUE(WaitUntil([&] {
        return mergedAll && !filter.Scanning() &&
               filter.Rows().LineCount() == static_cast<std::int64_t>(merged.Count());
    }));
    std::string expected;
    for (std::size_t row = 0; row < merged.Count(); ++row)
        expected += merged.Line(row).find("needle") != std::string_view::npos ? '1' : '0';
    EXPECT_EQ(Bits(filter.Rows()), expected);
    ASSERT_GE(looks.size(), 2u);
    for (const std::string& look : looks)
        ASSERT_EQ(look, expected.substr(0, look.size())) << "a look of " << look.size() << " rows";
    EXPECT_TRUE(filter.Error().isEmpty());
    EXPECT_EQ(filter.Percent(), 100);

    TMergedFilteredLines shown(merged);
    shown.SetRows(filter.Rows());
    ASSERT_EQ(shown.Count(), static_cast<std::size_t>(filter.Rows().Size()));
    for (std::size_t row = 0; row < shown.Count(); row += 997) {
        const std::int64_t mergedRow = shown.MergedRowOf(row);
        EXPECT_EQ(shown.Line(row), merged.Line(static_cast<std::size_t>(mergedRow)));
        EXPECT_NE(shown.Line(row).find("needle"), std::string_view::npos);
        EXPECT_EQ(shown.FileLineOf(row), merged.FileLineOf(static_cast<std::size_t>(mergedRow)));
        EXPECT_EQ(shown.RowOfMergedRow(mergedRow), row);
    }
    // Bytes of text: the rows' own for a few, a bound of the merged rows between for many.
    std::uint64_t few = 0;
    for (std::size_t row = 100; row <= 300; ++row)
        few += shown.Line(row).size();
    EXPECT_GE(shown.TextBytes(100, 300), few);
    EXPECT_LE(shown.TextBytes(100, 300), few + 201); // one LF per row at most
    std::uint64_t all = 0;
    for (std::size_t row = 0; row < shown.Count(); ++row)
        all += shown.Line(row).size();
    EXPECT_GE(shown.TextBytes(0, shown.Count() - 1), all);
    EXPECT_LE(shown.TextBytes(0, shown.Count() - 1), merged.TextBytes(0, merged.Count() - 1));
    EXPECT_EQ(shown.LargestFileLine(), 120000);
    EXPECT_EQ(shown.MergedRowOf(shown.Count()), -1);
    // A row left out is shown by the next one that passes.
    const std::int64_t left = shown.MergedRowOf(10) - 1;
    ASSERT_NE(expected[static_cast<std::size_t>(left)], '1');
    EXPECT_EQ(shown.RowOfMergedRow(left), 10u);
    // Find keeps to each file's lines that pass.
    const TLineSet lines = filter.LinesOfFile(1);
    EXPECT_EQ(lines.LineCount(), 80000);
    EXPECT_EQ(Bits(lines), Bits(merged.Document(1).Filter().Lines()));

    // New rules start the rows again; none leaves every row.
    filter.SetRules(ShowRule("rare"));
    ASSERT_TRUE(WaitUntil([&] {
        return !filter.Scanning() &&
               filter.Rows().LineCount() == static_cast<std::int64_t>(merged.Count());
    }));
    std::string rare;
    for (std::size_t row = 0; row < merged.Count(); ++row)
        rare += merged.Line(row).find("rare") != std::string_view::npos ? '1' : '0';
    EXPECT_EQ(Bits(filter.Rows()), rare);
    filter.SetRules({});
    EXPECT_FALSE(filter.Active());
    TFilterRules bad;
    bad.Rules.push_back({TSearchRequest{"(", TPatternSyntax::Extended}, TFilterKind::Show, true});
    EXPECT_THROW(filter.SetRules(bad), EPatternError);
    EXPECT_FALSE(filter.Active()) << "the rules before stay";
}

// The levels named in any file are offered, and hiding one hides its lines (and the lines
// under them) in both files; their counts add up.
TEST_F(MergedFilter, HidesALevelInEveryFile) {
    const std::string app = "2026-06-01 00:00:01 INFO app starts\n"
                            "2026-06-01 00:00:03 DEBUG app detail\n"
                            "    at frame 1\n"
                            "2026-06-01 00:00:05 ERROR app fails\n";
    const std::string web = "2026-06-01 00:00:02 DEBUG web detail\n"
                            "2026-06-01 00:00:04 WARN web slow\n";
    TMergedLines merged(OpenLogs({app, web}));
    bool mergedAll = false;
    QObject::connect(&merged, &TMergedLines::Finished, [&] { mergedAll = true; });
    merged.Start();
    ASSERT_TRUE(WaitUntil([&] { return mergedAll; }));
    TMergedFilter filter(merged);
    int found = 0;
    QObject::connect(&filter, &TMergedFilter::LevelsFound, [&] { ++found; });
    filter.FindLevels();
    ASSERT_TRUE(WaitUntil([&] { return found == 2; }));
    EXPECT_EQ(filter.Levels(), (std::vector<TLineLevel>{TLineLevel::Error, TLineLevel::Warn,
                                                        TLineLevel::Info, TLineLevel::Debug}));
    TFilterRules rules;
    rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Debug)] = true;
    filter.SetRules(rules);
    ASSERT_TRUE(WaitUntil([&] { return !filter.Scanning() && filter.Rows().LineCount() == 6; }));
    TMergedFilteredLines shown(merged);
    shown.SetRows(filter.Rows());
    std::vector<std::string> lines;
    std::vector<std::int64_t> numbers;
    for (std::size_t row = 0; row < shown.Count(); ++row) {
        lines.emplace_back(shown.Line(row));
        numbers.push_back(shown.FileLineOf(row));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"2026-06-01 00:00:01 INFO app starts",
                                               "2026-06-01 00:00:04 WARN web slow",
                                               "2026-06-01 00:00:05 ERROR app fails"}));
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 4}));
    const auto counts = filter.LevelCounts();
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ((*counts)[static_cast<std::size_t>(TLineLevel::Debug)], 2);
    EXPECT_EQ((*counts)[static_cast<std::size_t>(TLineLevel::Info)], 1);
}
