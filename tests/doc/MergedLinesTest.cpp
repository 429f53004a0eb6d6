// The merged lines of several documents without a window: the rows and their files' lines as
// the order grows on the runner, the documents' own searches mapped onto the rows (Find All,
// Find Next and Previous), line sets of the files as sets of rows, rotated parts as one input.
#include "doc/UDocument.h"
#include "doc/UDocumentSearch.h"
#include "doc/UMergedLines.h"
#include "tests/doc/UMergedLogs.h"
#include "tests/support/UTestFiles.h"
#include "text/UMergeOrder.h"
#include "text/UTextSearch.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Starts the computation of the rows and waits for its end.
bool ComputeEveryRow(TMergedLines& merged) {
    // The signal is connected before Start because a small merge emits Finished inside that call.
    // The connection is cut before returning, since merged outlives the local flag the lambda
    // writes to.
    bool finished = false;
    const QMetaObject::Connection connection =
        QObject::connect(&merged, &TMergedLines::Finished, [&] { finished = true; });
    merged.Start();
    const bool ended = WaitUntil([&] { return finished; });
    QObject::disconnect(connection);
    return ended;
}

// One row as the merge should show it: the file's index in the list of paths, the line's number in
// that file from 1, and its text.
struct TExpectedRow {
    int File;
    std::int64_t Line;
    std::string Text;
};

class MergedLines : public TMergedDocumentsTest {};

// Walks the whole merge in one go to get the rows a TMergedLines must end with, however it grows.
// Each text is copied into a string, so the result does not depend on how long the walk keeps it.
std::vector<TExpectedRow> RowsOfWalk(const std::vector<TMergeInput>& inputs) {
    TMergeWalk walk(inputs);
    std::vector<TExpectedRow> rows;
    while (walk.Next())
        rows.push_back({walk.File(), walk.Line(), std::string(walk.Text())});
    return rows;
}

// Checks 2000 randomly drawn rows against the expected ones. The fixed seed draws the same rows on
// each run for a given count. The expected list may be longer, so a partial merge is checked as a
// prefix. There must be at least one merged row, because the draw takes a remainder by Count().
void ExpectRowsShown(const TMergedLines& merged, const std::vector<TExpectedRow>& rows) {
    ASSERT_LE(merged.Count(), rows.size());
    std::mt19937 random(9);
    for (int i = 0; i < 2000; ++i) {
        const std::size_t row = random() % merged.Count();
        ASSERT_EQ(merged.FileOf(row), rows[row].File) << "row " << row;
        ASSERT_EQ(merged.FileLineOf(row), rows[row].Line) << "row " << row;
        ASSERT_EQ(merged.Line(row), rows[row].Text) << "row " << row;
        // The way back: the file and line just read from the row must lead to that same row.
        ASSERT_EQ(merged.RowOfFileLine(rows[row].File, rows[row].Line),
                  static_cast<std::int64_t>(row));
        // Trims around the current row 20 times in the 2000 draws, so later draws also read rows
        // outside the range given to Trim and must still get the right text.
        if (i % 100 == 0)
            merged.Trim(row, row + 40);
    }
}

} // namespace

TEST_F(MergedLines, ShowsTheFirstScreenAtOnceThenGrowsToEveryRow) {
    // The 0 puts a log without lines between the others. It gives no rows but still takes file
    // number 2, so rows of the last log must say 3.
    const std::vector<std::string> paths = WriteLogs({90000, 60000, 0, 70000});
    const std::vector<TExpectedRow> rows = RowsOfWalk(MergeInputsOf(paths));
    TMergedLines merged(Open(paths));
    int growths = 0;
    int changes = 0;
    QObject::connect(&merged, &TMergedLines::Grown, [&] { ++growths; });
    merged.AddLineCountHandler(this, [&] { ++changes; });
    // Counted before Start: the constructor has already merged the first piece, which is what lets
    // a view show a screen of rows at once.
    EXPECT_EQ(merged.Count(), static_cast<std::size_t>(FirstMergePieceRows));
    EXPECT_FALSE(merged.Complete());
    ExpectRowsShown(merged, rows);
    ASSERT_TRUE(ComputeEveryRow(merged));
    EXPECT_TRUE(merged.Failure().isEmpty()) << merged.Failure().toStdString();
    EXPECT_TRUE(merged.Complete());
    EXPECT_EQ(merged.Percent(), 100);
    // How many pieces the rest comes in is left open, so the check asks for at least one growth,
    // and then that line count handlers were called once for each.
    EXPECT_GE(growths, 1);
    EXPECT_EQ(changes, growths);
    ASSERT_EQ(merged.Count(), rows.size());
    ExpectRowsShown(merged, rows);
    // The index one past the last row is allowed and gives an empty text and file -1.
    EXPECT_EQ(merged.Line(rows.size()), "");
    EXPECT_EQ(merged.FileOf(rows.size()), -1);
    std::uint64_t bytes = 0;
    // Both ends count, so this sums 201 rows, the same number that bounds the line feeds TextBytes
    // may add.
    for (std::size_t row = 100; row <= 300; ++row)
        bytes += merged.Line(row).size();
    EXPECT_GE(merged.TextBytes(100, 300), bytes);
    EXPECT_LE(merged.TextBytes(100, 300), bytes + 201); // one LF per row at most
    // The handler writes to changes, which is declared after merged and so is destroyed before it.
    // Removing the handler first means merged cannot call it with the counter gone.
    merged.RemoveHandlers(this);
}

