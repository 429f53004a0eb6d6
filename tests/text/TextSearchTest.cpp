// The search engine: what patterns match in a line, and the block search of whole files
// checked against matching the same file line by line.
#include "tests/support/UTestFiles.h"
#include "text/UEncodingChoice.h"
#include "text/UFileAccess.h"
#include "text/ULineRule.h"
#include "text/UTextDecoder.h"
#include "text/UTextSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

constexpr auto Fixed = TPatternSyntax::Fixed;
constexpr auto Basic = TPatternSyntax::Basic;
constexpr auto Extended = TPatternSyntax::Extended;

TSearchRequest Request(std::string pattern, TPatternSyntax syntax, bool ignoreCase = false) {
    TSearchRequest request;
    request.Pattern = std::move(pattern);
    request.Syntax = syntax;
    request.IgnoreCase = ignoreCase;
    return request;
}

// Holds a hit with its own copy of the line, in the same form for the search under test and for
// the line-by-line reference, so that the two lists can be compared item by item.
struct TFoundLine {
    TSearchHit Hit;
    std::string Text;
};

// Records what a search reports and can also interfere with it from inside the callbacks, either
// by setting a cancel flag or by asking for a stop after a number of hits.
class TCollectingSink : public TSearchSink {
public:
    bool OnHit(const TSearchHit& hit, std::string_view lineText) override {
        // The text arrives as a view, so it is copied to remain valid after the callback returns.
        Lines.push_back({hit, std::string(lineText)});
        if (CancelOnFirstHit)
            CancelOnFirstHit->store(true);
        // True asks for more hits. With StopAfter at 5, the fifth hit makes this 5 < 5, so that
        // hit is kept and the search is told to stop.
        return static_cast<std::int64_t>(Lines.size()) < StopAfter;
    }
    void OnProgress(std::int64_t done, std::int64_t total) override {
        Progress.push_back(done);
        Total = total;
    }
    std::vector<TFoundLine> Lines;
    std::vector<std::int64_t> Progress;
    std::int64_t Total = 0;
    std::int64_t StopAfter = INT64_MAX;
    // Not owned: the flag must outlive the search. Null means that hits cancel nothing.
    std::atomic<bool>* CancelOnFirstHit = nullptr;
};

// Counts hits without keeping their text.
class TCountingSink : public TSearchSink {
public:
    bool OnHit(const TSearchHit& hit, std::string_view) override {
        ++Hits;
        LastLine = hit.LineNumber;
        return true;
    }
    std::int64_t Hits = 0;
    std::int64_t LastLine = 0;
};

// ---------------------------------------------------------------------------------------
// Patterns against single lines

// The first match of the pattern in the line: at start, of length bytes; start -1: none.
void ExpectFirstMatch(const TSearchPattern& pattern, std::string_view line, int start, int length) {
    TPatternMatcher matcher(pattern);
    const std::optional<TLineMatch> match = matcher.FindInLine(line);
    if (start < 0) {
        EXPECT_FALSE(match.has_value());
        return;
    }
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Start, static_cast<std::size_t>(start));
    EXPECT_EQ(match->Length, static_cast<std::size_t>(length));
}

struct TLineCase {
    TPatternSyntax Syntax;
    bool IgnoreCase;
    const char* Pattern;
    const char* Line;
    int Start; ///< -1: no match
    int Length;
};

