#include "tests/support/UTestFiles.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// A log of numbered lines with mixed line ends, about size bytes.
std::string SomeLines(int first, std::int64_t size) {
    std::string text;
    for (int n = first; static_cast<std::int64_t>(text.size()) < size; ++n)
        text += "line " + std::to_string(n) + (n % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r");
    return text;
}

// The same answers (where checkpoints lie may differ: a continued index keeps the old ones).
void ExpectSameIndex(const TLineIndex& actual, const TLineIndex& expected) {
    EXPECT_EQ(actual.LineCount(), expected.LineCount());
    EXPECT_EQ(actual.LongestLine(), expected.LongestLine());
    EXPECT_EQ(actual.EncodingName(), expected.EncodingName());
    // Besides the first and last line, this asks for lines just before and a little after the
    // checkpoints of both indexes. An error at a checkpoint of either one shows up even where the
    // other has none.
    std::vector<std::int64_t> lines{1, expected.LineCount()};
    for (const auto* index : {&actual, &expected})
        for (const TLineIndex::TCheckpoint& checkpoint : index->Checkpoints())
            for (const std::int64_t line : {checkpoint.Line - 1, checkpoint.Line + 7})
                lines.push_back(line);
    for (const std::int64_t line : lines) {
        const std::int64_t offset = expected.LineStartOffset(line);
        ASSERT_EQ(actual.LineStartOffset(line), offset) << line;
        if (offset > 0) {
            ASSERT_EQ(actual.LineOfOffset(offset - 1), line - 1) << line;
        }
    }
}

// A scan with the store that notes how many bytes it had to scan.
struct TScanned {
    std::shared_ptr<const TLineIndex> Index;
    // The last progress figure reported; it stays 0 when the index came from the store without any
    // scanning.
    std::int64_t BytesScanned = 0;
};

TScanned ScanWithStore(const std::string& path, const std::shared_ptr<TLineIndexStore>& store) {
    TScanned scanned;
    TLineIndexScan scan(path,
                        {[&](std::int64_t done, std::int64_t) { scanned.BytesScanned = done; },
                         [&](auto index) { scanned.Index = index; }, nullptr},
                        0, store);
    scan.Start();
    // The callbacks write to the local result by reference, so the scan must be over before it is
    // returned.
    scan.Wait();
    return scanned;
}

// An index file's bytes with their checksum made anew: what a program that knows the format
// could write.
std::string WithChecksumAnew(std::string bytes) {
    const std::uint64_t sum =
        TLineIndexStore::Checksum(std::string_view(bytes).substr(0, bytes.size() - 8));
    for (std::size_t i = 0; i < 8; ++i)
        bytes[bytes.size() - 8 + i] = static_cast<char>(sum >> (8 * i) & 0xFF);
    return bytes;
}

// The same with the 64-bit field at offset set to value.
std::string WithField(std::string bytes, std::size_t offset, std::int64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        bytes[offset + i] = static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF);
    return WithChecksumAnew(std::move(bytes));
}

// The same with the 32-bit word at offset set to value.
std::string WithWord(std::string bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return WithChecksumAnew(std::move(bytes));
}

// Where an index file tells a continuing scan to start: the word after the format version.
constexpr std::size_t ContinueWord = 12;

class LineIndexStoreTest : public testing::Test {
protected:
    // An offset of the file whose byte the kept index did not record, so that only the
    // stamp can tell a change there.
    std::int64_t UnrecordedOffset() const {
        // Needs an index already kept for FPath, since the parsed result is used without a check.
        const auto parsed = TLineIndexStore::Parse(ReadFileBytes(FStore->PathFor(FPath)));
        std::int64_t offset = 1000;
        // Moving past one sample can land in another that stands earlier in the list, so the
        // samples are gone through again until none covers the offset. A sample of 64 bytes at
        // 960, for example, covers 1000 and moves the offset to 1024. The offset only grows, so
        // the loop ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& sample : parsed->Samples)
                if (offset >= sample.Offset &&
                    offset < sample.Offset + static_cast<std::int64_t>(sample.Bytes.size())) {
                    offset = sample.Offset + static_cast<std::int64_t>(sample.Bytes.size());
                    moved = true;
                }
        }
        return offset;
    }

    // Declared first because the store and the path below are built from it, and members are
    // initialized in the order of their declaration.
    TTempDir FDir;
    std::shared_ptr<TLineIndexStore> FStore =
        std::make_shared<TLineIndexStore>(FDir.File("cache/Quillory"));
    std::string FPath = FDir.File("app.log");
};

