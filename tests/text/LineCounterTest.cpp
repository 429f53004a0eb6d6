#include "tests/support/UReaderLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UByteCount.h"
#include "text/UFileAccess.h"
#include "text/ULineEnds.h"
#include "text/UTxtFileLineCounter.h"

#include <atomic>
#include <bit>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <string_view>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::int64_t MiB = 1048576;

TCountLineResult Counted(const std::string& path) {
    return *TTxtFileLineCounter::CountLines(path);
}

// Truncates a file to 0 bytes once it has been read a given number of times, that is while
// a count that began after those reads is still reading it.
class TShrinkAfterReads {
public:
    TShrinkAfterReads(const std::string& path, int reads) {
        FWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FWatch < 0 || ::inotify_add_watch(FWatch, path.c_str(), IN_ACCESS) < 0)
            throw std::runtime_error("inotify is not available");
        FThread = std::thread([this, path, reads] {
            int seen = 0;
            alignas(inotify_event) char events[4096];
            while (!FStop && seen < reads) {
                pollfd ready{FWatch, POLLIN, 0};
                if (::poll(&ready, 1, 50) <= 0)
                    continue;
                const ssize_t got = ::read(FWatch, events, sizeof events);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    seen += (event->mask & IN_ACCESS) != 0;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (seen >= reads)
                FShrunk = ::truncate(path.c_str(), 0) == 0;
        });
    }
    ~TShrinkAfterReads() {
        Stop();
        ::close(FWatch);
    }
    /// Whether the file was truncated; stops watching.
    bool Shrunk() {
        Stop();
        return FShrunk;
    }

private:
    void Stop() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }

    int FWatch = -1;
    std::atomic<bool> FStop = false;
    std::atomic<bool> FShrunk = false;
    std::thread FThread;
};

void ExpectReadErrorNaming(const std::string& path, const std::function<void()>& count) {
    try {
        count();
        ADD_FAILURE() << "a shrinking file gave a count";
    } catch (const EFileReadError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("changed"), std::string::npos) << error.what();
    }
}

} // namespace

TEST(ByteCount, VectorPathsAgreeWithPlainCountingAtEverySizeAndAlignment) {
    std::mt19937 random(7);
    std::string data(1048544 * 2 + 200, '\0');
    for (char& c : data)
        c = static_cast<char>("\n\0a\n"[random() % 4]);
    auto plainBytes = [](const char* p, std::size_t n) {
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            count += p[i] == '\n';
        return count;
    };
    auto plainPairs = [](const char* p, std::size_t n) {
        std::uint64_t count = 0;
        for (std::size_t i = 0; i + 1 < n; i += 2)
            count += p[i] == '\n' && p[i + 1] == '\0';
        return count;
    };
    // Sizes around the points where the narrow lane sums are widened (255 and 32,767 rounds
    // of 32 bytes), at every alignment of the start.
    for (const std::size_t size : {0ul, 1ul, 31ul, 32ul, 33ul, 64ul, 8159ul, 8160ul, 8161ul, 8193ul,
                                   1048543ul, 1048544ul, 1048545ul, 2097100ul}) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
            const char* p = data.data() + offset;
            ASSERT_EQ(CountByteMatches(p, size, '\n'), plainBytes(p, size))
                << size << "+" << offset;
            ASSERT_EQ(CountPairMatches(p, size, '\n', '\0'), plainPairs(p, size))
                << size << "+" << offset;
        }
    }
    // Every byte a match: the lane sums reach their largest values.
    const std::string feeds(1048544 * 2 + 2, '\n');
    EXPECT_EQ(CountByteMatches(feeds.data(), feeds.size(), '\n'), feeds.size());
    std::string pairs;
    for (int i = 0; i < 1048544; ++i)
        pairs += std::string("\n\0", 2);
    EXPECT_EQ(CountPairMatches(pairs.data(), pairs.size(), '\n', '\0'), 1048544u);
    EXPECT_EQ(CountPairMatches(pairs.data() + 1, pairs.size() - 1, '\n', '\0'), 0u)
        << "pairs at odd offsets of the data are not looked at";
}

