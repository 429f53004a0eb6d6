// Compressed files read as their decoded bytes, against zcat on files the real compressors
// made, with their options: every byte in order and at random places, the seek index kept
// and used again, and damaged streams.
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UCompressedFile.h"
#include "text/UDecodedCache.h"
#include "text/UFileAccess.h"
#include "text/UGzipIndex.h"
#include "text/UGzipIndexFile.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"
#include "text/UStreamDecoder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A log of 24 MiB: with text that compresses about 5:1 its gzip file has several restart
// points, so reads cross from one interval into the next.
std::string LogFixture() {
    return SharedFixture("compressed-source.log",
                         [](const std::string& path) { WriteLogLikeFile(path, 24 << 20); });
}

std::string Sh(const std::string& command) {
    const TCommandResult result = RunShellCommand(command);
    EXPECT_EQ(result.Status, 0) << command;
    return result.Out;
}

// The whole content as every reader gets it, in reads of an odd size.
std::string ReadWhole(const TReadOnlyFile& file) {
    std::string content(static_cast<std::size_t>(file.Size()), '\0');
    constexpr std::size_t Piece = 1000003;
    for (std::size_t at = 0; at < content.size(); at += Piece)
        file.ReadAt(static_cast<std::int64_t>(at), content.data() + at,
                    std::min(Piece, content.size() - at));
    return content;
}

class CompressedFileTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TScopedEnv Cache{"XDG_CACHE_HOME", Dir.File("cache")};

    std::string Make(const std::string& name, const std::string& command) {
        const std::string path = Dir.File(name);
        Sh(command + " > " + ShellQuoted(path));
        return path;
    }
};

struct TCompressor {
    const char* Name;
    const char* Command; // reads SRC, writes stdout
};

// The real compressors and the options that shape their streams: levels (stored, fixed and
// dynamic blocks), --rsyncable (blocks cut where the text says), pigz's independent blocks
// and bgzip's members of 64 KiB, and members joined as `cat a.gz b.gz` joins them.
constexpr TCompressor Compressors[] = {
    {"gzip-1", "gzip -1 -c SRC"},
    {"gzip-9", "gzip -9 -c SRC"},
    {"gzip-rsyncable", "gzip --rsyncable -c SRC"},
    {"pigz", "pigz -p 4 -c SRC"},
    {"pigz-independent", "pigz -p 4 -i -c SRC"},
    {"bgzip", "bgzip -c SRC"},
    {"members", "head -c 9000000 SRC | gzip -c; tail -c +9000001 SRC | gzip -6 -c; "
                "printf '' | gzip -c"},
};

std::string Command(const TCompressor& compressor, const std::string& source) {
    std::string command = compressor.Command;
    for (std::size_t at; (at = command.find("SRC")) != std::string::npos;)
        command.replace(at, 3, ShellQuoted(source));
    return "(" + command + ")";
}

} // namespace

TEST_F(CompressedFileTest, EveryCompressorsOutputReadsAsZcatPrintsIt) {
    for (const std::string& source : {LogFixture(), std::string("/var/lib/dpkg/status")}) {
        if (!fs::exists(source))
            continue;
        for (const TCompressor& compressor : Compressors) {
            SCOPED_TRACE(std::string(compressor.Name) + " of " + source);
            const std::string path = Make(compressor.Name, Command(compressor, source));
            const std::string expected = Sh("zcat " + ShellQuoted(path));
            const TReadOnlyFile file(path);
            ASSERT_NE(file.Compressed(), nullptr);
            EXPECT_EQ(file.StoredSize(), static_cast<std::int64_t>(fs::file_size(path)));
            EXPECT_FALSE(file.Compressed()->Damaged());
            EXPECT_EQ(file.Stamp().Size, file.Size());
            ASSERT_EQ(file.Size(), static_cast<std::int64_t>(expected.size()));
            const std::string content = ReadWhole(file);
            EXPECT_TRUE(content == expected) << FirstDifference(content, expected);

            // Reads at random places, backward as often as forward, across restart points.
            std::mt19937_64 random(42);
            for (int i = 0; i < 60; ++i) {
                const auto offset = static_cast<std::int64_t>(random() % expected.size());
                const std::size_t length = random() % 300000;
                std::string got(length, '\0');
                got.resize(file.ReadAt(offset, got.data(), length));
                ASSERT_EQ(got, expected.substr(static_cast<std::size_t>(offset), length))
                    << "at " << offset;
            }
            fs::remove(path);
        }
    }
}

