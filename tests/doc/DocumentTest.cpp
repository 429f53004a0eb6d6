// The document layer without a widget: the merge rules of missed changes, one scan shared by
// the exact count and the whole file, the encoding held per open, the search start taken
// from the window read (not from what is typed for the next one), a window that can no
// longer grow, and the two line numberings kept apart.
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentSearch.h"
#include "doc/UDocumentTimeline.h"
#include "doc/UFileChangeQueue.h"
#include "doc/UFileFacts.h"
#include "doc/UViewRow.h"
#include "doc/UWholeFileLoader.h"
#include "doc/UWindowJob.h"
#include "tests/support/UTestFiles.h"
#include "tests/support/UTimedLog.h"
#include "text/UFindMatch.h"
#include "text/UFoundEncodings.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"
#include "text/UTextFile.h"
#include "text/UTextSearch.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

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
    WriteBytesAt(path, 0, LinesNumbered(1, 1000));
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

// Each change of a followed file continues its index; writing it to the cache every time would
// cost more than the scan: it is kept now and then, and when the document goes.
TEST_F(Document, AContinuedIndexIsKeptNowAndThenAndWhenTheDocumentGoes) {
    const std::string path = Files.File("followed.log");
    WriteFileBytes(path, LinesNumbered(1, 3000));
    const auto keptFit = [&path] { return KeptIndexStore()->Find(path).Fit; };
    {
        TDocument document(path);
        document.EnsureIndex();
        ASSERT_TRUE(WaitIndexed(document));
        EXPECT_EQ(keptFit(), TLineIndexStore::TFit::Same) << "a new index is kept at once";
        for (int change = 0; change < 3; ++change) {
            AppendFileBytes(path, LinesNumbered(3001 + change * 10, 3010 + change * 10));
            document.EnsureIndex();
            ASSERT_TRUE(WaitIndexed(document));
            EXPECT_EQ(document.Index()->LineCount(), 3010 + change * 10);
            EXPECT_EQ(keptFit(), TLineIndexStore::TFit::Grown) << "change " << change;
        }
    }
    EXPECT_EQ(keptFit(), TLineIndexStore::TFit::Same);
    EXPECT_EQ(KeptIndexStore()->Find(path).Index->LineCount(), 3030);
}

// A file copied over in place (the same inode, truncated and written anew, longer) looks
// grown by its stamp: its index is not continued, the file is indexed anew, and the copy kept
// is of the new bytes.
TEST_F(Document, AFileWrittenOverLongerIsIndexedAnewNotContinued) {
    const std::string path = Files.File("copied-over.log");
    WriteFileBytes(path, LinesNumbered(1, 3000));
    TDocument document(path);
    document.EnsureIndex();
    ASSERT_TRUE(WaitIndexed(document));
    ASSERT_EQ(document.Index()->LineCount(), 3000);

    std::string other;
    for (int i = 1; i <= 9000; ++i)
        other += "entry " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    WriteFileBytes(path, other);
    document.EnsureIndex();
    ASSERT_TRUE(WaitIndexed(document));
    const auto fresh = TLineIndexScan::Build(path);
    EXPECT_EQ(document.Index()->LineCount(), 9000);
    for (const std::int64_t line : {std::int64_t{2}, std::int64_t{2500}, std::int64_t{9000}})
        EXPECT_EQ(document.Index()->LineStartOffset(line), fresh->LineStartOffset(line)) << line;
    TDocument again(path);
    again.TakeCount({1, true}, static_cast<std::int64_t>(other.size()));
    EXPECT_FALSE(again.Indexing()) << "the kept index answers without a scan";
    EXPECT_EQ(again.Count().LineCount, 9000);
}

