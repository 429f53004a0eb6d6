#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// A set of lines of a file, as a filter leaves them: one bit for each line, made in line order
/// while a scan goes on (Append), so that a view can show the lines in it as rows and map rows
/// and lines both ways at any time. A file of 100 M lines costs about 12.5 MiB however many of
/// them are in the set.
///
/// Numbers: lines are the file's 1-based line numbers, rows 0-based places among the lines in
/// the set. Append and the queries are not to be called at the same time from two threads: a
/// scan hands out Snapshot()s, which share what they hold with the set and never change.
class TLineSet {
public:
    /// Lines of one block of bits: blocks once full are shared by every snapshot.
    static constexpr std::int64_t BlockLines = 65536;

    /// Adds the next line (line LineCount() + 1), in the set or not.
    void Append(bool in);
    /// Adds `lines` next lines, all in the set or all out of it.
    void AppendRun(bool in, std::int64_t lines);
    /// Adds the next `lines` lines (0 to 64): bit i (0 the lowest) of `bits` tells whether
    /// line LineCount() + 1 + i is in the set; bits past `lines` are ignored.
    void AppendBits(std::uint64_t bits, int lines);

    /// Lines appended, in the set or not.
    std::int64_t LineCount() const { return FLineCount; }
    /// Lines in the set.
    std::int64_t Size() const { return FSize; }
    /// Whether the 1-based line is in the set (false outside [1, LineCount()]).
    bool Contains(std::int64_t line) const;
    /// Lines in the set before the 1-based line: the row of the line when it is in the set,
    /// else the row of the first one after it (Size() when none is).
    std::int64_t RowOf(std::int64_t line) const;
    /// The line on the 0-based row; -1 outside [0, Size()).
    std::int64_t LineOfRow(std::int64_t row) const;
    /// The line in the set nearest to the 1-based line: the line itself, else the first one
    /// after it, else the last one before it; -1 when the set is empty.
    std::int64_t NearestLine(std::int64_t line) const;

    /// A copy of the set as it is now, sharing its full blocks.
    TLineSet Snapshot() const { return *this; }
    /// Memory held, in bytes (blocks shared with snapshots counted in each).
    std::size_t MemoryBytes() const;

private:
    // Words of a group, whose lines in the set a full block counts ahead.
    static constexpr std::int64_t GroupWords = 8;
    struct TBlock {
        std::vector<std::uint64_t> Words = std::vector<std::uint64_t>(BlockLines / 64, 0);
        std::int64_t Size = 0; // bits set
        // Full blocks: the bits set before each group of GroupWords words.
        std::vector<std::uint16_t> BeforeGroup;
    };
    // Full blocks, shared with snapshots, and the lines in the set before each.
    std::vector<std::shared_ptr<const TBlock>> FFull;
    std::vector<std::int64_t> FBefore;
    // The block being filled, of its own (copied into a snapshot).
    TBlock FOpen;
    std::int64_t FLineCount = 0;
    std::int64_t FSize = 0;

    // The open block is full: it is counted and shared from now on.
    void CloseOpenBlock();
    const TBlock& BlockOf(std::int64_t index) const;
    std::int64_t BeforeBlock(std::int64_t index) const;
};
