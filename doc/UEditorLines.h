#pragma once

#include "doc/ULineSource.h"
#include "text/ULineList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The text buffer of the editor view: its lines as UTF-8, back to back in one block, with the
/// column layout of each line worked out only where asked for. A loader fills it as a line
/// list (TLineList); the view reads it as a line source held in memory.
/// Line indices are 0-based; byte offsets are 0-based within a line.
class TEditorLines : public TLineList, public TLineSource {
public:
    TEditorLines() = default;

    void Clear() override;
    void AppendLines(std::vector<std::string>&& lines) override;
    /// Lines come one by one into the buffer (see TLineList); the view hears of them at
    /// EndAppend.
    bool CopiesLinesAsTheyCome() const override { return true; }
    void AppendLine(std::string_view line) override;
    void EndAppend() override { Changed(); }
    void TruncateTo(std::size_t count) override;
    std::size_t Count() const override { return FStarts.size() - 1; }

    /// Replaces every line by the lines of a UTF-8 text: a line ends at CR, LF or CR LF, the
    /// terminator is not part of it, a final terminator adds no empty line, and an empty text
    /// has no lines.
    void SetText(std::string_view text);

    std::string_view Line(std::size_t index) const override;
    std::int64_t MaxColumns() const override;
    std::uint64_t TextBytes(std::size_t first, std::size_t last) const override;

    /// Appends a copy of other's lines after its own, as one update; the widest line other
    /// knows of is taken over, so the new lines are not measured again.
    void AppendFrom(const TEditorLines& other);
    /// Bytes held, including the line index and the column indices built so far.
    std::size_t MemoryBytes() const;

private:
    void Reset();

    std::string FBytes;                  // every line, without terminators
    std::vector<std::size_t> FStarts{0}; // start of each line in FBytes, then FBytes.size()
    mutable std::int64_t FMaxColumns = 0;
    mutable std::size_t FMaxColumnsLines = 0; // lines FMaxColumns accounts for
};
