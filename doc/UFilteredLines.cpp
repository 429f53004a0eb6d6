/*
 * Maps rows to lines of another source through a line set and passes reads on to that source,
 * copying no text. The set numbers lines from 1 and the source from 0, hence the repeated minus
 * one. Column indexes are cached by row, so they are dropped before the handlers run whenever a
 * row may come to show other text.
 */
#include "doc/UFilteredLines.h"

#include <algorithm>

TFilteredLines::TFilteredLines(const TLineSource& wholeFile) : FWholeFile(wholeFile) {}

TFilteredLines::~TFilteredLines() = default;

void TFilteredLines::SetLines(TLineSet lines) {
    FLines = std::move(lines);
    ForgetColumnIndexes(); // the rows hold other lines
    Changed();
}

void TFilteredLines::WholeFileChanged() {
    ForgetColumnIndexes();
    Changed();
}

void TFilteredLines::SetGroups(bool on) {
    if (on == FGroups)
        return;
    FGroups = on;
    Changed();
}

bool TFilteredLines::StartsGroup(std::size_t index) const {
    return FGroups && index > 0 && index < Count() &&
           FileLineOf(index) != FileLineOf(index - 1) + 1;
}

std::size_t TFilteredLines::Count() const {
    // A line shown is one the whole file's lines hold already (the scan and the index may
    // stand at different places of a growing file).
    const auto known = static_cast<std::int64_t>(FWholeFile.Count());
    // The row of the first line not yet known equals the number of shown lines before it: with 2,
    // 5 and 9 in the set and 6 lines known, RowOf(7) gives 2.
    return static_cast<std::size_t>(FLines.RowOf(known + 1));
}

std::string_view TFilteredLines::Line(std::size_t index) const {
    const std::int64_t line = FLines.LineOfRow(static_cast<std::int64_t>(index));
    return line < 1 ? std::string_view() : FWholeFile.Line(static_cast<std::size_t>(line - 1));
}

void TFilteredLines::Trim(std::size_t first, std::size_t last) const {
    const std::int64_t from = FLines.LineOfRow(static_cast<std::int64_t>(first));
    const std::int64_t to = FLines.LineOfRow(static_cast<std::int64_t>(last));
    if (from >= 1 && to >= from)
        FWholeFile.Trim(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - 1));
}

std::uint64_t TFilteredLines::TextBytes(std::size_t first, std::size_t last) const {
    if (last < first || first >= Count())
        return 0;
    last = std::min(last, Count() - 1);
    // The difference is one less than the number of rows, so exactly ExactTextBytesRows rows are
    // still summed one by one.
    if (last - first < ExactTextBytesRows) {
        std::uint64_t bytes = 0;
        for (std::size_t row = first; row <= last; ++row) {
            const auto line = static_cast<std::size_t>(FileLineOf(row) - 1);
            bytes += FWholeFile.TextBytes(line, line);
        }
        return bytes;
    }
    // Takes in the hidden lines between the two rows as well, so the figure may be larger, at the
    // cost of a single call.
    const auto from = static_cast<std::size_t>(FileLineOf(first) - 1);
    const auto to = static_cast<std::size_t>(FileLineOf(last) - 1);
    return FWholeFile.TextBytes(from, to);
}

std::int64_t TFilteredLines::FileLineOf(std::size_t index) const {
    return FLines.LineOfRow(static_cast<std::int64_t>(index));
}

std::size_t TFilteredLines::RowOfFileLine(std::int64_t line) const {
    const std::int64_t nearest = FLines.NearestLine(line);
    if (nearest < 1 || Count() == 0)
        return 0;
    // The set may hold lines the whole file does not have yet, so the row is held to the last one
    // counted.
    return static_cast<std::size_t>(
        std::min<std::int64_t>(FLines.RowOf(nearest), static_cast<std::int64_t>(Count()) - 1));
}