TEST_F(MergedLines, RefusesDocumentsWithoutAnIndexAndInputsOutOfOrder) {
    const std::vector<std::string> paths = WriteLogs({10, 10});
    // Built directly and not through Open, so this document has no line index yet and cannot be
    // merged.
    TDocument unindexed(paths[0]);
    EXPECT_THROW(TMergedLines({&unindexed}), std::invalid_argument);
    const std::vector<TDocument*> documents = Open(paths);
    // Three wrong lists of inputs for two documents: 0, 2 skips input 1; 1, 1 does not begin at 0;
    // and a lone 0 leaves the second document without an input.
    EXPECT_THROW(TMergedLines(documents, {0, 2}), std::invalid_argument);
    EXPECT_THROW(TMergedLines(documents, {1, 1}), std::invalid_argument);
    EXPECT_THROW(TMergedLines(documents, {0}), std::invalid_argument);
}

// Find All in each document, the hits put on their rows, against the rows whose text has the
// word: many hits (placed by a walk of the order) and few (placed one by one), while the
// order is still partial and once it is complete.
TEST_F(MergedLines, FindAllOfEachDocumentLandsOnTheRowsThatShowTheHits) {
    const std::vector<std::string> paths = WriteLogs({30000, 20000, 25000});
    TMergedLines merged(Open(paths));
    // The partial order has to be tried first, since once the rows are computed there is no way
    // back to the first screen.
    for (const bool complete : {false, true}) {
        if (complete) {
            ASSERT_TRUE(ComputeEveryRow(merged));
        }
        for (const char* word : {"needle", "rare"}) {
            SCOPED_TRACE(std::string(word) + (complete ? ", complete" : ", first screen"));
            auto pattern = std::make_shared<const TSearchPattern>(TSearchRequest{word});
            std::vector<std::shared_ptr<const TSearchResultList>> lists;
            for (std::size_t file = 0; file < merged.FileCount(); ++file) {
                TDocumentSearch& search = merged.Document(static_cast<int>(file)).Search();
                // While the order is partial, LinesShownIn gives the lines of the file that
                // already have a row, and Find All is kept to them. Once it is complete there is
                // no set and the whole file is searched.
                EXPECT_EQ(merged.LinesShownIn(static_cast<int>(file)).has_value(), !complete);
                search.FindAll(pattern, merged.LinesShownIn(static_cast<int>(file)));
                ASSERT_TRUE(WaitUntil([&] { return !search.FindAllResults()->Searching; }));
                // Lists are added in file order, because MergedHits takes a list's position as the
                // number of its file.
                lists.push_back(search.FindAllResults()->Hits);
            }
            // Built by reading each merged row, so it rises and holds a row once. The comparison
            // below therefore also checks that MergedHits returns its hits in row order.
            std::vector<std::int64_t> expected;
            for (std::size_t row = 0; row < merged.Count(); ++row)
                if (merged.Line(row).find(word) != std::string_view::npos)
                    expected.push_back(static_cast<std::int64_t>(row));
            std::vector<std::int64_t> found;
            for (const TMergedLines::TMergedHit& hit : merged.MergedHits(lists)) {
                EXPECT_EQ(hit.File, merged.FileOf(static_cast<std::size_t>(hit.Row)));
                EXPECT_EQ(hit.Hit.LineNumber, merged.FileLineOf(static_cast<std::size_t>(hit.Row)));
                found.push_back(hit.Row);
            }
            EXPECT_EQ(found, expected);
        }
    }
}

