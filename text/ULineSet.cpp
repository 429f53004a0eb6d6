/*
 * Keeps a set of line numbers as one bit per line, and converts both ways between a line's number
 * (from 1) and its row (from 0) among the lines in the set. Lines are appended as in or out to an
 * open block; a block that fills is given running counts and moved to the full ones. Lookups start
 * from the counts per block, then per group of words, and so count bits within one group only, or
 * from the start of the open block, which has no group counts yet.
 */
#include "text/ULineSet.h"

#include <algorithm>
#include <bit>

namespace {

// The position (0-63) of the n-th (0-based) bit set in word; word holds more than n bits set.
int NthSetBit(std::uint64_t word, int n) {
    for (; n > 0; --n)
        word &= word - 1; // the lowest bit set goes
    // For 0b10110 and n = 1 the loop leaves 0b10100, so the answer is 2.
    return std::countr_zero(word);
}

} // namespace

void TLineSet::Append(bool in) {
    AppendRun(in, 1);
}

// Lines that are out only move the line count on, as a new block's bits are taken to be clear.
// Zero or fewer lines append nothing.
void TLineSet::AppendRun(bool in, std::int64_t lines) {
    while (lines > 0) {
        const std::int64_t at = FLineCount % BlockLines;
        const std::int64_t take = std::min(lines, BlockLines - at);
        if (in) {
            for (std::int64_t bit = at; bit < at + take;) {
                const std::int64_t word = bit / 64;
                const int from = static_cast<int>(bit % 64);
                const int count =
                    static_cast<int>(std::min<std::int64_t>(64 - from, at + take - bit));
                // A shift by 64 is undefined, so a whole word gets its mask apart; from is 0 then.
                // With from = 60 and count = 4 the mask covers bits 60-63.
                const std::uint64_t mask =
                    (count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1)) << from;
                FOpen.Words[static_cast<std::size_t>(word)] |= mask;
                bit += count;
            }
            FOpen.Size += take;
            FSize += take;
        }
        FLineCount += take;
        lines -= take;
        if (FLineCount % BlockLines == 0)
            CloseOpenBlock();
    }
}

// Bit 0 is the first line appended; lines must be at most 64, and bits above them are ignored.
void TLineSet::AppendBits(std::uint64_t bits, int lines) {
    if (lines < 64)
        bits &= (std::uint64_t{1} << lines) - 1;
    while (lines > 0) {
        const std::int64_t at = FLineCount % BlockLines;
        const int take = static_cast<int>(std::min<std::int64_t>(lines, BlockLines - at));
        const std::uint64_t part = take == 64 ? bits : bits & ((std::uint64_t{1} << take) - 1);
        const auto word = static_cast<std::size_t>(at / 64);
        const int from = static_cast<int>(at % 64);
        // With from = 60 and take = 10, the low 4 bits land here and the other 6 go to bits 0-5 of
        // the next word.
        FOpen.Words[word] |= part << from;
        // A block holds whole words, so the word after one that overflows is in it.
        if (from > 0 && from + take > 64)
            FOpen.Words[word + 1] |= part >> (64 - from);
        const int in = std::popcount(part);
        FOpen.Size += in;
        FSize += in;
        FLineCount += take;
        bits = take == 64 ? 0 : bits >> take;
        lines -= take;
        if (FLineCount % BlockLines == 0)
            CloseOpenBlock();
    }
}

void TLineSet::CloseOpenBlock() {
    // A full block never changes again: its groups are counted once.
    std::int64_t before = 0;
    for (std::size_t word = 0; word < FOpen.Words.size(); ++word) {
        if (word % GroupWords == 0)
            FOpen.BeforeGroup.push_back(static_cast<std::uint16_t>(before));
        before += std::popcount(FOpen.Words[word]);
    }
    // FSize already counts this block's lines, so both sizes must be up to date before the block
    // is closed.
    FBefore.push_back(FSize - FOpen.Size);
    FFull.push_back(std::make_shared<const TBlock>(std::move(FOpen)));
    FOpen = TBlock();
}

