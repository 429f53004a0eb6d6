#include "tests/support/UTestFiles.h"
#include "text/ULineIndex.h"
#include "text/UPartTextLoader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FileLines = 250;

// Lines "line 1" to "line <count>", each followed by the terminator.
std::string NumberedLines(int first, int count, const std::string& terminator) {
    std::string text;
    for (int n = first; n < first + count; ++n)
        text += "line " + std::to_string(n) + terminator;
    return text;
}

std::vector<std::string> Numbered(int first, int count) {
    std::vector<std::string> lines;
    for (int n = first; n < first + count; ++n)
        lines.push_back("line " + std::to_string(n));
    return lines;
}

class PartTextLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        FLfFile = FDir.File("lf.txt");
        WriteFileBytes(FLfFile, NumberedLines(1, FileLines, "\n"));
    }
    TTempDir FDir;
    std::string FLfFile;
    TPartTextLoader FLoader;
    TStringLineList FTarget;
};

} // namespace

TEST_F(PartTextLoaderTest, WindowRules) {
    struct TCase {
        std::int64_t start;
        std::int64_t count;
        std::vector<std::string> lines;
        std::int64_t lastLineIndex;
        bool hasMore;
    };
    const TCase cases[] = {
        {1, 100, Numbered(1, 100), 99, true},
        {0, 5, Numbered(1, 5), 4, true}, // 0 and below behave like 1
        {-7, 5, Numbered(1, 5), 4, true},
        {101, 3, Numbered(101, 3), 102, true},
        {241, 10, Numbered(241, 10), 249, false}, // reaches the end exactly
        {245, 100, Numbered(245, 6), 249, false}, // asks for more than there is
        {250, 1, Numbered(250, 1), 249, false},
        {251, 10, {}, 249, false}, // beyond the end: every line skipped
        {1000000, 1, {}, 249, false},
        {5, 0, {}, 3, true}, // no lines asked for: HasMore tells whether line 5 exists
        {251, 0, {}, 249, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", count " << c.count);
        FTarget.AppendLines({"old line"});
        const int updatesBefore = FTarget.Updates();
        FLoader.Load(FLfFile, c.start, c.count, FTarget);
        EXPECT_EQ(FTarget.Lines(), c.lines);
        EXPECT_EQ(FTarget.Updates() - updatesBefore, 2); // one Clear, one append
        EXPECT_EQ(FLoader.StartLine(), c.start);
        EXPECT_EQ(FLoader.LastLineIndex(), c.lastLineIndex);
        EXPECT_EQ(FLoader.HasMore(), c.hasMore);
    }
}

TEST_F(PartTextLoaderTest, LoadMoreExtendsTheWindowLikeOneLoad) {
    TStringLineList whole;
    TPartTextLoader other;
    other.Load(FLfFile, 1, 200, whole);

    FLoader.Load(FLfFile, 1, 100, FTarget);
    const int updatesBefore = FTarget.Updates();
    FLoader.LoadMore(100);
    EXPECT_EQ(FTarget.Updates() - updatesBefore, 1);
    EXPECT_EQ(FTarget.Lines(), whole.Lines());
    EXPECT_EQ(FLoader.LastLineIndex(), other.LastLineIndex());
    EXPECT_EQ(FLoader.LastLineIndex(), 199);

    FLoader.LoadMore(0);
    EXPECT_EQ(FTarget.Count(), 200u);
    FLoader.LoadMore(1000); // up to the end
    EXPECT_EQ(FTarget.Lines(), Numbered(1, FileLines));
    EXPECT_FALSE(FLoader.HasMore());
    FLoader.LoadMore(10); // at the end: nothing changes
    EXPECT_EQ(FTarget.Count(), static_cast<std::size_t>(FileLines));
    EXPECT_EQ(FLoader.LastLineIndex(), FileLines - 1);

    // The same file again starts over from its beginning.
    FLoader.Load(FLfFile, 1, 200, FTarget);
    EXPECT_EQ(FTarget.Lines(), whole.Lines());
    FLoader.Load(FLfFile, 120, 5, FTarget);
    FLoader.LoadMore(3);
    EXPECT_EQ(FTarget.Lines(), Numbered(120, 8));
}

