// The editor's text buffer, column layout and the places its caret moves to (characters, words,
// brackets), without a widget.
#include "doc/UDisplayColumns.h"
#include "doc/UEditorLines.h"
#include "ui/editor/UTextNavigation.h"

#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UFileAccess.h"
#include "text/UPartTextLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks the text buffer, the mapping between bytes and display columns, and the caret's searches
// for words and brackets, on plain strings and buffers. LinesOf copies a buffer out through Count
// and Line, so that its content can be compared with a vector of strings. Expected columns come
// from CountDisplayColumns run over a whole prefix, and the buffer's own answers must agree with
// it. Each test builds its own buffer, so the tests can run in any order.
std::vector<std::string> LinesOf(const TEditorLines& lines) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        result.emplace_back(lines.Line(i));
    return result;
}

} // namespace

TEST(EditorLines, SetTextSplitsAtCrLfAndCrLf) {
    using V = std::vector<std::string>;
    // A line end closes a line and opens none: "a\n" is one line, "\n" is one empty line and "" is
    // no line at all. "\r\n" counts as one end but "\r\r" as two, which leaves an empty line
    // between them. The NUL case passes its length, since a plain literal would be cut at the NUL.
    const std::pair<std::string, V> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r\nb\r", {"a", "", "b"}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
    };
    // One buffer serves all the cases, so SetText must also replace whatever the case before left
    // in it.
    TEditorLines lines;
    for (const auto& [text, expected] : cases) {
        lines.SetText(text);
        EXPECT_EQ(LinesOf(lines), expected) << testing::PrintToString(text);
        EXPECT_EQ(lines.Count(), expected.size());
    }
}

TEST(EditorLines, ClearAndAppendLikeTheLoader) {
    TEditorLines lines;
    int notified = 0;
    // The address is the key under which the handler is registered; RemoveHandlers takes the same
    // one below.
    lines.AddLineCountHandler(&notified, [&] { ++notified; });
    lines.SetText("old\ntext\n");
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0u);
    lines.AppendLines({"one", "", "three"});
    // An empty append changes no line count and must not notify, or the count checked below would
    // be 5.
    lines.AppendLines({});
    lines.AppendLines({"four"});
    EXPECT_EQ(LinesOf(lines), (std::vector<std::string>{"one", "", "three", "four"}));
    EXPECT_EQ(notified, 4); // SetText, Clear, two non-empty appends
    // An index past the end reads as an empty line.
    EXPECT_EQ(lines.Line(99), "");

    lines.RemoveHandlers(&notified);
    lines.AppendLines({"five"});
    EXPECT_EQ(notified, 4);
}

// The loader copies lines straight into the buffer: the same lines and updates as through a
// list of strings, the window's byte bound counted alike; a read
// that fails takes back what it appended, unannounced, and the next extension goes on from
// the window's end.
TEST(EditorLines, TakesTheLoadersLinesOneByOne) {
    TTempDir dir;
    const std::string path = dir.File("big.txt");
    const std::int64_t size = TBlockTextReader::InMemoryLimit; // read from disk in blocks
    const std::int64_t textSize = TBlockTextReader::BlockSize + 1024 * 1024;
    WriteLogLikeFile(path, textSize);
    ASSERT_EQ(::truncate(path.c_str(), size), 0); // the rest: one line of NULs
    TEditorLines lines;
    int updates = 0;
    lines.AddLineCountHandler(&updates, [&] { ++updates; });
    TPartTextLoader loader;
    loader.SetWindowLimit(0, 5000);
    loader.Load(path, 3, 1000, lines);
    TStringLineList expected;
    TPartTextLoader reference;
    reference.SetWindowLimit(0, 5000);
    // The reference makes the same calls into a plain list of strings, so its lines, update count
    // and last index are the expected values for the buffer.
    reference.Load(path, 3, 1000, expected);
    EXPECT_EQ(LinesOf(lines), expected.Lines());
    EXPECT_EQ(updates, expected.Updates()); // the clear, then the lines
    EXPECT_TRUE(loader.WindowLimitReached());
    EXPECT_EQ(loader.LastLineIndex(), reference.LastLineIndex());

    // Lifts the 5000 bound, which would otherwise stop the next extension before it got to the
    // part of the file cut off below.
    loader.SetWindowLimit(0, 0);
    reference.SetWindowLimit(0, 0);
    // The file is now shorter than it was when Load ran, so an extension by a million lines runs
    // into the missing part and throws.
    ASSERT_EQ(::truncate(path.c_str(), textSize), 0);
    const std::vector<std::string> before = LinesOf(lines);
    EXPECT_THROW(loader.LoadMore(1000000), EFileReadError);
    EXPECT_EQ(LinesOf(lines), before);
    // The reference has not been extended yet, so equal counts mean that the failed extension
    // announced nothing.
    EXPECT_EQ(updates, expected.Updates());

    // Growing the file again fills the tail with NULs as before. The reference never saw the
    // failed extension, so equal lines after the next one show that the loader's position did not
    // move either.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    loader.LoadMore(20);
    reference.LoadMore(20);
    EXPECT_EQ(LinesOf(lines), expected.Lines());
    EXPECT_EQ(updates, expected.Updates());
    // Worked out anew from the reference's lines, so that a width left over from lines taken back
    // can show up here.
    EXPECT_EQ(lines.MaxColumns(), [&] {
        std::int64_t widest = 0;
        for (const std::string& line : expected.Lines())
            widest = std::max<std::int64_t>(widest, static_cast<std::int64_t>(line.size()));
        return widest; // log lines are ASCII: a byte a column
    }());
}