TEST(SearchPattern, MatchesLinesAsGrepReadsThePattern) {
    const std::string manyStars = "a" + std::string(300, '*') + "b"; // no nesting of groups
    const TLineCase cases[] = {
        // word edges, intervals, and escapes that are plain letters in grep
        {Extended, false, "\\<ab\\>", "xab ab", 4, 2},
        {Extended, false, "x{,3}y", "axxxxy", 2, 4},
        {Extended, false, "\\d", "12d", 2, 1},
        {Extended, false, "\\t", "a\tt", 2, 1},
        {Extended, false, "a{1", "xa{1", 1, 3},
        // a repetition at the start of an ERE is dropped, as grep does (with a warning)
        {Extended, false, "*y", "x*y", 2, 1},
        {Extended, false, ")", "a)b", 1, 1},
        // a repeated repetition is greedy, not PCRE's lazy or possessive form
        {Extended, false, "a+?", "aaa", 0, 3},
        {Extended, false, "a*+b", "aab", 0, 3},
        {Extended, false, manyStars.c_str(), "xaab", 1, 3},
        // a repetition of an anchor in ERE applies to it: zero times is the empty text
        {Extended, false, "^*a", "ba", 1, 1},
        {Extended, false, "^+a", "ba", -1, 0},
        {Extended, false, "x^*", "x", 0, 1},
        // no match holds a line end, whatever the class
        {Extended, false, "a[^x]b", "a\nb", -1, 0},
        {Extended, false, "a\\sb", "a\rb", -1, 0},
        {Extended, false, "a[[:space:][:cntrl:]]b", "a\nb a\tb", 4, 3},
        {Extended, false, "a\\Wb", "a\nb a-b", 4, 3},
        // classes as the C library's tables draw them: symbols are punctuation, a no-break
        // space is no white space
        {Extended, false, "[[:punct:]]", "x\xE2\x82\xAC", 1, 3},
        {Extended, false, "\\s", "\xC2\xA0 ", 2, 1},
        // case folded inside [[:upper:]] and [[:lower:]]; the dotless i folds with I and i
        {Extended, true, "^[[:upper:]]+:", "error: x", 0, 6},
        {Extended, true, "[[:lower:]]", "1Y", 1, 1},
        {Fixed, true, "I", "\xC4\xB1", 0, 2},
        // bytes that are not UTF-8 in a regular expression stand for themselves
        {Extended, true, "a\xFF+b",
         "xA\xFF\xFF\xFF"
         "B",
         1, 5},
        // bracket expressions: backslash and ] are plain, classes are POSIX ones
        {Extended, false, "[\\d]", "ab\\", 2, 1},
        {Extended, false, "[]a]+", "x]a]", 1, 3},
        {Extended, false, "[^]a]", "]a]b", 3, 1},
        {Extended, false, "[[:digit:]]",
         "\xD9\xA3"
         "7",
         2, 1}, // not the Arabic-Indic three
        {Extended, false, "[[=e=][.-.]]+", "x-e-", 1, 3},
        {Extended, false, "[a-c-]+", "x-b-z", 1, 3},
        // back-references, in both syntaxes
        {Extended, false, "(ab|cd)\\1", "abcdcd", 2, 4},
        {Basic, false, "\\(a\\)\\1", "xaa", 1, 2},
        // basic syntax: + ? { | ( ) are plain, their escaped forms are operators
        {Basic, false, "a+b", "aab a+b", 4, 3},
        {Basic, false, "a\\+b", "aab", 0, 3},
        {Basic, false, "a\\{2\\}", "aaa", 0, 2},
        {Basic, false, "a\\|z", "xz", 1, 1},
        {Basic, false, "*a", "x*a", 1, 2},
        {Basic, false, "a^b$c", "a^b$c", 0, 5},
        {Basic, false, "^ab$", "ab", 0, 2},
        // fixed text: every character is itself
        {Fixed, false, "a.b*", "aXb a.b*", 4, 4},
        {Fixed, false, "", "anything", 0, 0},
        // case folding beyond ASCII, and the letters that fold with non-ASCII ones
        {Fixed, true,
         "\xC3\x89"
         "COLE",
         "l'\xC3\xA9"
         "cole",
         2, 6},
        {Fixed, true, "kelvin",
         "\xE2\x84\xAA"
         "ELVIN",
         0, 8},
        {Extended, true, "ma.s", "MA\xC3\x9FS", 0, 5},
        {Extended, true, "error [0-9]+", "ERROR 42", 0, 8},
        // no match
        {Extended, false, "\\<ab\\>", "xab abc", -1, 0},
        {Fixed, false, "abc", "ABC", -1, 0},
    };
    for (const TLineCase& c : cases) {
        SCOPED_TRACE(std::string(c.Pattern) + " in " + c.Line);
        const TSearchPattern pattern(Request(c.Pattern, c.Syntax, c.IgnoreCase));
        ExpectFirstMatch(pattern, c.Line, c.Start, c.Length);
    }
}

