#include "diag/UDebugHelper.h"
#include "tests/support/UReaderLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Block = TBlockTextReader::BlockSize;
const std::string FFFD = "\xEF\xBF\xBD";
const std::string Feff = "\xEF\xBB\xBF";

std::vector<std::string> ReadRemainingLines(const std::string& path) {
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    return ReadRemainingLines(reader);
}

// The reference for the line rule, written as plainly as possible: a character at a time.
template <typename TVisit> void ForEachReferenceLine(std::string_view text, TVisit&& visit) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        visit(text.substr(lineStart, i - lineStart));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size())
        visit(text.substr(lineStart));
}

std::string Excerpt(std::string_view line) {
    return testing::PrintToString(std::string(line.substr(0, 40))) + " (" +
           std::to_string(line.size()) + " bytes)";
}

// Reads the file (whose bytes are given) with the reader and compares every line with the
// reference split of the whole file decoded at once (a leading byte-order mark dropped).
void ExpectLinesOfWholeDecode(const std::string& path, const std::string& bytes,
                              TTextEncoding encoding, const std::string& what) {
    SCOPED_TRACE(what);
    std::string text = DecodeText(bytes, encoding);
    if (text.compare(0, 3, Feff) == 0)
        text.erase(0, 3);
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    std::int64_t index = 0;
    bool same = true;
    ForEachReferenceLine(text, [&](std::string_view expected) {
        if (!same)
            return;
        if (!reader.HasNextLine()) {
            ADD_FAILURE() << "the reader ended before line " << index;
            same = false;
            return;
        }
        reader.NextLine();
        reader.HasNextLine(); // may read the next block: the line handed out must stay
        if (reader.CurrentLine() != expected) {
            ADD_FAILURE() << "line " << index << ": " << Excerpt(reader.CurrentLine())
                          << ", expected " << Excerpt(expected);
            same = false;
        }
        ++index;
    });
    if (same) {
        EXPECT_FALSE(reader.HasNextLine()) << "more lines than the " << index << " expected";
    }
}