TEST_F(LineIndexStoreTest, KeptIndexIsUsedAgainWithoutAScan) {
    WriteFileBytes(FPath, SomeLines(1, 3 * MiB));
    const TScanned first = ScanWithStore(FPath, FStore);
    ASSERT_TRUE(first.Index);
    EXPECT_GT(first.BytesScanned, 0);
    const std::string kept = FStore->PathFor(FPath);
    ASSERT_TRUE(fs::exists(kept));
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    // The mask drops the file type bits. Only the owner may read the kept index or enter its
    // folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(FStore->Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same);
    const TScanned second = ScanWithStore(FPath, FStore);
    ASSERT_TRUE(second.Index);
    EXPECT_EQ(second.BytesScanned, 0) << "nothing scanned";
    ExpectSameIndex(*second.Index, *first.Index);
    EXPECT_EQ(second.Index->Stamp(), first.Index->Stamp());
}

TEST_F(LineIndexStoreTest, FileEndingWhereACheckpointWouldFallIsKept) {
    // The terminator of line 2049 is the 2048th after the one that ends line 1, where a
    // checkpoint falls; at the end of the file it starts no line, and the index has none there.
    std::string lines;
    // Each line takes two bytes, so the last terminator ends at offset 4098, which is the file's
    // size. A checkpoint there would point past the last line.
    for (int i = 1; i <= 2049; ++i)
        lines += "x\n";
    WriteFileBytes(FPath, lines);
    const TScanned scanned = ScanWithStore(FPath, FStore);
    ASSERT_TRUE(scanned.Index);
    EXPECT_EQ(scanned.Index->LineCount(), 2049);
    EXPECT_LT(scanned.Index->Checkpoints().back().Offset, scanned.Index->FileSize());
    EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same);
}

// A kept index of a file that has grown is continued from where it says a continuing scan
// starts (the old end after an LF, or the start of the old last line), so that only the bytes
// appended and that line are scanned; from its last checkpoint when the old end is a CR that
// the bytes appended may make a CR LF, when it does not say (as files written without it) or
// says what cannot be a line start.
TEST_F(LineIndexStoreTest, GrownFileIsScannedFromWhereTheKeptIndexSays) {
    const std::string appended = SomeLines(700000, MiB / 2) + "end";
    const auto asKept = [](const std::string& bytes) { return bytes; };
    const struct {
        const char* Name;
        const char* LastLine;
        const char* AppendedFirst;
        std::function<std::string(const std::string& kept)> Rewrite;
        std::int64_t Scanned; // beyond the bytes appended; -1: from the last checkpoint
    } cases[] = {
        {"after an LF", "last\n", "", asKept, 0},
        {"inside the last line", "last", "", asKept, 4},
        {"after a CR, an LF appended first", "last\r", "\n", asKept, -1},
        {"kept without it", "last\n", "",
         [](const std::string& kept) { return WithWord(kept, ContinueWord, 0); }, -1},
        {"past the end of the text", "last\n", "",
         [](const std::string& kept) { return WithWord(kept, ContinueWord, 5 * MiB); }, -1},
        {"before the last checkpoint's lines", "last\n", "",
         [](const std::string& kept) { return WithWord(kept, ContinueWord, 1); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(FPath, SomeLines(1, 3 * MiB) + c.LastLine);
        const TScanned first = ScanWithStore(FPath, FStore);
        ASSERT_TRUE(first.Index);
        const std::string kept = FStore->PathFor(FPath);
        WriteFileBytes(kept, c.Rewrite(ReadFileBytes(kept)));
        AppendFileBytes(FPath, c.AppendedFirst + appended);
        ASSERT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Grown);
        const TScanned grown = ScanWithStore(FPath, FStore);
        ASSERT_TRUE(grown.Index);
        const auto fresh = TLineIndexScan::Build(FPath);
        ExpectSameIndex(*grown.Index, *fresh);
        EXPECT_EQ(grown.Index->Checkpoints(), fresh->Checkpoints());
        const auto size = std::ssize(c.AppendedFirst + appended);
        if (c.Scanned >= 0) {
            EXPECT_EQ(grown.BytesScanned, size + c.Scanned);
        } else {
            EXPECT_GT(grown.BytesScanned, size + 4);
            EXPECT_LT(grown.BytesScanned, size + TLineIndex::CheckpointBytes);
        }
        EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same) << "kept again";
    }
}