TEST_F(CompressedFileTest, LinesReachedThroughTheLineIndexAreThoseSedPrints) {
    const std::string path = Make("log.gz", "gzip -6 -c " + ShellQuoted(LogFixture()));
    const auto index = TLineIndexScan::Build(path, 0, nullptr);
    EXPECT_EQ(index->LineCount(), std::stoll(Sh("zcat " + ShellQuoted(path) + " | wc -l")));
    TBlockTextReader reader;
    reader.OpenBlockwise(path);
    std::mt19937_64 random(7);
    for (int i = 0; i < 8; ++i) {
        const std::int64_t line = 1 + static_cast<std::int64_t>(random() % index->LineCount());
        reader.SeekToLineStart(index->LineStartOffset(line));
        ASSERT_TRUE(reader.HasNextLine());
        reader.NextLine();
        EXPECT_EQ(reader.CurrentLine() + "\n",
                  Sh("zcat " + ShellQuoted(path) + " | sed -n '" + std::to_string(line) + "{p;q}'"))
            << "line " << line;
    }
}

TEST_F(CompressedFileTest, SeekIndexIsKeptAndReadBackForTheSameFileOnly) {
    const std::string path = Make("log.gz", "gzip -6 -c " + ShellQuoted(LogFixture()));
    const TReadOnlyFile file(path);
    const std::string keptPath = TCompressedSource::KeptIndexPath(path);
    const std::string bytes = ReadFileBytes(keptPath);
    const std::optional<TKeptGzipIndex> kept = ParseGzipIndex(bytes);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->FileName, fs::absolute(path).lexically_normal().string());
    EXPECT_EQ(kept->Stamp, TFileStamp::OfStatus([&] {
                  struct stat info {};
                  ::stat(path.c_str(), &info);
                  return info;
              }()));
    EXPECT_EQ(kept->Index.DecodedSize, file.Size());
    EXPECT_GT(kept->Index.Points.size(), 2u);
    // Windows compressed: the index stays well under 1% of the stored size.
    EXPECT_LT(static_cast<std::int64_t>(bytes.size()) * 100, file.StoredSize());
    EXPECT_EQ(SerializeGzipIndex(*kept), bytes);

    // Any byte changed, the end cut, or one more byte: not an index.
    for (const std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        EXPECT_FALSE(ParseGzipIndex(damaged)) << at;
    }
    EXPECT_FALSE(ParseGzipIndex(bytes.substr(0, bytes.size() - 1)));
    EXPECT_FALSE(ParseGzipIndex(bytes + "x"));

    // The same file rewritten (a new stamp) is indexed anew, with its new content.
    WaitForNextChangeTime(path);
    Sh("printf 'one\\ntwo\\n' | gzip -c > " + ShellQuoted(path));
    const TReadOnlyFile again(path);
    EXPECT_EQ(ReadWhole(again), "one\ntwo\n");
    const std::optional<TKeptGzipIndex> rekept = ParseGzipIndex(ReadFileBytes(keptPath));
    ASSERT_TRUE(rekept);
    EXPECT_EQ(rekept->Index.DecodedSize, 8);
}