TEST(ByteCount, LineEndsAgreeWithPlainCountingAndTheLineEndMasks) {
    std::mt19937 random(11);
    auto plainLineEnds = [](const char* p, std::size_t n, bool followedByLineFeed) {
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const bool lineFeedAfter = i + 1 < n ? p[i + 1] == '\n' : followedByLineFeed;
            count += p[i] == '\n' || (p[i] == '\r' && !lineFeedAfter);
        }
        return count;
    };
    // The masks the line index is built from, as a second reference.
    auto maskedLineEnds = [](const char* p, std::size_t n, bool followedByLineFeed) {
        std::uint64_t count = 0;
        ForEachTerminatorMask(
            p, n, TLineUnit::Byte, followedByLineFeed,
            [&](std::uint64_t mask, std::size_t) { count += std::popcount(mask); });
        return count;
    };
    // Text with CR, and text of LF alone, which the masks find another way.
    for (const std::string_view alphabet : {"\r\n\ra\n", "\na"}) {
        std::string data(8160 * 3 + 200, '\0');
        for (char& c : data)
            c = alphabet[random() % alphabet.size()];
        // Sizes around 32-byte rounds, where a CR meets the LF of the next round or of the byte
        // after the data, and around the widening of the lane sums (255 rounds).
        for (const std::size_t size :
             {0ul, 1ul, 2ul, 31ul, 32ul, 33ul, 34ul, 64ul, 65ul, 127ul, 128ul, 129ul, 8160ul,
              8161ul, 8162ul, 8193ul, 8160ul * 3 + 33}) {
            for (std::size_t offset = 0; offset < 4; ++offset) {
                const char* p = data.data() + offset;
                for (const bool followed : {false, true}) {
                    const std::uint64_t expected = plainLineEnds(p, size, followed);
                    ASSERT_EQ(CountByteLineEnds(p, size, followed), expected)
                        << alphabet.size() << ": " << size << "+" << offset << " followed "
                        << followed;
                    ASSERT_EQ(maskedLineEnds(p, size, followed), expected)
                        << alphabet.size() << ": " << size << "+" << offset << " followed "
                        << followed;
                }
            }
        }
    }
    // Blocks without CR, then one CR (alone or before an LF) at a block's first or last byte,
    // or in the last block: the masks from there on follow the full rule.
    std::string plain(64 * 6, 'a');
    for (std::size_t i = 5; i < plain.size(); i += 7)
        plain[i] = '\n';
    for (const std::size_t at : {0ul, 63ul, 64ul, 127ul, 128ul, 200ul, 64ul * 6 - 1}) {
        for (const char after : {'\n', 'a'}) {
            std::string data = plain;
            data[at] = '\r';
            if (at + 1 < data.size())
                data[at + 1] = after;
            for (const bool followed : {false, true})
                EXPECT_EQ(maskedLineEnds(data.data(), data.size(), followed),
                          plainLineEnds(data.data(), data.size(), followed))
                    << "CR at " << at << " before " << int(after) << " followed " << followed;
        }
    }
    // Every byte a line end: the lane sums reach their largest values (255 rounds of 32
    // bytes, and of 128 bytes where the text holds no CR).
    for (const char end : {'\n', '\r'}) {
        for (const std::size_t size : {8160ul * 2 + 40, 32640ul * 2 + 40}) {
            const std::string ends(size, end);
            EXPECT_EQ(CountByteLineEnds(ends.data(), ends.size(), false), ends.size());
        }
    }
    // LF alone for many rounds, then one CR: the count starts again by the full rule.
    std::string lateReturn(32640 * 2 + 40, '\n');
    lateReturn[lateReturn.size() - 2] = '\r';
    EXPECT_EQ(CountByteLineEnds(lateReturn.data(), lateReturn.size(), false),
              lateReturn.size() - 1);
    lateReturn[lateReturn.size() - 1] = 'x';
    EXPECT_EQ(CountByteLineEnds(lateReturn.data(), lateReturn.size(), false),
              lateReturn.size() - 1);
    std::string pairs;
    for (int i = 0; i < 8160; ++i)
        pairs += "\r\n";
    EXPECT_EQ(CountByteLineEnds(pairs.data(), pairs.size(), false), 8160u);
    // Without the last LF: the CR left at the end is judged by the byte after the data.
    EXPECT_EQ(CountByteLineEnds(pairs.data(), pairs.size() - 1, true), 8159u);
    EXPECT_EQ(CountByteLineEnds(pairs.data(), pairs.size() - 1, false), 8160u);
    // An LF first, whose CR lies before the data, is a line end of its own.
    EXPECT_EQ(CountByteLineEnds(pairs.data() + 1, pairs.size() - 2, true), 8159u);
}