TEST(SearchPattern, BadPatternsNameTheProblemAndItsPlace) {
    struct TCase {
        TPatternSyntax Syntax;
        const char* Pattern;
        const char* Problem;
        std::size_t Position; // 0-based byte offset
    };
    const TCase cases[] = {
        {Extended, "ab(c", "unmatched ( or \\(", 2},
        {Basic, "ab\\)", "unmatched ) or \\)", 2},
        {Basic, "a\\{1", "unmatched \\{", 1},
        {Extended, "x[[:foo:]]", "invalid character class name", 2},
        {Extended, "x[:alpha:]", "character class syntax is [[:space:]], not [:space:]", 1},
        {Extended, "[ab", "unmatched [", 0},
        {Extended, "ab\\", "trailing backslash", 2},
        {Basic, "\\(a\\)\\2", "invalid back reference", 5},
        {Extended, "a{3,1}", "invalid content of \\{\\}", 1},
        {Extended, "a{99999}", "regular expression too big", 1},
        {Extended, "\xC3\xA9[z-a]", "range out of order", 2}, // found by PCRE2, placed at the [
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        try {
            const TSearchPattern pattern(Request(c.Pattern, c.Syntax));
            // ADD_FAILURE records the failure without returning, so the remaining patterns are
            // still tried.
            ADD_FAILURE() << "compiled";
        } catch (const EPatternError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Problem), std::string::npos) << error.what();
            EXPECT_EQ(error.Position(), c.Position) << error.what();
            // The exception carries a byte offset while its message counts characters. In the last
            // case the [ is at byte 2 but has only one character before it, the two-byte \xC3\xA9,
            // so the offset must be converted before looking for it in the message.
            const std::string place =
                "at character " + std::to_string(CharacterPosition(c.Pattern, c.Position));
            EXPECT_NE(std::string(error.what()).find(place), std::string::npos) << error.what();
        }
    }
}

// Patterns that make a backtracking matcher run without end on some lines: the matcher that
// cannot backtrack answers instead, with the right lines.
TEST(SearchPattern, PatternsThatBacktrackWithoutEndStillAnswer) {
    struct TCase {
        const char* Pattern;
        std::string Line;
        int Start; ///< -1: no match
        int Length;
    };
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word ";
    const TCase cases[] = {
        {"(a|aa)*(b|c)*[de]", std::string(60, 'a'), -1, 0},
        {"(a|aa)*(b|c)*[de]", std::string(60, 'a') + "d", 0, 61},
        {"^(a?){25}a{25}$", std::string(25, 'a'), 0, 25},
        {"^(\\w+\\s?)*$", words + "word!", -1, 0},
        {"([[:alpha:]]+ ?)*id=12345$", words + "id=12345", 0, 208},
        {"[^a]+*[.]", std::string(200, 'x'), -1, 0},
        {"^(abcdefghij)+NEEDLE$",
         [] {
             std::string line;
             for (int i = 0; i < 400000; ++i)
                 line += "abcdefghij";
             return line + "NEEDLE";
         }(),
         0, 4000006},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Pattern) + " on " + std::to_string(c.Line.size()) + " bytes");
        const TSearchPattern pattern(Request(c.Pattern, Extended));
        ExpectFirstMatch(pattern, c.Line, c.Start, c.Length);
    }
}

// On a long line whose match the backtracking matcher gave up on, the match handed out ends
// where the first match ends and is a match (found in a few passes, not from every start).
TEST(SearchPattern, AMatchFarIntoALongLineIsPlacedWithoutTryingEveryStart) {
    const std::string line = std::string(200000, 'a') + "z" + std::string(200000, 'a') + "d";
    const TSearchPattern pattern(Request("(a|aa)*(b|c)*[de]", Extended));
    TPatternMatcher matcher(pattern);
    const std::optional<TLineMatch> match = matcher.FindInLine(line);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Start + match->Length, line.size());
    EXPECT_GT(match->Start, 200000u);
}

TEST(SearchPattern, BackReferenceBeyondTheLimitIsAnErrorNotNoMatch) {
    // The matcher that cannot backtrack cannot run a back-reference either.
    const TSearchPattern pattern(Request("(a|aa)*(b|c)*\\1[de]", Extended));
    TPatternMatcher matcher(pattern);
    EXPECT_THROW(matcher.FindInLine(std::string(60, 'a')), ESearchError);

    TTempDir dir;
    const std::string file = dir.File("a.txt");
    WriteFileBytes(file, "aad\n" + std::string(60, 'a') + "\naad\n");
    TCollectingSink sink;
    EXPECT_THROW(SearchFile(file, pattern, sink), ESearchError);
    ASSERT_EQ(sink.Lines.size(), 1u); // what was found before stays found
    EXPECT_EQ(sink.Lines[0].Hit.LineNumber, 1);
}

// ---------------------------------------------------------------------------------------
// Whole files against matching line by line

// Every matching line of a UTF-8 text, matched one line at a time with the line rule.
std::vector<TFoundLine> LineByLine(const std::string& text, const TSearchPattern& pattern,
                                   std::int64_t firstOffset = 0) {
    TPatternMatcher matcher(pattern);
    std::vector<TFoundLine> found;
    std::int64_t number = 0;
    std::size_t offset = static_cast<std::size_t>(firstOffset);
    ForEachLine(std::string_view(text).substr(offset), [&](std::string_view line) {
        ++number;
        // The line is a view into text, so the pointer difference gives its offset from the start
        // of the whole text, including the skipped bytes. This would break if the lines were
        // handed over as copies.
        const std::size_t start = static_cast<std::size_t>(line.data() - text.data());
        if (const auto match = matcher.FindInLine(line))
            found.push_back(
                {{number, static_cast<std::int64_t>(start), *match}, std::string(line)});
    });
    return found;
}