TEST_F(CompressedFileTest, DamagedStreamsGiveTheLinesBeforeTheDamageAndSaySo) {
    const std::string whole = Make("whole.gz", "gzip -6 -c " + ShellQuoted(LogFixture()));
    const std::string original = ReadFileBytes(LogFixture());
    const std::string stored = ReadFileBytes(whole);
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Prefix; // the content is a prefix of the original text (no wrong byte decoded)
    };
    std::string flipped = stored;
    flipped[stored.size() / 2] = static_cast<char>(flipped[stored.size() / 2] ^ 0x55);
    std::string badCrc = stored;
    badCrc[stored.size() - 6] = static_cast<char>(badCrc[stored.size() - 6] ^ 1);
    const TCase cases[] = {
        {"cut in the middle", stored.substr(0, stored.size() / 2), true},
        {"cut in the trailer", stored.substr(0, stored.size() - 3), true},
        {"header only", stored.substr(0, 10), true},
        {"magic only", stored.substr(0, 2), true},
        {"a byte flipped", flipped, false},
        {"a wrong CRC", badCrc, true},
        {"garbage after the member", stored + "garbage", true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string path = Dir.File("damaged.gz");
        WriteFileBytes(path, test.Bytes);
        const TReadOnlyFile file(path);
        ASSERT_NE(file.Compressed(), nullptr);
        EXPECT_TRUE(file.Compressed()->Damaged());
        const std::string content = ReadWhole(file);
        EXPECT_LE(content.size(), original.size());
        if (test.Prefix)
            EXPECT_EQ(content, original.substr(0, content.size()));
        // zcat prints as much, or less: it writes what it decoded in whole windows.
        const std::string zcat = RunShellCommand("zcat " + ShellQuoted(path) + " 2>/dev/null").Out;
        EXPECT_LE(zcat.size(), content.size() + 65536);
        const auto lines = std::count(content.begin(), content.end(), '\n');
        EXPECT_EQ(file.Compressed()->DamageNote(), "the gzip data is damaged after line " +
                                                       std::to_string(lines) + " (byte " +
                                                       std::to_string(content.size()) + ")");
        // Every reader stops at the damage: the block reader's last line is the last one
        // decoded.
        TBlockTextReader reader;
        reader.Open(path);
        reader.Rewind();
        std::int64_t read = 0;
        while (reader.HasNextLine()) {
            reader.NextLine();
            ++read;
        }
        EXPECT_EQ(read, lines + (content.empty() || content.back() == '\n' ? 0 : 1));
        fs::remove(path);
    }
}

TEST_F(CompressedFileTest, OnlyMagicBytesMakeAFileCompressed) {
    // A name says nothing: a .gz of plain text is text, and gzip data under any name is read
    // decoded.
    const std::string plain = Dir.File("plain.gz");
    WriteFileBytes(plain, "just text\n");
    EXPECT_EQ(TReadOnlyFile(plain).Compressed(), nullptr);
    const std::string named = Make("syslog.1", "printf 'a\\nb\\n' | gzip -c");
    const TReadOnlyFile file(named);
    ASSERT_NE(file.Compressed(), nullptr);
    EXPECT_EQ(ReadWhole(file), "a\nb\n");
    EXPECT_EQ(TFileStamp::Of(named).Size, 4);
    EXPECT_EQ(GetFileSize(named), 4);
}

