#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The lines an editor view shows: a count that may grow, and the text of any line, as UTF-8
/// without its terminator. The view's own buffer (TEditorLines, a window of a file held in
/// memory) is one source; the whole file read on demand through its line index is another.
///
/// Line indices are 0-based and 64-bit (std::size_t); byte offsets are 0-based within a line;
/// columns are 0-based cells of the view's grid (see UDisplayColumns.h).
///
/// A source that reads lines on demand keeps a bounded cache of them: a view returned by
/// Line() stays valid until the next Trim() or the next change of the lines (a line-count
/// handler run). A source held in memory never invalidates views on Trim().
class TLineSource {
public:
    /// Identifies whoever added a handler, so that all of its handlers can be removed at once.
    using THandlerOwner = const void*;
    using TLineCountHandler = std::function<void()>;
    using TBufferReplacedHandler = std::function<void(TLineSource& oldSource)>;

    TLineSource() = default;
    TLineSource(const TLineSource&) = delete;
    TLineSource& operator=(const TLineSource&) = delete;
    virtual ~TLineSource();

    /// Number of lines known now.
    virtual std::size_t Count() const = 0;
    /// The line's bytes, without terminator; empty for an index past the end.
    virtual std::string_view Line(std::size_t index) const = 0;
    /// Lets a caching source forget lines outside [first, last] (0-based, inclusive) that are
    /// over its budget; views handed out before become invalid.
    virtual void Trim(std::size_t first, std::size_t last) const;
    /// Whether every line is held in memory, so that a walk over all of them costs no reading.
    virtual bool InMemory() const { return true; }
    /// Columns of the widest line known; a source read on demand knows the lines it has read.
    virtual std::int64_t MaxColumns() const = 0;
    /// Bytes of UTF-8 text of lines [first, last] (inclusive) without terminators, or a bound
    /// above it that is cheap to work out (a source read on demand counts file bytes).
    virtual std::uint64_t TextBytes(std::size_t first, std::size_t last) const;

    /// The file's 1-based line number of the line at index, as a gutter shows it: by default
    /// the lines are the file's from line 1 on, each after the other; a filtered source shows
    /// some of them only.
    virtual std::int64_t FileLineOf(std::size_t index) const {
        return static_cast<std::int64_t>(index) + 1;
    }
    /// The largest file line number a line is labelled with (a gutter sizes its numbers for
    /// it): by default that of the last line, the lines being in file order; 0 for none.
    virtual std::int64_t LargestFileLine() const {
        return Count() > 0 ? FileLineOf(Count() - 1) : 0;
    }
    /// Whether the line at index begins a group of its own (in a filtered view with context,
    /// it does not follow the line above it in the file): a view draws a break above it.
    virtual bool StartsGroup(std::size_t /*index*/) const { return false; }

    /// Whether the terminal escape sequences of a line (text/UEscapeSequences.h) take no
    /// columns: the columns, the characters at them and the line's width are those of the
    /// text a user sees. Off by default: an ESC is a control character of one column.
    void SetEscapesHidden(bool hidden);
    bool EscapesHidden() const { return FEscapesHidden; }

    /// Number of columns of the line (0 past the end).
    std::int64_t LineColumns(std::size_t line) const;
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

    /// Runs after every change of the lines: a new count, new text.
    void AddLineCountHandler(THandlerOwner owner, TLineCountHandler handler);
    /// Runs when the editor shows another source instead of this one; gets this (the old) one.
    void AddBufferReplacedHandler(THandlerOwner owner, TBufferReplacedHandler handler);
    /// Removes every handler that the owner added.
    void RemoveHandlers(THandlerOwner owner);
    /// Runs the buffer-replaced handlers; called by the editor once another source is shown.
    void NotifyBufferReplaced();
    /// For a line-count handler: the first 0-based line whose text may differ from what it was
    /// when the handlers last ran. The lines before it are as they were (lines were appended
    /// after them); 0 when any line may have changed.
    std::size_t FirstChangedLine() const { return FFirstChangedLine; }

protected:
    /// Runs the line-count handlers: any line may have changed.
    void Changed() { ChangedFrom(0); }
    /// Runs the line-count handlers after lines were appended: the lines before `first`
    /// (0-based) keep their text.
    void ChangedFrom(std::size_t first);
    /// Forgets the column checkpoints of every line (their text changed) or of one line.
    void ForgetColumnIndexes() const;
    void ForgetColumnIndex(std::size_t line) const;
    /// Bytes held by the column checkpoints.
    std::size_t ColumnIndexBytes() const;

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

    const TColumnIndex* IndexOf(std::size_t line) const;
    TCheckpoint StartFor(std::size_t line, std::size_t byte) const;
    TCheckpoint StartForColumn(std::size_t line, std::int64_t column) const;

    mutable std::unordered_map<std::size_t, TColumnIndex> FColumnIndex; // long lines only
    bool FEscapesHidden = false;
    std::size_t FFirstChangedLine = 0;
    std::vector<TOwned<TLineCountHandler>> FLineCountHandlers;
    std::vector<TOwned<TBufferReplacedHandler>> FBufferReplacedHandlers;
};