// The size check keeps the indexing below within both lists. When it fails it returns from this
// helper only, and the calling test carries on.
void ExpectSameLines(const std::vector<TFoundLine>& actual,
                     const std::vector<TFoundLine>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("hit " + std::to_string(i) + " line " +
                     std::to_string(expected[i].Hit.LineNumber));
        EXPECT_EQ(actual[i].Hit.LineNumber, expected[i].Hit.LineNumber);
        EXPECT_EQ(actual[i].Hit.LineOffset, expected[i].Hit.LineOffset);
        EXPECT_EQ(actual[i].Hit.Match.Start, expected[i].Hit.Match.Start);
        EXPECT_EQ(actual[i].Hit.Match.Length, expected[i].Hit.Match.Length);
        EXPECT_EQ(actual[i].Text, expected[i].Text);
    }
}

// Lines of about 100 bytes with hits here and there, and lines placed so that a hit, a line
// and a CR LF pair straddle each block boundary; ending in the given line end.
std::string BoundaryText(const std::string& end) {
    std::string text;
    int n = 0;
    auto line = [&](const std::string& body) { text += body + end; };
    for (std::size_t boundary = SearchBlockSize; boundary <= 3 * SearchBlockSize;
         boundary += SearchBlockSize) {
        while (text.size() + 120 < boundary - 40) {
            ++n;
            line("line " + std::to_string(n) + (n % 97 == 0 ? " ERROR code=" : " info code=") +
                 std::to_string(n * 7 % 1000) + " " + std::string(n % 50, 'x'));
        }
        // A line whose "ERROR" straddles the boundary.
        line(std::string(boundary - 3 - text.size(), 'p') + "ERROR straddling");
        while (text.size() + 60 < boundary + SearchBlockSize / 2) {
            ++n;
            line("filler " + std::to_string(n) + (n % 31 == 0 ? "" : " text"));
        }
        line(""); // empty lines for ^$
        line("");
    }
    // A line end whose bytes lie on either side of a block boundary, then one that ends
    // just before the next boundary.
    text += std::string(4 * SearchBlockSize - 1 - text.size(), 'q');
    text += end;
    line("after the boundary ERROR");
    text += std::string(5 * SearchBlockSize - end.size() - text.size(), 'r');
    text += end;
    line("after the next boundary ERROR");
    // letters that fold with ASCII ones: the long s, the dotless i, the Kelvin sign
    line("\xC5\xBFtraddling \xC4\xB1nfo code=1 \xE2\x84\xAA");
    text += "last line without end ERROR";
    return text;
}

TEST(SearchFile, BlockSearchFindsWhatLineByLineMatchingFinds) {
    TTempDir dir;
    const TSearchRequest requests[] = {
        Request("ERROR", Fixed),                // pure literal
        Request("error", Fixed, true),          // literal, case folded
        Request("ERROR code=[0-9]+", Extended), // regular expression behind a literal
        Request("[0-9]{3}$", Extended),         // no literal: the block matcher alone
        Request("^$", Basic),                   // empty lines
        Request("[^x]ERROR", Extended),         // a class that also matches a line end
        Request("\\s$", Extended),
        Request("", Fixed), // every line
        // many plain texts: the multi-string search, whose first match to end ("de") is not
        // the line's leftmost ("info code=")
        Request("info code=\nde\nERROR\nfiller\nline 9\nstraddling\nafter\nqq\nrr", Fixed),
        Request("info code=|de|ERROR|filler|line 9|straddling|after|qq|rr", Extended),
        Request("INFO CODE=\nstraddling\nk\nerror\nfiller\nline 9\nafter\nqq\nrr", Fixed, true),
    };
    for (const std::string end : {"\n", "\r\n", "\r", "\n\r"}) {
        const std::string file = dir.File("boundaries.txt");
        const std::string text = BoundaryText(end);
        WriteFileBytes(file, text);
        for (const TSearchRequest& request : requests) {
            SCOPED_TRACE("pattern \"" + request.Pattern + "\", line end " +
                         testing::PrintToString(end));
            const TSearchPattern pattern(request);
            TCollectingSink sink;
            const TSearchSummary summary = SearchFile(file, pattern, sink);
            EXPECT_TRUE(summary.Complete);
            const std::vector<TFoundLine> expected = LineByLine(text, pattern);
            ASSERT_FALSE(expected.empty());
            ExpectSameLines(sink.Lines, expected);
            EXPECT_EQ(summary.MatchingLines, static_cast<std::int64_t>(expected.size()));
            EXPECT_EQ(sink.Progress.back(), static_cast<std::int64_t>(text.size()));
        }
    }
}

