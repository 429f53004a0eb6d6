#pragma once

#include "text/ULineList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The text buffer of the editor view: its lines as UTF-8, back to back in one block, with the
/// column layout of each line worked out only where asked for.
/// Line indices are 0-based; byte offsets are 0-based within a line; columns are 0-based cells
/// of the view's grid (see UDisplayColumns.h).
class TEditorLines : public TLineList {
public:
    /// Identifies whoever added a handler, so that all of its handlers can be removed at once.
    using THandlerOwner = const void*;
    using TLineCountHandler = std::function<void()>;
    using TBufferReplacedHandler = std::function<void(TEditorLines& oldBuffer)>;

    TEditorLines() = default;
    TEditorLines(const TEditorLines&) = delete;
    TEditorLines& operator=(const TEditorLines&) = delete;

    void Clear() override;
    void AppendLines(std::vector<std::string>&& lines) override;
    std::size_t Count() const override { return FStarts.size() - 1; }

    /// Replaces every line by the lines of a UTF-8 text: a line ends at CR, LF or CR LF, the
    /// terminator is not part of it, a final terminator adds no empty line, and an empty text
    /// has no lines.
    void SetText(std::string_view text);

    /// The line's bytes, without terminator; empty for an index past the end.
    std::string_view Line(std::size_t index) const;

    /// Number of columns of the line (0 past the end).
    std::int64_t LineColumns(std::size_t line) const;
    /// Columns of the widest line.
    std::int64_t MaxColumns() const;
    /// Column of the character that holds the given byte; the line's column count for a byte
    /// at or past its end.
    std::int64_t ColumnOfByte(std::size_t line, std::size_t byte) const;

    /// A character found at a column.
    struct TColumnHit {
        std::size_t Byte = 0;    ///< where the character starts; the line's size past its end
        std::int64_t Column = 0; ///< the first column of that character (the line's columns
                                 ///< past its end)
    };
    /// The character whose cells hold the column, or the line's end when the column lies past
    /// it. Fast on lines of any length: long lines keep an index of checkpoints.
    TColumnHit CharAtColumn(std::size_t line, std::int64_t column) const;

    /// Bytes held, including the line index and the column indices built so far.
    std::size_t MemoryBytes() const;

    /// Runs after every Clear, every append of at least one line and every SetText.
    void AddLineCountHandler(THandlerOwner owner, TLineCountHandler handler);
    /// Runs when the editor replaces this buffer by another one; gets this (the old) buffer.
    void AddBufferReplacedHandler(THandlerOwner owner, TBufferReplacedHandler handler);
    /// Removes every handler that the owner added.
    void RemoveHandlers(THandlerOwner owner);
    /// Runs the buffer-replaced handlers; called by the editor once another buffer is in place.
    void NotifyBufferReplaced();

private:
    struct TCheckpoint {
        std::size_t Byte;
        std::int64_t Column;
    };
    struct TColumnIndex {
        std::vector<TCheckpoint> Points; // ascending; the first is {0, 0}
        std::int64_t Columns = 0;
    };
    template <typename THandler> struct TOwned {
        THandlerOwner Owner;
        THandler Handler;
    };

    void Changed();
    const TColumnIndex* IndexOf(std::size_t line) const;
    TCheckpoint StartFor(std::size_t line, std::size_t byte) const;
    TCheckpoint StartForColumn(std::size_t line, std::int64_t column) const;

    std::string FBytes;                  // every line, without terminators
    std::vector<std::size_t> FStarts{0}; // start of each line in FBytes, then FBytes.size()
    mutable std::unordered_map<std::size_t, TColumnIndex> FColumnIndex; // long lines only
    mutable std::int64_t FMaxColumns = 0;
    mutable std::size_t FMaxColumnsLines = 0; // lines FMaxColumns accounts for
    std::vector<TOwned<TLineCountHandler>> FLineCountHandlers;
    std::vector<TOwned<TBufferReplacedHandler>> FBufferReplacedHandlers;
};