std::string Widen(std::string_view ascii, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// UTF-16 code units as bytes.
std::string Units(std::initializer_list<char16_t> units, bool bigEndian) {
    std::string out;
    for (char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// Log-like ASCII lines of exactly size bytes.
std::string LogText(std::int64_t size) {
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    for (int n = 1; static_cast<std::int64_t>(text.size()) < size; ++n)
        text += "2026-12-15 13:10:00.000 #" + std::to_string(n) + " INFO request served\n";
    text.resize(static_cast<std::size_t>(size));
    return text;
}

const std::string& SharedLogText() {
    static const std::string text = LogText(2 * Block + 4096);
    return text;
}

// Random lines of three blocks and more, for reading from disk: every kind of line end,
// valid multi-byte characters, a line longer than the reader's window, bad bytes after the
// window has moved, all running across block boundaries; lines of NULs fill it up to the
// size copied into memory.
void MakeRandomDiskText(const std::string& target) {
    const std::string pieces[] = {
        "word", " ", "\t", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", std::string(1, '\0'),
        Feff};
    const std::string ends[] = {"\n", "\r\n", "\r", "\n\r"};
    std::mt19937 random(4242);
    std::string text;
    const std::size_t textSize = 3 * Block;
    while (text.size() < textSize) {
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        text += ends[random() % std::size(ends)];
    }
    // Bad bytes: one long after the window first moved, one soon after.
    text[static_cast<std::size_t>(Block * 8 / 10)] = '\xFF';
    text[static_cast<std::size_t>(2 * Block + 700 * 1024)] = '\xFF';
    text.replace(static_cast<std::size_t>(Block + Block / 2), 3 * MiB / 2,
                 std::string(3 * MiB / 2, 'L'));
    MakeSparseFile(target, TBlockTextReader::InMemoryLimit);
    WriteBytesAt(target, 0, text);
    for (std::int64_t at = 4 * Block; at < TBlockTextReader::InMemoryLimit; at += Block)
        WriteBytesAt(target, at, "\n");
}

// UTF-16BE without a byte-order mark, of the size copied into memory: a surrogate pair and a
// CR LF cut by block boundaries, lone CRs further on.
void MakeUtf16BeDiskText(const std::string& target) {
    const std::int64_t size = TBlockTextReader::InMemoryLimit;
    MakeSparseFile(target, size); // NUL characters wherever nothing is written
    WriteBytesAt(target, 0, Widen("head\r\n", true));
    WriteBytesAt(target, Block - 2, Units({0xD83D, 0xDE00, '\n'}, true));
    WriteBytesAt(target, 2 * Block - 2, Units({'\r', '\n', 'x'}, true));
    for (std::int64_t at = 3 * Block; at < size; at += Block)
        WriteBytesAt(target, at, Units({0x20AC, '\r'}, true));
}

} // namespace

TEST(BlockTextReader, LineRuleEncodingsAndByteOrderMarks) {
    struct TCase {
        std::string bytes;
        std::vector<std::string> lines;
        const char* encoding;
    };
    const std::string euro = "\xE2\x82\xAC";
    const TCase cases[] = {
        {"", {}, "UTF-8"},
        {"a", {"a"}, "UTF-8"},
        {"a\n", {"a"}, "UTF-8"},
        {"a\r\n", {"a"}, "UTF-8"},
        {"a\r", {"a"}, "UTF-8"},
        {"\n", {""}, "UTF-8"},
        {"\r\n\r\n", {"", ""}, "UTF-8"},
        {"a\n\rb", {"a", "", "b"}, "UTF-8"}, // LF CR is two terminators
        {"a\r\rb\n", {"a", "", "b"}, "UTF-8"},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, "UTF-8"},
        {std::string("a\0b\n\0", 5), {std::string("a\0b", 3), std::string(1, '\0')}, "UTF-8"},
        // Bad bytes in text the encoding detector takes for UTF-8.
        {euro + " a\x80"
                "b\n\xC3",
         {euro + " a" + FFFD + "b", FFFD},
         "UTF-8"},
        {"x" + euro + "\n", {"x" + euro}, "UTF-8"},
        // A byte-order mark is not text; U+FEFF anywhere else is.
        {Feff + "abc\ndef", {"abc", "def"}, "UTF-8"},
        {Feff, {}, "UTF-8"},
        {Feff + "\n", {""}, "UTF-8"},
        {Feff + Feff + "a", {Feff + "a"}, "UTF-8"},
        {"ab" + Feff + "cd\n" + Feff, {"ab" + Feff + "cd", Feff}, "UTF-8"},
        // UTF-16 with and without a byte-order mark.
        {"\xFF\xFE" + Widen("ab\r\nc", false), {"ab", "c"}, "Unicode"},
        {"\xFE\xFF" + Widen("ab\nc\r", true), {"ab", "c"}, "Unicode Big Endian"},
        {Widen("ab\nc", false), {"ab", "c"}, "Unicode"},
        {Widen("ab\rc\n", true), {"ab", "c"}, "Unicode Big Endian"},
        {Units({0xFEFF, 'a', 0x20AC, '\n', 0xD83D, 0xDE00, 'b', 0xDC00}, false),
         {"a" + euro, "\xF0\x9F\x98\x80"
                      "b" +
                          FFFD},
         "Unicode"},
        {"\xFF\xFE" + Widen("a", false) + "b", {"a"}, "Unicode"}, // odd last byte dropped
        {std::string("\xFF\xFE\0\0A\0", 6), {std::string("\0A", 2)}, "Unicode"}, // UTF-32 LE mark
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::string path = dir.File("case.txt");
        WriteFileBytes(path, c.bytes);
        TBlockTextReader reader;
        reader.Open(path);
        EXPECT_EQ(reader.EncodingName(), c.encoding);
        EXPECT_EQ(reader.EncodingName(), DetectEncodingName(path));
        reader.Rewind();
        EXPECT_EQ(ReadRemainingLines(reader), c.lines);
        reader.NextLine(); // past the end
        EXPECT_EQ(reader.CurrentLine(), "");
    }
}

TEST(BlockTextReader, RewindOpenAnotherFileAndClose) {
    TTempDir dir;
    WriteFileBytes(dir.File("a.txt"), "one\ntwo\n");
    WriteFileBytes(dir.File("b.txt"), "\xFF\xFE" + Widen("three", false));
    TBlockTextReader reader;
    EXPECT_FALSE(reader.HasNextLine()); // nothing open yet
    reader.Open(dir.File("a.txt"));
    reader.Rewind();
    reader.NextLine();
    EXPECT_EQ(reader.CurrentLine(), "one");
    EXPECT_TRUE(reader.HasNextLine());
    EXPECT_EQ(reader.CurrentLine(), "one"); // asking for more does not change it
    reader.Rewind();
    EXPECT_EQ(ReadRemainingLines(reader), (std::vector<std::string>{"one", "two"}));
    reader.Open(dir.File("b.txt"));
    reader.Rewind();
    EXPECT_EQ(ReadRemainingLines(reader), (std::vector<std::string>{"three"}));
    reader.CloseFile();
    EXPECT_FALSE(reader.HasNextLine());
    reader.Open(dir.File("a.txt"));
    reader.Rewind();
    EXPECT_EQ(ReadRemainingLines(reader).size(), 2u);
}

TEST(BlockTextReader, ForcedEncodingAndDebugLogLine) {
    TTempDir dir;
    const std::string path = dir.File("f.txt");
    WriteFileBytes(path, "\xFF\xFE" + Widen("hi\nyo", false));
    const auto lastLogEntry = [] {
        const auto& lines = TDebugHelper::Appender().Lines();
        return lines.empty() ? std::string() : lines.back();
    };
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    TBlockTextReader reader;
    reader.Open(path);
    EXPECT_TRUE(endsWith(lastLogEntry(), "\t[debug]\tBlockTextReader EncodingName Unicode"))
        << lastLogEntry();
    reader.SetEncodingName("Unicode Big Endian");
    EXPECT_TRUE(
        endsWith(lastLogEntry(), "\t[debug]\tBlockTextReader EncodingName Unicode Big Endian"))
        << lastLogEntry();
    reader.Rewind();
    // Read as big-endian, the mark is U+FFFE (not a mark) and each letter lands in the high
    // byte of its unit.
    EXPECT_EQ(ReadRemainingLines(reader).front().substr(0, 3), "\xEF\xBF\xBE");
    reader.SetEncodingName("no such encoding"); // reads as UTF-8
    reader.Rewind();
    EXPECT_EQ(ReadRemainingLines(reader).front(),
              "\xEF\xBF\xBD\xEF\xBF\xBD" + std::string("h\0i\0", 4));
    reader.SetEncodingName("Auto Detect");
    EXPECT_EQ(reader.EncodingName(), "Unicode");
    reader.Rewind();
    EXPECT_EQ(ReadRemainingLines(reader), (std::vector<std::string>{"hi", "yo"}));
}

TEST(BlockTextReader, OpenErrorsNameTheFileAndTheReason) {
    TTempDir dir;
    const std::string locked = dir.File("locked.txt");
    WriteFileBytes(locked, "secret\n");
    ::chmod(locked.c_str(), 0);
    struct TCase {
        std::string path;
        std::string reason;
    };
    std::vector<TCase> cases = {{dir.File("missing.txt"), "No such file or directory"},
                                {dir.Path(), "is not a regular file: it is a folder"}};
    if (::geteuid() != 0) // root reads every file
        cases.push_back({locked, "Permission denied"});
    for (const auto& c : cases) {
        TBlockTextReader reader;
        try {
            reader.Open(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const EFileOpenError& error) {
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_FALSE(reader.HasNextLine());
    }
}

// Files of the sizes around one block: the last line ends in or just after the first block.
TEST(BlockTextReader, FilesAroundOneBlock) {
    TTempDir dir;
    const std::string& log = SharedLogText();
    for (std::int64_t size : {Block - 1, Block, Block + 1, Block + 2, Block + 3, Block + 4,
                              Block + 5, Block + 6, Block + 7, Block + 8}) {
        const std::string path = dir.File("around.txt");
        const std::string bytes = log.substr(0, static_cast<std::size_t>(size));
        WriteFileBytes(path, bytes);
        ExpectLinesOfWholeDecode(path, bytes, TTextEncoding::Utf8, "size " + std::to_string(size));
    }
    // The last terminator cut by the boundary: CR ends the first block, LF alone is the second;
    // and a first block that ends with the file's last CR.
    for (const std::string end : {"\r\n", "\r"}) {
        const std::string path = dir.File("ends-at-boundary.txt");
        const std::string bytes = log.substr(0, Block - 1) + end;
        WriteFileBytes(path, bytes);
        ExpectLinesOfWholeDecode(path, bytes, TTextEncoding::Utf8, "ends with CR at the boundary");
    }
}

// Every pattern placed so that the block boundary falls at each place inside it.
TEST(BlockTextReader, PatternsCutByTheBlockBoundary) {
    struct TPattern {
        std::string name;
        std::string bytes;
    };
    const TPattern utf8Patterns[] = {
        {"CR LF", "\r\n"},
        {"CR alone", "x\ry"},
        {"LF CR", "\n\r"},
        {"CR CR", "\r\r"},
        {"2-byte character", "\xC3\xA9"},
        {"3-byte character", "\xE2\x82\xAC"},
        {"4-byte character", "\xF0\x9F\x98\x80"},
        {"cut sequence then ASCII", "\xE2\x82z"},
        {"bad byte", "\xFF"},
        {"U+FEFF", Feff},
        {"NUL", std::string(1, '\0')},
    };
    TTempDir dir;
    const std::string path = dir.File("pattern.txt");
    // Long filler lines keep the many files of this test quick to compare.
    std::string filler;
    while (filler.size() < static_cast<std::size_t>(Block))
        filler += std::string(999, static_cast<char>('a' + filler.size() % 26)) + "\n";
    for (const auto& pattern : utf8Patterns) {
        for (std::size_t shift = 0; shift <= pattern.bytes.size(); ++shift) {
            const std::string bytes =
                filler.substr(0, Block - shift) + pattern.bytes + "after\nend";
            WriteFileBytes(path, bytes);
            ExpectLinesOfWholeDecode(path, bytes, TTextEncoding::Utf8,
                                     pattern.name + ", boundary after byte " +
                                         std::to_string(shift));
        }
    }
    // UTF-16: the boundary falls between code units.
    for (bool bigEndian : {false, true}) {
        for (bool mark : {true, false}) {
            const std::vector<TPattern> patterns = {
                {"CR LF", Units({'\r', '\n'}, bigEndian)},
                {"CR alone", Units({'x', '\r', 'y'}, bigEndian)},
                {"surrogate pair", Units({0xD83D, 0xDE00}, bigEndian)},
                {"lone high surrogate", Units({'x', 0xD83D, 'y'}, bigEndian)},
                {"euro", Units({0x20AC, 0x20AC}, bigEndian)},
            };
            const std::string wideFiller =
                (mark ? Units({0xFEFF}, bigEndian) : "") +
                Widen(std::string_view(filler).substr(0, Block / 2), bigEndian);
            for (const auto& pattern : patterns) {
                for (std::size_t shift = 0; shift <= pattern.bytes.size(); shift += 2) {
                    const std::string bytes = wideFiller.substr(0, Block - shift) + pattern.bytes +
                                              Widen("after\nend", bigEndian);
                    WriteFileBytes(path, bytes);
                    ExpectLinesOfWholeDecode(
                        path, bytes, bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE,
                        std::string(bigEndian ? "BE" : "LE") + (mark ? " with mark, " : ", ") +
                            pattern.name + ", boundary after byte " + std::to_string(shift));
                }
            }
        }
    }
}

// Random bytes (characters, bad bytes, every kind of line end) around two block boundaries.
TEST(BlockTextReader, RandomTextAcrossBoundariesMatchesWholeDecode) {
    const std::string alphabet[] = {"a",
                                    "bc",
                                    "\n",
                                    "\r",
                                    "\r\n",
                                    "\n\r",
                                    "\xC3\xA9",
                                    "\xE2\x82\xAC",
                                    "\xF0\x9F\x98\x80",
                                    "\x80",
                                    "\xE2\x82",
                                    "\xF0\x9F",
                                    "\xFF",
                                    std::string(1, '\0'),
                                    Feff};
    std::mt19937 random(20261215);
    TTempDir dir;
    const std::string path = dir.File("random.txt");
    const std::string& log = SharedLogText();
    for (int round = 0; round < 12; ++round) {
        std::string bytes;
        for (std::int64_t boundary : {Block, 2 * Block}) {
            const std::size_t windowStart = static_cast<std::size_t>(boundary) - 40 + random() % 16;
            bytes += log.substr(bytes.size(), windowStart - bytes.size());
            while (bytes.size() < static_cast<std::size_t>(boundary) + 40)
                bytes += alphabet[random() % std::size(alphabet)];
        }
        bytes += log.substr(0, random() % 200);
        WriteFileBytes(path, bytes);
        ExpectLinesOfWholeDecode(path, bytes, TTextEncoding::Utf8,
                                 "round " + std::to_string(round));
    }
}

TEST(BlockTextReader, LinesLongerThanABlockAreWhole) {
    TTempDir dir;
    const std::string path = dir.File("long.txt");
    const std::string line(10 * MiB, 'x');
    WriteFileBytes(path, "first\r\n" + line + "\r\nlast");
    EXPECT_EQ(ReadRemainingLines(path), (std::vector<std::string>{"first", line, "last"}));
    WriteFileBytes(path, line); // no line break at all
    EXPECT_EQ(ReadRemainingLines(path), (std::vector<std::string>{line}));
}

// A line beyond MaxLineLength is cut at a character boundary and marked with what was left
// out; it is still one line and the lines after it are unchanged.
TEST(BlockTextReader, OverlongLineIsCutAndMarked) {
    const std::size_t max = TBlockTextReader::MaxLineLength;
    const std::string euro = "\xE2\x82\xAC";
    std::string longLine;
    longLine.reserve(max + 3 * MiB);
    while (longLine.size() < max + 3 * MiB)
        longLine += euro;
    TTempDir dir;
    const std::string path = dir.File("overlong.txt");
    WriteFileBytes(path, "first\n" + longLine + "\nlast\n");
    const auto lines = ReadRemainingLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[2], "last");
    const std::size_t kept = max / 3 * 3; // whole characters only
    EXPECT_EQ(lines[1].substr(0, kept), longLine.substr(0, kept));
    EXPECT_EQ(lines[1].substr(kept),
              TBlockTextReader::LineCutMarker(static_cast<std::int64_t>(longLine.size() - kept)));
    EXPECT_NE(lines[1].find("more bytes not shown"), std::string::npos);
}

// Files at the in-memory limit, sparse: NUL lines with patterns at every block boundary.
// Below the limit the file is a snapshot in memory; at it, it is read from disk.
TEST(BlockTextReader, FilesAtTheInMemoryLimit) {
    const std::string patterns[] = {"\r\n", "\xE2\x82\xAC", "\r", "\xF0\x9F\x98\x80", "\n\r"};
    for (std::int64_t size :
         {TBlockTextReader::InMemoryLimit - 1, TBlockTextReader::InMemoryLimit}) {
        const std::string path = SharedFixture(
            "reader-limit-" + std::to_string(size) + ".txt", [&](const std::string& target) {
                MakeSparseFile(target, size);
                WriteBytesAt(target, 0, "head\n"); // NULs first would read as UTF-16
                for (std::int64_t boundary = Block, n = 0; boundary < size;
                     boundary += Block, ++n) {
                    const std::string& pattern = patterns[n % std::size(patterns)];
                    const std::int64_t shift = n % static_cast<std::int64_t>(pattern.size() + 1);
                    WriteBytesAt(target, boundary - shift, pattern);
                    WriteBytesAt(target, boundary + 1000, "line " + std::to_string(n) + "\n");
                }
                WriteBytesAt(target, size - 5, "\nlast");
            });
        TBlockTextReader reader;
        reader.Open(path);
        EXPECT_EQ(reader.InMemory(), size < TBlockTextReader::InMemoryLimit) << size;
        EXPECT_EQ(reader.FileSize(), size);
        ExpectLinesOfWholeDecode(path, ReadFileBytes(path), TTextEncoding::Utf8,
                                 "size " + std::to_string(size));
    }
}

// Random lines read from disk, where the reader keeps a small window of each block in memory
// and moves it along: every kind of line end, valid multi-byte characters, a line longer than
// the window, bad bytes after the window has moved, all running across block boundaries.
TEST(BlockTextReader, RandomLinesReadFromDisk) {
    const std::string path = SharedFixture("reader-disk-random.txt", MakeRandomDiskText);
    TBlockTextReader reader;
    reader.Open(path);
    ASSERT_FALSE(reader.InMemory());
    ExpectLinesOfWholeDecode(path, ReadFileBytes(path), TTextEncoding::Utf8,
                             "random lines from disk");
}

// UTF-16 without a byte-order mark, read from disk: decoded by the encoding DetectEncodingName
// names, with a surrogate pair and a CR LF cut by block boundaries.
TEST(BlockTextReader, Utf16WithoutMarkReadFromDisk) {
    const std::string path = SharedFixture("reader-utf16be-100m.txt", MakeUtf16BeDiskText);
    TBlockTextReader reader;
    reader.Open(path);
    ASSERT_FALSE(reader.InMemory());
    EXPECT_EQ(reader.EncodingName(), "Unicode Big Endian");
    EXPECT_EQ(DetectEncodingName(path), "Unicode Big Endian");
    ExpectLinesOfWholeDecode(path, ReadFileBytes(path), TTextEncoding::Utf16BE,
                             "UTF-16BE from disk");
}

// The cap holds on the disk path too: a 120 MiB line is read with the cap, not whole.
TEST(BlockTextReader, OverlongLineReadFromDisk) {
    const std::int64_t size = 120 * MiB;
    const std::string path =
        SharedFixture("reader-one-line-120m.txt", [&](const std::string& target) {
            MakeSparseFile(target, size);
            WriteBytesAt(target, 0, "head\n");
            WriteBytesAt(target, size - 5, "\ntail");
        });
    TBlockTextReader reader;
    reader.Open(path);
    ASSERT_FALSE(reader.InMemory());
    reader.Rewind();
    const auto lines = ReadRemainingLines(reader);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "head");
    EXPECT_EQ(lines[2], "tail");
    const std::size_t max = TBlockTextReader::MaxLineLength;
    EXPECT_EQ(lines[1], std::string(max, '\0') + TBlockTextReader::LineCutMarker(size - 10 - max));
}

// Where the lines of bytes start by the reader's rule, in units of unitSize bytes (UTF-16 in
// the byte order given): 0, and after each terminator that is not the end.
std::vector<std::int64_t> LineStartsOf(const std::string& bytes, std::size_t unitSize,
                                       bool bigEndian) {
    const std::size_t end = bytes.size() / unitSize * unitSize;
    const auto is = [&](std::size_t at, char c) {
        if (unitSize == 1)
            return bytes[at] == c;
        return bigEndian ? bytes[at] == 0 && bytes[at + 1] == c
                         : bytes[at] == c && bytes[at + 1] == 0;
    };
    std::vector<std::int64_t> starts{0};
    for (std::size_t at = 0; at + unitSize < end; at += unitSize) {
        const bool lineFeed = is(at, '\n');
        if (lineFeed || (is(at, '\r') && !is(at + unitSize, '\n')))
            starts.push_back(static_cast<std::int64_t>(at + unitSize));
    }
    return starts;
}

// Pieces of a file cut at line starts, read one after the other with SeekToLineRange, give
// exactly the lines of one read of the whole file, also where a cut lies next to a block
// boundary, after a lone CR, inside bad bytes' block, or before and after a line the reader
// cuts; and a range hands out no line past its end.
TEST(BlockTextReader, LineRangesOneAfterAnotherGiveTheWholeFile) {
    const TTempDir dir;
    const std::string small = dir.File("small-random.txt");
    {
        const std::string alphabet[] = {
            "a",    "bc",       "\n",       "\r",   "\r\n",
            "\n\r", "\xC3\xA9", "\xE2\x82", "\xFF", std::string(1, '\0')};
        std::mt19937 random(77);
        std::string bytes = Feff;
        while (bytes.size() < 200000)
            bytes += alphabet[random() % std::size(alphabet)];
        WriteFileBytes(small, bytes);
    }
    const std::string overlong = dir.File("overlong.txt");
    MakeSparseFile(overlong, 20 * MiB);
    WriteBytesAt(overlong, 0, "head\n");
    WriteBytesAt(overlong, 20 * MiB - 6, "\r\ntail");
    const struct {
        const char* Name;
        std::string Path;
        bool Blockwise;
        std::size_t UnitSize;
    } cases[] = {
        {"random text in memory", small, false, 1},
        {"random text from disk", SharedFixture("reader-disk-random.txt", MakeRandomDiskText), true,
         1},
        {"UTF-16BE from disk", SharedFixture("reader-utf16be-100m.txt", MakeUtf16BeDiskText), true,
         2},
        {"a line cut at the longest, in memory", overlong, false, 1},
        {"a line cut at the longest, from disk", overlong, true, 1},
    };
    std::mt19937 random(1215);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = ReadFileBytes(c.Path);
        const std::vector<std::int64_t> starts = LineStartsOf(bytes, c.UnitSize, true);
        // Cuts at the first line starts past block boundaries, and at random line starts.
        std::vector<std::int64_t> cuts;
        for (std::int64_t boundary = Block; boundary < std::ssize(bytes); boundary += Block)
            if (const auto next = std::lower_bound(starts.begin(), starts.end(), boundary - 3);
                next != starts.end())
                cuts.push_back(*next);
        for (int n = 0; n < 60; ++n)
            cuts.push_back(starts[random() % starts.size()]);
        cuts.push_back(starts.back());
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        if (cuts.front() != 0)
            cuts.insert(cuts.begin(), 0);
        const auto open = [&c](TBlockTextReader& reader) {
            if (c.Blockwise)
                reader.OpenBlockwise(c.Path);
            else
                reader.Open(c.Path);
        };
        TBlockTextReader whole;
        open(whole);
        whole.Rewind();
        TBlockTextReader ranges;
        open(ranges);
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const std::int64_t from = cuts[i];
            const std::int64_t to = i + 1 < cuts.size() ? cuts[i + 1] : std::ssize(bytes);
            ranges.SeekToLineRange(from, to);
            std::int64_t lines = 0;
            while (ranges.HasNextLine()) {
                ranges.NextLine();
                ++lines;
                ASSERT_TRUE(whole.HasNextLine())
                    << "a line past the end, in [" << from << ", " << to << ")";
                whole.NextLine();
                ASSERT_EQ(ranges.CurrentLine(), whole.CurrentLine())
                    << "line " << lines << " of [" << from << ", " << to << ")";
            }
            const auto startsIn = std::lower_bound(starts.begin(), starts.end(), to) -
                                  std::lower_bound(starts.begin(), starts.end(), from);
            ASSERT_EQ(lines, startsIn) << "lines of [" << from << ", " << to << ")";
        }
        EXPECT_FALSE(whole.HasNextLine()) << "lines left out by the ranges";
    }
}