TEST(SearchFile, InvalidUtf8AndNulAreSearchedAsText) {
    TTempDir dir;
    const std::string file = dir.File("binary.txt");
    const std::string text = std::string("\xEF\xBB\xBF"
                                         "first\n") +
                             "bad \xFF\xFE byte then key=1\n" +
                             std::string("nul \0 inside key=2\n", 20) + "cut \xE2\x82 key=3\n" +
                             "\xC3\xA9t\xC3\xA9 key=4";
    WriteFileBytes(file, text);
    const TSearchPattern pattern(Request("key=[0-9]", Extended));
    TCollectingSink sink;
    SearchFile(file, pattern, sink);
    // The byte-order mark is not part of the first line, which starts after it.
    ExpectSameLines(sink.Lines, LineByLine(text, pattern, 3));
    ASSERT_EQ(sink.Lines.size(), 4u);
    // The length is given because the embedded zero would otherwise end the string. The 18 bytes
    // leave out the line end.
    EXPECT_EQ(sink.Lines[1].Text, std::string("nul \0 inside key=2", 18));

    // The anchors show that ^ holds right after the three-byte mark, while the reported offset
    // still counts from the start of the file.
    const TSearchPattern first(Request("^first$", Extended));
    TCollectingSink firstSink;
    SearchFile(file, first, firstSink);
    ASSERT_EQ(firstSink.Lines.size(), 1u);
    EXPECT_EQ(firstSink.Lines[0].Hit.LineOffset, 3);
}

// UTF-16 of a UTF-8 text, in the given byte order.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    // Expects valid UTF-8: continuation bytes are read without a bounds check. Being independent
    // of the decoder under test, this conversion cannot share its mistakes.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = lead;
        // The lead byte tells how many continuation bytes follow. The mask below then keeps its
        // payload bits: 0x1F, 0x0F or 0x07 for one, two or three. For C3 A9 that gives 3, then (3
        // << 6) | 0x29 = 0xE9.
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra)
            cp = lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        auto unit = [&](char16_t u) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        };
        // Code points above U+FFFF need two units. U+1F600 less 0x10000 is 0xF600, whose upper
        // bits give D83D and whose lower ten bits give DE00.
        if (cp >= 0x10000) {
            unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Bytes of the UTF-16 form of a UTF-8 text: two per character, four beyond U+FFFF.
std::size_t Utf16Size(std::string_view utf8) {
    std::size_t size = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes have the form 10xxxxxx and add nothing, so a character is counted
        // once, at its lead byte. A lead byte of F0 or above adds two more for the second
        // surrogate: "z", "\xC3\xA9" and U+1F600 come to 2 + 2 + 4 = 8.
        size += (byte & 0xC0) != 0x80 ? 2 : 0;
        size += byte >= 0xF0 ? 2 : 0;
    }
    return size;
}

