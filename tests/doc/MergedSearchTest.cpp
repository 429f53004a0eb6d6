// Find All over the files of a merged view: each document's own search, the hits listed in
// row order as the searches and the merge go on, against the rows whose text has the word and
// against `sort -m -s -k1,2 | grep -n` of the files.
#include "doc/UDocument.h"
#include "doc/UMergedLines.h"
#include "doc/UMergedSearch.h"
#include "tests/doc/UMergedLogs.h"
#include "tests/support/UTestFiles.h"
#include "text/UTextSearch.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TListedHit {
    std::int64_t Row;
    int File;
    std::int64_t Line;
    bool operator==(const TListedHit&) const = default;
};

class MergedSearch : public TMergedDocumentsTest {
protected:
    std::vector<std::string> Paths;

    std::vector<TDocument*> OpenLogs(const std::vector<int>& lines, bool timedOnly = false) {
        Paths = WriteLogs(lines, timedOnly);
        return Open(Paths);
    }
};

std::vector<TListedHit> Listed(const TMergedSearch& search) {
    std::vector<TListedHit> hits;
    const auto results = search.Results();
    for (std::size_t i = 0; i < results->Hits->ListedCount(); ++i) {
        const TSearchHit hit = results->Hits->Hit(i);
        hits.push_back({search.RowOfHit(i), hit.File, hit.LineNumber});
    }
    return hits;
}

// The hits there are on every row of the order complete.
std::vector<TListedHit> RowsWith(const TMergedLines& merged, std::string_view word) {
    std::vector<TListedHit> rows;
    for (std::size_t row = 0; row < merged.Count(); ++row)
        if (merged.Line(row).find(word) != std::string_view::npos)
            rows.push_back(
                {static_cast<std::int64_t>(row), merged.FileOf(row), merged.FileLineOf(row)});
    return rows;
}

bool IsPrefixOf(const std::vector<TListedHit>& prefix, const std::vector<TListedHit>& all) {
    return prefix.size() <= all.size() && std::equal(prefix.begin(), prefix.end(), all.begin());
}

} // namespace