// UTF-16 units in either byte order: LF, a CR with and without an LF unit after it, bytes
// that are CR or LF in the other half of a unit, around 32-byte rounds, the unit after the
// data and the widening of the lane sums (32,767 rounds).
TEST(ByteCount, Utf16LineEndsAgreeWithPlainCountingAndTheLineEndMasks) {
    std::mt19937 random(16);
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const TLineUnit unit = bigEndian ? TLineUnit::Utf16BE : TLineUnit::Utf16LE;
        const auto unitOf = [&](char16_t code) {
            const char high = static_cast<char>(code >> 8);
            const char low = static_cast<char>(code & 0xFF);
            return bigEndian ? std::string{high, low} : std::string{low, high};
        };
        const std::string units[] = {unitOf('\n'),   unitOf('\r'),   unitOf('a'),   unitOf(0x0A0D),
                                     unitOf(0x0D0A), unitOf(0x0A00), unitOf(0x000D)};
        std::string data;
        while (data.size() < 8192 * 2 + 200)
            data += units[random() % std::size(units)];
        const auto plain = [&](const char* p, std::size_t n, bool followedByLineFeed) {
            const auto is = [&](std::size_t i, char code) {
                return std::string(p + i, 2) == unitOf(code);
            };
            std::uint64_t count = 0;
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const bool lineFeedAfter = i + 3 < n ? is(i + 2, '\n') : followedByLineFeed;
                count += is(i, '\n') || (is(i, '\r') && !lineFeedAfter);
            }
            return count;
        };
        for (const std::size_t size : {0ul, 2ul, 30ul, 32ul, 34ul, 36ul, 64ul, 66ul, 96ul, 98ul,
                                       1000ul, 8192ul, 16384ul, 16386ul}) {
            for (const std::size_t offset : {0ul, 2ul, 6ul}) {
                const char* p = data.data() + offset;
                for (const bool followed : {false, true}) {
                    std::uint64_t masked = 0;
                    ForEachTerminatorMask(
                        p, size, unit, followed,
                        [&](std::uint64_t mask, std::size_t) { masked += std::popcount(mask); });
                    const std::uint64_t expected = plain(p, size, followed);
                    ASSERT_EQ(CountUnitLineEnds(p, size, bigEndian, followed), expected)
                        << size << "+" << offset << " followed " << followed;
                    ASSERT_EQ(masked, expected)
                        << size << "+" << offset << " followed " << followed;
                    ASSERT_EQ(CountUnitLineEnds(p, size + 1, bigEndian, followed), expected)
                        << "an odd last byte is no unit";
                }
            }
        }
        // Every unit a line end, over more rounds than a lane holds before it is widened.
        for (const char end : {'\n', '\r'}) {
            std::string ends;
            for (int i = 0; i < 32767 * 16 + 40; ++i)
                ends += unitOf(end);
            EXPECT_EQ(CountUnitLineEnds(ends.data(), ends.size(), bigEndian, false),
                      ends.size() / 2);
        }
    }
}