TEST(SearchFile, Utf16IsDecodedAndHitsGiveTheirFileOffsets) {
    TTempDir dir;
    // Lines long enough that the file spans blocks; non-ASCII text and a surrogate pair.
    std::string text;
    // One and a half blocks of mostly ASCII text nearly double in UTF-16, so the file covers more
    // than one block. Every 1000th line holds the hit, and the mix of CR LF and LF makes line
    // offsets depend on the actual line ends.
    for (int n = 1; text.size() < 3 * SearchBlockSize / 2; ++n)
        text += "z\xC3\xA9ile " + std::to_string(n) +
                (n % 1000 == 0 ? " F\xC3\x9CR \xF0\x9F\x98\x80" : "") + (n % 3 ? "\r\n" : "\n");
    const TSearchPattern pattern(Request("f\xC3\xBCr", Fixed, true));
    // The UTF-8 text is the reference for line numbers, texts and match positions. Its line
    // offsets do not fit the UTF-16 file and are converted below.
    const std::vector<TFoundLine> utf8Hits = LineByLine(text, pattern);
    ASSERT_GT(utf8Hits.size(), 10u);
    for (const bool bigEndian : {false, true}) {
        // Without the mark, the byte order has to be worked out from the text bytes themselves.
        for (const bool withMark : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + " endian, " +
                         (withMark ? "with" : "without") + " byte-order mark");
            const std::string mark = withMark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
            const std::string bytes = mark + Utf16(text, bigEndian);
            const std::string file = dir.File("utf16.txt");
            WriteFileBytes(file, bytes);
            TCollectingSink sink;
            SearchFile(file, pattern, sink);
            ASSERT_EQ(sink.Lines.size(), utf8Hits.size());
            for (std::size_t i = 0; i < utf8Hits.size(); ++i) {
                EXPECT_EQ(sink.Lines[i].Hit.LineNumber, utf8Hits[i].Hit.LineNumber);
                EXPECT_EQ(sink.Lines[i].Text, utf8Hits[i].Text);
                // Match positions count bytes of the decoded UTF-8 line, so they equal the
                // reference in either byte order, unlike the line offset.
                EXPECT_EQ(sink.Lines[i].Hit.Match.Start, utf8Hits[i].Hit.Match.Start);
                // The line's start in the file: the UTF-16 of the text before it.
                const std::string_view before(text.data(),
                                              static_cast<std::size_t>(utf8Hits[i].Hit.LineOffset));
                EXPECT_EQ(sink.Lines[i].Hit.LineOffset,
                          static_cast<std::int64_t>(mark.size() + Utf16Size(before)));
            }
        }
    }
}

TEST(SearchFile, LongLinesAreSearchedInWindowsWithTheirNumbersAndMatches) {
    TTempDir dir;
    const std::string file = dir.File("long.txt");
    // 20 MiB of one line: beyond the reader's 16 MiB cut and two windows; a match across the
    // boundary of the first two windows, one near the end, and short lines after it.
    const std::int64_t length = std::int64_t{20} << 20;
    MakeSparseFile(file, length + 64);
    WriteBytesAt(file, 0, "head of a long line");
    const auto straddling = static_cast<std::int64_t>(SearchWindowSize) - 4;
    WriteBytesAt(file, straddling, "SPLIT=42");
    WriteBytesAt(file, length, "NEEDLE at its end\nsecond NEEDLE\n");
    struct TCase {
        const char* Pattern;
        std::int64_t Start;
    };
    const TCase cases[] = {
        {"NEEDLE", length},
        {"SPLIT=[0-9]+", straddling},
        {"^head", 0},
        {"end$", length + 14},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        const TSearchPattern pattern(Request(c.Pattern, Extended));
        TCollectingSink sink;
        const TSearchSummary summary = SearchFile(file, pattern, sink);
        EXPECT_TRUE(summary.Complete);
        EXPECT_EQ(summary.LinesSearched, 3); // the last: the zero bytes after the last LF
        ASSERT_GE(sink.Lines.size(), 1u);
        const TSearchHit& hit = sink.Lines[0].Hit;
        EXPECT_EQ(hit.LineNumber, 1);
        EXPECT_EQ(hit.LineOffset, 0);
        EXPECT_FALSE(hit.WholeLine);
        EXPECT_EQ(hit.Match.Start, static_cast<std::size_t>(c.Start));
        // The text handed out is the window that holds the match, no more than a window.
        EXPECT_LE(sink.Lines[0].Text.size(), SearchWindowSize);
        EXPECT_GE(hit.Match.Start, hit.TextStart);
        EXPECT_LE(hit.Match.Start + hit.Match.Length - hit.TextStart, sink.Lines[0].Text.size());
    }
    const TSearchPattern needle(Request("NEEDLE", Fixed));
    TCollectingSink sink;
    SearchFile(file, needle, sink);
    ASSERT_EQ(sink.Lines.size(), 2u);
    EXPECT_EQ(sink.Lines[1].Hit.LineNumber, 2);
    EXPECT_EQ(sink.Lines[1].Hit.LineOffset, length + 18);
    EXPECT_TRUE(sink.Lines[1].Hit.WholeLine);
    // The whole line again, piece by piece.
    std::int64_t bytes = 0;
    std::string last;
    ForEachPieceOfLine(file, 0, [&](std::string_view piece) {
        bytes += static_cast<std::int64_t>(piece.size());
        last = std::string(piece.substr(piece.size() > 17 ? piece.size() - 17 : 0));
        return true;
    });
    EXPECT_EQ(bytes, length + 17);
    EXPECT_EQ(last, "NEEDLE at its end");
}