// Find All started while only the first screen is merged, looked at again and again while
// the files are searched (a long one and short ones): the list grows only at its end, each
// look a prefix of the hits of every row, and ends with all of them, many hits (placed by
// walks of the order) and a few far apart (placed one by one).
TEST_F(MergedSearch, ListsTheHitsOfEveryFileInRowOrderAsTheMergeGoesOn) {
    // The merge goes on a piece at a time, one a look of the test's, so that the rows merged
    // after the first screen come while the list is looked at, however busy the machine is.
    std::atomic<bool> pieceAllowed{false};
    TMergedLines::SetPieceGate([&pieceAllowed](const std::atomic<bool>& stop) {
        while (!stop && !pieceAllowed.exchange(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    struct TGateOff {
        ~TGateOff() { TMergedLines::SetPieceGate(nullptr); }
    } gateOff;
    TMergedLines merged(OpenLogs({400000, 30000, 50000}));
    // (Lines numbered ...7777 come once in 10,000 lines of a file.)
    for (const char* word : {"needle", "7777 "}) {
        SCOPED_TRACE(word);
        TMergedSearch search(merged);
        std::vector<std::vector<TListedHit>> looks;
        QObject::connect(&search, &TMergedSearch::Changed, [&] {
            if (search.Results())
                looks.push_back(Listed(search));
        });
        bool finished = false;
        QObject::connect(&search, &TMergedSearch::Finished, [&] { finished = true; });
        search.FindAll(std::make_shared<const TSearchPattern>(TSearchRequest{word}));
        const bool merging = !merged.Complete();
        if (merging) {
            EXPECT_EQ(merged.Count(), static_cast<std::size_t>(FirstMergePieceRows));
            merged.Start();
        }
        for (int waited = 0; !finished && waited < 120000; ++waited) {
            search.Refresh();
            QTest::qWait(1);
            pieceAllowed = true;
        }
        ASSERT_TRUE(finished);
        ASSERT_TRUE(merged.Complete());
        const std::vector<TListedHit> expected = RowsWith(merged, word);
        ASSERT_FALSE(expected.empty());
        for (const auto& look : looks)
            ASSERT_TRUE(IsPrefixOf(look, expected)) << "a look of " << look.size() << " hits";
        // The rows merged after the first screen place the hits on them as they come.
        EXPECT_TRUE(!merging || std::any_of(looks.begin(), looks.end(), [&](const auto& look) {
            return !look.empty() && look.size() < expected.size();
        })) << "the hits were listed a part at a time";
        EXPECT_EQ(Listed(search), expected);
        const auto results = search.Results();
        EXPECT_FALSE(results->Searching);
        EXPECT_FALSE(results->Stopped);
        EXPECT_EQ(results->Hits->TotalCount(), static_cast<std::int64_t>(expected.size()));
        ASSERT_EQ(results->Files.size(), 3u);
        EXPECT_EQ(results->Files[1].Path, Paths[1]);
        EXPECT_EQ(results->Files[1].Name, "log1.log");
        EXPECT_EQ(results->Files[1].Input, 1);
        EXPECT_EQ(results->FileLineCount, 400000);
    }
}

// Every line has its time: the list is what grep -n prints of the merge that sort -m -s makes
// by the date and time fields (its row numbers, its lines).
TEST_F(MergedSearch, ListsWhatGrepFindsInTheFilesMergedBySort) {
    TMergedLines merged(OpenLogs({3000, 2000, 2500}, true));
    bool merged_ = false;
    QObject::connect(&merged, &TMergedLines::Finished, [&] { merged_ = true; });
    merged.Start();
    ASSERT_TRUE(WaitUntil([&] { return merged_; }));
    TMergedSearch search(merged);
    bool finished = false;
    QObject::connect(&search, &TMergedSearch::Finished, [&] { finished = true; });
    search.FindAll(std::make_shared<const TSearchPattern>(
        TSearchRequest{"line [0-9]*7 needle", TPatternSyntax::Extended, false}));
    ASSERT_TRUE(WaitUntil([&] { return finished; }));

    const std::string out = Files.File("grep.out");
    const std::string command = "LC_ALL=C sort -m -s -k1,2 '" + Paths[0] + "' '" + Paths[1] +
                                "' '" + Paths[2] + "' | grep -nE 'line [0-9]*7 needle' > '" + out +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string listed;
    const auto results = search.Results();
    for (std::size_t i = 0; i < results->Hits->ListedCount(); ++i) {
        const std::size_t row = static_cast<std::size_t>(search.RowOfHit(i));
        listed += std::to_string(row + 1) + ":" + std::string(merged.Line(row)) + "\n";
    }
    EXPECT_GT(results->Hits->ListedCount(), 50u);
    EXPECT_EQ(listed, ReadFileBytes(out));
}

// Stop: the files' searches end, the list stays a prefix of every hit's, and a new Find All
// or Clear drops it.
TEST_F(MergedSearch, StopKeepsAPrefixAndClearForgetsTheResults) {
    TMergedLines merged(OpenLogs({200000, 150000}));
    bool merged_ = false;
    QObject::connect(&merged, &TMergedLines::Finished, [&] { merged_ = true; });
    merged.Start();
    ASSERT_TRUE(WaitUntil([&] { return merged_; }));
    const std::vector<TListedHit> expected = RowsWith(merged, "needle");
    TMergedSearch search(merged);
    bool finished = false;
    QObject::connect(&search, &TMergedSearch::Finished, [&] { finished = true; });
    search.FindAll(std::make_shared<const TSearchPattern>(TSearchRequest{"needle"}));
    search.Stop();
    EXPECT_TRUE(search.Results()->Stopped);
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_FALSE(search.Results()->Searching);
    EXPECT_TRUE(IsPrefixOf(Listed(search), expected));
    EXPECT_EQ(search.Results()->Hits->TotalCount(),
              static_cast<std::int64_t>(search.Results()->Hits->ListedCount()))
        << "a stop counts the lines listed";
    for (std::size_t file = 0; file < merged.FileCount(); ++file)
        EXPECT_FALSE(merged.Document(static_cast<int>(file)).Search().FindAllResults()->Searching);

    finished = false;
    search.Clear();
    EXPECT_TRUE(finished);
    EXPECT_EQ(search.Results(), nullptr);
    for (std::size_t file = 0; file < merged.FileCount(); ++file)
        EXPECT_EQ(merged.Document(static_cast<int>(file)).Search().FindAllResults(), nullptr);
}