namespace {

struct TStreamFormat {
    const char* Name;
    const char* Command; // reads SRC, writes stdout
    const char* Cat;     // the reference tool that prints the content
    TCompressionFormat Format;
};

// bzip2, xz and zstd as their own tools write them: levels, several streams or frames one
// after another, xz's blocks of a multi-threaded run.
constexpr TStreamFormat StreamFormats[] = {
    {"bzip2-9", "bzip2 -9 -c SRC", "bzcat", TCompressionFormat::Bzip2},
    {"bzip2-streams", "head -c 3000000 SRC | bzip2 -1 -c; tail -c +3000001 SRC | bzip2 -c", "bzcat",
     TCompressionFormat::Bzip2},
    {"xz", "xz -3 -c SRC", "xzcat", TCompressionFormat::Xz},
    {"xz-blocks", "xz -T2 --block-size=2MiB -c SRC", "xzcat", TCompressionFormat::Xz},
    {"xz-streams", "head -c 3000000 SRC | xz -c; tail -c +3000001 SRC | xz -1 -c", "xzcat",
     TCompressionFormat::Xz},
    {"zstd", "zstd -q -12 -c SRC", "zstdcat", TCompressionFormat::Zstd},
    {"zstd-frames", "head -c 3000000 SRC | zstd -q -c; tail -c +3000001 SRC | zstd -q -1 -c",
     "zstdcat", TCompressionFormat::Zstd},
};

// 8 MiB: the reference libraries are slow to compress, and without a kept content each read
// that goes back decodes from the start.
std::string StreamFixture() {
    return SharedFixture("compressed-stream-source.log",
                         [](const std::string& path) { WriteLogLikeFile(path, 8 << 20); });
}

std::string CommandFor(const char* pattern, const std::string& source) {
    std::string command = pattern;
    for (std::size_t at; (at = command.find("SRC")) != std::string::npos;)
        command.replace(at, 3, ShellQuoted(source));
    return "(" + command + ")";
}

} // namespace

TEST_F(CompressedFileTest, Bzip2XzAndZstdReadAsTheirToolsPrintThemKeptDecodedOrNot) {
    const std::string source = StreamFixture();
    // With room in the cache folder the content of a file without restart points is kept
    // decoded there; without, each read that goes back decodes from the start.
    for (const char* cap : {"", "0"}) {
        const TScopedEnv room("QUILLORY_DECODED_CACHE_BYTES", cap);
        for (const TStreamFormat& format : StreamFormats) {
            SCOPED_TRACE(std::string(format.Name) + ", cap '" + cap + "'");
            const std::string path =
                Make(std::string(format.Name) + cap, CommandFor(format.Command, source));
            const std::string expected = Sh(std::string(format.Cat) + " " + ShellQuoted(path));
            const TReadOnlyFile file(path);
            ASSERT_NE(file.Compressed(), nullptr);
            EXPECT_EQ(file.Compressed()->Format(), format.Format);
            EXPECT_FALSE(file.Compressed()->Damaged());
            ASSERT_EQ(file.Size(), static_cast<std::int64_t>(expected.size()));
            const std::string content = ReadWhole(file);
            EXPECT_TRUE(content == expected) << FirstDifference(content, expected);
            // A file of blocks or frames far enough apart is read from them instead.
            EXPECT_EQ(fs::exists(TDecodedCache::PathFor(path)),
                      std::string(cap).empty() && file.Compressed()->RestartPointCount() == 1);
            std::mt19937_64 random(3);
            for (int i = 0; i < 6; ++i) {
                const auto offset = static_cast<std::int64_t>(random() % expected.size());
                std::string got(100000, '\0');
                got.resize(file.ReadAt(offset, got.data(), got.size()));
                ASSERT_EQ(got, expected.substr(static_cast<std::size_t>(offset), 100000))
                    << "at " << offset;
            }
            fs::remove(path);
        }
    }
}

TEST_F(CompressedFileTest, CutBzip2XzAndZstdFilesGiveTheTextBeforeTheCut) {
    const std::string original = ReadFileBytes(StreamFixture());
    for (const TStreamFormat& format : StreamFormats) {
        SCOPED_TRACE(format.Name);
        const std::string whole = Make("whole", CommandFor(format.Command, StreamFixture()));
        const std::string bytes = ReadFileBytes(whole);
        const std::string path = Dir.File(std::string("cut-") + format.Name);
        WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
        const TReadOnlyFile file(path);
        ASSERT_NE(file.Compressed(), nullptr);
        EXPECT_TRUE(file.Compressed()->Damaged());
        const std::string content = ReadWhole(file);
        EXPECT_GT(content.size(), 0u);
        EXPECT_EQ(content, original.substr(0, content.size()));
        const auto lines = std::count(content.begin(), content.end(), '\n');
        EXPECT_EQ(file.Compressed()->DamageNote(),
                  std::string("the ") + CompressionFormatName(format.Format) +
                      " data is damaged after line " + std::to_string(lines) + " (byte " +
                      std::to_string(content.size()) + ")");
    }
}

