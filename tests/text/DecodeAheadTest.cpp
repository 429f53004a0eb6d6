// Intervals of a compressed file decoded ahead on workers: reads served from them give the
// content, memory stays within the capacity, a failed decode holds nothing, and a file read
// through them (an xz file of blocks) gives what xzcat and sed print, also after it changed.
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UCompressedFile.h"
#include "text/UDecodeAhead.h"
#include "text/UDecodedReader.h"
#include "text/UFileAccess.h"
#include "text/ULineIndex.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t Interval = std::int64_t{1} << 20;

// A decoder over text in memory that restarts at the interval starts only, so that a read
// from one costs a decode from there, as a real one does; it fails in the interval named.
class TTextReader final : public TDecodedReader {
public:
    TTextReader(const std::string& text, std::atomic<int>& restarts, std::int64_t failingStart)
        : TDecodedReader(static_cast<std::int64_t>(text.size())), FText(text), FRestarts(restarts),
          FFailingStart(failingStart) {}

private:
    std::int64_t Restart(std::int64_t offset) override {
        ++FRestarts;
        FAt = offset / Interval * Interval;
        return FAt;
    }
    std::size_t DecodeMore(char* out, std::size_t count) override {
        if (FFailingStart >= 0 && FAt >= FFailingStart && FAt < FFailingStart + Interval)
            throw EFileReadError(ChangedCompressedDataMessage);
        count = std::min(count, FText.size() - static_cast<std::size_t>(FAt));
        std::memcpy(out, FText.data() + FAt, count);
        FAt += static_cast<std::int64_t>(count);
        return count;
    }
    bool RestartsBefore(std::int64_t position, std::int64_t offset) const override {
        return offset / Interval > position / Interval;
    }

    const std::string& FText;
    std::atomic<int>& FRestarts;
    std::int64_t FFailingStart;
    std::int64_t FAt = 0;
};

std::string NumberedText(std::int64_t size) {
    std::string text;
    for (int line = 1; static_cast<std::int64_t>(text.size()) < size; ++line)
        text += "line " + std::to_string(line) + " of the text read ahead\n";
    text.resize(static_cast<std::size_t>(size));
    return text;
}

struct TAheadFixture {
    std::string Text = NumberedText(10 * Interval + 12345);
    std::atomic<int> Restarts{0};
    std::unique_ptr<TDecodeAhead> Ahead;

    TAheadFixture(std::size_t capacity, std::int64_t failingStart = -1) {
        std::vector<std::int64_t> starts;
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(Text.size()); at += Interval)
            starts.push_back(at);
        Ahead = std::make_unique<TDecodeAhead>(
            starts, static_cast<std::int64_t>(Text.size()),
            [this, failingStart] {
                return std::make_unique<TTextReader>(Text, Restarts, failingStart);
            },
            capacity);
    }
    // Waits (a bounded while) until the worker has decoded the byte at offset.
    bool Eventually(std::int64_t offset) {
        for (int i = 0; i < 2000 && !Ahead->Holds(offset); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Ahead->Holds(offset);
    }
    std::string Read(std::int64_t offset, std::size_t count, bool wait) {
        std::string got(count, '\0');
        got.resize(Ahead->Read(offset, got.data(), count, wait));
        return got;
    }
};

} // namespace

TEST(DecodeAheadTest, ReadsGoingOnFindTheNextIntervalsAndReadsBackTheOneBefore) {
    TAheadFixture fixture(4 * Interval);
    TDecodeAhead& ahead = *fixture.Ahead;
    // A jump into interval 3: its interval is decoded whole, and the bytes are read from it.
    const std::int64_t jump = 3 * Interval + 5000;
    ahead.Want(jump, 65536, true);
    ASSERT_TRUE(fixture.Eventually(4 * Interval - 1));
    EXPECT_TRUE(fixture.Read(jump, 70000, true) == fixture.Text.substr(jump, 70000));
    EXPECT_FALSE(ahead.Holds(4 * Interval));
    // Reading forward from there wants the two after it (a person's reads, not a scan's
    // several at once).
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ahead.Want(jump + 70000, 65536, false);
    EXPECT_TRUE(fixture.Eventually(5 * Interval));
    EXPECT_TRUE(fixture.Eventually(6 * Interval - 1));
    // Across the end of one interval into the next, in one read.
    EXPECT_TRUE(fixture.Read(4 * Interval - 100, 300, false) ==
                fixture.Text.substr(4 * Interval - 100, 300));
    // A read before the last ones goes backward: the interval before it is decoded.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ahead.Want(3 * Interval + 10, 65536, false);
    EXPECT_TRUE(fixture.Eventually(2 * Interval + 1));
    EXPECT_TRUE(fixture.Read(2 * Interval, 1000, false) == fixture.Text.substr(2 * Interval, 1000));
    // Nothing is held of intervals never wanted.
    EXPECT_FALSE(ahead.Holds(8 * Interval));
    EXPECT_EQ(fixture.Read(8 * Interval, 10, false), "");
    EXPECT_LE(ahead.HeldBytes(), 4 * static_cast<std::size_t>(Interval));
}