TEST_F(LineIndexStoreTest, ChangedFilesGetANewIndex) {
    struct TCase {
        std::string Name;
        std::function<void(const std::string& path)> Change;
    };
    const TCase cases[] = {
        {"truncated",
         [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 1000), 0); }},
        {"replaced by a rename, same size and time",
         [this](const std::string& path) {
             struct stat info {};
             ::stat(path.c_str(), &info);
             std::string bytes = ReadFileBytes(path);
             bytes[static_cast<std::size_t>(UnrecordedOffset())] = '\n';
             WriteFileBytes(path + ".new", bytes);
             const timespec times[2] = {info.st_atim, info.st_mtim};
             ::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0);
             ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"rewritten in place, same size, other time",
         [this](const std::string& path) {
             WriteBytesAt(path, UnrecordedOffset(), "\n\n\n");
             const timespec times[2] = {{0, UTIME_OMIT}, {1000, 5}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"rewritten in place, same size and time, at a recorded place",
         [](const std::string& path) {
             struct stat info {};
             ::stat(path.c_str(), &info);
             WriteBytesAt(path, 0, "\n\n\n");
             const timespec times[2] = {info.st_atim, info.st_mtim};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"grown, but its earlier bytes changed",
         [](const std::string& path) {
             WriteBytesAt(path, 0, "\r\r\r");
             AppendFileBytes(path, "more\n");
         }},
        {"rewritten in place, same size, its time put back, at no recorded place",
         [this](const std::string& path) {
             WaitForNextChangeTime(path);
             WriteBytesKeepingTheTime(path, UnrecordedOffset(), "\n\n\n");
         }},
        {"edited in the middle, then grown",
         [this](const std::string& path) {
             const auto parsed = TLineIndexStore::Parse(ReadFileBytes(FStore->PathFor(path)));
             const auto& middle = parsed->Samples[parsed->Samples.size() / 2];
             WriteBytesAt(path, middle.Offset + 10, "\n\n\n");
             AppendFileBytes(path, "more\n");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(FPath, SomeLines(1, 2 * MiB));
        ASSERT_TRUE(ScanWithStore(FPath, FStore).Index);
        ASSERT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same);
        c.Change(FPath);
        EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::None);
        const TScanned again = ScanWithStore(FPath, FStore);
        ASSERT_TRUE(again.Index);
        EXPECT_GT(again.BytesScanned, 0);
        ExpectSameIndex(*again.Index, *TLineIndexScan::Build(FPath));
        EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same);
    }
}

