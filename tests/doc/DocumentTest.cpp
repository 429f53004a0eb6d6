// The document layer without a widget: the merge rules of missed changes, one scan shared by
// the exact count and the whole file, the encoding held per open, the search start taken
// from the window read (not from what is typed for the next one), a window that can no
// longer grow, and the two line numberings kept apart.
#include "doc/UDocument.h"
#include "doc/UDocumentSearch.h"
#include "doc/UFileChangeQueue.h"
#include "doc/UViewRow.h"
#include "doc/UWholeFileLoader.h"
#include "doc/UWindowJob.h"
#include "tests/support/UTestFiles.h"
#include "text/UFindMatch.h"
#include "text/ULineIndex.h"
#include "text/UTextSearch.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

std::string NumberedLines(int first, int last, const std::string& prefix = "line ") {
    std::string text;
    for (int i = first; i <= last; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

bool WaitIndexed(const TDocument& document) {
    for (int waited = 0; document.Indexing(); waited += 10) {
        if (waited > 120000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

class Document : public ::testing::Test {
protected:
    TTempDir Cache;
    TScopedEnv CacheEnv{"XDG_CACHE_HOME", Cache.Path()};
    TTempDir Files;
};

} // namespace

// --- changes missed while a read was under way ------------------------------------------------

TEST(FileChangeQueue, MergesChangesSoThatAShrinkOrAReplacementWinsOverGrowth) {
    const TFileStamp a{1, 100, 1, 10}, b{2, 150, 1, 10}, c{3, 40, 1, 10}, d{4, 900, 1, 11}, gone{};
    using C = TFileChange;
    const struct {
        const char* Name;
        std::vector<TQueuedChange> Pushed;
        std::optional<C> Merged; // nullopt: nothing queued
        TFileStamp Before, Now;
    } cases[] = {
        {"nothing", {}, std::nullopt, {}, {}},
        {"no change is not queued", {{C::None, a, a}}, std::nullopt, {}, {}},
        {"growth twice is growth, from the first state to the last",
         {{C::Grown, a, b}, {C::Grown, b, TFileStamp{5, 200, 1, 10}}},
         C::Grown,
         a,
         TFileStamp{5, 200, 1, 10}},
        {"truncated, then written past the old size: a shrink, not growth",
         {{C::Shrunk, a, c}, {C::Grown, c, b}},
         C::Shrunk,
         a,
         b},
        {"grown, then truncated", {{C::Grown, a, b}, {C::Shrunk, b, c}}, C::Shrunk, a, c},
        {"grown, then rotated", {{C::Grown, a, b}, {C::Replaced, b, d}}, C::Replaced, a, d},
        {"rotated, then the new file grew",
         {{C::Replaced, a, d}, {C::Grown, d, TFileStamp{6, 950, 1, 11}}},
         C::Replaced,
         a,
         TFileStamp{6, 950, 1, 11}},
        {"rewritten in place, then grown",
         {{C::Rewritten, a, a}, {C::Grown, a, b}},
         C::Rewritten,
         a,
         b},
        {"deleted last", {{C::Grown, a, b}, {C::Gone, b, gone}}, C::Gone, a, gone},
        {"deleted, then back: opened anew",
         {{C::Gone, a, gone}, {C::Back, gone, d}},
         C::Back,
         a,
         d},
        {"back, then grown: still opened anew",
         {{C::Gone, a, gone}, {C::Back, gone, d}, {C::Grown, d, TFileStamp{7, 990, 1, 11}}},
         C::Back,
         a,
         TFileStamp{7, 990, 1, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFileChangeQueue queue;
        for (const TQueuedChange& change : c.Pushed)
            queue.Push(change);
        EXPECT_EQ(queue.Empty(), !c.Merged.has_value());
        const std::optional<TQueuedChange> merged = queue.Take();
        ASSERT_EQ(merged.has_value(), c.Merged.has_value());
        EXPECT_TRUE(queue.Empty()) << "taken out";
        if (!merged)
            continue;
        EXPECT_EQ(merged->Change, *c.Merged);
        EXPECT_EQ(merged->Before, c.Before);
        EXPECT_EQ(merged->Now, c.Now);
    }
}

// --- one file, one line index -----------------------------------------------------------------

// The exact count of an estimated file and the whole-file view of it come from one scan: the
// file's bytes are read about once, not once for each.
TEST_F(Document, TheExactCountAndTheWholeFileShareOneScan) {
    const std::string path = Files.File("big.log");
    constexpr std::int64_t size = 96 * MiB;
    MakeSparseFile(path, size);
    WriteBytesAt(path, 0, NumberedLines(1, 1000));
    WriteBytesAt(path, size - 5, "\nend\n");

    const std::int64_t readBefore = BytesReadByThisProcess();
    ASSERT_GE(readBefore, 0);
    TDocument document(path);
    document.TakeCount({4000, true}, size); // an estimate: the exact count is indexed
    EXPECT_TRUE(document.Indexing());
    EXPECT_GE(document.CountingPercent(), 0);
    TWholeFileLoader wholeFile;
    wholeFile.Open(document); // the whole file asks the same document: no second scan
    ASSERT_TRUE(WaitIndexed(document));
    QTest::qWait(0);
    const std::int64_t read = BytesReadByThisProcess() - readBefore;

    EXPECT_FALSE(document.Count().Estimated);
    EXPECT_EQ(document.Count().LineCount, 1002);
    EXPECT_EQ(document.CountingPercent(), -1);
    EXPECT_EQ(wholeFile.LineCount(), 1002);
    EXPECT_EQ(wholeFile.Index(), document.Index());
    EXPECT_EQ(wholeFile.Lines()->Line(1001), "end");
    EXPECT_LE(read, size + size / 7) << "bytes read for a file of " << size;

    // The index serves a later count of the unchanged file at once, and is kept for the next
    // open of it.
    document.TakeCount({4000, true}, size);
    EXPECT_FALSE(document.Indexing());
    EXPECT_EQ(document.Count().LineCount, 1002);
    TDocument again(path);
    again.TakeCount({4000, true}, size);
    EXPECT_FALSE(again.Indexing()) << "the kept index answers without a scan";
    EXPECT_EQ(again.Count().LineCount, 1002);
}

// A count sampled from the first bytes only is an estimate of another kind than the count
// cache's: an append cannot continue it (that rule assumes the cache's sample), so the file
// is counted again, and the scan makes it exact.
TEST_F(Document, ASampledEstimateIsMadeExactByTheScanNotContinuedByAnAppend) {
    const std::string path = Files.File("sampled.log");
    WriteFileBytes(path, NumberedLines(1, 5000));
    TDocument document(path);
    document.TakeSampledCount({9000, true}, 4 * MiB);
    EXPECT_EQ(document.CountedSize(), -1);
    AppendFileBytes(path, "one more\n");
    EXPECT_FALSE(document.CountAppended(static_cast<std::int64_t>(ReadFileBytes(path).size())));
    ASSERT_TRUE(WaitIndexed(document));
    QTest::qWait(0);
    EXPECT_FALSE(document.Count().Estimated);
    EXPECT_EQ(document.Count().LineCount, 5001);
}

// The encoding is detected once per open and held: the status bar's many refreshes do not
// open the file again. Only a replacement or truncation has it told anew.
TEST_F(Document, HoldsTheEncodingUntilToldTheFileChanged) {
    const std::string path = Files.File("wide.txt");
    WriteFileBytes(path, std::string("\xFF\xFE"
                                     "a\0\n\0",
                                     6));
    TDocument document(path);
    EXPECT_EQ(document.EncodingName(), "Unicode");
    WriteFileBytes(path, "now plain UTF-8\n");
    EXPECT_EQ(document.EncodingName(), "Unicode") << "held, not detected on every call";
    document.DetectEncodingAgain();
    EXPECT_EQ(document.EncodingName(), "UTF-8");
}

// --- the window read ------------------------------------------------------------------------

// Find Next starts from the window that was read: the lines shown are lines 1 to 100 whatever
// "Form Line" holds for the next Apply, so a match on screen (line 10) is found before one far
// below (line 6000).
TEST_F(Document, TheSearchStartsInTheWindowReadNotTheOneAskedForNext) {
    const std::string path = Files.File("needles.log");
    std::string text;
    for (int i = 1; i <= 7000; ++i)
        text += (i == 10 || i == 6000 ? "needle " : "hay ") + std::to_string(i) + "\n";
    WriteFileBytes(path, text);

    TWindowJob job;
    job.Kind = TWindowJob::TKind::Lines;
    job.Path = path;
    job.StartLine = 1;
    job.LineCount = 100;
    TWindowJobResult result;
    RunWindowJob(job, result);
    ASSERT_TRUE(result.NewReading);
    const TShownWindow shown{TFileLine(result.NewReading->Loader.StartLine())};
    job.StartLine = 5000; // typed for the next read, not applied

    const TTextPlace caret{shown.LineOfRow(TViewRow(0)).Value, 0};
    const std::optional<TFoundMatch> found =
        FindNextMatch(path, TSearchPattern(TSearchRequest{"needle"}), caret);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Hit.LineNumber, 10);
    EXPECT_FALSE(found->Wrapped);
}

// Stop, a new search and closing the file end a search whatever its pattern: the engine
// looks at its cancel flag between lines and spans, and the runner waits for its thread, so
// a search that did not look would hang here until the test's time-out.
TEST_F(Document, StopNewSearchAndCloseEndSearchesOfPatternsThatBacktrackWithoutEnd) {
    const std::string log = SharedFixture("search-log-100MiB.txt", [](const std::string& path) {
        WriteLogLikeFile(path, std::int64_t{100} << 20);
    });
    const char* patterns[] = {"([^ ]+ )*[0-9]+$", "^(.+ )+[0-9]{9}$", "(\\w|\\W)+[.]$"};
    for (const char* text : patterns) {
        SCOPED_TRACE(text);
        auto pattern = std::make_shared<const TSearchPattern>(
            TSearchRequest{text, TPatternSyntax::Extended, false});
        auto document = std::make_unique<TDocument>(log);
        TDocumentSearch& search = document->Search();
        search.FindAll(pattern);
        QTest::qWait(50);
        const std::shared_ptr<const TFindAllResults> results = search.FindAllResults();
        ASSERT_TRUE(results);
        search.StopFindAll();
        QTest::qWait(10); // the finish is queued
        EXPECT_FALSE(results->Searching);
        EXPECT_TRUE(results->Stopped);
        EXPECT_LT(results->BytesDone.load(), std::int64_t{100} << 20);

        search.Find(pattern, TTextPlace{1, 0}, true);
        QTest::qWait(20);
        search.FindAll(pattern); // a new search stops Find All's last one
        search.Find(pattern, TTextPlace{1, 0}, false);
        document.reset(); // closing ends both
    }
}

// A window extended to the file's end cannot grow any more; the one before it could.
TEST_F(Document, AWindowExtendedToTheEndCannotGrow) {
    const std::string path = Files.File("short.log");
    WriteFileBytes(path, NumberedLines(1, 150));
    TWindowJob job;
    job.Kind = TWindowJob::TKind::Lines;
    job.Path = path;
    job.LineCount = 100;
    job.Packed = true;
    TWindowJobResult first;
    RunWindowJob(job, first);
    EXPECT_TRUE(first.CanGrow);

    TWindowJob more;
    more.Kind = TWindowJob::TKind::MoreLines;
    more.Path = path;
    more.LineCount = 100;
    more.Reading = first.NewReading.get();
    TWindowJobResult extended;
    RunWindowJob(more, extended);
    EXPECT_EQ(first.NewReading->Loader.LastLineIndex() + 1, 150);
    EXPECT_FALSE(extended.CanGrow);
}

// File lines (1-based) and view rows (0-based) do not mix: neither is made from the other or
// from a bare number without saying which it is, and a window maps one onto the other.
TEST(ViewRow, FileLinesAndViewRowsAreDistinctTypes) {
    static_assert(!std::is_convertible_v<TFileLine, TViewRow>);
    static_assert(!std::is_convertible_v<TViewRow, TFileLine>);
    static_assert(!std::is_convertible_v<std::int64_t, TViewRow>);
    static_assert(!std::is_convertible_v<std::int64_t, TFileLine>);
    const TShownWindow window{TFileLine(5001)};
    EXPECT_EQ(window.LineOfRow(TViewRow(0)), TFileLine(5001));
    EXPECT_EQ(window.LineOfRow(TViewRow(99)), TFileLine(5100));
    EXPECT_EQ(window.RowOfLine(TFileLine(5101)), TViewRow(100)) << "the first line appended";
    EXPECT_EQ(window.RowOfLine(TFileLine(1)), TViewRow(-5000));
}