TEST(EditorLines, HandlerMayRemoveHandlersWhileRunning) {
    TEditorLines lines;
    int first = 0, second = 0;
    lines.AddLineCountHandler(&first, [&] {
        ++first;
        // Runs on both SetText calls; the second time nothing is registered under this key any
        // more, and the call must cope with that.
        lines.RemoveHandlers(&second);
    });
    lines.AddLineCountHandler(&second, [&] { ++second; });
    lines.SetText("a");
    lines.SetText("b");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1); // the list was copied before the first run, then it was gone
}

TEST(DisplayColumns, DecodesEveryByteIntoOneCharacter) {
    struct TCase {
        std::string Text;
        char32_t Code;
        int Length;
        // Needed beside Code, because a text may hold a properly encoded U+FFFD of its own.
        bool Invalid;
    };
    // A valid sequence joins the payload bits of its bytes: E4 B8 AD gives 4, 38 and 2D (hex),
    // which make 4E2D. A malformed one yields U+FFFD with length 1, whatever follows, so decoding
    // goes on at the very next byte and no byte is skipped.
    const TCase cases[] = {
        {"A", U'A', 1, false},
        {"\xC3\xA9", 0xE9, 2, false},
        {"\xE4\xB8\xAD", 0x4E2D, 3, false},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, false},
        {"\xC0\xAF", 0xFFFD, 1, true},         // overlong
        {"\xED\xA0\x80", 0xFFFD, 1, true},     // surrogate
        {"\xE4\xB8", 0xFFFD, 1, true},         // truncated
        {"\x80", 0xFFFD, 1, true},             // lone continuation
        {"\xF4\x90\x80\x80", 0xFFFD, 1, true}, // above U+10FFFF
        {"\xFF", 0xFFFD, 1, true},
    };
    for (const TCase& c : cases) {
        const TDisplayChar ch = DecodeDisplayChar(c.Text, 0);
        EXPECT_EQ(ch.Code, c.Code) << testing::PrintToString(c.Text);
        EXPECT_EQ(ch.ByteLength, c.Length) << testing::PrintToString(c.Text);
        EXPECT_EQ(ch.Invalid, c.Invalid) << testing::PrintToString(c.Text);
    }
}