TEST_F(LineIndexStoreTest, DamagedForeignOrImplausibleIndexFilesAreNeverTrusted) {
    WriteFileBytes(FPath, SomeLines(1, 2 * MiB));
    ASSERT_TRUE(ScanWithStore(FPath, FStore).Index);
    const std::string kept = FStore->PathFor(FPath);
    const std::string good = ReadFileBytes(kept);
    ASSERT_TRUE(TLineIndexStore::Parse(good));

    const std::string other = FDir.File("other.log");
    WriteFileBytes(other, SomeLines(5, MiB));
    ASSERT_TRUE(ScanWithStore(other, FStore).Index);

    std::vector<std::pair<std::string, std::string>> damaged;
    for (const std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{40}, good.size() / 2,
                                 good.size() - 20, good.size() - 1}) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        damaged.emplace_back("byte " + std::to_string(at) + " flipped", flipped);
    }
    damaged.emplace_back("cut short", good.substr(0, good.size() - 17));
    damaged.emplace_back("cut to its header", good.substr(0, 12));
    damaged.emplace_back("empty", "");
    damaged.emplace_back("another file's index", ReadFileBytes(FStore->PathFor(other)));
    damaged.emplace_back("not an index", SomeLines(1, 4000));
    // With a valid checksum, counts that no scan of the file could give, which nothing may be
    // sized from: the fields after the two names are device, inode, size, the two times,
    // text start, line count and longest line.
    const auto parsed = TLineIndexStore::Parse(good);
    ASSERT_GE(parsed->Checkpoints.size(), 2u);
    const std::int64_t size = parsed->Stamp.Size;
    const std::size_t fields = 16 + 4 + parsed->FileName.size() + 4 + parsed->EncodingName.size();
    const std::size_t count = fields + 6 * 8, longest = fields + 7 * 8;
    const std::size_t lastCheckpointLine = good.size() - 8 - 16;
    std::string older = good;
    older[8] = 1; // the format version, after the magic
    damaged.emplace_back("the version before, checksum and all", WithChecksumAnew(older));
    damaged.emplace_back("more lines than bytes", WithField(good, count, size + 1));
    damaged.emplace_back("2^40 lines", WithField(good, count, std::int64_t{1} << 40));
    damaged.emplace_back("a line longer than the file", WithField(good, longest, size + 1));
    damaged.emplace_back("more lines after the last checkpoint than a scan leaves",
                         WithField(good, count, parsed->Checkpoints.back().Line + 2 * 2048));
    damaged.emplace_back(
        "checkpoints further apart in lines than a scan puts them",
        WithField(good, lastCheckpointLine,
                  parsed->Checkpoints[parsed->Checkpoints.size() - 2].Line + 2049));
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        WriteFileBytes(kept, bytes);
        EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::None);
        const TScanned again = ScanWithStore(FPath, FStore);
        ASSERT_TRUE(again.Index);
        EXPECT_GT(again.BytesScanned, 0);
        EXPECT_EQ(again.Index->LineCount(), TLineIndexScan::Build(FPath)->LineCount());
        EXPECT_EQ(ReadFileBytes(kept).size(), good.size()) << "kept anew";
    }
}

TEST_F(LineIndexStoreTest, FolderIsKeptUnderItsSizeCapOldestFirst) {
    // No scan has run yet, so the folder must be made before files can be placed in it.
    fs::create_directories(FStore->Folder());
    // Old index files (sparse, as large as they say), the oldest first.
    for (int i = 0; i < 3; ++i) {
        const std::string old = FStore->Folder() + "/old" + std::to_string(i) + ".qlidx";
        MakeSparseFile(old, 100 * MiB);
        // The modification times are 1000, 1001 and 1002 seconds after the epoch, which makes old0
        // the oldest.
        const timespec times[2] = {{0, UTIME_OMIT}, {1000 + i, 0}};
        ::utimensat(AT_FDCWD, old.c_str(), times, 0);
    }
    const std::string unrelated = FStore->Folder() + "/notes.txt";
    MakeSparseFile(unrelated, 100 * MiB);
    WriteFileBytes(FPath, SomeLines(1, MiB));
    ASSERT_TRUE(ScanWithStore(FPath, FStore).Index);
    // The three old files make 300 MiB and the new index comes on top. Removing old0 leaves about
    // 200 MiB, which is allowed, so the other two stay. Were notes.txt counted as well, the total
    // would still be about 300 MiB and old1 would have to go too.
    EXPECT_FALSE(fs::exists(FStore->Folder() + "/old0.qlidx"));
    EXPECT_TRUE(fs::exists(FStore->Folder() + "/old1.qlidx"));
    EXPECT_TRUE(fs::exists(FStore->Folder() + "/old2.qlidx"));
    EXPECT_TRUE(fs::exists(unrelated)) << "only index files are removed";
    EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same);
}

