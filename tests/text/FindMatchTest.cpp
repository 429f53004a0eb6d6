// Find Next and Find Previous over a file, and the bounded list of hits.
#include "tests/support/UTestFiles.h"
#include "text/ULineAtOffset.h"
#include "text/UFindMatch.h"
#include "text/USearchResultList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace {

// Checks searches that start at a caret, given as line and byte, against small files written to a
// temporary directory. The expected hits come from tables worked out by hand, or from the same
// search run without a line index, which must agree with the indexed one. An index is built from a
// file first and then offered together with a path, so the tests also change the file in between
// to see when its line starts are still used. The bounded hit list and the reading of one line at
// a byte offset are checked on their own.
TSearchPattern Pattern(const char* text) {
    TSearchRequest request;
    request.Pattern = text;
    // Extended syntax makes the plus in "a+" a repetition, so "aa" is one hit of length 2.
    request.Syntax = TPatternSyntax::Extended;
    return TSearchPattern(request);
}

// A caret and the hit expected from it. Lines count from 1, bytes from 0 within their line.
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
    // A hit sits right at the caret, yet a flag set before the call leaves the result empty.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(FindNextMatch(file, pattern, {1, 0}, &cancel));
}

// With a line index, Find Next and Find Previous begin at the index's line start before the
// caret (Find Previous at ever earlier ones): what they find must be what a search of the
// whole file finds, across checkpoints, wrapping round, in UTF-8 and UTF-16.
TEST(FindMatch, KnownLineStartsFindWhatTheWholeFileSearchFinds) {
    const std::set<int> hitLines = {5, 2047, 2048, 2049, 9000, 15000, 19999};
    std::string utf8;
    for (int line = 1; line <= 20000; ++line)
        utf8 += "line " + std::to_string(line) + (hitLines.count(line) ? " a needle" : "") + "\r\n";
    std::string utf16 = "\xFF\xFE";
    // A zero high byte after each character is valid UTF-16LE only because the text is pure ASCII.
    for (const char c : utf8)
        utf16 += std::string{c, '\0'};
    const TSearchPattern pattern = Pattern("needle");
    const TTextPlace places[] = {{1, 0},     {3, 0},     {2048, 0},  {2048, 9},  {2048, 20},
                                 {4000, 3},  {9000, 0},  {14000, 0}, {15000, 40}, {19999, 0},
                                 {19999, 20}, {20000, 0}, {25000, 0}};
    for (const auto& [name, bytes] : {std::pair{"UTF-8", utf8}, std::pair{"UTF-16", utf16}}) {
        SCOPED_TRACE(name);
        TTempDir dir;
        const std::string file = dir.File("app.log");
        WriteFileBytes(file, bytes);
        const TKnownLineStarts starts(TLineIndexScan::Build(file), file);
        ASSERT_GT(starts.AtOrBefore(15000).Line, 1) << "the index is taken";
        for (const TTextPlace& place : places) {
            SCOPED_TRACE("from " + std::to_string(place.Line) + ":" + std::to_string(place.Byte));
            for (const bool forward : {true, false}) {
                const auto whole = forward ? FindNextMatch(file, pattern, place)
                                           : FindPreviousMatch(file, pattern, place);
                const auto near = forward ? FindNextMatch(file, pattern, place, nullptr, starts)
                                          : FindPreviousMatch(file, pattern, place, nullptr, starts);
                ASSERT_TRUE(whole && near);
                EXPECT_EQ(near->Hit.LineNumber, whole->Hit.LineNumber) << forward;
                // The offset must count from the start of the file, even when the search began in
                // the middle.
                EXPECT_EQ(near->Hit.LineOffset, whole->Hit.LineOffset) << forward;
                EXPECT_EQ(near->Hit.Match.Start, whole->Hit.Match.Start) << forward;
                EXPECT_EQ(near->Wrapped, whole->Wrapped) << forward;
            }
        }
    }
}

// The index's line starts are taken only for the file that was indexed, as it was or grown:
// the path may name another file by now, or the file may be shorter.
TEST(FindMatch, KnownLineStartsOnlyOfTheFileIndexed) {
    TTempDir dir;
    const std::string file = dir.File("app.log");
    std::string lines;
    for (int line = 1; line <= 10000; ++line)
        lines += "line " + std::to_string(line) + "\n";
    WriteFileBytes(file, lines);
    const std::shared_ptr<const TLineIndex> index = TLineIndexScan::Build(file);

    const TSearchStart start = TKnownLineStarts(index, file).AtOrBefore(5000);
    // The start may lie before the line asked for, but by less than one checkpoint interval.
    EXPECT_GT(start.Line, 5000 - TLineIndex::CheckpointLines);
    EXPECT_LE(start.Line, 5000);
    EXPECT_EQ(start.Offset, index->LineStartOffset(start.Line));
    EXPECT_EQ(TKnownLineStarts(index, file).AtOrBefore(1).Line, 1);

    AppendFileBytes(file, "line 10001\n");
    EXPECT_EQ(TKnownLineStarts(index, file).AtOrBefore(5000).Line, start.Line) << "grown";
    // The new file begins with the same bytes and is longer, so neither size nor leading content
    // gives it away.
    WriteFileBytes(file + ".new", lines + lines);
    std::filesystem::rename(file + ".new", file);
    EXPECT_EQ(TKnownLineStarts(index, file).AtOrBefore(5000).Line, 1) << "replaced";
    // Indexed anew, because the first index is already refused after the rename and could not show
    // what shrinking does.
    const std::shared_ptr<const TLineIndex> replaced = TLineIndexScan::Build(file);
    WriteFileBytes(file, "line 1\n");
    EXPECT_EQ(TKnownLineStarts(replaced, file).AtOrBefore(5000).Line, 1) << "cut shorter";
    EXPECT_EQ(TKnownLineStarts(nullptr, file).AtOrBefore(5000).Line, 1) << "no index";
}

TEST(SearchResultList, KeepsTheFirstHitsAndCountsOn) {
    TSearchResultList list(3);
    // Add tells whether the hit was kept: true for 1 to 3, false for 4 and 5, which are still
    // counted in the total.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(list.Add({n, n * 10, {}}), n <= 3);
    EXPECT_EQ(list.ListedCount(), 3u);
    EXPECT_EQ(list.TotalCount(), 5);
    EXPECT_TRUE(list.Overflowed());
    EXPECT_EQ(list.Hit(2).LineNumber, 3);
}

TEST(LineAtOffset, ReadsTheLineAsTheSearchDecodesIt) {
    TTempDir dir;
    const std::string utf8 = dir.File("utf8.txt");
    WriteFileBytes(utf8, "first\r\nsecond line\nthird");
    const TLineAtOffsetReader reader(utf8);
    // "first" and its CR LF fill bytes 0 to 6, so the second line starts at 7 and the third at 19.
    // The second argument limits the length, and offset 24, the end of the file, gives an empty
    // line.
    EXPECT_EQ(reader.Line(7, 100), "second line");
    EXPECT_EQ(reader.Line(7, 6), "second");
    EXPECT_EQ(reader.Line(19, 100), "third");
    EXPECT_EQ(reader.Line(24, 100), "");
    const std::string utf16 = dir.File("utf16.txt");
    // The length is passed because the text holds zero bytes. After the 2-byte mark, "a" and LF
    // take 4 bytes, so the second line starts at 6.
    WriteFileBytes(utf16, std::string("\xFF\xFE"
                                      "a\0\n\0\xE9\0b\0",
                                      10));
    EXPECT_EQ(TLineAtOffsetReader(utf16).Line(6, 100), "\xC3\xA9"
                                                       "b");
}