namespace {

// Files made of blocks or frames the decoder can start at: xz of several blocks (a threaded
// run, or a block size asked for), zstd frames one after another as pzstd writes them or cat
// joins them, bzip2 of one stream (blocks at any bit) or several, as pbzip2 writes them.
constexpr TStreamFormat RestartableFormats[] = {
    {"xz-T0", "xz -T0 -1 --block-size=3MiB -c SRC", "xzcat", TCompressionFormat::Xz},
    {"xz-block-size", "xz -T1 -2 --block-size=5000000 -c SRC", "xzcat", TCompressionFormat::Xz},
    {"xz-streams",
     "head -c 20000000 SRC | xz -T2 --block-size=4MiB -c; tail -c +20000001 SRC | "
     "xz -1 -T2 --block-size=2MiB -c",
     "xzcat", TCompressionFormat::Xz},
    {"pzstd", "pzstd -q -p 4 -3 -c SRC", "zstdcat", TCompressionFormat::Zstd},
    {"zstd-joined", "split -b 7000000 --filter='zstd -q -c' SRC", "zstdcat",
     TCompressionFormat::Zstd},
    {"bzip2", "bzip2 -9 -c SRC", "bzcat", TCompressionFormat::Bzip2},
    {"bzip2-streams", "split -b 9000000 --filter='bzip2 -c' SRC", "bzcat",
     TCompressionFormat::Bzip2},
    {"pbzip2", "pbzip2 -p4 -c SRC", "bzcat", TCompressionFormat::Bzip2},
};

// 48 MiB: several MiB of stored bytes between restart points, whatever the format.
std::string RestartFixture() {
    return SharedFixture("compressed-restart-source.log",
                         [](const std::string& path) { WriteLogLikeFile(path, 48 << 20); });
}

} // namespace

// Reads at random places, as far back as forward, against the original text.
void ExpectRandomReads(const std::function<std::size_t(std::int64_t, char*, std::size_t)>& readAt,
                       const std::string& original) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 12; ++i) {
        const auto offset = static_cast<std::int64_t>(random() % original.size());
        std::string got(200000, '\0');
        got.resize(readAt(offset, got.data(), got.size()));
        ASSERT_EQ(got, original.substr(static_cast<std::size_t>(offset), 200000))
            << "at " << offset;
    }
}