TEST_F(PartTextLoaderTest, LineEndsDoNotReachTheTarget) {
    const std::string crlf = FDir.File("crlf.txt");
    const std::string cr = FDir.File("cr.txt");
    WriteFileBytes(crlf, NumberedLines(1, FileLines, "\r\n"));
    WriteFileBytes(cr, NumberedLines(1, FileLines, "\r"));
    FLoader.Load(FLfFile, 7, 50, FTarget);
    const auto expected = FTarget.Lines();
    for (const auto& path : {crlf, cr}) {
        TStringLineList target;
        TPartTextLoader loader;
        loader.Load(path, 7, 50, target);
        EXPECT_EQ(target.Lines(), expected) << path;
    }
}

TEST_F(PartTextLoaderTest, EmptyFile) {
    const std::string empty = FDir.File("empty.txt");
    WriteFileBytes(empty, "");
    FLoader.Load(empty, 1, 100, FTarget);
    EXPECT_EQ(FTarget.Count(), 0u);
    EXPECT_EQ(FLoader.LastLineIndex(), -1);
    EXPECT_FALSE(FLoader.HasMore());
    FLoader.LoadMore(5);
    EXPECT_EQ(FTarget.Count(), 0u);
}

TEST_F(PartTextLoaderTest, FailedOpenLeavesAnEmptyTarget) {
    FLoader.Load(FLfFile, 3, 4, FTarget);
    ASSERT_EQ(FLoader.LastLineIndex(), 5);
    const std::string missing = FDir.File("missing.txt");
    try {
        FLoader.Load(missing, 9, 20, FTarget);
        ADD_FAILURE() << "no error";
    } catch (const EFileOpenError& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
    // The range the window tells agrees with its empty target: it ends before line 9.
    EXPECT_EQ(FTarget.Count(), 0u);
    EXPECT_EQ(FLoader.StartLine(), 9);
    EXPECT_EQ(FLoader.LastLineIndex(), 7);
    EXPECT_THROW(FLoader.LoadMore(3), EFileOpenError);
    EXPECT_EQ(FTarget.Count(), 0u);
    EXPECT_EQ(FLoader.LastLineIndex(), 7);
    // The loader works on as before.
    FLoader.Load(FLfFile, 2, 2, FTarget);
    EXPECT_EQ(FTarget.Lines(), Numbered(2, 2));
    FLoader.Close();
    FLoader.Load(FLfFile, 1, 1, FTarget);
    EXPECT_EQ(FTarget.Lines(), Numbered(1, 1));
}

// A file read from disk shrinks under the loader: the failing LoadMore appends nothing and
// keeps LastLineIndex; once the file is whole again, LoadMore goes on where the window ends.
TEST_F(PartTextLoaderTest, FailedReadAppendsNothing) {
    const std::string path = FDir.File("big.txt");
    const std::int64_t size = TBlockTextReader::InMemoryLimit;
    const std::int64_t textSize = TBlockTextReader::BlockSize + 1024 * 1024;
    WriteLogLikeFile(path, textSize);
    ASSERT_EQ(::truncate(path.c_str(), size), 0); // the rest: one line of NULs
    FLoader.Load(path, 1, 10, FTarget);
    ASSERT_FALSE(FLoader.Reader().InMemory());
    const auto firstTen = FTarget.Lines();

    ASSERT_EQ(::truncate(path.c_str(), textSize), 0);
    EXPECT_THROW(FLoader.LoadMore(1000000), EFileReadError);
    EXPECT_EQ(FTarget.Lines(), firstTen);
    EXPECT_EQ(FLoader.LastLineIndex(), 9);

    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    FLoader.LoadMore(5);
    TStringLineList expected;
    TPartTextLoader other;
    other.Load(path, 1, 15, expected);
    EXPECT_EQ(FTarget.Lines(), expected.Lines());
    EXPECT_EQ(FLoader.LastLineIndex(), 14);
}

// A file that loses the lines the window shows: extending the window raises every time and
// leaves the range as the target holds it, instead of appending lines that do not follow.
TEST_F(PartTextLoaderTest, FileThatLostTheShownLinesCannotBeExtended) {
    const std::string path = FDir.File("big.txt");
    WriteLogLikeFile(path, TBlockTextReader::BlockSize);
    ASSERT_EQ(::truncate(path.c_str(), TBlockTextReader::InMemoryLimit), 0);
    FLoader.Load(path, 1, 100, FTarget);
    ASSERT_FALSE(FLoader.Reader().InMemory());
    const auto shown = FTarget.Lines();

    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    // The first failure comes from the read that finds the file shorter; after it the
    // loader cannot find its place again.
    EXPECT_THROW(FLoader.LoadMore(1000000), EFileReadError);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            FLoader.LoadMore(100);
            ADD_FAILURE() << "no error on attempt " << attempt;
        } catch (const EFileReadError& error) {
            EXPECT_NE(std::string(error.what()).find("no longer holds line 100"), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(FTarget.Lines() == shown);
        EXPECT_EQ(FLoader.LastLineIndex(), 99);
        EXPECT_EQ(FLoader.StartLine(), 1);
    }
    EXPECT_THROW(FLoader.HasMore(), EFileReadError);

    // Loading again starts from what the file holds now.
    FLoader.Load(path, 1, 100, FTarget);
    EXPECT_EQ(FTarget.Count(), 0u);
    EXPECT_EQ(FLoader.LastLineIndex(), -1);
    EXPECT_FALSE(FLoader.HasMore());
}

// Lines written after the file was opened are reached by More once the lines read are used
// up: the file is opened again and read on from its old end, when that end closed a line (an
// LF written after a CR at the old end belongs to it). A last line without its terminator,
// another file under the name, or a window not yet reached, each as the table says.
TEST_F(PartTextLoaderTest, LinesAppendedSinceTheOpenAreReachedByMore) {
    auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string bytes;
        for (const char c : ascii)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    const std::string le = "\xFF\xFE";
    const std::string be = "\xFE\xFF";
    const struct {
        const char* Name;
        std::string Before, Appended;
        std::int64_t StartLine;
        std::vector<std::string> Shown; // after LoadMore
        bool Replace = false;
        std::int64_t FirstLines = 100; // taken by the Load
    } cases[] = {
        {"old lines left to take first", "a\nb\nc\n", "d\n", 1, {"a", "b", "c", "d"}, false, 1},
        {"LF at the old end", "a\nb\n", "c\nd\n", 1, {"a", "b", "c", "d"}},
        {"CR at the old end, its LF appended", "a\r", "\nb\n", 1, {"a", "b"}},
        {"CR at the old end, a line appended", "a\r", "b\r", 1, {"a", "b"}},
        {"empty at first", "", "a\nb", 1, {"a", "b"}},
        {"last line without terminator", "a\nb", "c\nd\n", 1, {"a", "b"}},
        {"window starting past the old end", "a\nb\n", "c\nd\ne\n", 4, {"d", "e"}},
        {"UTF-16LE", le + utf16("a\n", false), utf16("b\r\nc", false), 1, {"a", "b", "c"}},
        {"UTF-16BE, CR at the old end",
         be + utf16("a\r", true),
         utf16("\nb\n", true),
         1,
         {"a", "b"}},
        {"replaced by a longer file", "a\nb\n", "c\n", 1, {"a", "b"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = FDir.File("growing.txt");
        WriteFileBytes(path, c.Before);
        TPartTextLoader loader;
        loader.SetReachesAppendedLines(true);
        TStringLineList target;
        loader.Load(path, c.StartLine, c.FirstLines, target);
        if (c.Replace) {
            WriteFileBytes(path + ".new", c.Before + c.Appended);
            ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
        } else {
            AppendFileBytes(path, c.Appended);
        }
        const bool grows = target.Lines() != c.Shown;
        EXPECT_EQ(loader.HasMore(), grows);
        loader.LoadMore(100);
        EXPECT_EQ(target.Lines(), c.Shown);
        EXPECT_EQ(loader.LastLineIndex(),
                  c.StartLine - 2 + static_cast<std::int64_t>(c.Shown.size()));
        EXPECT_FALSE(loader.HasMore());
    }

    // Not asked to, the loader reads the file as it was opened.
    const std::string path = FDir.File("snapshot.txt");
    WriteFileBytes(path, "a\n");
    TPartTextLoader loader;
    TStringLineList target;
    loader.Load(path, 1, 100, target);
    AppendFileBytes(path, "b\n");
    EXPECT_FALSE(loader.HasMore());
    loader.LoadMore(100);
    EXPECT_EQ(target.Lines(), std::vector<std::string>{"a"});
}

// A bounded window stops at whichever bound comes first; the line that reaches the byte bound
// is the last one taken. The bounds hold across LoadMore, and a request within them is not
// reported as cut.
TEST_F(PartTextLoaderTest, WindowBounds) {
    // Lines "line 1" .. "line 9" are 6 bytes each, "line 10" on 7.
    struct TCase {
        std::int64_t MaxLines, MaxBytes, Start, Asked;
        int ExpectedLines;
        bool LimitReached;
    } cases[] = {
        {5, 0, 1, 100, 5, true},    {0, 20, 1, 100, 4, true}, {0, 18, 1, 100, 3, true},
        {3, 1000, 1, 100, 3, true}, {5, 0, 1, 5, 5, false},   {5, 0, 248, 100, 3, false},
        {0, 0, 1, 100, 100, false}, {1, 1, 1, 100, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bounds " << c.MaxLines << " lines, " << c.MaxBytes
                                        << " bytes, from " << c.Start << ", " << c.Asked);
        TPartTextLoader loader;
        loader.SetWindowLimit(c.MaxLines, c.MaxBytes);
        loader.Load(FLfFile, c.Start, c.Asked, FTarget);
        EXPECT_EQ(FTarget.Lines(), Numbered(static_cast<int>(c.Start), c.ExpectedLines));
        EXPECT_EQ(loader.WindowLimitReached(), c.LimitReached);
        EXPECT_EQ(loader.LastLineIndex(), c.Start - 2 + c.ExpectedLines);
    }

    FLoader.SetWindowLimit(10, 0);
    FLoader.Load(FLfFile, 1, 6, FTarget);
    EXPECT_FALSE(FLoader.WindowLimitReached());
    EXPECT_FALSE(FLoader.WindowFull());
    FLoader.LoadMore(3);
    EXPECT_FALSE(FLoader.WindowLimitReached());
    FLoader.LoadMore(3);
    EXPECT_TRUE(FLoader.WindowLimitReached());
    EXPECT_TRUE(FLoader.WindowFull());
    EXPECT_EQ(FTarget.Lines(), Numbered(1, 10));
    FLoader.LoadMore(3);
    EXPECT_EQ(FTarget.Lines(), Numbered(1, 10));
    EXPECT_EQ(FLoader.LastLineIndex(), 9);
    EXPECT_TRUE(FLoader.HasMore()); // the file goes on; the window cannot
}

namespace {

// The window and what follows it, as a loader gives them.
struct TWindow {
    std::vector<std::string> Lines;
    std::int64_t LastLineIndex = 0;
    bool HasMore = false;
    std::vector<std::string> More;
    bool operator==(const TWindow&) const = default;
};

TWindow LoadWindow(TPartTextLoader& loader, const std::string& path, std::int64_t start,
                   std::int64_t count) {
    TStringLineList target;
    loader.Load(path, start, count, target);
    TWindow window{target.Lines(), loader.LastLineIndex(), loader.HasMore(), {}};
    loader.LoadMore(7);
    window.More.assign(target.Lines().begin() + static_cast<std::ptrdiff_t>(window.Lines.size()),
                       target.Lines().end());
    return window;
}

} // namespace

TEST(PartTextLoaderWithIndex, SameWindowAsWithoutIndex) {
    TTempDir dir;
    std::string mixed;
    for (int n = 1; n <= 30000; ++n) {
        mixed += "row " + std::to_string(n) + (n % 4 == 0 ? "\r\n" : n % 4 == 1 ? "\n" : "\r");
        if (n == 20000)
            mixed += std::string(3 * 1024 * 1024, 'w') + "\n"; // past CheckpointBytes
    }
    std::string utf16 = "\xFF\xFE";
    for (int n = 1; n <= 9000; ++n)
        for (const char c : "r\xE9" + std::to_string(n) + (n % 2 ? "\r\n" : "\n"))
            utf16 += std::string{c, '\0'};
    const std::pair<std::string, std::string> files[] = {{"mixed.txt", mixed},
                                                         {"utf16.txt", utf16}};
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.File(name);
        WriteFileBytes(path, bytes);
        const auto index = TLineIndexScan::Build(path);
        const std::int64_t count = index->LineCount();
        TPartTextLoader plain;
        TPartTextLoader indexed;
        indexed.SetLineIndex(index);
        for (const std::int64_t start :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, TLineIndex::CheckpointLines,
              TLineIndex::CheckpointLines + 1, std::int64_t{20001}, std::int64_t{20002}, count / 2,
              count - 1, count, count + 1, count + 5000}) {
            for (const std::int64_t lines : {0, 1, 5, 3000}) {
                SCOPED_TRACE(name + " from " + std::to_string(start) + ", " +
                             std::to_string(lines) + " lines");
                EXPECT_EQ(LoadWindow(indexed, path, start, lines),
                          LoadWindow(plain, path, start, lines));
            }
        }
    }
}

TEST(PartTextLoaderWithIndex, IndexOfTheFileAsItIsIsUsedAndNoOther) {
    TTempDir dir;
    const std::string path = dir.File("numbers.txt");
    WriteFileBytes(path, NumberedLines(1, 10000, "\n"));
    TPartTextLoader loader;
    loader.SetLineIndex(TLineIndexScan::Build(path));
    EXPECT_EQ(LoadWindow(loader, path, 9000, 2).Lines, Numbered(9000, 2));

    // The window starts from the index: in a file too large to be read whole, the last lines
    // are found without reading the 150 MiB before them.
    const std::string big = dir.File("big.txt");
    const std::int64_t bigSize = std::int64_t{150} << 20;
    MakeSparseFile(big, bigSize);
    WriteBytesAt(big, 0, "a\n");
    WriteBytesAt(big, bigSize - 5, "\nx\ny\n");
    TPartTextLoader bigLoader;
    bigLoader.SetLineIndex(TLineIndexScan::Build(big));
    const std::int64_t readBefore = BytesReadByThisProcess();
    EXPECT_EQ(LoadWindow(bigLoader, big, 3, 2).Lines, (std::vector<std::string>{"x", "y"}));
    EXPECT_LT(BytesReadByThisProcess() - readBefore, 16 << 20);
    // A start past the last line of one line of 150 MiB reads none of it.
    const std::string oneLine = dir.File("one-line.txt");
    MakeSparseFile(oneLine, bigSize);
    TPartTextLoader oneLineLoader;
    oneLineLoader.SetLineIndex(TLineIndexScan::Build(oneLine));
    const std::int64_t readBeforeOneLine = BytesReadByThisProcess();
    EXPECT_EQ(LoadWindow(oneLineLoader, oneLine, 2, 5).Lines, std::vector<std::string>{});
    EXPECT_LT(BytesReadByThisProcess() - readBeforeOneLine, 16 << 20);

    // Lines 1 and 2 become one line, the modification time put back: the change time tells
    // that the index is not of this file any more.
    WaitForNextChangeTime(path);
    WriteBytesKeepingTheTime(path, 6, " ");
    EXPECT_EQ(LoadWindow(loader, path, 9000, 2).Lines, Numbered(9001, 2));
    TPartTextLoader plain;
    EXPECT_EQ(LoadWindow(plain, path, 9000, 2).Lines, Numbered(9001, 2)) << "read through";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);

    // A new modification time: the index is not of this file any more.
    const timespec later[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(LoadWindow(loader, path, 9000, 2).Lines, Numbered(9001, 2));
    // An index of another file neither.
    const std::string other = dir.File("other.txt");
    WriteFileBytes(other, NumberedLines(1, 10000, "\n"));
    loader.SetLineIndex(TLineIndexScan::Build(other));
    EXPECT_EQ(LoadWindow(loader, path, 9000, 2).Lines, Numbered(9001, 2));
}
