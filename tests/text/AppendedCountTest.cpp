// The count of a file that grew, from its count before and the appended bytes: where it gives
// a count, it is the one a fresh count of the whole file gives; where it cannot tell, it says
// so rather than guessing.
#include "text/UAppendedCount.h"

#include "tests/support/UTestFiles.h"
#include "text/UTextFile.h"
#include "text/UTxtFileLineCounter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

struct TAppendCase {
    const char* Name;
    std::string Before;
    std::string Appended;
    bool Known; // the count can be told from the appended bytes alone
    // ... and when the last unit of the old text is known as it was when counted
    bool KnownWithLastUnit;
};

TEST(AppendedCount, EqualsAFreshCountOrSaysItCannotTell) {
    const std::string bom16 = "\xFF\xFE";
    auto utf16 = [](const std::string& ascii) {
        std::string units;
        for (char c : ascii)
            units += std::string{c, '\0'};
        return units;
    };
    const TAppendCase cases[] = {
        {"lines after lines", "a\nb\n", "c\nd\ne\n", true, true},
        {"nothing appended", "a\nb\n", "", true, true},
        {"empty lines", "a\n", "\n\n\n", true, true},
        {"CR LF, lone CR and LF end lines", "a\r\n", "b\r\nc\rd\n\r\n", true, true},
        {"a line still being written", "a\n", "b\nc", true, true},
        {"ends in CR", "a\n", "b\r", true, true},
        // The pages the appended bytes are read in: a CR LF across their edge is one end.
        {"CR LF across a page edge", "x\n", std::string(262143, 'y') + "\r\nz\n", true, true},
        {"lone CR at a page edge", "x\n", std::string(262143, 'y') + "\rz\n", true, true},
        {"UTF-16 lines", bom16 + utf16("a\n"), utf16("b\r\nc\n"), true, true},
        {"old last line without terminator", "a\nb", "c\n", false, true},
        {"old last line open, still open", "a\nb", "cd", false, true},
        {"old text ends in CR, more after", "a\r", "b\n", false, true},
        {"old text ends in CR, a lone LF after", "a\r", "\n", false, true},
        {"old text ends in CR: the LF appended makes one CR LF", "a\r", "\nb\n", false, true},
        {"from an empty file", "", "a\nb\n", false, false},
        {"UTF-16 cut in the middle of a unit", bom16 + utf16("a\n"), "b", false, false},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File("grows.txt");
        WriteFileBytes(path, c.Before);
        const auto before = CountFileLines(path);
        const std::string lastUnit = LastUnitOf(path, std::ssize(c.Before));
        AppendFileBytes(path, c.Appended);
        const std::int64_t newSize = std::ssize(c.Before) + std::ssize(c.Appended);
        const auto fresh = CountFileLines(path);
        for (const bool withLastUnit : {false, true}) {
            SCOPED_TRACE(withLastUnit ? "old last unit known" : "old last unit not known");
            std::string appended = "left from before";
            const auto count =
                CountAfterAppend(path, *before, std::ssize(c.Before), newSize,
                                 withLastUnit ? lastUnit : std::string(), {}, &appended);
            ASSERT_EQ(count.has_value(), withLastUnit ? c.KnownWithLastUnit : c.Known);
            if (!count) {
                EXPECT_EQ(appended, "");
                continue;
            }
            EXPECT_EQ(count->LineCount, fresh->LineCount);
            EXPECT_FALSE(count->Estimated);
            // The bytes counted, handed over as read.
            EXPECT_TRUE(appended == c.Appended);
        }
    }
}

TEST(AppendedCount, OnlyAFewBytesAppendedAreHandedOver) {
    TTempDir dir;
    const std::string path = dir.File("grows.txt");
    WriteFileBytes(path, "a\n");
    const auto before = CountFileLines(path);
    const std::string many(static_cast<std::size_t>(AppendedBytesKept), 'm');
    AppendFileBytes(path, many + "\n");
    std::string appended;
    const auto count = CountAfterAppend(path, *before, 2, std::ssize(many) + 3, {}, {}, &appended);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(count->LineCount, 2);
    EXPECT_TRUE(appended.empty()) << "more than AppendedBytesKept";
}

