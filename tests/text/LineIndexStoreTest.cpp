/*
 * These tests drive a line index scan over temporary files and check when the index kept on disk
 * is reused, continued or thrown away. A scan given a store looks for the kept index first, scans
 * only what that index does not cover, and keeps the result, so one test often scans the same path
 * several times. The last progress figure tells how much was really read, and an index built
 * without the store serves as the reference. The fit the store reports before and after a scan
 * shows what it made of the file's current state.
 */
#include "tests/support/UTestFiles.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(LineIndexStoreTest, GrownFileIsScannedOnlyFromItsLastCheckpoint) {
    // The old end is a CR; the append starts with the LF that makes it CR LF.
    WriteFileBytes(FPath, SomeLines(1, 3 * MiB) + "last\r");
    const TScanned first = ScanWithStore(FPath, FStore);
    const std::int64_t oldSize = first.Index->FileSize();
    std::string appended = "\n";
    appended += SomeLines(900000, 2 * MiB);
    appended += "end";
    AppendFileBytes(FPath, appended);
    EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Grown);

    const TScanned grown = ScanWithStore(FPath, FStore);
    ASSERT_TRUE(grown.Index);
    const auto fresh = TLineIndexScan::Build(FPath);
    ExpectSameIndex(*grown.Index, *fresh);
    // The continued scan may go back to the last checkpoint before the old end, so it may read up
    // to one checkpoint interval more than what was appended, but not the whole file.
    EXPECT_LT(grown.BytesScanned, fresh->FileSize() - oldSize + TLineIndex::CheckpointBytes);
    EXPECT_EQ(FStore->Find(FPath).Fit, TLineIndexStore::TFit::Same) << "kept again";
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
             // The times are read before the change so that the new file can be given the same
             // ones. With size and times equal, the rename still puts a different file at the
             // path.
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
             // The access time is left alone, and the modification time becomes 1000 seconds and 5
             // nanoseconds after the epoch, which differs from that of the file just written.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000, 5}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"rewritten in place, same size and time, at a recorded place",
         [](const std::string& path) {
             struct stat info {};
             ::stat(path.c_str(), &info);
             // Offset 0 lies in the first recorded sample, so the changed bytes can be told from
             // the recorded ones although size and modification time are put back.
             WriteBytesAt(path, 0, "\n\n\n");
             const timespec times[2] = {info.st_atim, info.st_mtim};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"grown, but its earlier bytes changed",
         [](const std::string& path) {
             // The larger size alone would look like an append. The overwritten start must rule
             // out continuing the old index, whose line starts no longer hold.
             WriteBytesAt(path, 0, "\r\r\r");
             AppendFileBytes(path, "more\n");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written and scanned anew for each case, so every change starts from a kept index that
        // fits.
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

TEST_F(LineIndexStoreTest, DamagedOrForeignIndexFilesAreNeverTrusted) {
    WriteFileBytes(FPath, SomeLines(1, 2 * MiB));
    ASSERT_TRUE(ScanWithStore(FPath, FStore).Index);
    const std::string kept = FStore->PathFor(FPath);
    const std::string good = ReadFileBytes(kept);
    ASSERT_TRUE(TLineIndexStore::Parse(good));

    const std::string other = FDir.File("other.log");
    WriteFileBytes(other, SomeLines(5, MiB));
    // This index is whole and was written by the store itself, so it can be refused for FPath only
    // because it belongs to another file.
    ASSERT_TRUE(ScanWithStore(other, FStore).Index);

    std::vector<std::pair<std::string, std::string>> damaged;
    for (const std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{40}, good.size() / 2,
                                 good.size() - 20, good.size() - 1}) {
        std::string flipped = good;
        // The exclusive or with 0x10 flips one bit, so the byte differs whatever it was and the
        // length stays the same.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        damaged.emplace_back("byte " + std::to_string(at) + " flipped", flipped);
    }
    damaged.emplace_back("cut short", good.substr(0, good.size() - 17));
    damaged.emplace_back("cut to its header", good.substr(0, 12));
    damaged.emplace_back("empty", "");
    damaged.emplace_back("another file's index", ReadFileBytes(FStore->PathFor(other)));
    damaged.emplace_back("not an index", SomeLines(1, 4000));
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
    // The byte order mark of little-endian UTF-16 takes two bytes, so the text starts at offset 2.
    // Each line below is x, y, CR and LF at two bytes apiece; the length 8 is passed because the
    // literal holds zero bytes that would otherwise end it.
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
    // The first sample starts at offset 0 and so includes the byte order mark, and the last one
    // ends with the file. Both ends are thus on record for comparing with the file later.
    ASSERT_FALSE(parsed->Samples.empty());
    EXPECT_EQ(parsed->Samples.front().Offset, 0);
    EXPECT_EQ(parsed->Samples.front().Bytes, bytes.substr(0, TLineIndexStore::SampleLength));
    EXPECT_EQ(parsed->Samples.back().Bytes,
              bytes.substr(bytes.size() - TLineIndexStore::SampleLength));
}

} // namespace