// A count sampled from the first bytes only is an estimate of another kind than the count
// cache's: an append cannot continue it (that rule assumes the cache's sample), so the file
// is counted again, and the scan makes it exact.
TEST_F(Document, ASampledEstimateIsMadeExactByTheScanNotContinuedByAnAppend) {
    const std::string path = Files.File("sampled.log");
    WriteFileBytes(path, LinesNumbered(1, 5000));
    TDocument document(path);
    document.TakeSampledCount({9000, true}, 4 * MiB);
    AppendFileBytes(path, "one more\n");
    const auto grown = static_cast<std::int64_t>(ReadFileBytes(path).size());
    if (document.Count().Estimated) {
        EXPECT_EQ(document.CountedSize(), -1);
        EXPECT_FALSE(document.CountAppended(grown));
    } else {
        // The scan of so small a file may have ended within the call: an exact count goes on.
        EXPECT_TRUE(document.CountAppended(grown));
        EXPECT_EQ(document.Count().LineCount, 5001);
    }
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

// A file read as UTF-8 whose lines appended later are Windows-1252: the index continued over
// them finds the line, and the document tells the encoding found once, from then on its own;
// the line ends indexed before stay. A file of UTF-8 that grows with UTF-8 tells nothing.
TEST_F(Document, AnAppendThatIsNotUtf8IsFoundByTheContinuedScan) {
    ForgetFoundEncodings();
    const std::string path = Files.File("grows.log");
    WriteFileBytes(path, LinesNumbered(1, 3000, "caf\xC3\xA9 line "));
    TDocument document(path);
    QSignalSpy found(&document, &TDocument::EncodingFound);
    EXPECT_EQ(document.EncodingName(), "UTF-8");
    document.CheckEncodingByIndex();
    ASSERT_TRUE(WaitIndexed(document));
    EXPECT_EQ(found.count(), 0);

    AppendFileBytes(path, "more UTF-8 \xE2\x82\xAC\n");
    document.EnsureIndex();
    ASSERT_TRUE(WaitIndexed(document));
    EXPECT_EQ(found.count(), 0);
    EXPECT_EQ(document.EncodingName(), "UTF-8");

    AppendFileBytes(path, "d\xE9j\xE0 vu\nlast\n");
    document.EnsureIndex();
    ASSERT_TRUE(WaitIndexed(document));
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found.at(0).at(0).toString(), "Windows-1252");
    EXPECT_EQ(found.at(0).at(1).toLongLong(), 3002);
    EXPECT_EQ(document.EncodingName(), "Windows-1252");
    EXPECT_EQ(document.Index()->LineCount(), 3003);
    const auto fresh = TLineIndexScan::Build(path);
    for (const std::int64_t line : {std::int64_t{2}, std::int64_t{3001}, std::int64_t{3003}})
        EXPECT_EQ(document.Index()->LineStartOffset(line), fresh->LineStartOffset(line)) << line;
    EXPECT_EQ(DetectEncodingName(path), "Windows-1252");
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
    WriteFileBytes(path, LinesNumbered(1, 150));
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
// A followed "End To Begin" window of a file that only grew is made from the window shown and
// the bytes appended alone, and is the window a fresh read gives: open last lines going on,
// CR LF cut between writes, the tail buffer's edge. Where that cannot be told so, the tail is
// read anew.
TEST_F(Document, AGrownTailWindowIsContinuedFromTheBytesAppended) {
    struct TCase {
        const char* Name;
        std::string Before, Appended;
        bool Continued; // from the bytes appended alone
        bool Replaced = false;
    };
    const std::string longLine(150, 'w');
    const TCase cases[] = {
        {"lines after lines", "a\nb\nc\nd\n", "e\nf\n", true},
        {"nothing appended", "a\nb\nc\nd\n", "", true},
        {"an open last line goes on", "a\nb\nc\nd", "d\ne", true},
        {"CR then LF: one CR LF", "a\nb\nc\nd\r", "\ne\n", true},
        {"CR then a line", "a\nb\nc\nd\r", "e\r\n", true},
        {"the whole file while it is small", "a\n", "b\nc", true},
        {"the whole file growing past the buffer", "a\nb\nc\nd\ne\nf\n",
         std::string(90, 'v') + "\n" + std::string(90, 'v') + "\nzz\n", true},
        {"long lines reach before the buffer", "a\nb\nc\nd\n", longLine + "\n" + longLine + "\n",
         false},
        {"more appended than the buffer holds", "a\nb\nc\nd\n", std::string(300, 'x') + "\n",
         false},
        {"another file under the name", "a\nb\nc\nd\n", "e\n", false, true},
    };
    constexpr std::int32_t Buffer = 200;
    constexpr std::int64_t Lines = 3;
    auto tailJob = [](const std::string& path) {
        TWindowJob job;
        job.Kind = TWindowJob::TKind::Tail;
        job.Path = path;
        job.LineCount = Lines;
        job.BufferSize = Buffer;
        return job;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Files.File("followed.log");
        WriteFileBytes(path, c.Before);
        TWindowJobResult shown;
        RunWindowJob(tailJob(path), shown);
        ASSERT_NE(shown.TailWindow, nullptr);
        if (c.Replaced) {
            const std::string other = Files.File("other.log");
            WriteFileBytes(other, c.Before + c.Appended);
            std::filesystem::rename(other, path);
        } else {
            AppendFileBytes(path, c.Appended);
        }
        TWindowJob next = tailJob(path);
        next.KnownTail = shown.TailWindow;
        TWindowJobResult continued;
        RunWindowJob(next, continued);
        TWindowJobResult fresh;
        RunWindowJob(tailJob(path), fresh);
        EXPECT_EQ(continued.TailListed, fresh.TailListed);
        EXPECT_EQ(continued.TailLines, fresh.TailLines);
        if (c.Continued)
            EXPECT_EQ(continued.TailBytesRead, std::ssize(c.Appended));
        else
            EXPECT_EQ(continued.TailBytesRead, 0);
        // The bytes appended known already (as the count of them read them) are not read
        // again; known bytes of another length are no help.
        for (const std::string& known : {c.Appended, c.Appended + "more\n"}) {
            next.KnownAppended = std::make_shared<const std::string>(known);
            TWindowJobResult fromKnown;
            RunWindowJob(next, fromKnown);
            EXPECT_EQ(fromKnown.TailListed, fresh.TailListed);
            if (known == c.Appended)
                EXPECT_EQ(fromKnown.TailBytesRead, 0);
            else
                EXPECT_EQ(fromKnown.TailBytesRead, continued.TailBytesRead);
        }
        // And the window after it goes on as well.
        ASSERT_NE(continued.TailWindow, nullptr);
        EXPECT_EQ(continued.TailWindow->Text, ReadTailWindow(path, Buffer, Lines));
    }
}

// The document's filter scans the file on its runner: rows come as they are found, new rules
// replace a scan under way, a bad pattern changes nothing, Stop keeps what was found.
TEST_F(Document, TheFilterFindsItsLinesInTheBackground) {
    const std::string path = Files.File("app.log");
    std::string text;
    for (int n = 1; n <= 300000; ++n)
        text += "line " + std::to_string(n) + (n % 1000 == 0 ? " ERROR" : " INFO") + "\n";
    WriteFileBytes(path, text);
    TDocument document(path);
    TDocumentFilter& filter = document.Filter();
    EXPECT_FALSE(filter.Active());
    TFilterRules rules;
    rules.Rules = {{{"ERROR"}, TFilterKind::Show, true}};
    filter.SetRules(rules);
    EXPECT_TRUE(filter.Active());
    ASSERT_TRUE(QTest::qWaitFor([&filter] { return !filter.Scanning(); }, 60000));
    EXPECT_TRUE(filter.Error().isEmpty());
    ASSERT_EQ(filter.Lines().Size(), 300);
    EXPECT_EQ(filter.Lines().LineOfRow(0), 1000);
    EXPECT_EQ(filter.Lines().LineOfRow(299), 300000);

    // A pattern that cannot be compiled: told, and the rules and lines stay.
    TFilterRules bad;
    bad.Rules = {{{"(", TPatternSyntax::Extended}, TFilterKind::Show, true}};
    EXPECT_THROW(filter.SetRules(bad), EPatternError);
    EXPECT_EQ(filter.Rules().Rules.front().Pattern.Pattern, "ERROR");
    EXPECT_EQ(filter.Lines().Size(), 300);

    // New rules while a scan runs: the new scan's lines only.
    TFilterRules hide;
    hide.Rules = {{{"INFO"}, TFilterKind::Hide, true}};
    filter.SetRules(hide);
    filter.SetRules(rules);
    ASSERT_TRUE(QTest::qWaitFor([&filter] { return !filter.Scanning(); }, 60000));
    EXPECT_EQ(filter.Lines().Size(), 300);

    // No rule that counts: every line shows, nothing is scanned.
    filter.SetRules(TFilterRules());
    EXPECT_FALSE(filter.Active());
    EXPECT_FALSE(filter.Scanning());
}

// --- the timeline ----------------------------------------------------------------------------

TEST_F(Document, TheTimelineComesWithTheIndexScanKeptAndGrowsWithTheFile) {
    const std::string path = Files.File("timed.log");
    TLogWriter log;
    std::string text;
    log.Until(text, 40 * MiB);
    WriteFileBytes(path, text);
    const auto expectCountsAsAwk = [&path](const TDocumentTimeline& timeline) {
        ASSERT_TRUE(timeline.Timeline());
        const TTimeline& counted = *timeline.Timeline();
        EXPECT_EQ(CountsOfTimeline(counted), AwkCountsOfLog(path, counted.BucketWidth()));
    };
    {
        TDocument document(path);
        std::int64_t read = BytesReadByThisProcess();
        document.Timeline().Ensure();
        ASSERT_TRUE(document.Timeline().Counting());
        ASSERT_TRUE(WaitIndexed(document));
        read = BytesReadByThisProcess() - read;
        expectCountsAsAwk(document.Timeline());
        EXPECT_FALSE(document.Timeline().TimesOfDay());
        // One read of the file: the index scan's.
        EXPECT_GE(read, 40 * MiB);
        EXPECT_LT(read, 44 * MiB);

        // The followed file grows: its index goes on from the old end, and the timeline with it.
        std::string appended;
        log.Until(appended, 2 * MiB);
        AppendFileBytes(path, appended);
        int changes = 0;
        QObject::connect(&document.Timeline(), &TDocumentTimeline::Changed, [&] { ++changes; });
        read = BytesReadByThisProcess();
        document.EnsureIndex();
        ASSERT_TRUE(WaitIndexed(document));
        read = BytesReadByThisProcess() - read;
        EXPECT_GE(changes, 1);
        expectCountsAsAwk(document.Timeline());
        EXPECT_EQ(document.Timeline().Timeline()->Lines(), document.Index()->LineCount());
        EXPECT_LT(read, 3 * MiB);
    }
    // Opened again: the timeline kept with the index, at once.
    TDocument again(path);
    std::int64_t read = BytesReadByThisProcess();
    again.Timeline().Ensure();
    ASSERT_TRUE(WaitIndexed(again));
    read = BytesReadByThisProcess() - read;
    expectCountsAsAwk(again.Timeline());
    EXPECT_LT(read, MiB);
}

// The filter reads the lines as the views show them: without their escape sequences unless it
// is told that they are shown; a change scans again, and looks for the levels again.
TEST_F(Document, TheFilterReadsColouredLinesAsTheyAreShown) {
    const std::string path = Files.File("coloured.log");
    WriteFileBytes(path, "\x1b[1;31mERROR\x1b[0m disk \x1b[4mfull\x1b[24m\n"
                         "\x1b[32mINFO\x1b[0m ok\n"
                         "ERROR disk full\n"
                         "  at trace\n");
    TDocument document(path);
    TDocumentFilter& filter = document.Filter();
    EXPECT_TRUE(filter.EscapesHidden());
    auto scanned = [&filter](std::vector<std::int64_t> expected) {
        if (!QTest::qWaitFor([&filter] { return !filter.Scanning(); }, 60000))
            return testing::AssertionFailure() << "still scanning";
        std::vector<std::int64_t> lines;
        for (std::int64_t row = 0; row < filter.Lines().Size(); ++row)
            lines.push_back(filter.Lines().LineOfRow(row));
        if (lines != expected)
            return testing::AssertionFailure() << lines.size() << " lines shown";
        return testing::AssertionSuccess();
    };
    TFilterRules rules;
    rules.Rules = {{{"ERROR disk full"}, TFilterKind::Show, true}};
    filter.SetRules(rules);
    EXPECT_TRUE(scanned({1, 3}));
    filter.SetEscapesHidden(false);
    EXPECT_TRUE(scanned({3})) << "the bytes as they are";
    EXPECT_EQ(filter.Rules(), rules);

    TFilterRules levels;
    levels.HiddenLevels[static_cast<std::size_t>(TLineLevel::Info)] = true;
    filter.SetRules(levels);
    EXPECT_TRUE(scanned({1, 2, 3, 4})) << "a level in colour is no level in the bytes";
    filter.SetEscapesHidden(true);
    EXPECT_TRUE(scanned({1, 3, 4}));

    // The levels may be found before the call returns (a quick read) or later.
    QSignalSpy found(&filter, &TDocumentFilter::LevelsFound);
    filter.FindLevels();
    ASSERT_TRUE(QTest::qWaitFor([&found] { return found.count() >= 1; }, 60000));
    EXPECT_EQ(filter.Levels(), (std::vector<TLineLevel>{TLineLevel::Error, TLineLevel::Info}));
    filter.SetEscapesHidden(false);
    ASSERT_TRUE(QTest::qWaitFor([&found] { return found.count() >= 2; }, 60000));
    EXPECT_EQ(filter.Levels(), (std::vector<TLineLevel>{TLineLevel::Error}));
}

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