TEST(DecodeAheadTest, ThreeReadersAtWorkAtOnceAreAScanThatWantsNothing) {
    TAheadFixture fixture(8 * Interval);
    TDecodeAhead& ahead = *fixture.Ahead;
    // Two readers, at 0 and 4 MiB, going on; then a third at 8 MiB, all within a few ms.
    ahead.Want(0, 65536, true);
    ahead.Want(4 * Interval, 65536, true);
    ahead.Want(65536, 65536, false);
    ahead.Want(8 * Interval, 65536, true);
    EXPECT_TRUE(fixture.Eventually(Interval - 1));     // the first reader's jump
    EXPECT_TRUE(fixture.Eventually(5 * Interval - 1)); // the second's
    EXPECT_TRUE(fixture.Eventually(3 * Interval - 1)); // ahead of the first going on
    EXPECT_EQ(fixture.Read(8 * Interval, 100, true), "");
    EXPECT_FALSE(ahead.Holds(8 * Interval));
}

TEST(DecodeAheadTest, RandomReadsStayWithinTheCapacityAndGiveTheText) {
    TAheadFixture fixture(3 * Interval);
    std::mt19937_64 random(7);
    const auto size = static_cast<std::int64_t>(fixture.Text.size());
    for (int i = 0; i < 300; ++i) {
        const std::int64_t at =
            static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(size));
        fixture.Ahead->Want(at, 65536, i % 3 == 0);
        const std::string got = fixture.Read(at, 200000, i % 2 == 0);
        ASSERT_TRUE(got == fixture.Text.substr(static_cast<std::size_t>(at), got.size())) << at;
        ASSERT_LE(fixture.Ahead->HeldBytes(), 3 * static_cast<std::size_t>(Interval));
    }
}

TEST(DecodeAheadTest, AFailedDecodeHoldsNothingAndTheOthersAreServed) {
    TAheadFixture fixture(6 * Interval, 2 * Interval);
    fixture.Ahead->Want(Interval + 10, 65536, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    fixture.Ahead->Want(Interval + 100, 65536, false); // wants 2 and 3; 2 fails
    ASSERT_TRUE(fixture.Eventually(2 * Interval - 1));
    EXPECT_TRUE(fixture.Read(Interval + 10, 100, true) == fixture.Text.substr(Interval + 10, 100));
    ASSERT_TRUE(fixture.Eventually(4 * Interval - 1));
    // Given time, the failed one is dropped, and a read there gets nothing instead of waiting.
    for (int i = 0; i < 200 && fixture.Ahead->HeldBytes() > 2 * static_cast<std::size_t>(Interval);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(fixture.Ahead->HeldBytes(), 2 * static_cast<std::size_t>(Interval));
    EXPECT_EQ(fixture.Read(2 * Interval + 5, 100, true), "");
}

namespace {

std::string Sh(const std::string& command) {
    const TCommandResult result = RunShellCommand(command);
    EXPECT_EQ(result.Status, 0) << command;
    return result.Out;
}

// Lines as sed prints them from xzcat's output, against the lines read at them through the
// block reader after the line index found them.
void ExpectLinesAsSedPrintsThem(const std::string& path, std::uint64_t seed) {
    const auto index = TLineIndexScan::Build(path, 0, nullptr);
    ASSERT_GT(index->LineCount(), 1000);
    std::mt19937_64 random(seed);
    std::set<std::int64_t> picked{1, index->LineCount()};
    while (picked.size() < 12)
        picked.insert(1 + static_cast<std::int64_t>(random() % index->LineCount()));
    std::string sed = "xzcat " + ShellQuoted(path) + " | sed -n '";
    for (const std::int64_t line : picked)
        sed += std::to_string(line) + "p;";
    const std::string expected = Sh(sed + "'");
    std::string ours;
    // Backward, as a view scrolled up reads them.
    TBlockTextReader reader;
    reader.OpenBlockwise(path);
    std::vector<std::string> lines;
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        reader.SeekToLineStart(index->LineStartOffset(*it));
        ASSERT_TRUE(reader.HasNextLine());
        reader.NextLine();
        lines.insert(lines.begin(), std::string(reader.CurrentLine()) + "\n");
    }
    for (const std::string& line : lines)
        ours += line;
    EXPECT_EQ(ours, expected);
}

class DecodeAheadFileTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TScopedEnv Cache{"XDG_CACHE_HOME", Dir.File("cache")};
};

} // namespace

