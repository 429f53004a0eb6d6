#pragma once

#include "doc/ULineSource.h"
#include "text/ULineSet.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

/// The lines of a file that its filter shows, as a line source for the editor view: row after
/// row the lines of a line set (TLineSet), read through the lines of the whole file, each
/// labelled with its own file line number (FileLineOf). The set is a snapshot of a filter
/// scan, replaced by a later one as the scan goes on (SetLines).
///
/// Rows (the source's indices) are 0-based; file lines 1-based.
class TFilteredLines : public TLineSource {
public:
    /// The whole file's lines, which must outlive this source.
    explicit TFilteredLines(const TLineSource& wholeFile);
    ~TFilteredLines() override;

    /// Shows the lines of the set now (a later snapshot of the same scan, or another filter's);
    /// runs the line-count handlers.
    void SetLines(TLineSet lines);
    const TLineSet& Lines() const { return FLines; }
    /// The whole file's lines changed (the file grew, or was read again): the rows show them.
    void WholeFileChanged();
    /// Rows whose line does not follow the one above start a group (StartsGroup): on while the
    /// filter shows lines of context around those that pass, as grep's "--" between them.
    void SetGroups(bool on);

    std::size_t Count() const override;
    std::string_view Line(std::size_t index) const override;
    void Trim(std::size_t first, std::size_t last) const override;
    bool InMemory() const override { return FWholeFile.InMemory(); }
    std::int64_t MaxColumns() const override { return FWholeFile.MaxColumns(); }
    /// The sum of the rows' own bounds, for up to ExactTextBytesRows rows; beyond, the whole
    /// file's bound of the lines from the first row's to the last row's.
    std::uint64_t TextBytes(std::size_t first, std::size_t last) const override;
    std::int64_t FileLineOf(std::size_t index) const override;
    bool StartsGroup(std::size_t index) const override;

    /// The row that shows the 1-based file line, or the row of the nearest line shown (the
    /// next one, else the last before it); 0 when no line is shown.
    std::size_t RowOfFileLine(std::int64_t line) const;

    static constexpr std::size_t ExactTextBytesRows = 100000;

private:
    const TLineSource& FWholeFile;
    TLineSet FLines;
    bool FGroups = false;
};
