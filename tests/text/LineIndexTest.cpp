/*
 * Checks the line index that TLineIndexScan makes of a file against two independent answers: a
 * plain recount of the line starts and the lines TBlockTextReader gives. The tests write a file,
 * scan it with Build or with a scan object of their own, and pass path, bytes and expected unit to
 * one shared comparison or compare the counts directly. Random text comes from fixed seeds, so a
 * failure repeats. Later tests run the scan object itself: snapshots and progress, cancelling, a
 * file that shrinks, and continuing an earlier index with StartFrom. Callbacks store into locals
 * of the test, which are judged after Wait has returned.
 */
#include "tests/support/UReaderLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/ULineIndex.h"
#include "text/UTextFile.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Segment = TLineIndexScan::SegmentSize;
constexpr std::int64_t Block = TBlockTextReader::BlockSize;

// The line starts of a file by the line rule, found a unit at a time, as plainly as possible.
struct TReference {
    std::vector<std::int64_t> Starts; // of every line, 0-based offsets
    std::int64_t Longest = 0;
};

// Collects the offset after each line end, then corrects the list at the end of the text. It
// shares no logic with the scan beyond LineUnitSize, so agreement between the two says something
// about both.
TReference ReferenceOf(const std::string& bytes, TLineUnit unit) {
    const std::size_t step = LineUnitSize(unit);
    // Rounds down to whole units: 13 bytes of UTF-16 give 12, so an odd last byte is not examined
    // and cannot start a line. The same bound keeps the two-byte reads below inside the string.
    const std::size_t end = bytes.size() / step * step;
    // In UTF-16 both bytes must match. U+0A41 is stored little-endian as 41 0A, and its 0A byte is
    // no line feed.
    auto unitIs = [&](std::size_t at, char value) {
        if (unit == TLineUnit::Byte)
            return bytes[at] == value;
        if (unit == TLineUnit::Utf16LE)
            return bytes[at] == value && bytes[at + 1] == 0;
        return bytes[at] == 0 && bytes[at + 1] == value;
    };
    // Used to tell a file that has no text from one with an empty first line. It does not move the
    // first line start, which stays at offset 0 with or without a mark.
    std::size_t textStart = 0;
    if (unit == TLineUnit::Byte && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        textStart = 3;
    if (unit == TLineUnit::Utf16LE && bytes.compare(0, 2, "\xFF\xFE") == 0)
        textStart = 2;
    if (unit == TLineUnit::Utf16BE && bytes.compare(0, 2, "\xFE\xFF") == 0)
        textStart = 2;
    TReference reference;
    std::vector<std::int64_t> starts{0};
    for (std::size_t at = 0; at < end; at += step) {
        const bool lineFeed = unitIs(at, '\n');
        // A CR counts by itself unless an LF follows; then the LF ends the line, and the pair
        // gives one start. In "a\r\nb" the CR at 1 is passed over and the LF at 2 gives the start
        // 3. The bound is tested first, so a CR in the last unit counts as lone without a read
        // past the end.
        const bool lone = unitIs(at, '\r') && !(at + step < end && unitIs(at + step, '\n'));
        if (lineFeed || lone)
            starts.push_back(static_cast<std::int64_t>(at + step));
    }
    // A UTF-8 mark and an LF give the starts 0 and 4 with end 4; the 4 is dropped and one line is
    // left. The mark alone gives just the start 0 with end 3, not beyond textStart, so the file
    // has no lines.
    if (starts.size() > 1 && starts.back() == static_cast<std::int64_t>(end))
        starts.pop_back(); // a terminator at the end adds no line
    else if (starts.size() == 1 && end <= textStart)
        starts.clear(); // no text at all
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The last line has no next start and runs to the end of the whole units, so an odd last
        // byte adds nothing to its length.
        const std::int64_t next =
            i + 1 < starts.size() ? starts[i + 1] : static_cast<std::int64_t>(end);
        reference.Longest = std::max(reference.Longest, next - starts[i]);
    }
    reference.Starts = std::move(starts);
    return reference;
}

// Lines to look at: all of a small file; of a large one, a stride, the ends, and those
// around checkpoints.
std::vector<std::int64_t> LinesToCheck(const TLineIndex& index, std::int64_t count) {
    // Line numbers are 1-based. The list for a large file may hold a line twice and is not in
    // order; the caller judges each entry by itself and seeks anew for those it reads.
    std::vector<std::int64_t> lines;
    if (count <= 3000) {
        for (std::int64_t line = 1; line <= count; ++line)
            lines.push_back(line);
        return lines;
    }
    // More than 3000 lines are left at this point, so the stride is at least 3001 / 700 = 4 and
    // cannot become zero, which would make the loop endless.
    for (std::int64_t line = 1; line <= count; line += count / 700)
        lines.push_back(line);
    // The two lines beside a checkpoint are where an error of one in counting from it would show.
    // The cap of 6000 bounds the work on a file with many checkpoints.
    for (const TLineIndex::TCheckpoint& checkpoint : index.Checkpoints())
        for (std::int64_t line : {checkpoint.Line - 1, checkpoint.Line, checkpoint.Line + 1})
            if (line >= 1 && line <= count && lines.size() < 6000)
                lines.push_back(line);
    // Added after the capped loop, so the end of the file is looked at however many checkpoints
    // there are.
    lines.push_back(count - 1);
    lines.push_back(count);
    return lines;
}