TEST(AppendedCount, ShrunkOrRewrittenFileIsNotTakenForAGrownOne) {
    TTempDir dir;
    const std::string path = dir.File("log.txt");
    WriteFileBytes(path, "a\nb\nc\n");
    const auto before = CountFileLines(path);
    // Truncated to less than the size it grew to: no count from the appended bytes.
    WriteFileBytes(path, "a\n");
    EXPECT_FALSE(CountAfterAppend(path, *before, 6, 8).has_value());
    EXPECT_FALSE(CountAfterAppend(path, *before, 6, 4).has_value());
    // The byte that ended the old last line is not a line end any more.
    WriteFileBytes(path, "a\nb\ncxd\n");
    EXPECT_FALSE(CountAfterAppend(path, *before, 6, 8).has_value());
    // ... nor the one it was when counted, an open line's last letter.
    WriteFileBytes(path, "a\nb\nc");
    const auto open = CountFileLines(path);
    WriteFileBytes(path, "a\nb\nxd\n");
    EXPECT_FALSE(CountAfterAppend(path, *open, 5, 8, "c").has_value());
}

// Beyond 256 MiB the count is an estimate from the first 256 MiB, which appending leaves as
// they are: the estimate grows with the size. Sparse files: only the lines take disk space.
TEST(AppendedCount, EstimateGrowsWithTheSize) {
    TTempDir dir;
    const std::string path = dir.File("big.log");
    MakeSparseFile(path, 300 * MiB);
    WriteBytesAt(path, 0, std::string(100000, '\n'));
    const auto before = CountFileLines(path);
    ASSERT_TRUE(before->Estimated);
    std::filesystem::resize_file(path, 412 * MiB);
    const auto count = CountAfterAppend(path, *before, 300 * MiB, 412 * MiB);
    ASSERT_TRUE(count.has_value());
    EXPECT_TRUE(count->Estimated);
    const auto fresh = CountFileLines(path);
    EXPECT_NEAR(count->LineCount, fresh->LineCount, 1000);
    EXPECT_GT(count->LineCount, before->LineCount);

    // An exact count stays exact beyond the limit (the lines appended are counted, the rest
    // of the file is not read again): one line, then one of zero bytes without an end.
    WriteFileBytes(path, "a\n");
    const auto small = CountFileLines(path);
    std::filesystem::resize_file(path, 300 * MiB);
    const auto exact = CountAfterAppend(path, *small, 2, 300 * MiB, "\n");
    ASSERT_TRUE(exact.has_value());
    EXPECT_FALSE(exact->Estimated);
    EXPECT_EQ(exact->LineCount, 2);
}

// Told the file's encoding (a head an append leaves as it was), the count reads the bytes
// appended and the old last unit only, and counts as it does when it tells the encoding itself.
TEST(AppendedCount, AnEncodingToldReadsOnlyWhatWasAppended) {
    TTempDir dir;
    const std::string path = dir.File("wide.log");
    std::string text = "\xFF\xFE";
    for (int n = 0; n < 3000; ++n)
        text += std::string("l\0i\0n\0e\0\r\0\n\0", 12);
    WriteFileBytes(path, text);
    const auto before = CountFileLines(path);
    const std::string lastUnit = LastUnitOf(path, std::ssize(text), EncodingUtf16LE);
    ASSERT_EQ(lastUnit, std::string("\n\0", 2));
    const std::string appended = std::string("x\0\n\0y\0", 6);
    AppendFileBytes(path, appended);
    const std::int64_t newSize = std::ssize(text + appended);
    const std::int64_t readBefore = BytesReadByThisProcess();
    const auto told =
        CountAfterAppend(path, *before, std::ssize(text), newSize, lastUnit, EncodingUtf16LE);
    const std::int64_t read = BytesReadByThisProcess() - readBefore;
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->LineCount, 3002);
    const auto detected = CountAfterAppend(path, *before, std::ssize(text), newSize, lastUnit);
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(told->LineCount, detected->LineCount);
    // The appended bytes and two units; besides, what reading /proc/self/io costs.
    EXPECT_LE(read, std::ssize(appended) + 4 + 256);
}

} // namespace
