#include "tests/support/UTestFiles.h"
#include "text/UPartTextLoader.h"

#include <gtest/gtest.h>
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
    EXPECT_EQ(FTarget.Count(), 0u);
    EXPECT_EQ(FLoader.StartLine(), 9);
    EXPECT_EQ(FLoader.LastLineIndex(), 5);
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