TEST(DisplayColumns, TabsWideAndControlCharactersKeepTheGrid) {
    // Tab stops lie 8 columns apart, so a tab's width depends on where it starts: after "a" it
    // fills columns 1 to 7 and "b" ends at 9, after seven letters it is one column wide, and after
    // eight it takes a full 8. Control characters and invalid bytes take one column each.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"\t", 8},
        {"a\tb", 9},
        {"abcdefgh\t", 16},
        {"abcdefg\t", 8},
        {"\xE4\xB8\xAD\xE6\x96\x87", 4}, // two CJK characters, two cells each
        {std::string("\0\x01\x7F", 3), 3},
        {"\xFF\xFE", 2},
        {"\xC3\xA9\t", 8},
    };
    for (const auto& [text, columns] : cases)
        EXPECT_EQ(CountDisplayColumns(text), columns) << testing::PrintToString(text);

    // Control characters show the letter of their caret notation, the code with bit 0x40 flipped:
    // 0x00 gives "@", 0x1B gives "[" and 0x7F gives "?". U+0085 has no such letter and shows
    // U+FFFD.
    EXPECT_EQ(VisibleGlyph(DecodeDisplayChar(std::string("\0", 1), 0)), U'@');
    EXPECT_EQ(VisibleGlyph(DecodeDisplayChar("\x1B", 0)), U'[');
    EXPECT_EQ(VisibleGlyph(DecodeDisplayChar("\x7F", 0)), U'?');
    EXPECT_EQ(VisibleGlyph(DecodeDisplayChar("\xC2\x85", 0)), 0xFFFDu);
    EXPECT_TRUE(IsMarkedControl(DecodeDisplayChar("\x01", 0)));
    EXPECT_FALSE(IsMarkedControl(DecodeDisplayChar("\t", 0)));
}

TEST(EditorLines, ColumnsOfShortAndIndexedLongLinesAgreeWithALayoutFromTheStart) {
    // A mixed piece: ASCII, a tab, a two-byte letter, a wide character, an invalid byte.
    const std::string piece = "ab\tc\xC3\xA9"
                              "d\xE4\xB8\xAD"
                              "e\xFF"
                              "fghij";
    // The piece is 17 bytes. It takes 20 columns at the start of a line, where its tab spans 6,
    // but 16 in each repeat, where the tab starts at column 6 of its stop and spans 2. A column in
    // the long line can therefore not be had by multiplying.
    std::string longLine;
    while (longLine.size() < 200 * 1024)
        longLine += piece;
    TEditorLines lines;
    lines.SetText(piece + "\n" + longLine + "\n");
    for (std::size_t line = 0; line < 2; ++line) {
        const std::string_view text = lines.Line(line);
        EXPECT_EQ(lines.LineColumns(line), CountDisplayColumns(text));
        // Sample character starts throughout the line.
        for (std::size_t byte = 0; byte < text.size(); byte += 1 + byte / 7 % 3001) {
            // Bytes of the form 10xxxxxx continue a character, so the sample moves on to the next
            // start. The loop's step grows from 1 to 3001 bytes and then starts over, which
            // samples the line's beginning densely without a full prefix count for every byte.
            while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
                ++byte;
            const std::int64_t column = CountDisplayColumns(text.substr(0, byte));
            ASSERT_EQ(lines.ColumnOfByte(line, byte), column) << line << ":" << byte;
            const auto hit = lines.CharAtColumn(line, column);
            ASSERT_EQ(hit.Byte, byte) << line << ":" << byte;
            ASSERT_EQ(hit.Column, column);
        }
        // A column inside a tab or a wide character finds that character's start.
        const std::size_t tab = text.find('\t');
        // The first tab begins at column 2 and reaches to column 7, so column 5 lies inside it.
        const auto inTab = lines.CharAtColumn(line, CountDisplayColumns(text.substr(0, tab)) + 3);
        EXPECT_EQ(inTab.Byte, tab);
        // A column beyond the line is held to its end, in the byte as well as in the column
        // returned.
        const auto pastEnd = lines.CharAtColumn(line, lines.LineColumns(line) + 5);
        EXPECT_EQ(pastEnd.Byte, text.size());
        EXPECT_EQ(pastEnd.Column, lines.LineColumns(line));
    }
    EXPECT_EQ(lines.MaxColumns(), CountDisplayColumns(longLine));
}

TEST(EditorLines, MaxColumnsFollowsAppendsAndClear) {
    TEditorLines lines;
    // Two tabs are 2 bytes but 16 columns, so the width must be counted in columns, not bytes.
    lines.AppendLines({"abc", "\t\t"});
    EXPECT_EQ(lines.MaxColumns(), 16);
    lines.AppendLines({std::string(40, 'x')});
    EXPECT_EQ(lines.MaxColumns(), 40);
    lines.Clear();
    EXPECT_EQ(lines.MaxColumns(), 0);
}

