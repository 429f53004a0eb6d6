#include "tests/support/UTestFiles.h"
#include "text/UEncodingChoice.h"
#include "text/UFileAccess.h"
#include "text/UFileLineCountCache.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void SetModificationTime(const std::string& path, const timespec& time) {
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec ModificationTime(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

} // namespace

TEST(LineCountCache, HitReturnsTheSameResultWithoutCounting) {
    TTempDir dir;
    const std::string path = dir.File("a.log");
    WriteFileBytes(path, "1\n2\n3\n");
    const TCountLineResult& first = TFileLineCountCache::GetLineCount(path);
    EXPECT_EQ(first.LineCount, 3);
    EXPECT_EQ(&TFileLineCountCache::GetLineCount(path), &first);

    // Asked again, nothing of the file is read (what is read is the count of bytes read).
    const std::string larger = dir.File("b.log");
    WriteFileBytes(larger, std::string(100000, '\n'));
    EXPECT_EQ(TFileLineCountCache::GetLineCount(larger).LineCount, 100000);
    const std::int64_t readBefore = BytesReadByThisProcess();
    EXPECT_EQ(TFileLineCountCache::GetLineCount(larger).LineCount, 100000);
    EXPECT_LT(BytesReadByThisProcess() - readBefore, 10000);
    EXPECT_EQ(&TFileLineCountCache::GetLineCount(path), &first);

    // Same size and the modification time put back, other content: the change time tells.
    WaitForNextChangeTime(path);
    WriteBytesKeepingTheTime(path, 2, "\n\n\n\n");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 5);
    EXPECT_EQ(first.LineCount, 3);
}

TEST(LineCountCache, ChangedFileIsCountedAgainAndTheOldResultStaysReadable) {
    TTempDir dir;
    const std::string path = dir.File("growing.log");
    WriteFileBytes(path, "1\n2\n");
    const timespec stamp = ModificationTime(path);
    const TCountLineResult& first = TFileLineCountCache::GetLineCount(path);
    EXPECT_EQ(first.LineCount, 2);

    // An append within the same second (even the same timestamp): the size tells.
    AppendFileBytes(path, "3\n");
    SetModificationTime(path, stamp);
    const TCountLineResult& second = TFileLineCountCache::GetLineCount(path);
    EXPECT_NE(&second, &first);
    EXPECT_EQ(second.LineCount, 3);
    EXPECT_EQ(first.LineCount, 2) << "a replaced result stays valid";

    // Same size, a modification time one nanosecond later: the full resolution tells.
    WriteFileBytes(path, "1\n2\n\n\n");
    timespec later = stamp;
    later.tv_nsec = (later.tv_nsec + 1) % 1000000000;
    SetModificationTime(path, later);
    const TCountLineResult& third = TFileLineCountCache::GetLineCount(path);
    EXPECT_NE(&third, &second);
    EXPECT_EQ(third.LineCount, 4);
    EXPECT_EQ(&TFileLineCountCache::GetLineCount(path), &third);
}

TEST(LineCountCache, FileReplacedByARenameIsCountedAgain) {
    // Another file of the same size and modification time put in place by a rename, as
    // editors and log rotation do: only its inode tells.
    TTempDir dir;
    const std::string path = dir.File("replaced.log");
    const std::string other = dir.File("replaced.log.new");
    WriteFileBytes(path, "1\n2\n3\n");
    WriteFileBytes(other, "a\r\r\r\r\r");
    SetModificationTime(other, ModificationTime(path));
    const TCountLineResult& first = TFileLineCountCache::GetLineCount(path);
    EXPECT_EQ(first.LineCount, 3);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    const TCountLineResult& second = TFileLineCountCache::GetLineCount(path);
    EXPECT_NE(&second, &first);
    EXPECT_EQ(second.LineCount, 5);
}

TEST(LineCountCache, TwoSpellingsOfOnePathAreTwoEntries) {
    TTempDir dir;
    const std::string path = dir.File("spelled.log");
    const std::string otherSpelling = dir.Path() + "/./spelled.log";
    WriteFileBytes(path, "a\nb\n");
    const TCountLineResult& byPath = TFileLineCountCache::GetLineCount(path);
    const TCountLineResult& byOther = TFileLineCountCache::GetLineCount(otherSpelling);
    EXPECT_NE(&byPath, &byOther) << "each spelling is counted on its own";
    EXPECT_EQ(byOther.LineCount, 2);
    EXPECT_EQ(&TFileLineCountCache::GetLineCount(otherSpelling), &byOther);
    EXPECT_EQ(&TFileLineCountCache::GetLineCount(path), &byPath);
}

TEST(LineCountCache, VanishedFileRaisesAndLeavesTheCacheAsItWas) {
    TTempDir dir;
    const std::string path = dir.File("vanishing.log");
    WriteFileBytes(path, "a\nb\nc\n");
    const timespec stamp = ModificationTime(path);
    const TCountLineResult& first = TFileLineCountCache::GetLineCount(path);

    // Moved away, so that it can come back as the same file (its inode is in the stamp).
    const std::string away = dir.File("away.log");
    ASSERT_EQ(::rename(path.c_str(), away.c_str()), 0);
    EXPECT_EQ(TFileStamp::Of(path), TFileStamp{});
    try {
        TFileLineCountCache::GetLineCount(path);
        FAIL() << "a vanished file gave a count";
    } catch (const EFileOpenError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
    }
    EXPECT_EQ(first.LineCount, 3);

    // The file is back (a rename moves its change time on): counted again, the old result
    // still as it was.
    WriteFileBytes(away, "x\ny\nz\nw\n");
    SetModificationTime(away, stamp);
    ASSERT_EQ(::rename(away.c_str(), path.c_str()), 0);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 4);
    EXPECT_EQ(first.LineCount, 3);
}

TEST(LineCountCache, NewNameMissingFromTheStartIsNotStored) {
    TTempDir dir;
    const std::string path = dir.File("never.log");
    EXPECT_THROW(TFileLineCountCache::GetLineCount(path), EFileOpenError);
    WriteFileBytes(path, "only\n");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 1);
}

// A file read as UTF-16 by choice has other line ends: its count is made again, and the one
// of the file detected comes back with the choice undone.
TEST(LineCountCache, AnotherEncodingChosenIsCountedAgain) {
    TTempDir dir;
    const std::string path = dir.File("a.log");
    // As bytes, four LF end four lines; as UTF-16LE the units 0A0A are no line ends: one line.
    WriteFileBytes(path, "\n\n\n\n");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 4);
    ChooseEncoding(path, "Unicode");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 1);
    ChooseEncoding(path, "");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path).LineCount, 4);
}