// Find Next and Previous from a caret row: each document searched from where the row puts
// it, the nearest answer chosen, against the next (or previous) row with the word, round the
// end.
TEST_F(MergedLines, FindNextAndPreviousGoToTheNearestRowWithAMatch) {
    const std::vector<std::string> paths = WriteLogs({3000, 2000, 2500});
    TMergedLines merged(Open(paths));
    ASSERT_TRUE(ComputeEveryRow(merged));
    auto pattern = std::make_shared<const TSearchPattern>(TSearchRequest{"rare"});
    std::vector<std::size_t> withWord;
    for (std::size_t row = 0; row < merged.Count(); ++row)
        if (merged.Line(row).find("rare") != std::string_view::npos)
            withWord.push_back(row);
    ASSERT_GE(withWord.size(), 3u);
    // The carets cover the first row, a row with a match, the row after it, the row after the last
    // match, from which a forward search must go round to the first, and the last row.
    const std::size_t carets[] = {0, withWord[1], withWord[1] + 1, withWord.back() + 1,
                                  merged.Count() - 1};
    for (const std::size_t caret : carets) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE("caret row " + std::to_string(caret) + (forward ? " forward" : " back"));
            // A file that reports NotFound sets answered but leaves its place here empty, and
            // NearestMatch has to choose among the others.
            std::vector<std::optional<TFoundMatch>> answers(merged.FileCount());
            for (std::size_t file = 0; file < merged.FileCount(); ++file) {
                TDocumentSearch& search = merged.Document(static_cast<int>(file)).Search();
                bool answered = false;
                QObject::connect(&search, &TDocumentSearch::Found, &merged,
                                 [&](const TFoundMatch& match) {
                                     answers[file] = match;
                                     answered = true;
                                 });
                QObject::connect(&search, &TDocumentSearch::NotFound, &merged,
                                 [&] { answered = true; });
                search.Find(pattern, merged.SearchStartIn(static_cast<int>(file), caret, 0),
                            forward, merged.LinesShownIn(static_cast<int>(file)));
                ASSERT_TRUE(WaitUntil([&] { return answered; }));
                // The lambdas refer to answered, which ends with this pass of the loop, and to
                // this caret's answers. They are disconnected here so the next search on the same
                // document cannot call them.
                QObject::disconnect(&search, nullptr, &merged, nullptr);
            }
            std::size_t expected = 0;
            if (forward) {
                // Forward takes in the caret's own row, as the search starts at its beginning.
                // With matches on rows 5, 20 and 40 and the caret on 20, forward expects 20 and
                // back expects 5.
                const auto next = std::lower_bound(withWord.begin(), withWord.end(), caret);
                expected = next != withWord.end() ? *next : withWord.front();
            } else {
                const auto next = std::lower_bound(withWord.begin(), withWord.end(), caret);
                expected = next != withWord.begin() ? *(next - 1) : withWord.back();
            }
            const auto nearest = merged.NearestMatch(answers, caret, forward);
            ASSERT_TRUE(nearest.has_value());
            EXPECT_EQ(nearest->Row, static_cast<std::int64_t>(expected));
        }
    }
}

// The rotated parts of one log read as one input beside another log; Go to Time on the rows.
TEST_F(MergedLines, RotatedPartsShareAnInputAndGoToTimeFindsTheRow) {
    // This part ends with a line that has no time, and the next part begins with one. Both belong
    // under the 00:00:04 entry, so the merge must carry that time over from one file to the next.
    WriteFileBytes(Files.File("app.log.1"),
                   "2026-06-01 00:00:01 app old\n2026-06-01 00:00:04 app old\n  trace\n");
    WriteFileBytes(Files.File("app.log"), "  trace end\n2026-06-01 00:00:06 app new\n");
    WriteFileBytes(Files.File("web.log"), "2026-06-01 00:00:02 web\n2026-06-01 00:00:05 web\n");
    std::vector<std::string> paths = {Files.File("app.log.1"), Files.File("app.log"),
                                      Files.File("web.log")};
    // Files 0 and 1 form input 0, the older part first, and web.log is input 1. File numbers still
    // tell the two parts apart.
    TMergedLines merged(Open(paths), {0, 0, 1});
    // Seven rows fit in the first piece, so the order is complete from the start, and the Finished
    // signal awaited below comes during Start itself.
    EXPECT_TRUE(merged.Complete());
    EXPECT_TRUE(ComputeEveryRow(merged)) << "done at once: Finished within Start";
    std::vector<std::string> shown;
    for (std::size_t row = 0; row < merged.Count(); ++row)
        shown.push_back(std::to_string(merged.InputOf(merged.FileOf(row))) + " " +
                        std::to_string(merged.FileOf(row)) + ":" +
                        std::to_string(merged.FileLineOf(row)) + " " +
                        std::string(merged.Line(row)));
    const std::vector<std::string> expected = {"0 0:1 2026-06-01 00:00:01 app old",
                                               "1 2:1 2026-06-01 00:00:02 web",
                                               "0 0:2 2026-06-01 00:00:04 app old",
                                               "0 0:3   trace",
                                               "0 1:1   trace end",
                                               "1 2:2 2026-06-01 00:00:05 web",
                                               "0 1:2 2026-06-01 00:00:06 app new"};
    EXPECT_EQ(shown, expected);
    // The input takes the name app.log, not that of its first part, app.log.1.
    EXPECT_EQ(merged.InputName(0), "app.log");
    EXPECT_EQ(merged.InputName(1), "web.log");
    // 2026-06-01 00:00:05 UTC: the rows before it are those up to "trace end".
    EXPECT_EQ(merged.RowAtTime(std::int64_t{1780272005} * 1000), 5);
    // Midnight is before the first entry, so the answer is row 0. The times are milliseconds, and
    // the 64-bit type keeps the product with 1000 from overflowing.
    EXPECT_EQ(merged.RowAtTime(std::int64_t{1780272000} * 1000), 0);
    // 00:01:39 is later than the last entry at 00:00:06. The answer is then 7, the number of rows,
    // which is one past the last row and has no line behind it.
    EXPECT_EQ(merged.RowAtTime(std::int64_t{1780272099} * 1000), 7);
}