TEST(TextNavigation, WordMovesAndWordsAtAPlace) {
    const std::string text = "  foo_bar, b\xC3\xA4z  (x)";
    // bytes:                  0 2      9 11    15 17
    EXPECT_EQ(WordStartAfter(text, 0), 2u);
    // From inside a word the move passes the rest of it, then the comma and the space, to the next
    // word at 11. With no word ahead it stops at the text's size, and with none behind at 0.
    EXPECT_EQ(WordStartAfter(text, 2), 11u);
    EXPECT_EQ(WordStartAfter(text, 11), 18u);
    EXPECT_EQ(WordStartAfter(text, 18), text.size());
    EXPECT_EQ(WordStartBefore(text, text.size()), 18u);
    EXPECT_EQ(WordStartBefore(text, 18), 11u);
    EXPECT_EQ(WordStartBefore(text, 14), 11u);
    EXPECT_EQ(WordStartBefore(text, 11), 2u);
    EXPECT_EQ(WordStartBefore(text, 2), 0u);

    // Ranges are half-open: "foo_bar" holds bytes 2 to 8 and ends at 9.
    EXPECT_EQ(WordAt(text, 4), (TByteRange{2, 9}));
    EXPECT_EQ(WordAt(text, 9), (TByteRange{2, 9})); // just after the word
    EXPECT_EQ(WordAt(text, 12), (TByteRange{11, 15}));
    EXPECT_EQ(WordAt(text, 0), std::nullopt);
    EXPECT_EQ(ClickRangeAt(text, 1), (TByteRange{0, 2}));
    // Unlike WordAt, a click just after the word takes the character under it, here the comma. On
    // blanks it takes the whole run of them, and at the end of the text an empty range.
    EXPECT_EQ(ClickRangeAt(text, 9), (TByteRange{9, 10}));
    EXPECT_EQ(ClickRangeAt(text, text.size()), (TByteRange{text.size(), text.size()}));

    EXPECT_EQ(PrevCharStart(text, 14), 12u);      // over the two bytes of a-umlaut
    EXPECT_EQ(PrevCharStart("a\x80\x80", 3), 2u); // stray continuation bytes stand alone
}

TEST(TextNavigation, WholeWordsOnly) {
    const std::string text = "id ids _id id2 (id) xid id";
    std::vector<std::size_t> found;
    for (std::size_t at = FindWholeWord(text, "id", 0); at != std::string::npos;
         at = FindWholeWord(text, "id", at + 1))
        found.push_back(at);
    // "ids", "_id", "id2" and "xid" drop out because a letter, digit or underscore touches the
    // match; the parentheses around the one at 16 do not count as part of a word.
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 16, 24}));
}

TEST(TextNavigation, MatchingBracketsNestAcrossLinesWithinABudget) {
    TEditorLines lines;
    lines.SetText("f(a[1], {b}\n  (c)\n) ]");
    // The pair "(c)" on the second line opens and closes on the way, so the search has to count
    // depth to pass it and end at the third line's parenthesis.
    EXPECT_EQ(FindMatchingBracket(lines, {0, 1}, 1000), (TTextPoint{2, 0}));
    EXPECT_EQ(FindMatchingBracket(lines, {2, 0}, 1000), (TTextPoint{0, 1}));
    EXPECT_EQ(FindMatchingBracket(lines, {0, 3}, 1000), (TTextPoint{0, 5}));
    EXPECT_EQ(FindMatchingBracket(lines, {0, 8}, 1000), (TTextPoint{0, 10}));
    EXPECT_EQ(FindMatchingBracket(lines, {1, 4}, 1000), (TTextPoint{1, 2}));
    EXPECT_EQ(FindMatchingBracket(lines, {2, 2}, 1000), std::nullopt); // unmatched
    EXPECT_EQ(FindMatchingBracket(lines, {0, 0}, 1000), std::nullopt); // not a bracket
    // Nine characters follow the bracket on its own line, so a budget of 5 runs out long before
    // the match two lines down.
    EXPECT_EQ(FindMatchingBracket(lines, {0, 1}, 5), std::nullopt);    // budget spent
}
