// The set of lines a filter leaves: rows and lines mapped both ways, the nearest line in the
// set, snapshots that do not change as the set grows, and one bit a line.
#include "text/ULineSet.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every query of the set against the plain list of its lines.
void ExpectSameAs(const TLineSet& set, const std::vector<bool>& in) {
    std::vector<std::int64_t> lines;
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in[i])
            lines.push_back(static_cast<std::int64_t>(i) + 1);
    ASSERT_EQ(set.LineCount(), std::ssize(in));
    ASSERT_EQ(set.Size(), std::ssize(lines));
    std::int64_t row = 0;
    for (std::int64_t line = 1; line <= std::ssize(in); ++line) {
        ASSERT_EQ(set.Contains(line), in[static_cast<std::size_t>(line - 1)]) << line;
        ASSERT_EQ(set.RowOf(line), row) << line;
        const std::int64_t nearest = row < std::ssize(lines) ? lines[static_cast<std::size_t>(row)]
                                     : lines.empty()         ? -1
                                                             : lines.back();
        ASSERT_EQ(set.NearestLine(line), nearest) << line;
        row += in[static_cast<std::size_t>(line - 1)] ? 1 : 0;
    }
    for (std::size_t r = 0; r < lines.size(); ++r)
        ASSERT_EQ(set.LineOfRow(static_cast<std::int64_t>(r)), lines[r]) << r;
    EXPECT_EQ(set.LineOfRow(-1), -1);
    EXPECT_EQ(set.LineOfRow(set.Size()), -1);
    EXPECT_FALSE(set.Contains(0));
    EXPECT_FALSE(set.Contains(set.LineCount() + 1));
    EXPECT_EQ(set.RowOf(set.LineCount() + 5), set.Size());
}

TEST(LineSet, AnswersAsTheListOfItsLinesAcrossBlocks) {
    enum class TAppend { Lines, Runs, Bits };
    const struct {
        const char* Name;
        double InShare; // of lines appended
        TAppend How;    // one by one, in runs of random length, or up to 64 bits at a time
    } cases[] = {
        {"empty set", 0.0, TAppend::Lines},
        {"every line", 1.0, TAppend::Lines},
        {"a few lines", 0.001, TAppend::Lines},
        {"half the lines", 0.5, TAppend::Lines},
        {"runs of lines", 0.5, TAppend::Runs},
        {"words of bits, at any place in a word and a block", 0.5, TAppend::Bits},
        {"words of bits, all in", 1.0, TAppend::Bits},
    };
    std::mt19937_64 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLineSet set;
        std::vector<bool> in;
        const std::int64_t total = 3 * TLineSet::BlockLines + 777;
        std::bernoulli_distribution pick(c.InShare);
        while (std::ssize(in) < total) {
            const std::int64_t left = total - std::ssize(in);
            if (c.How == TAppend::Bits) {
                const int count = static_cast<int>(
                    std::min<std::int64_t>(left, std::uniform_int_distribution<>(0, 64)(random)));
                // Bits past count are set at random: they must be left out.
                std::uint64_t bits = random();
                for (int bit = 0; bit < count; ++bit) {
                    const bool line = pick(random);
                    bits =
                        line ? bits | std::uint64_t{1} << bit : bits & ~(std::uint64_t{1} << bit);
                    in.push_back(line);
                }
                set.AppendBits(bits, count);
                continue;
            }
            const bool line = pick(random);
            const std::int64_t run =
                c.How == TAppend::Runs
                    ? std::min<std::int64_t>(left,
                                             std::uniform_int_distribution<>(1, 90000)(random))
                    : 1;
            set.AppendRun(line, run);
            in.insert(in.end(), static_cast<std::size_t>(run), line);
        }
        ExpectSameAs(set, in);
    }
    TLineSet none;
    EXPECT_EQ(none.NearestLine(1), -1);
    EXPECT_EQ(none.LineOfRow(0), -1);
}

// A view takes snapshots while the scan goes on: what it took stays as it was.
TEST(LineSet, ASnapshotStaysAsItWasWhileTheSetGrows) {
    TLineSet set;
    std::vector<bool> in;
    for (std::int64_t line = 1; line <= TLineSet::BlockLines + 100; ++line) {
        set.Append(line % 3 == 0);
        in.push_back(line % 3 == 0);
    }
    const TLineSet snapshot = set.Snapshot();
    const std::vector<bool> before = in;
    set.AppendRun(true, 2 * TLineSet::BlockLines);
    ExpectSameAs(snapshot, before);
    in.insert(in.end(), 2 * TLineSet::BlockLines, true);
    ExpectSameAs(set, in);
}

TEST(LineSet, OneBitALineWhateverIsInIt) {
    TLineSet set;
    constexpr std::int64_t lines = 20'000'000;
    for (std::int64_t line = 0; line < lines; ++line)
        set.Append(line % 2 == 0);
    EXPECT_EQ(set.Size(), lines / 2);
    EXPECT_EQ(set.LineOfRow(lines / 2 - 1), lines - 1);
    // One bit a line and a count for each 512 of them.
    EXPECT_LE(set.MemoryBytes(), static_cast<std::size_t>(lines / 8 + lines / 256 + 64 * 1024));
}

} // namespace
