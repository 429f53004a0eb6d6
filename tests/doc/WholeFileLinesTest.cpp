// Every line of a file read on demand through the places where lines start: the same lines as
// the block text reader gives, in any order, with memory bounded, following a file that grows.
#include "doc/UWholeFileLines.h"
#include "tests/support/UReaderLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UEncodingChoice.h"
#include "text/ULineEnds.h"
#include "text/UTextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// Line starts found by walking the file's code units by the line rule (CR, LF, CR LF); the
// first line starts at offset 0, before any byte-order mark. Only the first `known` lines are
// told, as while a scan goes on.
class TScannedStarts : public TLineStarts {
public:
    explicit TScannedStarts(const std::string& path) : FPath(path) { Scan(); }

    void Scan() {
        const std::string bytes = ReadFileBytes(FPath);
        const TLineUnit lineUnit = LineUnitOfEncoding(DetectEncodingName(FPath));
        const bool utf16 = lineUnit != TLineUnit::Byte;
        const bool bigEndian = lineUnit == TLineUnit::Utf16BE;
        const std::size_t unit = utf16 ? 2 : 1;
        auto codeAt = [&](std::size_t at) -> unsigned {
            if (!utf16)
                return static_cast<unsigned char>(bytes[at]);
            const auto a = static_cast<unsigned char>(bytes[at]);
            const auto b = static_cast<unsigned char>(bytes[at + 1]);
            return bigEndian ? a << 8 | b : b << 8 | a;
        };
        Starts = {0};
        const std::size_t bom = static_cast<std::size_t>(BomLength(DetectBom(FPath)));
        const std::size_t end = bytes.size() / unit * unit;
        for (std::size_t at = bom; at < end; at += unit) {
            const unsigned code = codeAt(at);
            if (code != '\r' && code != '\n')
                continue;
            if (code == '\r' && at + unit < end && codeAt(at + unit) == '\n')
                at += unit;
            Starts.push_back(static_cast<std::int64_t>(at + unit));
        }
        if (static_cast<std::size_t>(Starts.back()) < bytes.size() && bytes.size() > bom)
            Starts.push_back(static_cast<std::int64_t>(bytes.size())); // last line, no ending
        Known = static_cast<std::int64_t>(Starts.size()) - 1;
    }

    std::int64_t LineCount() const override { return Known; }
    std::int64_t LineStartOffset(std::int64_t line) const override {
        return Starts.at(static_cast<std::size_t>(line - 1));
    }

    std::vector<std::int64_t> Starts; // of each line, then the end of the last
    std::int64_t Known = 0;

private:
    std::string FPath;
};

std::vector<std::string> AllLines(const TWholeFileLines& lines) {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        all.emplace_back(lines.Line(i));
    return all;
}

std::string NumberedLines(int from, int to, const char* ending) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + ending;
    return text;
}

std::string Utf16(std::string_view ascii, bool bigEndian) {
    std::string out;
    for (const char c : ascii) {
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

} // namespace

TEST(WholeFileLines, SameLinesAsTheReaderInAnyOrder) {
    const std::string mixed = "first\r\nsecond\rthird\n\n\r\nafter empty\xFF\xFEz\n";
    const std::string runEdge = NumberedLines(1, 1000, "\n");
    // Lines of "あいテ" and a 1-byte katakana, CR LF ended, decoded line by line.
    std::string shiftJis;
    for (int i = 1; i <= 400; ++i)
        shiftJis += std::to_string(i) + " \x82\xA0\x82\xA2\x83\x65\xB1\r\n";
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Encoding = ""; // chosen for the file; "" detects it
    } cases[] = {
        {"LF", runEdge},
        {"CR LF, last line without ending", NumberedLines(1, 600, "\r\n") + "tail"},
        {"CR, LF, CR LF, empty lines, malformed UTF-8", mixed},
        {"UTF-8 mark", "\xEF\xBB\xBF" + mixed},
        {"UTF-16LE mark", "\xFF\xFE" + Utf16(NumberedLines(1, 300, "\r\n"), false)},
        {"UTF-16BE mark", "\xFE\xFF" + Utf16(NumberedLines(1, 300, "\r"), true)},
        {"UTF-16LE by zeros", Utf16(NumberedLines(1, 3, "\n"), false)},
        {"Shift_JIS", shiftJis, "Shift_JIS"},
        {"one line", "only"},
        {"empty", ""},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File("case.txt");
        WriteFileBytes(path, c.Bytes);
        ChooseEncoding(path, c.Encoding);
        const std::vector<std::string> expected = ReaderLines(path);
        if (*c.Encoding != '\0')
            EXPECT_EQ(expected.at(0), "1 \xE3\x81\x82\xE3\x81\x84\xE3\x83\x86\xEF\xBD\xB1");
        TScannedStarts scanned(path);
        TIndexLineStarts indexed(TLineIndexScan::Build(path));
        for (const TLineStarts* starts : {static_cast<const TLineStarts*>(&scanned),
                                          static_cast<const TLineStarts*>(&indexed)}) {
            SCOPED_TRACE(starts == &scanned ? "aligned runs" : "runs between checkpoints");
            TWholeFileLines lines(path, *starts);
            ASSERT_EQ(lines.Count(), expected.size());
            // Backwards, so that each run is read from its far end first.
            for (std::size_t i = expected.size(); i-- > 0;)
                ASSERT_EQ(lines.Line(i), expected[i]) << "line " << i;
            EXPECT_EQ(AllLines(lines), expected);
            EXPECT_EQ(lines.Line(expected.size()), "");
        }
        ChooseEncoding(path, "");
    }
}