// Linux cannot deny writers: a file read from disk that shrinks under the reader raises an
// error naming the file; blocks are read only when their lines are asked for, so the lines
// before the lost part still come. A file copied into memory is a snapshot.
TEST(BlockTextReader, ShrinkingFile) {
    TTempDir dir;
    for (std::int64_t size : {TBlockTextReader::InMemoryLimit, 2 * MiB}) {
        SCOPED_TRACE(size);
        const std::string path = dir.File("shrinking.txt");
        MakeSparseFile(path, size);
        WriteBytesAt(path, 0, "first\nsecond\n");
        for (std::int64_t at = Block; at < size; at += Block)
            WriteBytesAt(path, at, "\n");
        TBlockTextReader reader;
        reader.Open(path);
        reader.Rewind();
        ASSERT_EQ(::truncate(path.c_str(), Block + Block / 2), 0);
        reader.NextLine();
        EXPECT_EQ(reader.CurrentLine(), "first");
        if (reader.InMemory()) {
            EXPECT_EQ(ReadRemainingLines(reader).size(), 2u); // "second" and the NUL line
            continue;
        }
        try {
            ReadRemainingLines(reader);
            ADD_FAILURE() << "no error after the file shrank";
        } catch (const EFileReadError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find("changed"), std::string::npos) << message;
        }
    }
}
