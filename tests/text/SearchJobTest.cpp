// Find Next and Find Previous over a file, the bounded list of hits, and the search thread.
#include "tests/support/UTestFiles.h"
#include "text/ULineAtOffset.h"
#include "text/USearchJob.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Compiles text in Extended syntax, so the plus in "a+" means one or more; the other request
// fields keep their defaults.
TSearchPattern Pattern(const char* text) {
    TSearchRequest request;
    request.Pattern = text;
    request.Syntax = TPatternSyntax::Extended;
    return TSearchPattern(request);
}

// One row of either search table: where the search starts, then the hit it must give. Lines count
// from 1, bytes from 0 within their line.
struct TStep {
    std::int64_t Line;
    std::size_t Byte;
    std::int64_t FoundLine; ///< 0: nothing found
    std::size_t FoundStart;
    bool Wrapped;
};

} // namespace

TEST(FindMatch, NextAndPreviousWrapRoundTheFile) {
    TTempDir dir;
    const std::string file = dir.File("a.txt");
    // Matches of "a+": (1,0) (1,4) (3,1); an empty line between.
    WriteFileBytes(file, "a x aa\r\nnone\rxa");
    const TSearchPattern pattern = Pattern("a+");
    const TStep forward[] = {
        {1, 0, 1, 0, false}, {1, 1, 1, 4, false}, {1, 5, 3, 1, false},
        {2, 0, 3, 1, false}, {3, 2, 1, 0, true},  {9, 0, 1, 0, true},
    };
    for (const TStep& step : forward) {
        SCOPED_TRACE("next from " + std::to_string(step.Line) + ":" + std::to_string(step.Byte));
        const auto found = FindNextMatch(file, pattern, {step.Line, step.Byte});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Hit.LineNumber, step.FoundLine);
        EXPECT_EQ(found->Hit.Match.Start, step.FoundStart);
        EXPECT_EQ(found->Wrapped, step.Wrapped);
    }
    EXPECT_EQ(FindNextMatch(file, pattern, {1, 4})->Hit.Match.Length, 2u);
    const TStep backward[] = {
        {3, 1, 1, 4, false}, {1, 4, 1, 0, false}, {2, 0, 1, 4, false},
        {1, 0, 3, 1, true},  {9, 0, 3, 1, false},
    };
    for (const TStep& step : backward) {
        SCOPED_TRACE("previous from " + std::to_string(step.Line) + ":" +
                     std::to_string(step.Byte));
        const auto found = FindPreviousMatch(file, pattern, {step.Line, step.Byte});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Hit.LineNumber, step.FoundLine);
        EXPECT_EQ(found->Hit.Match.Start, step.FoundStart);
        EXPECT_EQ(found->Wrapped, step.Wrapped);
    }
    const TSearchPattern none = Pattern("zz");
    EXPECT_FALSE(FindNextMatch(file, none, {1, 0}));
    EXPECT_FALSE(FindPreviousMatch(file, none, {3, 0}));
    // The flag is set before the call, so even the match right at 1:0 must not be returned.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(FindNextMatch(file, pattern, {1, 0}, &cancel));
}

TEST(SearchResultList, KeepsTheFirstHitsAndCountsOn) {
    TSearchResultList list(3);
    // Hits 1 to 3 fill the list; Add returns false for 4 and 5 but still counts them in the total.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(list.Add({n, n * 10, {}}), n <= 3);
    EXPECT_EQ(list.ListedCount(), 3u);
    EXPECT_EQ(list.TotalCount(), 5);
    EXPECT_TRUE(list.Overflowed());
    // The index counts from 0, so 2 is the third and last hit kept.
    EXPECT_EQ(list.Hit(2).LineNumber, 3);
}

TEST(SearchJob, GoingAwayCancelsAndWaits) {
    // Declared outside the block because the job's thread writes to it until the job is destroyed.
    std::atomic<bool> stopped{false};
    const auto start = std::chrono::steady_clock::now();
    {
        TSearchJob job([&](const std::atomic<bool>& cancel) {
            while (!cancel.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
        });
    }
    // True only if the destructor both raised cancel, without which the loop never ends, and
    // waited for the function to finish.
    EXPECT_TRUE(stopped.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(LineAtOffset, ReadsTheLineAsTheSearchDecodesIt) {
    TTempDir dir;
    const std::string utf8 = dir.File("utf8.txt");
    WriteFileBytes(utf8, "first\r\nsecond line\nthird");
    const TLineAtOffsetReader reader(utf8);
    // "first" and its CR LF take 7 bytes, so offset 7 begins the second line; the next begins at 7
    // + 12 = 19, and 24 is the end of the file.
    EXPECT_EQ(reader.Line(7, 100), "second line");
    EXPECT_EQ(reader.Line(7, 6), "second");
    EXPECT_EQ(reader.Line(19, 100), "third");
    EXPECT_EQ(reader.Line(24, 100), "");
    const std::string utf16 = dir.File("utf16.txt");
    // The length is given because the text contains NUL bytes, at which a plain literal would be
    // cut.
    WriteFileBytes(utf16, std::string("\xFF\xFE"
                                      "a\0\n\0\xE9\0b\0",
                                      10));
    // Offset 6 is a byte offset: 2 for the byte-order mark, 2 for "a", 2 for the line feed. The
    // line comes back as UTF-8, so the unit E9 becomes two bytes.
    EXPECT_EQ(TLineAtOffsetReader(utf16).Line(6, 100), "\xC3\xA9"
                                                       "b");
}