// The stamp kept is that of the file the scan read, taken before the scan and again after:
// a file renamed over the path right after the open, or written while it is scanned, leaves
// no index that a later run would take for the file's.
TEST_F(LineIndexStoreTest, ChangesWhileTheFileIsScannedKeepNothingWrong) {
    constexpr std::int64_t Segment = TLineIndexScan::SegmentSize;
    struct TCase {
        const char* Name;
        std::function<void()> Opened, Scanned; // run once: right after the open, after a piece
        bool KeepsItsStamp;                    // whether the index handed out can be continued
    };
    const std::string other = FDir.File("other.log");
    const TCase cases[] = {
        {"renamed over by another file of the same size right after the open",
         [&] { ASSERT_EQ(std::rename(other.c_str(), FPath.c_str()), 0); }, nullptr, true},
        {"rewritten in place, its time put back, while scanned", nullptr,
         [&] { WriteBytesKeepingTheTime(FPath, 5, "\n\n\n\n"); }, false},
        {"appended to while scanned", nullptr, [&] { AppendFileBytes(FPath, "more\n"); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(FStore->Folder());
        // Two pieces of one line each but for their first bytes, and another file as long with
        // twice as many lines.
        MakeSparseFile(FPath, Segment + 1000);
        WriteBytesAt(FPath, 0, "a\nb\n");
        MakeSparseFile(other, Segment + 1000);
        WriteBytesAt(other, 0, "a\nb\nc\nd\n");
        WaitForNextChangeTime(FPath);
        const TFileStamp before = TFileStamp::Of(FPath);
        bool opened = false, scanned = false;
        std::shared_ptr<const TLineIndex> index;
        TLineIndexScan scan(FPath,
                            {[&](std::int64_t, std::int64_t) {
                                 if (c.Scanned && !std::exchange(scanned, true))
                                     c.Scanned();
                             },
                             [&](auto done) { index = std::move(done); }, nullptr},
                            1, FStore);
        scan.SetOpenedHook([&] {
            if (c.Opened && !std::exchange(opened, true))
                c.Opened();
        });
        scan.Start();
        scan.Wait();
        ASSERT_TRUE(index);
        EXPECT_EQ(index->LineCount(), 3);
        if (c.KeepsItsStamp)
            EXPECT_TRUE(index->Stamp().SameFile(before));
        else
            EXPECT_FALSE(index->Stamp().Exists()) << "never the file's current index";
        EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::None);
        const TScanned again = ScanWithStore(FPath, FStore);
        ASSERT_TRUE(again.Index);
        EXPECT_EQ(again.Index->LineCount(), TLineIndexScan::Build(FPath)->LineCount());
    }
}

// A UTF-16 file holds at most one line per two bytes: an index file saying more is not read.
TEST_F(LineIndexStoreTest, Utf16IndexHasAtMostALinePerTwoBytes) {
    std::string utf16;
    for (int i = 0; i < 100; ++i)
        utf16 += std::string("x\0\n\0", 4);
    const std::string wide = FDir.File("wide.txt");
    WriteFileBytes(wide, "\xFF\xFE" + utf16);
    ASSERT_TRUE(ScanWithStore(wide, FStore).Index);
    const std::string wideBytes = ReadFileBytes(FStore->PathFor(wide));
    const auto wideParsed = TLineIndexStore::Parse(wideBytes);
    ASSERT_TRUE(wideParsed);
    const std::size_t wideCount =
        16 + 4 + wideParsed->FileName.size() + 4 + wideParsed->EncodingName.size() + 6 * 8;
    const std::int64_t units = wideParsed->Stamp.Size / 2;
    EXPECT_TRUE(TLineIndexStore::Parse(WithField(wideBytes, wideCount, units)));
    EXPECT_FALSE(TLineIndexStore::Parse(WithField(wideBytes, wideCount, units + 1)));
}

// An index file larger than any index of the file could be is removed unread.
TEST_F(LineIndexStoreTest, OversizedIndexFileIsRemovedUnread) {
    WriteFileBytes(FPath, SomeLines(1, 30));
    const std::string kept = FStore->PathFor(FPath);
    const auto fileSize = static_cast<std::int64_t>(fs::file_size(FPath));
    for (const std::int64_t size : {std::int64_t{64} << 30, TLineIndexStore::SizeCap + 1,
                                    TLineIndexStore::MaxIndexFileSize(fileSize) + 1}) {
        SCOPED_TRACE(size);
        fs::create_directories(FStore->Folder());
        MakeSparseFile(kept, size);
        const std::int64_t readBefore = BytesReadByThisProcess();
        EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::None);
        EXPECT_LT(BytesReadByThisProcess() - readBefore, MiB);
        EXPECT_FALSE(fs::exists(kept));
        const TScanned again = ScanWithStore(FPath, FStore);
        ASSERT_TRUE(again.Index);
        EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same) << "kept anew";
    }
}