const TLineSet::TBlock& TLineSet::BlockOf(std::int64_t index) const {
    // The index just past the full blocks means the open one.
    return index < std::ssize(FFull) ? *FFull[static_cast<std::size_t>(index)] : FOpen;
}

std::int64_t TLineSet::BeforeBlock(std::int64_t index) const {
    return index < std::ssize(FBefore) ? FBefore[static_cast<std::size_t>(index)]
                                       : FSize - FOpen.Size;
}

bool TLineSet::Contains(std::int64_t line) const {
    if (line < 1 || line > FLineCount)
        return false;
    const std::int64_t bit = line - 1;
    const TBlock& block = BlockOf(bit / BlockLines);
    const std::int64_t inBlock = bit % BlockLines;
    return (block.Words[static_cast<std::size_t>(inBlock / 64)] >> (inBlock % 64) & 1) != 0;
}

std::int64_t TLineSet::RowOf(std::int64_t line) const {
    if (line <= 1)
        return 0;
    if (line > FLineCount)
        return FSize;
    const std::int64_t bit = line - 1;
    const std::int64_t index = bit / BlockLines;
    const TBlock& block = BlockOf(index);
    const std::int64_t inBlock = bit % BlockLines;
    std::int64_t row = BeforeBlock(index);
    std::int64_t word = 0;
    if (!block.BeforeGroup.empty()) {
        const std::int64_t group = inBlock / 64 / GroupWords;
        row += block.BeforeGroup[static_cast<std::size_t>(group)];
        word = group * GroupWords;
    }
    for (; word < inBlock / 64; ++word)
        row += std::popcount(block.Words[static_cast<std::size_t>(word)]);
    const int rest = static_cast<int>(inBlock % 64);
    if (rest > 0)
        row += std::popcount(block.Words[static_cast<std::size_t>(inBlock / 64)] &
                             ((std::uint64_t{1} << rest) - 1));
    return row;
}

std::int64_t TLineSet::LineOfRow(std::int64_t row) const {
    if (row < 0 || row >= FSize)
        return -1;
    // The block: the last one with fewer lines of the set before it than row + 1.
    std::int64_t index =
        std::upper_bound(FBefore.begin(), FBefore.end(), row) - FBefore.begin() - 1;
    // FBefore has no entry for the open block, so its rows are recognised by the count before it.
    if (row >= FSize - FOpen.Size)
        index = std::ssize(FFull);
    const TBlock& block = BlockOf(index);
    std::int64_t left = row - BeforeBlock(index);
    std::size_t word = 0;
    if (!block.BeforeGroup.empty()) {
        // The last group with fewer lines of the set before it than left + 1.
        const auto group = std::upper_bound(block.BeforeGroup.begin(), block.BeforeGroup.end(),
                                            static_cast<std::uint16_t>(left)) -
                           block.BeforeGroup.begin() - 1;
        left -= block.BeforeGroup[static_cast<std::size_t>(group)];
        word = static_cast<std::size_t>(group) * GroupWords;
    }
    for (; word < block.Words.size(); ++word) {
        const int bits = std::popcount(block.Words[word]);
        if (left < bits)
            return index * BlockLines + static_cast<std::int64_t>(word) * 64 +
                   NthSetBit(block.Words[word], static_cast<int>(left)) + 1;
        left -= bits;
    }
    return -1; // not reached: the counts say the block holds the row
}

// The first line of the set at or after the given one, or the set's last line when none follows;
// -1 for an empty set.
std::int64_t TLineSet::NearestLine(std::int64_t line) const {
    if (FSize == 0)
        return -1;
    const std::int64_t row = RowOf(line);
    return LineOfRow(row < FSize ? row : FSize - 1);
}

std::size_t TLineSet::MemoryBytes() const {
    // An estimate: each block is counted as if it had its group counts, the open one too.
    const std::size_t blockBytes =
        sizeof(TBlock) + BlockLines / 8 + BlockLines / 64 / GroupWords * sizeof(std::uint16_t);
    return sizeof(*this) + (FFull.size() + 1) * blockBytes + FFull.capacity() * sizeof(FFull[0]) +
           FBefore.capacity() * sizeof(FBefore[0]);
}
