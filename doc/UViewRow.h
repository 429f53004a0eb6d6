#pragma once

#include <cstdint>

/// Two numberings meet wherever a view shows a file's lines, and mixing them shifts a view by
/// one line: file line numbers, 1-based, as the user reads them in the gutter, the status bar
/// and "Form Line"; and rows of a view's own lines, 0-based, as the views hold them (row 0 is
/// the first line the view holds, whatever file line that is). Each has a type of its own,
/// built only explicitly, so that passing one where the other is meant does not compile.

/// A 1-based line number of the file.
struct TFileLine {
    std::int64_t Value = 1;
    constexpr TFileLine() = default;
    constexpr explicit TFileLine(std::int64_t value) : Value(value) {}
    bool operator==(const TFileLine&) const = default;
    bool operator<(const TFileLine& other) const { return Value < other.Value; }
};

/// A 0-based row of the lines a view holds.
struct TViewRow {
    std::int64_t Value = 0;
    constexpr TViewRow() = default;
    constexpr explicit TViewRow(std::int64_t value) : Value(value) {}
    bool operator==(const TViewRow&) const = default;
    bool operator<(const TViewRow& other) const { return Value < other.Value; }
};

/// The file lines a window of lines holds: its rows are the file's lines from First on.
struct TShownWindow {
    TFileLine First;
    /// The file line shown on a row of the window.
    constexpr TFileLine LineOfRow(TViewRow row) const { return TFileLine(First.Value + row.Value); }
    /// The row that shows a file line (negative when the line lies before the window).
    constexpr TViewRow RowOfLine(TFileLine line) const {
        return TViewRow(line.Value - First.Value);
    }
};