// A long line of a UTF-16 file, windows decoded one by one: the match's place counts bytes of
// the line's UTF-8 text, characters beyond U+FFFF on both sides of a window's edge included.
TEST(SearchFile, LongUtf16LinesAreSearchedInDecodedWindows) {
    TTempDir dir;
    std::string line = "head ";
    while (line.size() < 3 * SearchWindowSize / 2) // twice a window of UTF-16
        line += "\xF0\x9F\x98\x80 z\xC3\xA9 ";
    const std::size_t needleAt = line.size();
    line += "NEEDLE at its end";
    const std::string text = line + "\r\nsecond NEEDLE\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        const std::string file = dir.File("long16.txt");
        WriteFileBytes(file,
                       std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE") + Utf16(text, bigEndian));
        const TSearchPattern pattern(Request("NEEDLE", Fixed));
        TCollectingSink sink;
        const TSearchSummary summary = SearchFile(file, pattern, sink);
        EXPECT_TRUE(summary.Complete);
        EXPECT_EQ(summary.LinesSearched, 2);
        ASSERT_EQ(sink.Lines.size(), 2u);
        EXPECT_EQ(sink.Lines[0].Hit.LineNumber, 1);
        EXPECT_EQ(sink.Lines[0].Hit.LineOffset, 2);
        EXPECT_FALSE(sink.Lines[0].Hit.WholeLine);
        EXPECT_EQ(sink.Lines[0].Hit.Match.Start, needleAt);
        EXPECT_EQ(sink.Lines[0].Text, line.substr(sink.Lines[0].Hit.TextStart));
        EXPECT_EQ(sink.Lines[1].Hit.LineNumber, 2);
        EXPECT_EQ(sink.Lines[1].Text, "second NEEDLE");
        std::string whole;
        ForEachPieceOfLine(file, 2, [&](std::string_view piece) {
            whole += piece;
            return true;
        });
        EXPECT_TRUE(whole == line);
    }
}

// A Shift_JIS line longer than two windows: the odd byte before its pairs puts each window's
// edge inside a pair, and windows begin and end at characters, so the text handed out is the
// line's own decoded text.
TEST(SearchFile, LongShiftJisLinesAreSearchedInWindowsThatEndAtCharacters) {
    TTempDir dir;
    std::string bytes = "x";
    std::string line = "x";
    while (bytes.size() < 2 * SearchWindowSize + SearchWindowSize / 2) {
        bytes += "\x82\xA0"; // あ
        line += "\xE3\x81\x82";
    }
    const std::size_t needleAt = line.size();
    bytes += "NEEDLE\nsecond\n";
    line += "NEEDLE";
    const std::string file = dir.File("long-sjis.txt");
    WriteFileBytes(file, bytes);
    ChooseEncoding(file, "Shift_JIS");
    const TSearchPattern pattern(Request("NEEDLE", Fixed));
    TCollectingSink sink;
    const TSearchSummary summary = SearchFile(file, pattern, sink);
    ChooseEncoding(file, "");
    EXPECT_EQ(summary.LinesSearched, 2);
    ASSERT_EQ(sink.Lines.size(), 1u);
    EXPECT_FALSE(sink.Lines[0].Hit.WholeLine);
    EXPECT_EQ(sink.Lines[0].Hit.Match.Start, needleAt);
    EXPECT_TRUE(sink.Lines[0].Text == line.substr(sink.Lines[0].Hit.TextStart));
}

// Files of CR-only line ends and of one line of zero bytes: what each costs grows with the
// bytes (before, a CR-only file took the square of its lines and would run past the test's
// time-out).
TEST(SearchFile, CrOnlyLineEndsAndZeroBytesGiveTheirLines) {
    TTempDir dir;
    const std::string crs = dir.File("crs.txt");
    const std::size_t lines = std::size_t{4} << 20;
    WriteFileBytes(crs, std::string(lines, '\r'));
    for (const char* pattern : {"", "^$", "[^x]*"}) {
        SCOPED_TRACE(pattern);
        const TSearchPattern every(Request(pattern, Extended));
        TCountingSink counting;
        const TSearchSummary summary = SearchFile(crs, every, counting);
        EXPECT_EQ(counting.Hits, static_cast<std::int64_t>(lines));
        EXPECT_EQ(counting.LastLine, static_cast<std::int64_t>(lines));
        EXPECT_EQ(summary.LinesSearched, static_cast<std::int64_t>(lines));
    }
    const std::string zeros = dir.File("zeros.txt");
    MakeSparseFile(zeros, std::int64_t{40} << 20);
    WriteBytesAt(zeros, 0, "zeros:"); // a head of zeros would read as UTF-16
    WriteBytesAt(zeros, (std::int64_t{40} << 20) - 8, "x=1\nx=2\n");
    const TSearchPattern pattern(Request("x=[0-9]", Extended));
    TCollectingSink sink;
    SearchFile(zeros, pattern, sink);
    ASSERT_EQ(sink.Lines.size(), 2u);
    EXPECT_EQ(sink.Lines[0].Hit.LineNumber, 1);
    EXPECT_EQ(sink.Lines[0].Hit.Match.Start, (std::size_t{40} << 20) - 8);
    EXPECT_EQ(sink.Lines[1].Hit.LineNumber, 2);
    EXPECT_EQ(sink.Lines[1].Text, "x=2");
}