TEST(LineCounter, TableOfSmallFiles) {
    struct TCase {
        std::string bytes;
        std::int64_t lines;
    };
    const TCase cases[] = {
        {"", 0},
        {"abc", 1},
        {"abc\n", 1},
        {"abc\ndef", 2},
        {"\n", 1},
        {"\n\n", 2},
        {"a\rb\rc\r", 3}, // CR alone ends a line
        {"a\r\nb\r\n", 2},
        {"a\n\rb\r", 3}, // LF CR is two line ends
        {"\r\n\r", 2},
        {std::string("abc\n\0", 5), 2}, // a NUL after the last LF is a line
        {std::string("a\nb\0", 4), 2},
        {std::string("\0", 1), 1},
        {"\xEF\xBB\xBF"
         "a\nb",
         2},                 // UTF-8 with byte-order mark
        {"\xEF\xBB\xBF", 0}, // a byte-order mark alone is no line
        {"\xFF\xFE", 0},
        {"\xFE\xFF", 0},
        {std::string("\xFF\xFE"
                     "a\0\r\0b\0\r\0\n\0",
                     12),
         2}, // UTF-16 CR and CR LF
        {std::string("\xFF\xFE"
                     "a\0\n\0b\0",
                     8),
         2}, // UTF-16 LE
        {std::string("\xFF\xFE"
                     "a\0\n\0b\0\n\0",
                     10),
         2},
        {std::string("\xFE\xFF\0a\0\n\0b", 8), 2}, // UTF-16 BE
        {std::string("\xFE\xFF\0a\0\n\0b\0\n", 10), 2},
        {std::string("a\0\n\0b\0", 6), 2},     // UTF-16 LE without byte-order mark
        {std::string("\0a\0\n\0b\0\n", 8), 2}, // UTF-16 BE without byte-order mark
        {std::string("\xFF\xFE"
                     "a\0\n\0b",
                     7),
         1}, // odd size: the last byte is no text
        {std::string("\xFF\xFE"
                     "a\0\n\0b\0c",
                     9),
         2},
        // CR and CR LF where 32 bytes are counted at once
        {std::string(31, 'a') + "\r\nb", 2},
        {std::string(32, 'a') + "\r\rb\r", 3},
        {std::string(63, 'a') + "\r\n" + std::string(40, 'b') + "\r", 2},
        {std::string(95, 'a') + "\r", 1},
        {std::string("\xFF\xFE\n\n\0\0", 6), 1}, // 0A 00 at an odd offset is no line feed
        {std::string("\xFF\xFE\n\0\n\0", 6), 2},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.File("small");
        WriteFileBytes(path, c.bytes);
        const TCountLineResult result = Counted(path);
        EXPECT_EQ(result.LineCount, c.lines) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(result.Estimated) << testing::PrintToString(c.bytes);
        EXPECT_EQ(CountFileLines(path)->LineCount, c.lines);
        EXPECT_EQ(TTxtFileLineCounter(path).Count()->LineCount, c.lines);
        EXPECT_EQ(ReaderLineCount(path), c.lines) << "the reader hands out as many";
    }
}

TEST(LineCounter, ExactUpTo256MiBAndEstimatedOneByteBeyond) {
    TTempDir dir;
    const std::string path = dir.File("boundary.log");
    MakeSparseFile(path, SampleLimit);
    WriteBytesAt(path, 0, std::string(1500, '\n'));
    WriteBytesAt(path, SampleLimit - 1, "\n");
    // Around the middle, where the two halves of a large count meet: a CR LF pair cut by it
    // is one line end.
    WriteBytesAt(path, SampleLimit / 2 - 1, "\r\n\n");
    // A CR LF pair cut by the end of a read.
    WriteBytesAt(path, 3 * CountPageSize - 1, "\r\n");
    // A CR at the end of a read with no LF after it, and one followed by a CR.
    WriteBytesAt(path, 5 * CountPageSize - 1, "\rx");
    WriteBytesAt(path, 7 * CountPageSize - 1, "\r\r");
    EXPECT_EQ(Counted(path).LineCount, 1507);
    EXPECT_FALSE(Counted(path).Estimated);

    // One byte more: only the first 256 MiB are read (the last LF lies beyond them), and
    // 268,435,457 / 268,435,456 x 1,500 / 1,000 = 1.5000000056 rounds to 2 thousands.
    MakeSparseFile(path, SampleLimit + 1);
    WriteBytesAt(path, 0, std::string(1500, '\n'));
    WriteBytesAt(path, SampleLimit, "\n");
    const TCountLineResult estimated = Counted(path);
    EXPECT_TRUE(estimated.Estimated);
    EXPECT_EQ(estimated.LineCount, 2000);
}

