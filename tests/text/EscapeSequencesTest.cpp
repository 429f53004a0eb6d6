// Styles of a line: layers merged into spans, and the terminal escape sequences that give them.
#include "tests/support/UColouredLog.h"
#include "tests/support/UTestFiles.h"
#include "text/UEscapeSequences.h"
#include "text/ULineStyle.h"
#include "text/ULiteralSearch.h"
#include "text/UShownTextPieces.h"
#include "text/UTextSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

void PrintTo(const TStyleSpan& span, std::ostream* out) {
    *out << "[" << span.Begin << "," << span.End << ") fore "
         << (span.Style.Fore ? std::to_string(*span.Style.Fore) : "-") << " back "
         << (span.Style.Back ? std::to_string(*span.Style.Back) : "-") << " b" << span.Style.Bold
         << " u" << span.Style.Underline << " d" << span.Style.Dim;
}

namespace {

TTextStyle Fore(TRgb rgb) {
    TTextStyle style;
    style.Fore = rgb;
    return style;
}

TTextStyle Back(TRgb rgb) {
    TTextStyle style;
    style.Back = rgb;
    return style;
}

constexpr TRgb Red = Rgb(205, 0, 0);
constexpr TRgb Green = Rgb(0, 205, 0);

std::vector<TStyleSpan> StylesOf(std::string_view line) {
    TLineStyle style;
    StyleEscapes(line, style);
    return style.Flatten();
}

} // namespace

TEST(LineStyle, LaterLayersPaintOverEarlierOnesWhatTheySetAndNeighboursOfOneStyleJoin) {
    TLineStyle style;
    style.Add(0, 10, Fore(Red));
    style.Add(5, 15, Back(Green));
    TTextStyle bold;
    bold.Bold = true;
    style.Add(2, 4, bold);
    style.Add(4, 5, Fore(Red));      // same as what is under it: joins its neighbours
    style.Add(20, 20, Fore(Green));  // empty: nothing
    style.Add(30, 40, TTextStyle{}); // plain: nothing
    TTextStyle boldRed = Fore(Red);
    boldRed.Bold = true;
    TTextStyle redOnGreen = Fore(Red);
    redOnGreen.Back = Green;
    const std::vector<TStyleSpan> expected = {{0, 2, Fore(Red)},
                                              {2, 4, boldRed},
                                              {4, 5, Fore(Red)},
                                              {5, 10, redOnGreen},
                                              {10, 15, Back(Green)}};
    // 4..5 is red as 0..2 but not next to it; it joins nothing since 2..4 differs.
    EXPECT_EQ(style.Flatten(), expected);
    EXPECT_TRUE(TLineStyle{}.Flatten().empty());
}

TEST(EscapeSequences, LengthOfEachKindAndOfSequencesCutOrBroken) {
    struct TCase {
        std::string Text;
        std::size_t Pos;
        std::size_t Length;
    } cases[] = {
        {"\x1b[31mred", 0, 5},
        {"a\x1b[1;38;5;208mb", 1, 13},
        {"\x1b[?25l", 0, 6},     // private CSI: hidden
        {"\x1b[2K\x1b[G", 0, 4}, // erase line, then a cursor move
        {"\x1b]0;title\x07rest", 0, 10},
        {"\x1b]8;;http://x\x1b\\link", 0, 15},
        {"\x1b]0;no end", 0, 10}, // an OSC the line end cuts: hidden to it
        {"\x1bPq#0\x1b\\", 0, 7}, // DCS
        {"\x1b(Bx", 0, 3},
        {"\x1b"
         "7x",
         0, 2},
        {"\x1b[31", 0, 4},         // cut by the line end
        {"\x1b[3\xc3\xa9m", 0, 3}, // a byte that cannot stand in it ends it
        {"\x1b", 0, 0},            // ESC alone at the end: shown
        {"\x1b\x01", 0, 0},        // ESC before a control: shown
        {"plain", 0, 0},
        {"\x1b[31m", 9, 0}, // past the end
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EscapeSequenceLength(c.Text, c.Pos), c.Length) << c.Text;
    EXPECT_EQ(StripEscapeSequences("\x1b[1;31mERROR\x1b[0m disk \x1b]0;t\x07"
                                   "full\x1b"),
              "ERROR disk full\x1b");
    EXPECT_FALSE(HoldsEscape("no escape"));
}