TEST(SearchFile, CancelAndStopEndTheSearchWithinABlock) {
    const std::string log = SharedFixture("search-log-100MiB.txt", [](const std::string& path) {
        WriteLogLikeFile(path, std::int64_t{100} << 20);
    });
    // Patterns that backtrack without end on these lines, cancelled after the first block:
    // the flag is looked at between spans and lines, so the second block is the last.
    for (const char* text : {"([^ ]+ )*[0-9]+$", "^(.+ )+[0-9]{9}$", "(x+x+)+y"}) {
        SCOPED_TRACE(text);
        std::atomic<bool> cancel{false};
        class TCancelAfterFirstBlock : public TCollectingSink {
        public:
            explicit TCancelAfterFirstBlock(std::atomic<bool>& flag) : FFlag(flag) {}
            void OnProgress(std::int64_t done, std::int64_t total) override {
                TCollectingSink::OnProgress(done, total);
                FFlag.store(true);
            }

        private:
            std::atomic<bool>& FFlag;
        } sink(cancel);
        const TSearchPattern pattern(Request(text, Extended));
        const TSearchSummary summary = SearchFile(log, pattern, sink, &cancel);
        EXPECT_TRUE(summary.Cancelled);
        EXPECT_LE(sink.Progress.size(), 2u);
        EXPECT_LE(sink.Progress.back(), static_cast<std::int64_t>(2 * SearchBlockSize));
    }
    const TSearchPattern pattern(Request("timeout", Fixed));

    std::atomic<bool> cancel{false};
    TCollectingSink cancelled;
    cancelled.CancelOnFirstHit = &cancel;
    const TSearchSummary summary = SearchFile(log, pattern, cancelled, &cancel);
    EXPECT_TRUE(summary.Cancelled);
    EXPECT_FALSE(summary.Complete);
    ASSERT_EQ(cancelled.Progress.size(), 1u); // the block of the first hit, no more
    EXPECT_LE(cancelled.Progress[0], static_cast<std::int64_t>(SearchBlockSize));

    TCollectingSink stopped;
    stopped.StopAfter = 5;
    const TSearchSummary stoppedSummary = SearchFile(log, pattern, stopped);
    EXPECT_EQ(stopped.Lines.size(), 5u);
    EXPECT_FALSE(stoppedSummary.Complete);
    EXPECT_FALSE(stoppedSummary.Cancelled);
}

// The matcher that cannot backtrack is slow on a repetition of a repetition over a long
// line; a cancel ends it within the line (else this test would run into its time-out).
TEST(SearchFile, CancelEndsTheMatcherThatCannotBacktrackWithinALine) {
    TTempDir dir;
    const std::string file = dir.File("xs.txt");
    WriteFileBytes(file, std::string(1 << 20, 'x') + "\n");
    const TSearchPattern pattern(Request("(x+)+[yz]", Extended)); // no literal to look for
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.store(true);
    });
    TCollectingSink sink;
    const TSearchSummary summary = SearchFile(file, pattern, sink, &cancel);
    stopper.join();
    EXPECT_TRUE(summary.Cancelled);
    EXPECT_TRUE(sink.Lines.empty());
}

TEST(SearchFile, MissingFileAndEmptyFile) {
    TTempDir dir;
    const TSearchPattern pattern(Request("", Fixed));
    // Both searches share this sink, so the final check also covers the failed open, which must
    // not report any line.
    TCollectingSink sink;
    EXPECT_THROW(SearchFile(dir.File("missing"), pattern, sink), EFileOpenError);
    WriteFileBytes(dir.File("empty"), "");
    // The empty pattern matches every line, so finding nothing here means that an empty file has
    // no lines, not one empty line.
    const TSearchSummary summary = SearchFile(dir.File("empty"), pattern, sink);
    EXPECT_TRUE(summary.Complete);
    EXPECT_TRUE(sink.Lines.empty());
}

} // namespace