// Indexes the file and compares the index with the reference and with the reader: the count,
// the longest line, line starts and lines of offsets, and reading from a line start.
void ExpectIndexMatches(const std::string& path, const std::string& bytes, TLineUnit unit,
                        const std::string& what, int threads = 0) {
    // The trace names the case in failures reported below. An ASSERT that fails in this function
    // returns from it alone, so the calling test goes on to its next case.
    SCOPED_TRACE(what);
    const std::shared_ptr<const TLineIndex> index = TLineIndexScan::Build(path, threads);
    ASSERT_TRUE(index);
    const TReference reference = ReferenceOf(bytes, unit);
    const std::vector<std::string> lines = ReaderLines(path);
    const auto count = static_cast<std::int64_t>(reference.Starts.size());

    EXPECT_TRUE(index->Complete());
    EXPECT_EQ(index->Unit(), unit);
    EXPECT_EQ(index->FileSize(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(index->IndexedBytes(), static_cast<std::int64_t>(bytes.size()));
    // The count must agree with the reader before the loop below, which uses line numbers up to
    // count to index both lines and reference.Starts.
    ASSERT_EQ(static_cast<std::int64_t>(lines.size()), count) << "reference against reader";
    ASSERT_EQ(index->LineCount(), count);
    EXPECT_EQ(index->LongestLine(), reference.Longest);
    EXPECT_EQ(index->LineStartOffset(0), -1);
    EXPECT_EQ(index->LineStartOffset(count + 1), -1);
    EXPECT_EQ(index->LineOfOffset(-1), -1);
    EXPECT_EQ(index->LineOfOffset(static_cast<std::int64_t>(bytes.size())), -1);

    // One reader serves the whole loop, so a seek also has to work after earlier reads, forward or
    // backward in the file.
    TBlockTextReader reader;
    reader.Open(path);
    // The loop stops after five failures, since one wrong checkpoint could spoil thousands of
    // lines.
    int failures = 0;
    int readerChecks = 0;
    const std::vector<std::int64_t> toCheck = LinesToCheck(*index, count);
    for (std::size_t i = 0; i < toCheck.size() && failures < 5; ++i) {
        const std::int64_t line = toCheck[i];
        const std::int64_t start = reference.Starts[static_cast<std::size_t>(line - 1)];
        const std::int64_t offset = index->LineStartOffset(line);
        const std::int64_t lineOfStart = index->LineOfOffset(start);
        const std::int64_t lineOfByteBefore = start > 0 ? index->LineOfOffset(start - 1) : 0;
        if (offset != start || lineOfStart != line || (start > 0 && lineOfByteBefore != line - 1)) {
            ADD_FAILURE() << "line " << line << ": start " << offset << ", expected " << start
                          << "; line of it " << lineOfStart << "; line of the byte before "
                          << lineOfByteBefore;
            ++failures;
        }
        // Reading from the start gives the same lines as reading up to it (a few of them).
        if (i % 13 != 0 && line != count)
            continue;
        // Entry 0 passes the filter above because 0 % 13 is 0, so a file with at least one line
        // gets at least one reading check, as the last expectation requires.
        ++readerChecks;
        reader.SeekToLineStart(start);
        for (std::int64_t n = line; n < line + 3 && n <= count; ++n) {
            ASSERT_TRUE(reader.HasNextLine()) << "from line " << line;
            reader.NextLine();
            if (reader.CurrentLine() != lines[static_cast<std::size_t>(n - 1)]) {
                ADD_FAILURE() << "line " << n << " read from line " << line << " differs";
                ++failures;
                break;
            }
        }
        // The reads above reached the last line in this case: with 10 lines, starting at 8 reads
        // 8, 9 and 10, and nothing may follow.
        if (line + 2 >= count) {
            EXPECT_FALSE(reader.HasNextLine()) << "past the last line, from line " << line;
        }
    }
    if (count > 0) {
        EXPECT_GT(readerChecks, 0);
    }
}

// Writes the low byte of each unit first. Units are copied as they are, so a lone surrogate can be
// put into a file.
std::string Utf16LE(std::u16string_view text, bool mark) {
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The same with the high byte first, which also reverses the mark to FE FF.
std::string Utf16BE(std::u16string_view text, bool mark) {
    std::string bytes = mark ? "\xFE\xFF" : "";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// Random lines of the given unit: every kind of line end, empty lines, a few long lines,
// non-ASCII text; patterns planted so that a CR LF pair, a surrogate pair or a multi-byte
// character straddles every boundary in the list.
std::string RandomText(std::size_t size, TLineUnit unit, std::uint32_t seed,
                       const std::vector<std::int64_t>& boundaries) {
    // The standard fixes the output of mt19937, so a seed gives the same text on each run and
    // platform. The order of the random() calls is part of that: an added or moved call changes
    // all the text after it.
    std::mt19937 random(seed);
    const std::size_t step = LineUnitSize(unit);
    std::u16string units;
    auto put = [&](char16_t value) { units += value; };
    while (units.size() * step < size) {
        const unsigned kind = random() % 100;
        std::size_t length = random() % 160;
        // One line in about a hundred. The division keeps the least length at 1200000 bytes in
        // both widths: 600000 units of two bytes, or 1200000 of one.
        if (kind == 0)
            length = 1200000 / step + random() % 300000; // past CheckpointBytes
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned pick = random() % 50;
            // One unit in fifty is non-ASCII, and another one in fifty is a NUL, which must not be
            // taken for a line end. Surrogate pairs appear in UTF-16 alone; for bytes that pick
            // falls through to a letter.
            if (pick == 0)
                put(u'\u00E9');
            else if (pick == 1 && unit != TLineUnit::Byte) {
                put(0xD83D); // a surrogate pair
                put(0xDE00);
            } else if (pick == 2)
                put(0);
            else
                put(static_cast<char16_t>('a' + random() % 26));
        }
        // Half the lines end in LF, a fifth in CR LF, a fifth in CR and a tenth in LF CR, which is
        // two line ends. A CR before an empty line that ends in LF becomes a CR LF pair, so the
        // number of lines follows from the finished bytes and not from the rounds of this loop.
        const unsigned end = random() % 10;
        if (end < 5)
            put('\n');
        else if (end < 7) {
            put('\r');
            put('\n');
        } else if (end < 9)
            put('\r');
        else {
            put('\n');
            put('\r');
        }
    }
    // The last round usually overshoots; cutting to size can leave the last line without its
    // terminator or with half of a CR LF.
    units.resize(size / step);
    for (const std::int64_t boundary : boundaries) {
        // Turns a byte offset into a unit index. A boundary has to be at least one unit from the
        // start, because at - 1 is written below and the index is unsigned.
        const auto at = static_cast<std::size_t>(boundary) / step;
        // The writes below reach at + 3, so a boundary too near the end of the text is skipped.
        if (at + 4 >= units.size())
            continue;
        units[at - 1] = '\r';
        units[at] = '\n';
        if (unit != TLineUnit::Byte) {
            units[at + 2] = 0xD83D;
            units[at + 3] = 0xDE00;
        }
    }
    // UTF-16 text carries a mark here, so the result is two bytes longer than the units alone.
    if (unit == TLineUnit::Utf16LE)
        return Utf16LE(units, true);
    if (unit == TLineUnit::Utf16BE)
        return Utf16BE(units, true);
    // The accented letter takes two bytes in UTF-8 and the other values one, so the result can be
    // longer than size. Callers therefore take the length from the returned string.
    std::string bytes;
    for (const char16_t value : units) {
        if (value == u'\u00E9')
            bytes += "\xC3\xA9";
        else
            bytes += static_cast<char>(value);
    }
    // A two-byte character cut by some boundaries.
    for (const std::int64_t boundary : boundaries)
        if (boundary + 8 < static_cast<std::int64_t>(bytes.size()))
            bytes.replace(static_cast<std::size_t>(boundary) + 3, 2, "\xC3\xA9");
    return bytes;
}

// Each case is small enough for LinesToCheck to take all its lines. "a\n\rb", for example, must
// give three: "a\n", then "\r" as an empty line, then "b".
TEST(LineIndex, SmallFilesOfEveryKindMatchTheReader) {
    const struct {
        std::string Name;
        std::string Bytes;
        // The unit the scan has to find by itself, since it is given nothing but the path. Some
        // UTF-16 cases have no mark and must be told by their content.
        TLineUnit Unit;
    } cases[] = {
        {"empty", "", TLineUnit::Byte},
        {"no terminator", "abc", TLineUnit::Byte},
        {"LF at the end", "abc\n", TLineUnit::Byte},
        {"CR only", "a\rb\rc\r", TLineUnit::Byte},
        {"CR LF", "a\r\nb\r\n\r\nc", TLineUnit::Byte},
        {"LF CR is two", "a\n\rb", TLineUnit::Byte},
        {"terminators only", "\r\r\n\n\r", TLineUnit::Byte},
        {"NUL after the last LF", std::string("a\nb\n\0", 5), TLineUnit::Byte},
        {"UTF-8 mark only", "\xEF\xBB\xBF", TLineUnit::Byte},
        {"UTF-8 mark and LF", "\xEF\xBB\xBF\n", TLineUnit::Byte},
        {"UTF-8 mark and text", "\xEF\xBB\xBFx\ry", TLineUnit::Byte},
        {"UTF-16LE", Utf16LE(u"a\nb", true), TLineUnit::Utf16LE},
        {"UTF-16LE LF at the end", Utf16LE(u"a\nb\n", true), TLineUnit::Utf16LE},
        {"UTF-16LE odd size", Utf16LE(u"a\r\nb\n", true) + "x", TLineUnit::Utf16LE},
        {"UTF-16LE odd byte after text", Utf16LE(u"a\nb", true) + "x", TLineUnit::Utf16LE},
        {"UTF-16LE mark only", Utf16LE(u"", true), TLineUnit::Utf16LE},
        {"UTF-16LE without mark", Utf16LE(u"ab\r\ncd\re", false), TLineUnit::Utf16LE},
        {"UTF-16LE CR at the end", Utf16LE(u"ab\r", true), TLineUnit::Utf16LE},
        {"UTF-16LE byte 0A in a unit", Utf16LE(u"\u0A41\u410A\n", true), TLineUnit::Utf16LE},
        {"UTF-16LE high surrogate before CR", Utf16LE(u"a\xD83D\rb", true), TLineUnit::Utf16LE},
        {"UTF-16BE", Utf16BE(u"ab\r\ncd\n\re", true), TLineUnit::Utf16BE},
        {"UTF-16BE without mark", Utf16BE(u"ab\ncd", false), TLineUnit::Utf16BE},
    };
    const TTempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.File("small.txt");
        WriteFileBytes(path, c.Bytes);
        ExpectIndexMatches(path, c.Bytes, c.Unit, c.Name);
    }
}

TEST(LineIndex, LargeFilesAcrossBlocksPagesAndPieces) {
    // Boundaries of the reader's blocks, the scan's pages and pieces, and a checkpoint's
    // byte distance.
    const std::vector<std::int64_t> boundaries{std::int64_t{TLineIndexScan::PageSize},
                                               MiB,
                                               Block,
                                               2 * Block,
                                               Segment,
                                               Segment + Block,
                                               2 * Segment};
    const TTempDir dir;
    for (const TLineUnit unit : {TLineUnit::Byte, TLineUnit::Utf16LE, TLineUnit::Utf16BE}) {
        // Two whole pieces and a shorter third one. The odd 7 bytes are rounded down to whole
        // units for UTF-16. The seed differs by unit, so the three texts are not the same one
        // encoded three ways.
        const std::string bytes =
            RandomText(static_cast<std::size_t>(2 * Segment + 5 * MiB + 7), unit,
                       static_cast<std::uint32_t>(unit) + 11, boundaries);
        const std::string path = dir.File("large.txt");
        WriteFileBytes(path, bytes);
        ExpectIndexMatches(path, bytes, unit, "unit " + std::to_string(static_cast<int>(unit)));
        // One worker or several: the same index.
        const auto one = TLineIndexScan::Build(path, 1);
        // Several workers may finish pieces in another order than one does, and the joined result
        // must not show it. Comparing checkpoints is stricter than comparing answers, as different
        // checkpoints could still give the same line starts.
        const auto three = TLineIndexScan::Build(path, 3);
        EXPECT_EQ(one->Checkpoints(), three->Checkpoints());
        EXPECT_EQ(one->LineCount(), three->LineCount());
        EXPECT_EQ(one->LongestLine(), three->LongestLine());
    }
}

TEST(LineIndex, CheckpointsKeepQueriesShort) {
    // Short lines: a checkpoint every CheckpointLines lines; a long line: the next line start
    // is kept, so no query reads across it.
    const TTempDir dir;
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    bytes += std::string(3 * MiB, 'x') + "\n";
    for (int i = 0; i < 100; ++i)
        bytes += "tail " + std::to_string(i) + "\r\n";
    const std::string path = dir.File("checkpoints.txt");
    WriteFileBytes(path, bytes);
    ExpectIndexMatches(path, bytes, TLineUnit::Byte, "short and long lines");
    const auto index = TLineIndexScan::Build(path);
    const auto& checkpoints = index->Checkpoints();
    ASSERT_FALSE(checkpoints.empty());
    EXPECT_EQ(checkpoints.front(), (TLineIndex::TCheckpoint{1, 0}));
    for (std::size_t i = 1; i < checkpoints.size(); ++i) {
        // The distance in lines bounds how many line ends a query has to count. Offsets rise
        // strictly, so no place is recorded twice.
        EXPECT_LE(checkpoints[i].Line - checkpoints[i - 1].Line, TLineIndex::CheckpointLines);
        EXPECT_GT(checkpoints[i].Offset, checkpoints[i - 1].Offset);
    }
    // The line after the long one is a checkpoint of its own.
    const std::int64_t afterLong = 20000 + 2;
    EXPECT_TRUE(std::any_of(checkpoints.begin(), checkpoints.end(),
                            [&](const auto& c) { return c.Line == afterLong; }));
    // The 3 MiB of text and its LF.
    EXPECT_EQ(index->LongestLine(), 3 * MiB + 1);
}

TEST(LineIndex, LineCutByTheReaderIsStillOneLine) {
    const TTempDir dir;
    const std::string path = dir.File("overlong.txt");
    // Longer than the reader takes as one line, so the index must count by terminators and not by
    // the pieces the reader cuts.
    const std::int64_t longLine =
        static_cast<std::int64_t>(TBlockTextReader::MaxLineLength) + 3 * MiB;
    // The layout is "first\n" in 6 bytes, the long line, then "\nlast" in 5. The stretch not
    // written reads back as NUL bytes, which end no line, so the file has three lines.
    MakeSparseFile(path, 6 + longLine + 5);
    WriteBytesAt(path, 0, "first\n");
    WriteBytesAt(path, 6 + longLine, "\nlast");
    const std::string bytes = ReadFileBytes(path);
    ExpectIndexMatches(path, bytes, TLineUnit::Byte, "a line of NUL bytes cut by the reader");
    EXPECT_EQ(TLineIndexScan::Build(path)->LineCount(), 3);
}

TEST(LineIndex, OpenErrorsNameTheFile) {
    const TTempDir dir;
    const std::string missing = dir.File("missing.txt");
    // Build reports a missing file by throwing, while a scan object hands the message to its
    // failure callback.
    EXPECT_THROW(TLineIndexScan::Build(missing), EFileOpenError);
    std::string failure;
    bool done = false;
    TLineIndexScan scan(missing, {nullptr, [&](auto) { done = true; },
                                  [&](const std::string& message) { failure = message; }});
    scan.Start();
    scan.Wait();
    // Success and failure exclude each other: the done callback must not run after an open error,
    // and there is no partial index to take either.
    EXPECT_FALSE(done);
    EXPECT_NE(failure.find(missing), std::string::npos) << failure;
    EXPECT_EQ(scan.Snapshot(), nullptr);
}

TEST(LineIndex, SnapshotsGrowFromTheStartWhileTheScanRuns) {
    const TTempDir dir;
    const std::string path = dir.File("growing.txt");
    // The text comes out longer than the size asked for, because accented letters take two bytes;
    // the expected total below is therefore bytes.size().
    const std::string bytes =
        RandomText(static_cast<std::size_t>(3 * Segment + 100), TLineUnit::Byte, 5, {Segment});
    WriteFileBytes(path, bytes);
    const TReference reference = ReferenceOf(bytes, TLineUnit::Byte);

    std::vector<std::shared_ptr<const TLineIndex>> snapshots;
    std::vector<std::int64_t> progress;
    std::shared_ptr<const TLineIndex> complete;
    // The progress callback needs the scan, which does not exist yet while its callbacks are being
    // made. The pointer must be set before Start, since a callback may run from then on.
    TLineIndexScan* running = nullptr;
    TLineIndexScan scan(path,
                        {[&](std::int64_t done, std::int64_t total) {
                             EXPECT_EQ(total, static_cast<std::int64_t>(bytes.size()));
                             progress.push_back(done);
                             snapshots.push_back(running->Snapshot());
                         },
                         [&](auto index) { complete = index; }, nullptr},
                        1);
    running = &scan;
    scan.Start();
    scan.Wait();
    ASSERT_TRUE(complete);
    // With one thread the pieces finish in file order, so progress is known exactly: the end of
    // each of the three whole pieces, then the end of the file.
    EXPECT_EQ(progress, (std::vector<std::int64_t>{Segment, 2 * Segment, 3 * Segment,
                                                   static_cast<std::int64_t>(bytes.size())}));
    // Leaves out the last snapshot, which is the complete index. Writing i + 1 < size() rather
    // than i < size() - 1 keeps an empty list from wrapping around to a huge bound.
    for (std::size_t i = 0; i + 1 < snapshots.size(); ++i) {
        const auto& prefix = snapshots[i];
        ASSERT_TRUE(prefix);
        EXPECT_FALSE(prefix->Complete());
        EXPECT_EQ(prefix->IndexedBytes(), progress[i]);
        // The lines that start in the prefix, each at its place.
        const auto starting = static_cast<std::int64_t>(std::lower_bound(reference.Starts.begin(),
                                                                         reference.Starts.end(),
                                                                         prefix->IndexedBytes()) -
                                                        reference.Starts.begin());
        // lower_bound counts the starts before IndexedBytes. A line that begins exactly there has
        // no indexed byte yet and is not counted, while a line that began earlier counts even if
        // its end is still unread.
        EXPECT_EQ(prefix->LineCount(), starting);
        EXPECT_EQ(prefix->LineStartOffset(starting), reference.Starts[starting - 1]);
        EXPECT_EQ(prefix->LineStartOffset(starting + 1), -1);
        // The last indexed byte belongs to the last line that starts in the prefix. The next
        // offset exists in the file but is not indexed, so it must answer -1 rather than a guess.
        EXPECT_EQ(prefix->LineOfOffset(prefix->IndexedBytes() - 1), starting);
        EXPECT_EQ(prefix->LineOfOffset(prefix->IndexedBytes()), -1);
    }
    // Compares pointers: the snapshot taken in the last progress call is the same object that the
    // done callback receives.
    EXPECT_EQ(snapshots.back(), complete);
    EXPECT_EQ(complete->LineCount(), static_cast<std::int64_t>(reference.Starts.size()));
}

TEST(LineIndex, CancelStopsTheScanWithoutAnIndex) {
    const TTempDir dir;
    const std::string path = dir.File("big.txt");
    // Sparse, so 64 pieces cost little disk space and leave plenty of scanning to be cut off.
    MakeSparseFile(path, 64 * Segment);
    // Atomic, so the values are well defined whichever threads run the callbacks.
    std::atomic<int> progressCalls{0};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    TLineIndexScan* running = nullptr;
    TLineIndexScan scan(path,
                        {[&](std::int64_t, std::int64_t) {
                             ++progressCalls;
                             running->Cancel(); // from inside a callback, too
                         },
                         [&](auto) { done = true; }, [&](const std::string&) { failed = true; }});
    running = &scan;
    scan.Start();
    scan.Wait();
    // Cancelling from the first progress call must hold back any further one, though no thread
    // count is given and other pieces may be under way.
    EXPECT_EQ(progressCalls, 1);
    EXPECT_FALSE(done);
    EXPECT_FALSE(failed);
    EXPECT_LT(scan.BytesDone(), scan.BytesTotal());
    // What was indexed before the cancel can still be taken, but it must say that it is not
    // complete.
    const auto prefix = scan.Snapshot();
    ASSERT_TRUE(prefix);
    EXPECT_FALSE(prefix->Complete());
}

// Asked to continue the index of the file's earlier bytes when those bytes are gone (cut
// shorter), the path names another file by now (rotated), or the same file was written over
// (copied onto: truncated and written anew, longer) or had a line end moved before growing:
// the file is scanned from its start.
TEST(LineIndex, AnIndexOfBytesThatAreGoneIsNotContinued) {
    using TMake = std::function<std::string(const std::string& before, const TLineIndex&)>;
    const struct {
        const char* Name;
        // When set, the new bytes are written beside the file and renamed over it, so that the
        // path names another file; otherwise the file itself is overwritten.
        bool Rename;
        TMake After;
    } cases[] = {
        {"cut shorter", false, [](auto&, auto&) { return std::string("a\nbb\n"); }},
        {"replaced by a longer file", true,
         [](auto&, auto&) { return std::string(70000, 'z') + "\n" + "y\nxx\n"; }},
        {"written over in place, longer", false,
         [](const std::string& before, auto&) {
             // At least twice the old length, so the size alone looks like growth and the content
             // has to tell that the old bytes are gone.
             std::string other;
             for (int i = 1; static_cast<std::int64_t>(other.size()) <
                             2 * static_cast<std::int64_t>(before.size());
                  ++i)
                 other += "entry " + std::to_string(i * 7) + " of another file\n";
             return other;
         }},
        {"the line end before the last checkpoint gone, then appended", false,
         [](const std::string& before, const TLineIndex& earlier) {
             // A space in place of the line end joins the checkpoint's line to the one before it.
             // The length up to the old end is unchanged, but the checkpoint's offset no longer
             // starts a line.
             std::string after = before;
             after[static_cast<std::size_t>(earlier.LastCheckpointInside().Offset - 1)] = ' ';
             return after + "more\n";
         }},
        {"the LF before the last checkpoint now the CR of a CR LF, then appended", false,
         [](const std::string& before, const TLineIndex& earlier) {
             std::string after = before;
             // With the checkpoint at offset 100, byte 99 becomes CR and byte 100 LF. The pair
             // ends the line one byte later, so that line now starts at 101. There is still a
             // terminator byte just before the checkpoint, so looking at that byte alone would not
             // reveal the change.
             const auto at = static_cast<std::size_t>(earlier.LastCheckpointInside().Offset);
             after[at - 1] = '\r';
             after[at] = '\n';
             return after + "more\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTempDir dir;
        const std::string path = dir.File("app.log");
        std::string before;
        for (int i = 1; i <= 5000; ++i)
            before += "line " + std::to_string(i) + "\n";
        WriteFileBytes(path, before);
        const std::shared_ptr<const TLineIndex> earlier = TLineIndexScan::Build(path);
        ASSERT_GT(earlier->LastCheckpointInside().Line, 1);
        // Made before the file is touched, from the old bytes and the old index, which tells where
        // the last checkpoint lies.
        const std::string after = c.After(before, *earlier);
        if (c.Rename) {
            WriteFileBytes(path + ".new", after);
            std::filesystem::rename(path + ".new", path);
        } else {
            WriteFileBytes(path, after);
        }
        std::shared_ptr<const TLineIndex> index;
        TLineIndexScan scan(path, {nullptr, [&](auto done) { index = std::move(done); }, nullptr});
        // StartFrom takes the place of Start. The earlier index is an offer: the scan has to find
        // out that it does not fit the file and still give a complete result.
        scan.StartFrom(earlier);
        scan.Wait();
        ASSERT_TRUE(index);
        const TReference reference = ReferenceOf(after, TLineUnit::Byte);
        EXPECT_EQ(index->LineCount(), static_cast<std::int64_t>(reference.Starts.size()));
        std::vector<std::int64_t> starts;
        for (std::size_t i = 0; i < reference.Starts.size(); ++i)
            starts.push_back(index->LineStartOffset(static_cast<std::int64_t>(i) + 1));
        EXPECT_TRUE(starts == reference.Starts) << "the line starts differ";
        EXPECT_EQ(index->LongestLine(), reference.Longest);
    }
}

// A followed file grows a little at a time: each index continued from the one before is a
// fresh index of the same bytes (the same count, longest line and checkpoints: they follow on
// as one scan places them), wherever the old end fell: after an LF, inside a line, after a
// CR that the next bytes make a CR LF, after a lone CR; in bytes and in UTF-16. Only the
// bytes appended and the old last line are scanned (from the last checkpoint after a lone CR).
TEST(LineIndex, AContinuedIndexIsAFreshOneAtEveryCutPoint) {
    std::mt19937 random(2027);
    std::string text;
    // LF is listed twice, so about half the lines end in it and a quarter each in CR LF and CR.
    const char* const ends[] = {"\n", "\n", "\r\n", "\r"};
    while (text.size() < 3 * MiB) {
        // Now and then a line so long that checkpoints fall by bytes rather than by lines.
        const std::size_t length = random() % 40 == 0 ? 300000 : random() % 120;
        text += std::string(length, static_cast<char>('a' + random() % 26));
        text += ends[random() % std::size(ends)];
    }
    // Cut points: at random, and right after each kind of line end.
    std::vector<std::size_t> cuts;
    // Cuts are counted in characters of text, not in bytes, so that the same list serves both
    // encodings.
    for (int n = 0; n < 80; ++n)
        cuts.push_back(random() % text.size());
    for (const char* after : {"\n", "\r\n", "\r"})
        for (std::size_t at = text.find(after); at != std::string::npos && cuts.size() < 160;
             at = text.find(after, at + 20000))
            cuts.push_back(at + std::string(after).size());
    // After this cut the old end is a CR that looks like a whole line end, until the next append
    // brings its LF.
    const std::size_t crOfCrLf = text.find("\r\n");
    cuts.push_back(crOfCrLf + 1); // between the CR and the LF
    cuts.push_back(text.size());
    // The file can only grow from cut to cut, so the cuts must ascend; a repeated one would append
    // nothing.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    for (const TLineUnit unit : {TLineUnit::Byte, TLineUnit::Utf16LE}) {
        SCOPED_TRACE(unit == TLineUnit::Byte ? "bytes" : "UTF-16LE");
        // The text is plain ASCII, so each character widens to exactly one UTF-16 unit and the
        // cuts keep their places.
        const std::string bytes = unit == TLineUnit::Byte
                                      ? text
                                      : Utf16LE(std::u16string(text.begin(), text.end()), true);
        const std::size_t step = LineUnitSize(unit);
        const TTempDir dir;
        const std::string path = dir.File("grows.log");
        // Cut n lies at byte n in the byte file and at 2n + 2 in the UTF-16 file, where the mark
        // takes the first two bytes: cut 10 is byte 22.
        std::size_t written = cuts.front() * step + (unit == TLineUnit::Byte ? 0 : 2);
        WriteFileBytes(path, bytes.substr(0, written));
        std::shared_ptr<const TLineIndex> earlier = TLineIndexScan::Build(path);
        for (std::size_t i = 1; i < cuts.size(); ++i) {
            const std::size_t end = cuts[i] * step + (unit == TLineUnit::Byte ? 0 : 2);
            // The file as it was when the earlier index was made; its last line and last unit
            // decide where the scan may resume.
            const std::string before = bytes.substr(0, written);
            AppendFileBytes(path, bytes.substr(written, end - written));
            written = end;
            // No callbacks are given, so the result is taken with Snapshot once Wait has returned.
            TLineIndexScan scan(path, {nullptr, nullptr, nullptr});
            scan.StartFrom(earlier);
            scan.Wait();
            const std::shared_ptr<const TLineIndex> continued = scan.Snapshot();
            const std::shared_ptr<const TLineIndex> fresh = TLineIndexScan::Build(path);
            ASSERT_TRUE(continued && continued->Complete()) << "cut at " << end;
            const TReference reference = ReferenceOf(bytes.substr(0, end), unit);
            ASSERT_EQ(continued->LineCount(), std::ssize(reference.Starts)) << "cut at " << end;
            ASSERT_EQ(continued->LongestLine(), reference.Longest) << "cut at " << end;
            // Equal answers would not be enough here: checkpoints placed differently in one round
            // would be carried into the indexes continued from it.
            ASSERT_EQ(continued->Checkpoints(), fresh->Checkpoints()) << "cut at " << end;
            ASSERT_EQ(continued->ContinueFrom(), fresh->ContinueFrom()) << "cut at " << end;
            // Scanned: from the old last line's start, or the old end after an LF.
            const TReference old = ReferenceOf(before, unit);
            // The string is built with step bytes, so the same literal gives "\r" for bytes and
            // "\r\0" for UTF-16LE.
            const std::string lastUnit = before.substr(before.size() - step);
            const bool loneCr = lastUnit == std::string("\r\0", step);
            // For "ab\ncd" grown to "ab\ncde\n" the old last line starts at 3, so 7 - 3 = 4 bytes
            // are scanned. Had the old text been "ab\n", its end, also 3, would be the place.
            // Without any old line it is 0.
            const std::int64_t resume = lastUnit == std::string("\n\0", step) ? std::ssize(before)
                                        : old.Starts.empty()                  ? 0
                                                                              : old.Starts.back();
            // After a CR the next byte may be an LF, which would move the start of the following
            // line by a unit. The old end is then no settled line start, and the amount scanned is
            // not compared.
            if (!loneCr) {
                ASSERT_EQ(scan.BytesTotal(), std::ssize(bytes.substr(0, end)) - resume)
                    << "cut at " << end;
            }
            // The bytes scanned are kept as the file holds them (when few): a view of the
            // lines appended takes them from there.
            const std::string_view read = continued->BytesRead();
            // The limit is inclusive: a scan of exactly BytesReadKept bytes still keeps them. What
            // is kept must end at the end of the file and match its bytes there.
            if (scan.BytesTotal() <= TLineIndex::BytesReadKept) {
                ASSERT_EQ(continued->BytesReadOffset() + std::ssize(read),
                          static_cast<std::int64_t>(end))
                    << "cut at " << end;
                ASSERT_TRUE(read == std::string_view(bytes).substr(
                                        static_cast<std::size_t>(continued->BytesReadOffset()),
                                        read.size()))
                    << "cut at " << end;
            } else {
                ASSERT_TRUE(read.empty()) << "cut at " << end;
            }
            ASSERT_TRUE(fresh->BytesRead().empty());
            // The next round continues from this index and not from the fresh one, so a small
            // error would be carried through the remaining cuts and show up.
            earlier = continued;
        }
    }
}

TEST(LineIndex, OnlyAFewBytesScannedAreKept) {
    const TTempDir dir;
    const std::string path = dir.File("grows.log");
    WriteFileBytes(path, "one\ntwo\n");
    const auto continueIndex = [&path](std::shared_ptr<const TLineIndex> earlier) {
        TLineIndexScan scan(path, {nullptr, nullptr, nullptr});
        scan.StartFrom(std::move(earlier));
        scan.Wait();
        return scan.Snapshot();
    };
    std::shared_ptr<const TLineIndex> index = TLineIndexScan::Build(path);
    EXPECT_TRUE(index->BytesRead().empty()) << "a scan from the start keeps nothing";
    // With the LF added below, BytesReadKept + 1 bytes are appended. The old text ends in an LF,
    // so exactly those are scanned, one more than is kept.
    const std::string many(static_cast<std::size_t>(TLineIndex::BytesReadKept), 'm');
    AppendFileBytes(path, many + "\n");
    index = continueIndex(index);
    ASSERT_TRUE(index && index->Complete());
    EXPECT_TRUE(index->BytesRead().empty()) << "more than BytesReadKept appended";
    AppendFileBytes(path, "three\r\nfour");
    index = continueIndex(index);
    ASSERT_TRUE(index && index->Complete());
    EXPECT_EQ(index->LineCount(), 5);
    EXPECT_EQ(index->BytesRead(), "three\r\nfour");
    // The scan resumes after "one\ntwo\n" (8 bytes), the long line and its LF (1 byte), hence the
    // 9. The kept bytes start there and not at the start of the file.
    EXPECT_EQ(index->BytesReadOffset(), std::ssize(many) + 9);
}

TEST(LineIndex, FileThatShrinksDuringTheScanFails) {
    const TTempDir dir;
    const std::string path = dir.File("shrinking.txt");
    // Eight pieces for a single thread: the first is read whole, then the progress callback cuts
    // the file to 10 bytes into the second, so the scan meets the end where it still expects data.
    MakeSparseFile(path, 8 * Segment);
    std::string failure;
    bool done = false;
    TLineIndexScan scan(
        path,
        {[&](std::int64_t, std::int64_t) { ASSERT_EQ(::truncate(path.c_str(), Segment + 10), 0); },
         [&](auto) { done = true; }, [&](const std::string& message) { failure = message; }},
        1);
    scan.Start();
    scan.Wait();
    EXPECT_FALSE(done);
    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    // Whether the first piece is still offered is left open; what must not happen is that an index
    // of the shortened file calls itself complete.
    ASSERT_TRUE(scan.Snapshot() == nullptr || !scan.Snapshot()->Complete());
    EXPECT_THROW(TLineIndexScan::Build(path + ".none"), EFileOpenError);
}

} // namespace