// Temporary files that a write killed between its write and its rename left go once they are
// a minute old, and those of writes under way count toward the cap.
TEST_F(LineIndexStoreTest, StaleTemporaryFilesAreRemovedAndAllCountTowardTheCap) {
    fs::create_directories(FStore->Folder());
    const std::string folder = FStore->Folder();
    const auto aged = [](const std::string& path, std::time_t seconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - seconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    const std::string stale = folder + "/0123456789abcdef.qlidx.AbC123";
    const std::string fresh = folder + "/fedcba9876543210.qlidx.XyZ789";
    const std::string notOurs = folder + "/notes.txt.AbC123";
    const std::string oldIndex = folder + "/00000000000000aa.qlidx";
    MakeSparseFile(stale, 10 * MiB);
    aged(stale, 120);
    MakeSparseFile(fresh, 200 * MiB); // a write under way
    aged(fresh, 5);
    MakeSparseFile(notOurs, MiB);
    aged(notOurs, 120);
    MakeSparseFile(oldIndex, 100 * MiB);
    aged(oldIndex, 3600);
    WriteFileBytes(FPath, SomeLines(1, MiB));
    ASSERT_TRUE(ScanWithStore(FPath, FStore).Index);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh)) << "a write under way keeps its file";
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_FALSE(fs::exists(oldIndex)) << "the cap counts the write under way";
    EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same);
}

TEST(LineIndexStore, DefaultFolderFollowsTheCacheVariable) {
    {
        const TScopedEnv cache("XDG_CACHE_HOME", "/var/cache-of-user");
        EXPECT_EQ(TLineIndexStore::DefaultFolder(), "/var/cache-of-user/Quillory");
    }
    // With the relative cache path ignored, the folder is built from HOME, so the test sets that
    // as well.
    const TScopedEnv home("HOME", "/home/someone");
    const TScopedEnv relative("XDG_CACHE_HOME", "relative/cache"); // not absolute: ignored
    EXPECT_EQ(TLineIndexStore::DefaultFolder(), "/home/someone/.cache/Quillory");
}

TEST(LineIndexStore, SerializedIndexParsesBack) {
    const TTempDir dir;
    const std::string path = dir.File("utf16.txt");
    std::string bytes = "\xFF\xFE";
    for (int i = 0; i < 50000; ++i)
        bytes += std::string("x\0y\0\r\0\n\0", 8);
    WriteFileBytes(path, bytes);
    const auto index = TLineIndexScan::Build(path);
    const auto parsed = TLineIndexStore::Parse(TLineIndexStore::Serialize(*index));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->FileName, fs::absolute(path).lexically_normal().string());
    EXPECT_EQ(parsed->EncodingName, "Unicode");
    EXPECT_EQ(parsed->Stamp, index->Stamp());
    EXPECT_EQ(parsed->TextStart, 2);
    EXPECT_EQ(parsed->LineCount, 50000);
    EXPECT_EQ(parsed->LongestLine, index->LongestLine());
    EXPECT_EQ(parsed->Checkpoints, index->Checkpoints());
    EXPECT_EQ(parsed->ContinueOffset, std::ssize(bytes)) << "after the last LF";
    EXPECT_EQ(index->ContinueFrom(), (TLineIndex::TCheckpoint{50001, std::ssize(bytes)}));
    ASSERT_FALSE(parsed->Samples.empty());
    EXPECT_EQ(parsed->Samples.front().Offset, 0);
    EXPECT_EQ(parsed->Samples.front().Bytes, bytes.substr(0, TLineIndexStore::SampleLength));
    EXPECT_EQ(parsed->Samples.back().Bytes,
              bytes.substr(bytes.size() - TLineIndexStore::SampleLength));
}

} // namespace