TEST(WholeFileLines, LongLinesAreReadAloneAndCutLikeTheReaderCutsThem) {
    TTempDir dir;
    const std::string path = dir.File("long.txt");
    // A line over the cut (mostly zeros: NUL is an ordinary character; text first, so that
    // the file is not taken for UTF-16), one of 2 MiB between short ones, and a short last line.
    MakeSparseFile(path, 20 * MiB);
    WriteBytesAt(path, 0, "text");
    AppendFileBytes(path, "\r\nshort\n" + std::string(2 * MiB, 'x') + "\nend\n");
    TIndexLineStarts starts(TLineIndexScan::Build(path));
    TWholeFileLines lines(path, starts);
    const std::vector<std::string> expected = ReaderLines(path);
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(lines.Count(), 4u);
    for (std::size_t i : {3u, 0u, 2u, 1u})
        EXPECT_TRUE(lines.Line(i) == expected[i])
            << "line " << i << ": " << lines.Line(i).size() << " bytes, the reader gives "
            << expected[i].size();
    // The cut line holds no more than the cut and its marker.
    EXPECT_LT(lines.HeldBytes(), 20 * MiB);
    EXPECT_GE(lines.MaxColumns(), 2 * MiB);
}

TEST(WholeFileLines, MemoryStaysBoundedWhileEveryLineOfALargeFileIsRead) {
    const std::string path =
        SharedFixture("log-64MiB.log", [](const std::string& p) { WriteLogLikeFile(p, 64 * MiB); });
    TIndexLineStarts starts(TLineIndexScan::Build(path));
    TWholeFileLines lines(path, starts);
    ASSERT_GT(lines.Count(), 500'000u);
    std::mt19937_64 random(7);
    std::size_t most = 0;
    std::uint64_t checksum = 0;
    // Far jumps, then reading on from each, as scrolling does: the view trims after each step.
    for (int jump = 0; jump < 40; ++jump) {
        const std::size_t top = random() % lines.Count();
        for (std::size_t i = top; i < std::min(lines.Count(), top + 20'000); i += 50) {
            checksum += lines.Line(i).size();
            lines.Trim(i, i + 50);
            most = std::max(most, lines.HeldBytes());
        }
    }
    EXPECT_GT(checksum, 0u);
    EXPECT_LE(most, TWholeFileLines::CacheBudget + std::size_t{2} * MiB);
    // What was read is right also after so much was forgotten.
    const std::size_t last = lines.Count() - 1;
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    std::string lastLine;
    while (reader.HasNextLine()) {
        reader.NextLine();
        lastLine = reader.CurrentLine();
    }
    EXPECT_EQ(lines.Line(last), lastLine);
}

TEST(WholeFileLines, FollowsTheIndexAsItGrowsAndReadsAgainAfterAShrink) {
    TTempDir dir;
    const std::string path = dir.File("growing.log");
    WriteFileBytes(path, NumberedLines(1, 300, "\n"));
    TScannedStarts starts(path);
    starts.Known = 100; // a scan going on
    TWholeFileLines lines(path, starts);
    int changes = 0;
    int owner = 0;
    lines.AddLineCountHandler(&owner, [&] { ++changes; });
    ASSERT_EQ(lines.Count(), 100u);
    EXPECT_EQ(lines.Line(99), "line 100");
    EXPECT_EQ(lines.Line(100), "");

    starts.Known = 300;
    lines.Refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lines.Line(100), "line 101");
    EXPECT_EQ(lines.Line(299), "line 300");
    lines.Refresh(); // nothing new
    EXPECT_EQ(changes, 1);

    // Appended lines, past the size the file had when it was opened.
    AppendFileBytes(path, NumberedLines(301, 310, "\n"));
    starts.Scan();
    lines.Refresh();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(lines.Line(309), "line 310");

    // Rewritten shorter: every line is read again.
    WriteFileBytes(path, "new 1\nnew 2\n");
    starts.Scan();
    lines.Refresh();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(AllLines(lines), (std::vector<std::string>{"new 1", "new 2"}));

    // An index that says more than the file holds is a read error, not made-up text: the line
    // is empty, the handler told once, and the line read again once the file holds it.
    std::vector<std::string> errors;
    lines.SetReadErrorHandler([&](const std::string& message) { errors.push_back(message); });
    WriteFileBytes(path, NumberedLines(1, 300, "\n"));
    starts.Scan();
    lines.Refresh(true);
    WriteFileBytes(path, "cut");
    lines.Refresh(true);
    EXPECT_EQ(lines.Line(200), "");
    EXPECT_EQ(lines.Line(201), "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
    WriteFileBytes(path, NumberedLines(1, 300, "\n"));
    lines.Refresh(true);
    EXPECT_EQ(lines.Line(200), "line 201");
}

// A followed file grows while its last lines are on screen: the lines read before stay, and
// only the bytes appended are read, when the old last line ended with LF (or CR LF); an old
// last line that may go on (no terminator, or a CR that the next byte makes a CR LF) is read
// again with what was appended to it.
TEST(WholeFileLines, AGrownFileIsReadOnlyPastWhatWasRead) {
    const struct {
        const char* Name;
        const char* LastEnding;
        bool OnlyAppended;
    } cases[] = {
        {"after an LF", "\n", true},
        {"after a CR LF", "\r\n", true},
        {"inside the last line", "", false},
        {"after a CR that becomes a CR LF", "\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string path = dir.File("followed.log");
        WriteFileBytes(path, NumberedLines(1, 199, "\n") + "line 200" + c.LastEnding);
        TScannedStarts starts(path);
        TWholeFileLines lines(path, starts);
        ASSERT_EQ(AllLines(lines), ReaderLines(path));
        const std::string appended =
            std::string(*c.LastEnding == '\r' ? "\n" : "") + NumberedLines(201, 250, "\n");
        AppendFileBytes(path, appended);
        starts.Scan();
        lines.Refresh();
        const std::int64_t before = BytesReadByThisProcess();
        const std::vector<std::string> grown = AllLines(lines);
        const std::int64_t read = BytesReadByThisProcess() - before;
        EXPECT_EQ(grown, ReaderLines(path));
        if (c.OnlyAppended) {
            // Besides, what reading /proc/self/io for the count costs.
            EXPECT_GE(read, std::ssize(appended));
            EXPECT_LE(read, std::ssize(appended) + 256);
        }
    }
}

TEST(WholeFileLines, TheLinesAppendedComeFromTheBytesTheIndexReadOverThem) {
    for (const char* lastEnding : {"\n", "", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(lastEnding));
        TTempDir dir;
        const std::string path = dir.File("followed.log");
        WriteFileBytes(path, NumberedLines(1, 199, "\n") + "line 200" + lastEnding);
        TIndexLineStarts starts(TLineIndexScan::Build(path));
        TWholeFileLines lines(path, starts);
        ASSERT_EQ(AllLines(lines), ReaderLines(path));
        AppendFileBytes(path, std::string(*lastEnding == '\r' ? "\n" : "") +
                                  NumberedLines(201, 250, "\r\n"));
        TLineIndexScan scan(path, {nullptr, nullptr, nullptr});
        scan.StartFrom(starts.Index());
        scan.Wait();
        ASSERT_FALSE(scan.Snapshot()->BytesRead().empty());
        starts.SetIndex(scan.Snapshot());
        lines.Refresh();
        const std::int64_t before = BytesReadByThisProcess();
        const std::vector<std::string> grown = AllLines(lines);
        // After an LF: what reading /proc/self/io for the count costs, and no byte of the
        // file. A last line that may have gone on is read again with the lines before it.
        if (*lastEnding == '\n')
            EXPECT_LE(BytesReadByThisProcess() - before, 256);
        EXPECT_EQ(grown, ReaderLines(path));
    }
}

TEST(WholeFileLines, ASnapshotOfAScanGoingOnShowsItsCompleteLinesOnly) {
    const std::string path =
        SharedFixture("log-64MiB.log", [](const std::string& p) { WriteLogLikeFile(p, 64 * MiB); });
    std::shared_ptr<const TLineIndex> partial;
    TLineIndexScan* running = nullptr;
    TLineIndexScan scan(path,
                        {[&](std::int64_t done, std::int64_t total) {
                             if (!partial && done < total)
                                 partial = running->Snapshot();
                         },
                         nullptr, nullptr},
                        1);
    running = &scan;
    scan.Start();
    scan.Wait();
    ASSERT_TRUE(partial);
    ASSERT_FALSE(partial->Complete());
    TIndexLineStarts starts(partial);
    TWholeFileLines lines(path, starts);
    // Every line that starts in the part indexed but the last, which may go on past it.
    ASSERT_EQ(static_cast<std::int64_t>(lines.Count()), partial->LineCount() - 1);
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        reader.NextLine();
        ASSERT_EQ(lines.Line(i), reader.CurrentLineView()) << "line " << i;
        lines.Trim(i, i);
    }
    EXPECT_EQ(lines.Line(lines.Count()), "");
}