TEST(LineCounter, OneGiBEstimatesRoundHalfToEvenThousands) {
    const std::pair<int, std::int64_t> cases[] = {
        {700, 3000},              // 4 x 700 / 1000 = 2.8
        {300, 1000},              // 1.2
        {100, 400},               // 0.4 thousands is fewer than the 101 lines seen
        {1, 4},      {625, 2000}, // 2.5: the tie goes to the even 2
        {875, 4000},              // 3.5: the tie goes to the even 4
    };
    TTempDir dir;
    const std::string path = dir.File("gib.log");
    for (const auto& [lineFeeds, expected] : cases) {
        MakeSparseFile(path, 1024 * MiB);
        // Letters first: a file that starts with zero bytes is taken for UTF-16.
        WriteBytesAt(path, 0, "ab" + std::string(static_cast<std::size_t>(lineFeeds), '\n'));
        WriteBytesAt(path, SampleLimit, std::string(5000, '\n')); // beyond the sample
        const TCountLineResult result = Counted(path);
        ASSERT_TRUE(result.Estimated) << lineFeeds;
        EXPECT_EQ(result.LineCount, expected) << lineFeeds;
    }

    // 300 MiB of 400 lines of 768 KiB: 341 line ends in the sample, 399.6 lines in all.
    MakeSparseFile(path, 300 * MiB);
    WriteBytesAt(path, 0, "ab");
    for (std::int64_t line = 1; line <= 400; ++line)
        WriteBytesAt(path, line * 768 * 1024 - 1, "\n");
    const TCountLineResult longLines = Counted(path);
    EXPECT_TRUE(longLines.Estimated);
    EXPECT_EQ(longLines.LineCount, 400);
}

// The quick sample a whole-file open takes reads only its first bytes and estimates the rest
// by the same rule; a file no larger than the sample is counted exactly.
TEST(LineCounter, SampleOfTheFirstBytesEstimatesBeyondThemAndIsExactWithinThem) {
    TTempDir dir;
    const std::string path = dir.File("sampled.log");
    constexpr std::int64_t sample = 4 * MiB;
    MakeSparseFile(path, 64 * MiB);
    WriteBytesAt(path, 0, "ab" + std::string(3000, '\n')); // 16 x 3000 lines in all, estimated
    WriteBytesAt(path, sample, std::string(100000, '\n')); // beyond the sample: not read
    const std::int64_t readBefore = BytesReadByThisProcess();
    const TCountLineResult estimated = SampleFileLines(path, sample);
    EXPECT_LE(BytesReadByThisProcess() - readBefore, sample + MiB);
    EXPECT_TRUE(estimated.Estimated);
    EXPECT_EQ(estimated.LineCount, 48000);

    WriteFileBytes(path, "one\ntwo\nthree");
    const TCountLineResult exact = SampleFileLines(path, sample);
    EXPECT_FALSE(exact.Estimated);
    EXPECT_EQ(exact.LineCount, 3);
}