TEST_F(CompressedFileTest, BlocksAndFramesAreRestartPointsKeptAndJumpedTo) {
    const std::string source = RestartFixture();
    const std::string original = ReadFileBytes(source);
    for (const TStreamFormat& format : RestartableFormats) {
        SCOPED_TRACE(format.Name);
        const std::string path = Make(format.Name, CommandFor(format.Command, source));
        const TReadOnlyFile file(path);
        ASSERT_NE(file.Compressed(), nullptr);
        EXPECT_FALSE(file.Compressed()->Damaged());
        EXPECT_GT(file.Compressed()->RestartPointCount(), 2u);
        // Read from the restart points: the content is not kept decoded.
        EXPECT_FALSE(fs::exists(TDecodedCache::PathFor(path)));
        ASSERT_EQ(file.Size(), static_cast<std::int64_t>(original.size()));
        ExpectRandomReads([&](std::int64_t at, char* out,
                              std::size_t count) { return file.ReadAt(at, out, count); },
                          original);

        // The points kept for the next run lead to the same bytes.
        const std::optional<TKeptGzipIndex> kept =
            ParseGzipIndex(ReadFileBytes(TCompressedSource::KeptIndexPath(path)));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->Index.Points.size(), file.Compressed()->RestartPointCount());
        const std::string stored = ReadFileBytes(path);
        TStreamReader keptReader(format.Format, StoredReadOfBytes(stored),
                                 std::make_shared<const TGzipIndex>(kept->Index));
        ExpectRandomReads([&](std::int64_t at, char* out,
                              std::size_t count) { return keptReader.ReadAt(at, out, count); },
                          original);

        // Lines at random and the last, through the line index, as sed prints them from the
        // tool's output.
        const auto index = TLineIndexScan::Build(path, 0, nullptr);
        std::mt19937_64 random(5);
        std::set<std::int64_t> picked{index->LineCount()};
        while (picked.size() < 7)
            picked.insert(1 + static_cast<std::int64_t>(random() % index->LineCount()));
        std::string sed = std::string(format.Cat) + " " + ShellQuoted(path) + " | sed -n '";
        for (const std::int64_t line : picked)
            sed += std::to_string(line) + "p;";
        std::istringstream expected(Sh(sed + "'"));
        TBlockTextReader reader;
        reader.OpenBlockwise(path);
        for (const std::int64_t line : picked) {
            reader.SeekToLineStart(index->LineStartOffset(line));
            ASSERT_TRUE(reader.HasNextLine());
            reader.NextLine();
            std::string want;
            std::getline(expected, want);
            EXPECT_EQ(reader.CurrentLine(), want) << "line " << line;
        }
        fs::remove(path);
    }
}

TEST_F(CompressedFileTest, DamagedFilesOfBlocksAndFramesGiveTheContentOfADecodeFromTheStart) {
    const std::string source = RestartFixture();
    for (const TStreamFormat& format : RestartableFormats) {
        const std::string bytes = ReadFileBytes(Make("whole", CommandFor(format.Command, source)));
        std::string flipped = bytes;
        flipped[bytes.size() * 2 / 3] = static_cast<char>(flipped[bytes.size() * 2 / 3] ^ 0x55);
        for (const auto& [damage, damaged] :
             {std::pair{"cut", bytes.substr(0, bytes.size() * 2 / 3)},
              std::pair{"flipped", flipped}}) {
            SCOPED_TRACE(std::string(format.Name) + ", " + damage);
            const std::string path = Dir.File(std::string(damage) + "-" + format.Name);
            WriteFileBytes(path, damaged);
            // What one decoder from the start gives, as the tools print it.
            std::string expected(bytes.size() * 100, '\0');
            const auto decoder = TStreamDecoder::For(format.Format, StoredReadOfBytes(damaged),
                                                     static_cast<std::int64_t>(damaged.size()));
            expected.resize(decoder->Decode(expected.data(), expected.size()));
            ASSERT_EQ(decoder->Status(), TStreamDecoder::TStatus::Damaged);
            ASSERT_GT(expected.size(), 0u);

            const TReadOnlyFile file(path);
            ASSERT_NE(file.Compressed(), nullptr);
            EXPECT_TRUE(file.Compressed()->Damaged());
            ASSERT_EQ(file.Size(), static_cast<std::int64_t>(expected.size()));
            ExpectRandomReads([&](std::int64_t at, char* out,
                                  std::size_t count) { return file.ReadAt(at, out, count); },
                              expected);
            const std::string content = ReadWhole(file);
            EXPECT_TRUE(content == expected) << FirstDifference(content, expected);
            const auto lines = std::count(content.begin(), content.end(), '\n');
            EXPECT_EQ(file.Compressed()->DamageNote(),
                      std::string("the ") + CompressionFormatName(format.Format) +
                          " data is damaged after line " + std::to_string(lines) + " (byte " +
                          std::to_string(content.size()) + ")");
            fs::remove(path);
        }
    }
}