TEST_F(DecodeAheadFileTest, AnXzFileOfBlocksReadPageByPageBothWaysAndAtLinesAsXzcatPrintsIt) {
    const std::string source =
        SharedFixture("decode-ahead-source.log",
                      [](const std::string& path) { WriteLogLikeFile(path, 40 << 20); });
    const std::string path = Dir.File("blocks.xz");
    Sh("xz -T2 -1 --block-size=1MiB -c " + ShellQuoted(source) + " > " + ShellQuoted(path));
    const std::string expected = Sh("xzcat " + ShellQuoted(path));
    const TReadOnlyFile file(path);
    ASSERT_NE(file.Compressed(), nullptr);
    ASSERT_GT(file.Compressed()->RestartPointCount(), 4u);
    ASSERT_EQ(file.Size(), static_cast<std::int64_t>(expected.size()));
    // Up from the end and down from the start, a page of 64 KiB at a time.
    constexpr std::size_t Page = 64 * 1024;
    std::string page(Page, '\0');
    std::size_t heldMost = 0;
    for (std::int64_t at = file.Size() - static_cast<std::int64_t>(Page); at > 0;
         at -= static_cast<std::int64_t>(Page) * 7) {
        ASSERT_EQ(file.ReadAt(at, page.data(), Page), Page);
        ASSERT_TRUE(page == expected.substr(static_cast<std::size_t>(at), Page)) << "at " << at;
        heldMost = std::max(heldMost, file.Compressed()->AheadHeldBytes());
    }
    for (std::int64_t at = 0; at < file.Size(); at += static_cast<std::int64_t>(Page) * 5) {
        const std::size_t got = file.ReadAt(at, page.data(), Page);
        ASSERT_TRUE(page.substr(0, got) == expected.substr(static_cast<std::size_t>(at), got))
            << "at " << at;
        heldMost = std::max(heldMost, file.Compressed()->AheadHeldBytes());
    }
    // The reads were served by intervals held in memory, and they stayed within bounds.
    EXPECT_GT(heldMost, 0u);
    EXPECT_LE(heldMost, TDecodeAhead::MaxCapacity);
    ExpectLinesAsSedPrintsThem(path, 3);
}

TEST_F(DecodeAheadFileTest, AFileThatChangedIsReadAnewNotFromTheIntervalsOfTheOldOne) {
    const std::string path = Dir.File("changing.xz");
    const std::string text = Dir.File("text.log");
    WriteLogLikeFile(text, 20 << 20);
    const auto compress = [&] {
        Sh("xz -T2 -1 --block-size=1MiB -c " + ShellQuoted(text) + " > " + ShellQuoted(path));
    };
    compress();
    {
        const TReadOnlyFile file(path);
        ASSERT_GT(file.Compressed()->RestartPointCount(), 2u);
        std::string page(100000, '\0');
        for (std::int64_t at = file.Size() / 2; at > 0; at -= 300000)
            file.ReadAt(at, page.data(), page.size());
        ExpectLinesAsSedPrintsThem(path, 1);
    }
    // The same size and places, other words: only a read of the new file gives them.
    Sh("sed -i 's/INFO/info/g; s/WARN/warn/g' " + ShellQuoted(text));
    compress();
    const std::string expected = Sh("xzcat " + ShellQuoted(path));
    const TReadOnlyFile changed(path);
    ASSERT_EQ(changed.Size(), static_cast<std::int64_t>(expected.size()));
    std::mt19937_64 random(9);
    for (int i = 0; i < 20; ++i) {
        const auto at = static_cast<std::int64_t>(random() % expected.size());
        std::string got(50000, '\0');
        got.resize(changed.ReadAt(at, got.data(), got.size()));
        ASSERT_TRUE(got == expected.substr(static_cast<std::size_t>(at), got.size()))
            << "at " << at;
    }
    ExpectLinesAsSedPrintsThem(path, 2);
}

TEST_F(DecodeAheadFileTest, TheLineIndexSamplesAnXzFileOfBlocksWhereItsReadsDecodeNothingBefore) {
    const std::string path = Dir.File("sampled.xz");
    const std::string text = Dir.File("text.log");
    WriteLogLikeFile(text, 24 << 20);
    Sh("xz -T2 -1 --block-size=1MiB -c " + ShellQuoted(text) + " > " + ShellQuoted(path));
    const std::string expected = ReadFileBytes(text);
    const auto index = TLineIndexScan::Build(path, 0, nullptr);
    const TReadOnlyFile file(path);
    ASSERT_NE(file.Compressed(), nullptr);
    const std::vector<TLineIndex::TSample>& samples = index->Samples();
    ASSERT_GT(samples.size(), 3u);
    EXPECT_EQ(samples.front().Offset, 0);
    EXPECT_EQ(samples.back().Offset,
              file.Size() - static_cast<std::int64_t>(TLineIndex::SampleLength));
    for (const TLineIndex::TSample& sample : samples) {
        SCOPED_TRACE(sample.Offset);
        if (&sample != &samples.front() && &sample != &samples.back())
            EXPECT_EQ(file.Compressed()->CheapReadPlaceBefore(sample.Offset), sample.Offset);
        EXPECT_EQ(sample.Bytes, expected.substr(static_cast<std::size_t>(sample.Offset),
                                                TLineIndex::SampleLength));
    }
    // The places check the file as the spread ones did: it is described by its index.
    EXPECT_TRUE(index->Describes(file));
}