TEST(LineCounter, Utf16FileOfExactly64MiBCountsItsUnterminatedLastLine) {
    TTempDir dir;
    const std::string path = dir.File("utf16.txt");
    MakeSparseFile(path, PairReadSize);
    WriteBytesAt(path, 0,
                 std::string("\xFF\xFE"
                             "a\0\n\0b\0\n\0c\0\n\0",
                             14));
    EXPECT_EQ(Counted(path).LineCount, 4) << "three line feeds and the zeros after them";
    WriteBytesAt(path, PairReadSize - 2, std::string("\n\0", 2));
    EXPECT_EQ(Counted(path).LineCount, 4) << "a line feed at the end adds no line";
    // Line feeds on both sides of the middle, where the two halves of the count meet.
    WriteBytesAt(path, PairReadSize / 2 - 2, std::string("\n\0\n\0", 4));
    EXPECT_EQ(Counted(path).LineCount, 6);

    // Two full reads, then the last pair; big endian this time.
    MakeSparseFile(path, 2 * PairReadSize + 2);
    WriteBytesAt(path, 0, std::string("\xFE\xFF\0\n", 4));
    WriteBytesAt(path, PairReadSize, std::string("\0\n", 2));
    WriteBytesAt(path, PairReadSize + 3, std::string("\0\n", 2)); // odd offset: not counted
    EXPECT_EQ(Counted(path).LineCount, 3);
    EXPECT_FALSE(Counted(path).Estimated) << "UTF-16 files are counted whole";
}

TEST(LineCounter, LastNulByteIsTextAtEverySize) {
    // A last 00 byte once ended the last line when the size was one more than a multiple of
    // 4 MiB, and after an LF at any size: the reader hands it out as text.
    TTempDir dir;
    const std::string path = dir.File("nul.log");
    for (const std::int64_t size : {4 * MiB + 1, 4 * MiB + 2, 4 * MiB, 8 * MiB + 1}) {
        MakeSparseFile(path, size);
        WriteBytesAt(path, 0, "a\nb\n");
        WriteBytesAt(path, size - 2, std::string("x\0", 2));
        EXPECT_EQ(Counted(path).LineCount, 3) << size;
        WriteBytesAt(path, size - 2, std::string("\n\0", 2));
        EXPECT_EQ(Counted(path).LineCount, 4) << size;
        EXPECT_EQ(ReaderLineCount(path), 4) << size;
    }
}

TEST(LineCounter, FilesThatCannotBeOpenedRaiseErrorsNamingThem) {
    TTempDir dir;
    const std::string missing = dir.File("missing.txt");
    // A socket in the file system cannot be opened for reading, by root neither.
    const std::string socketPath = dir.File("socket");
    const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    std::vector<std::string> unreadable = {missing, socketPath, dir.Path()};
    if (::geteuid() != 0) {
        const std::string locked = dir.File("locked.txt");
        WriteFileBytes(locked, "abc\n");
        ::chmod(locked.c_str(), 0);
        unreadable.push_back(locked);
    }
    for (const std::string& path : unreadable) {
        const std::function<void()> counts[] = {
            [&] { CountFileLines(path); },
            [&] { TTxtFileLineCounter::CountLineEnds(path, TLineUnit::Byte); },
            // Counting UTF-16 once gave 0 lines for a file it could not open.
            [&] { TTxtFileLineCounter::CountLineEnds(path, TLineUnit::Utf16LE); },
        };
        for (const auto& count : counts) {
            try {
                count();
                ADD_FAILURE() << "a count for " << path;
            } catch (const EFileOpenError& error) {
                EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            }
        }
    }
    ::close(socketHandle);
}

TEST(LineCounter, FileThatShrinksWhileCountedEndsWithAnError) {
    TTempDir dir;
    {
        // Line feeds: the encoding is found by two reads of the head, then the count reads.
        const std::string path = dir.File("shrinking.log");
        MakeSparseFile(path, SampleLimit);
        WriteBytesAt(path, 0, "abcd\n");
        TShrinkAfterReads shrink(path, 3);
        ExpectReadErrorNaming(path, [&] { CountFileLines(path); });
        EXPECT_TRUE(shrink.Shrunk());
    }
    {
        // Byte pairs: one read for the byte-order mark, then 64 MiB reads.
        const std::string path = dir.File("shrinking-utf16.txt");
        MakeSparseFile(path, 4 * PairReadSize);
        WriteBytesAt(path, 0, "\xFF\xFE");
        TShrinkAfterReads shrink(path, 2);
        ExpectReadErrorNaming(path, [&] { CountFileLines(path); });
        EXPECT_TRUE(shrink.Shrunk());
    }
}