TEST(EscapeSequences, SgrColoursOfEachFormAndResets) {
    TTextStyle bold;
    bold.Bold = true;
    TTextStyle boldRed = Fore(Red);
    boldRed.Bold = true;
    TTextStyle underlineDim;
    underlineDim.Underline = true;
    underlineDim.Dim = true;
    TTextStyle dim;
    dim.Dim = true;
    TTextStyle inverse = Fore(Rgb(255, 255, 255));
    inverse.Back = Red;
    struct TCase {
        std::string Line;
        std::vector<TStyleSpan> Spans;
    } cases[] = {
        {"\x1b[31mab\x1b[0mc", {{5, 7, Fore(Red)}}},
        {"\x1b[1;31mab\x1b[mc", {{7, 9, boldRed}}}, // an empty list resets
        {"\x1b[1mx\x1b[31my\x1b[22mz", {{4, 5, bold}, {10, 11, boldRed}, {16, 17, Fore(Red)}}},
        {"\x1b[91mx", {{5, 6, Fore(Rgb(255, 0, 0))}}},
        {"\x1b[42mx\x1b[49my", {{5, 6, Back(Green)}}},
        {"\x1b[104mx", {{6, 7, Back(Rgb(92, 92, 255))}}},
        {"\x1b[38;5;196mx", {{11, 12, Fore(Rgb(255, 0, 0))}}},
        {"\x1b[38;5;244mx", {{11, 12, Fore(Rgb(128, 128, 128))}}},
        {"\x1b[38;5;1mx", {{9, 10, Fore(Red)}}},
        {"\x1b[48;2;1;2;3mx", {{13, 14, Back(Rgb(1, 2, 3))}}},
        {"\x1b[38:2::10:20:30mx", {{17, 18, Fore(Rgb(10, 20, 30))}}},
        {"\x1b[38:2:10:20:30mx", {{16, 17, Fore(Rgb(10, 20, 30))}}},
        {"\x1b[4;2mx\x1b[24mz", {{6, 7, underlineDim}, {12, 13, dim}}}, // 24 leaves dim
        {"\x1b[7;31mx\x1b[27my", {{7, 8, inverse}, {13, 14, Fore(Red)}}},
        {"\x1b[31m\x1b[39mx", {}},
        // Unknown, out of range or cut codes change nothing else.
        {"\x1b[31;999;38;5;300;38;2;1mx", {{25, 26, Fore(Red)}}},
        {"\x1b[38;5mx", {}},
        {"\x1b[38mx", {}},
        // A colour runs over other sequences (hidden, not styled) to the line's end.
        {"\x1b[32ma\x1b[Kb", {{5, 10, Fore(Green)}}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(StylesOf(c.Line), c.Spans) << c.Line;
}

TEST(EscapeSequences, EachLineStartsResetAsAPagerShowsThem) {
    // The colour a line set is not carried to the next: each is styled on its own.
    EXPECT_EQ(StylesOf("\x1b[31mred to the end"), (std::vector<TStyleSpan>{{5, 19, Fore(Red)}}));
    EXPECT_TRUE(StylesOf("next line, no colour").empty());
    // A sequence cut by the line's end colours nothing and is hidden to the end.
    EXPECT_TRUE(StylesOf("text\x1b[3").empty());
    EXPECT_EQ(StripEscapeSequences("text\x1b[3"), "text");
}

TEST(EscapeSequences, HugeParameterListsAreReadOnceWithNumbersSaturating) {
    // 4 MiB of parameters, numbers of thousands of digits: linear work, no overflow.
    std::string line = "\x1b[";
    for (int i = 0; i < 400000; ++i)
        line += "1;31;";
    line += std::string(100000, '9') + ";38;2;" + std::string(5000, '7') + ";0;0m";
    line += "x";
    TTextStyle boldRed = Fore(Red);
    boldRed.Bold = true;
    EXPECT_EQ(StylesOf(line), (std::vector<TStyleSpan>{{line.size() - 1, line.size(), boldRed}}));
    EXPECT_EQ(StripEscapeSequences(line), "x");
}

TEST(EscapeSequences, PaletteOf256Colours) {
    EXPECT_EQ(PaletteColour(0), Rgb(0, 0, 0));
    EXPECT_EQ(PaletteColour(15), Rgb(255, 255, 255));
    EXPECT_EQ(PaletteColour(16), Rgb(0, 0, 0));
    EXPECT_EQ(PaletteColour(21), Rgb(0, 0, 255));
    EXPECT_EQ(PaletteColour(208), Rgb(255, 135, 0));
    EXPECT_EQ(PaletteColour(231), Rgb(255, 255, 255));
    EXPECT_EQ(PaletteColour(232), Rgb(8, 8, 8));
    EXPECT_EQ(PaletteColour(255), Rgb(238, 238, 238));
}

TEST(EscapeSequences, OffsetsBetweenALineAndTheTextShown) {
    const std::string line = "\x1b[1mab\x1b[0m\x1b[Kc"; // shown: "abc"
    const std::size_t shown[] = {0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3};
    for (std::size_t byte = 0; byte <= line.size(); ++byte)
        EXPECT_EQ(ShownOffsetOf(line, byte), shown[byte]) << byte;
    EXPECT_EQ(ShownOffsets(line), std::vector<std::size_t>(std::begin(shown), std::end(shown)));
    // All at once as one by one, also over cut and malformed sequences.
    for (const std::string odd :
         {"\x1b[31ma\x1b]0;title\x07b\x1b", "\x1b[38;5;x\x1b[", "plain", ""}) {
        const std::vector<std::size_t> offsets = ShownOffsets(odd);
        ASSERT_EQ(offsets.size(), odd.size() + 1);
        for (std::size_t byte = 0; byte <= odd.size(); ++byte)
            EXPECT_EQ(offsets[byte], ShownOffsetOf(odd, byte)) << odd << " " << byte;
    }
    EXPECT_EQ(LineOffsetOf(line, 0), 4u);  // 'a', after ESC[1m
    EXPECT_EQ(LineOffsetOf(line, 1), 5u);  // 'b'
    EXPECT_EQ(LineOffsetOf(line, 2), 13u); // 'c', after ESC[0m ESC[K
    EXPECT_EQ(LineOffsetOf(line, 3), line.size());
    EXPECT_EQ(LineOffsetOf(line, 9), line.size());
    const std::string lines = "\x1b[31ma\x1b]0;cut\r\nb\x1b[0m\n\x1b[\n\x1b";
    std::string copied(lines.size(), '?');
    copied.resize(CopyLinesWithoutEscapes(lines, copied.data()));
    EXPECT_EQ(copied, "a\r\nb\n\n\x1b"); // an OSC or a CSI the line end cuts ends there
    // A line of sequences only between a CR and an LF: two line ends stay two, also with an
    // empty line after them.
    const std::string between = "a\r\x1b[0m\nb\r\x1b[1m\x1b(B\nc\r\x1b[0m\n\nd\r\n";
    std::string kept(between.size(), '?');
    kept.resize(CopyLinesWithoutEscapes(between, kept.data()));
    EXPECT_EQ(kept, "a\n\nb\n\nc\n\n\nd\r\n");
}

namespace {

struct TShownHit {
    std::int64_t Line;
    std::int64_t Offset;
    std::size_t Start;
    std::string Text;
    bool operator==(const TShownHit&) const = default;
};

class TShownHits : public TSearchSink {
public:
    bool OnHit(const TSearchHit& hit, std::string_view text) override {
        Hits.push_back({hit.LineNumber, hit.LineOffset, hit.Match.Start, std::string(text)});
        return true;
    }
    void OnProgress(std::int64_t, std::int64_t) override {}
    std::vector<TShownHit> Hits;
};

std::vector<TShownHit> Search(const std::string& file, std::string pattern, TPatternSyntax syntax,
                              bool withoutEscapes) {
    TSearchRequest request;
    request.Pattern = std::move(pattern);
    request.Syntax = syntax;
    request.WithoutEscapes = withoutEscapes;
    TShownHits sink;
    SearchFile(file, TSearchPattern(request), sink);
    return sink.Hits;
}

} // namespace

TEST(EscapeSequences, AFileSearchOfTheTextShownFindsMatchesAcrossSequences) {
    TTempDir dir;
    const std::string file = dir.File("coloured.log");
    const std::string lines[] = {
        "plain ERROR disk full",
        "\x1b[1;31mERROR\x1b[0m disk \x1b]0;t\x07"
        "full",
        "no match",
        "cut \x1b[31",
        "\x1b[32mERROR\x1b[0m disk full",
    };
    const std::string text =
        lines[0] + "\n" + lines[1] + "\r\n" + lines[2] + "\r" + lines[3] + "\n" + lines[4] + "\n";
    WriteFileBytes(file, text);
    const std::int64_t offsets[] = {0, 22, 56, 65, 74};
    EXPECT_EQ(Search(file, "ERROR disk full", TPatternSyntax::Fixed, true),
              (std::vector<TShownHit>{{1, offsets[0], 6, lines[0]},
                                      {2, offsets[1], 0, "ERROR disk full"},
                                      {5, offsets[4], 0, "ERROR disk full"}}));
    EXPECT_EQ(Search(file, "^ERROR", TPatternSyntax::Extended, true).size(), 2u);
    EXPECT_EQ(Search(file, "cut $", TPatternSyntax::Extended, true).size(), 1u);
    // Without the flag the bytes are searched as they are (as grep does).
    EXPECT_EQ(Search(file, "ERROR disk full", TPatternSyntax::Fixed, false).size(), 1u);

    // Over many blocks: a coloured copy of a log finds the lines of the plain one, each at its
    // own place in the file.
    std::string plain, coloured;
    std::vector<std::int64_t> starts;
    for (int i = 0; i < 200000; ++i) {
        const std::string number = std::to_string(i);
        plain += "line " + number + (i % 3 == 0 ? " WARN low" : " ok") + "\n";
        starts.push_back(static_cast<std::int64_t>(coloured.size()));
        coloured += "\x1b[2mline\x1b[0m " + number +
                    (i % 3 == 0 ? " \x1b[33mWARN\x1b[0m low" : " ok") + "\n";
    }
    const std::string plainFile = dir.File("plain.log");
    const std::string colouredFile = dir.File("coloured-many.log");
    WriteFileBytes(plainFile, plain);
    WriteFileBytes(colouredFile, coloured);
    const auto expected = Search(plainFile, "[0-9] WARN l", TPatternSyntax::Extended, false);
    auto found = Search(colouredFile, "[0-9] WARN l", TPatternSyntax::Extended, true);
    ASSERT_EQ(found.size(), expected.size());
    ASSERT_EQ(found.size(), 66667u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        ASSERT_EQ(found[i].Line, expected[i].Line);
        ASSERT_EQ(found[i].Text,
                  plain.substr(static_cast<std::size_t>(expected[i].Offset), found[i].Text.size()));
        ASSERT_EQ(found[i].Offset, starts[static_cast<std::size_t>(found[i].Line - 1)]);
    }
}

// A block made into its text shown on several threads: each piece begins after a line end (never
// between the CR and the LF of one), the pieces cover the block, and their texts one after the
// other are the text shown of the whole block.
TEST(EscapeSequences, PiecesMadeOnThreadsAreTheTextShownOfTheirBlock) {
    std::string block;
    for (int n = 0; block.size() < 5 * TShownTextPieces::MinPieceBytes; ++n)
        block += "\x1b[2m" + std::to_string(n) + "\x1b[0m \x1b[1;33mWARN\x1b[0m x" +
                 (n % 3   ? "\r\n"
                  : n % 5 ? "\n"
                          : "\r");
    std::string whole(block.size(), '?');
    whole.resize(CopyLinesWithoutEscapes(block, whole.data()));
    TShownTextPieces pieces(3);
    for (int round = 0; round < 3; ++round) { // the same helpers block after block
        const std::string_view text = std::string_view(block).substr(round * 7);
        std::string expected(text.size(), '?');
        expected.resize(CopyLinesWithoutEscapes(text, expected.data()));
        std::string out(text.size(), '?');
        std::string joined;
        std::size_t covered = 0;
        const auto& made = pieces.Make(text, out.data());
        EXPECT_EQ(made.size(), 3u);
        for (const TShownTextPieces::TPiece& piece : made) {
            EXPECT_EQ(piece.RawStart, covered);
            EXPECT_TRUE(piece.RawStart == 0 || text[piece.RawStart - 1] == '\n');
            joined.append(out, piece.RawStart, piece.ShownSize);
            covered += piece.RawSize;
        }
        EXPECT_EQ(covered, text.size());
        EXPECT_TRUE(joined == expected) << round;
    }
    // A small block is one piece, made on the calling thread.
    std::string out(100, '?');
    const auto& one = pieces.Make("\x1b[31mred\x1b[0m\n", out.data());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(out.substr(0, one[0].ShownSize), "red\n");
}

// The file search of the text shown against the search of the same log written without its
// sequences: the same lines, texts and matches, each at its own place in the coloured file,
// also where a sequence is cut by the end of a block read (1 MiB) or gathered (4 MiB).
TEST(EscapeSequences, AFileSearchOfAColouredLogFindsWhatThePlainLogGives) {
    TTempDir dir;
    const std::int64_t MiB = 1 << 20;
    const TColouredLog log = MakeColouredLog(30000, {MiB, 4 * MiB, 8 * MiB + 5});
    const std::string plainFile = dir.File("plain.log");
    const std::string colouredFile = dir.File("coloured.log");
    WriteFileBytes(plainFile, log.Plain);
    WriteFileBytes(colouredFile, log.Coloured);
    std::vector<std::int64_t> colouredStarts = {0};
    for (std::size_t at = 0; (at = log.Coloured.find('\n', at)) != std::string::npos; ++at)
        colouredStarts.push_back(static_cast<std::int64_t>(at + 1));

    struct TCase {
        const char* Name;
        const char* Pattern;
        TPatternSyntax Syntax;
        bool IgnoreCase;
    };
    const TCase cases[] = {
        {"a text across colours", "WARN disk full", TPatternSyntax::Fixed, false},
        {"a sequence inside the match", ":[0-9]+:00 (ERROR|FATAL) ", TPatternSyntax::Extended,
         false},
        {"the lines written across the cuts", "^x+WARN disk full$", TPatternSyntax::Extended,
         false},
        {"many lines", "INFO request", TPatternSyntax::Fixed, false},
        {"case-blind, in a trace", "service\\.HANDLE\\(", TPatternSyntax::Extended, true},
        {"none", "disk empty", TPatternSyntax::Fixed, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSearchRequest request{c.Pattern, c.Syntax, c.IgnoreCase};
        TShownHits plain;
        SearchFile(plainFile, TSearchPattern(request), plain);
        ASSERT_EQ(plain.Hits.empty(), std::string_view(c.Name) == "none");
        request.WithoutEscapes = true;
        TShownHits shown;
        SearchFile(colouredFile, TSearchPattern(request), shown);
        ASSERT_EQ(shown.Hits.size(), plain.Hits.size());
        for (std::size_t k = 0; k < shown.Hits.size(); ++k) {
            const TShownHit& hit = shown.Hits[k];
            ASSERT_EQ(hit.Line, plain.Hits[k].Line);
            ASSERT_EQ(hit.Start, plain.Hits[k].Start);
            ASSERT_EQ(hit.Text, plain.Hits[k].Text);
            ASSERT_EQ(hit.Offset, colouredStarts[static_cast<std::size_t>(hit.Line - 1)]);
        }
    }
}

// Lines whose text shown is empty keep their numbers: a line of sequences only between a CR and
// an LF, and a last line of sequences only without a line end, which "^$" finds.
TEST(EscapeSequences, LinesOfSequencesOnlyKeepTheirPlaces) {
    TTempDir dir;
    const std::string file = dir.File("empty-lines.log");
    WriteFileBytes(file, "a\r\x1b[0m\nWARN x\r\n\x1b[31m");
    struct TCase {
        const char* Pattern;
        std::vector<std::int64_t> Lines;
    };
    const TCase cases[] = {{"WARN", {3}}, {"^$", {2, 4}}, {"^a$", {1}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        std::vector<std::int64_t> lines;
        std::vector<std::int64_t> offsets;
        for (const TShownHit& hit : Search(file, c.Pattern, TPatternSyntax::Extended, true)) {
            lines.push_back(hit.Line);
            offsets.push_back(hit.Offset);
        }
        EXPECT_EQ(lines, c.Lines);
        if (c.Lines == std::vector<std::int64_t>{2, 4})
            EXPECT_EQ(offsets, (std::vector<std::int64_t>{2, 15}));
    }
}

namespace {

// The lines of text (CR, LF, CR LF ends; a last line without an end counts when not empty).
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

bool HoldsNeedle(std::string_view text, const std::string& needle, bool ignoreCase) {
    if (!ignoreCase)
        return text.find(needle) != std::string_view::npos;
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find(needle) != std::string::npos;
}

} // namespace

// The lines copied for a search of a needle: as many as the text holds, each written empty or
// as its text shown, and shown wherever its text shown holds the needle: split by SGR
// sequences at any byte, with sequences that hold it (an OSC title) or cut it, next to CR, LF
// and CR LF ends, in either case when case is ignored.
TEST(EscapeSequences, LinesThatMayHoldANeedleAreCopiedShownTheOthersEmpty) {
    const std::string needle = "#1194";
    const std::string pieces[] = {
        "#",
        "1",
        "19",
        "94",
        "#11",
        "194",
        "#1194",
        "#1194 ",
        "\x1b[0m",
        "\x1b[1;33m",
        "\x1b[38;5;244m",
        "\x1b]0;#1194\x07",
        "\x1b[31",
        "\x1b",
        " ",
        "x",
        "4",
        "\n",
        "\r",
        "\r\n",
        "\n",
        "#X",
        "#x1194",
    };
    std::mt19937 random(1194);
    int held = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % std::size(pieces)];
        for (const bool ignoreCase : {false, true}) {
            const TLiteralFinder finder(ignoreCase ? "x1194" : needle, ignoreCase);
            std::string out(text.size(), '?');
            out.resize(CopyLinesThatMayHold(text, finder, out.data()));
            const std::vector<std::string> raw = SplitLines(text);
            const std::vector<std::string> copied = SplitLines(out);
            ASSERT_EQ(std::count(out.begin(), out.end(), '\r'), 0) << text;
            // The last line, empty when written so, has no end to count it by.
            ASSERT_TRUE(copied.size() == raw.size() ||
                        (copied.size() + 1 == raw.size() && !text.empty() && text.back() != '\n' &&
                         text.back() != '\r'))
                << text;
            for (std::size_t n = 0; n < raw.size(); ++n) {
                const std::string shown = StripEscapeSequences(raw[n]);
                const std::string written = n < copied.size() ? copied[n] : "";
                ASSERT_TRUE(written.empty() || written == shown) << text;
                if (HoldsNeedle(shown, finder.Needle(), ignoreCase)) {
                    ++held;
                    ASSERT_EQ(written, shown) << text;
                }
            }
        }
    }
    EXPECT_GT(held, 1000); // the needle was split and found often
}

// A search of a literal in the text shown finds it split by sequences at every byte, across
// the ends of the blocks read and gathered, and not where only a sequence holds it.
TEST(EscapeSequences, AFileSearchFindsALiteralSplitBySequencesAtAnyByte) {
    TTempDir dir;
    const std::string needle = "#11945000 ";
    std::string text;
    std::vector<std::int64_t> expected;
    std::int64_t line = 0;
    std::mt19937 random(5000);
    while (text.size() < (std::size_t{9} << 20)) {
        ++line;
        std::string lineText =
            "\x1b[2m2026-12-15 13:10:00.000\x1b[0m #" + std::to_string(line) + " x";
        if (line % 997 == 0) {
            // The needle with a sequence after each of its bytes in turn, or in a title only.
            const std::size_t split = static_cast<std::size_t>(line / 997) % (needle.size() + 1);
            if (split == needle.size()) {
                lineText += "\x1b]0;" + needle + "\x07 y";
            } else {
                lineText +=
                    " " + needle.substr(0, split) + "\x1b[1;31m" + needle.substr(split) + "z";
                expected.push_back(line);
            }
        }
        text += lineText + (random() % 4 == 0 ? "\r\n" : "\n");
    }
    const std::string file = dir.File("split.log");
    WriteFileBytes(file, text);
    std::vector<std::int64_t> found;
    for (const TShownHit& hit : Search(file, needle, TPatternSyntax::Fixed, true))
        found.push_back(hit.Line);
    EXPECT_EQ(found, expected);
    EXPECT_GT(expected.size(), 100u);
}
