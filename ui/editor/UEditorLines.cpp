/*
 * Keeps a text as one block of bytes with a table of line starts, and translates between byte
 * offsets and display columns. Text comes in through SetText or AppendLines, which extend both
 * tables and then run the line-count handlers. Columns are worked out only when asked for, by
 * walking the characters from the line's start or, in a long line, from the nearest checkpoint of
 * an index built at the first question. Those indices and the running maximum width stay valid
 * because existing lines are never edited, only added to or dropped together.
 */
#include "ui/editor/UEditorLines.h"

#include "text/ULineRule.h"
#include "ui/editor/UDisplayColumns.h"

#include <algorithm>

namespace {

// Lines longer than this get an index of checkpoints, one every IndexStep bytes, so that a
// column deep inside a line of many MiB is found by a short walk.
constexpr std::size_t IndexedLineBytes = 16 * 1024;
// The least distance between checkpoints: one is placed at the first character start at or after
// the mark, so multi-byte text may space them a few bytes wider.
constexpr std::size_t IndexStep = 4 * 1024;

// Moves over one character, returning its columns.
inline std::int64_t StepChar(std::string_view text, std::size_t& pos, std::int64_t column) {
    const auto b = static_cast<unsigned char>(text[pos]);
    // The quick path for ASCII, one column for one byte. A tab has to go the long way because its
    // width depends on the column where it starts.
    if (b < 0x80 && b != '\t') {
        ++pos;
        return 1;
    }
    const TDisplayChar ch = DecodeDisplayChar(text, pos);
    pos += ch.ByteLength;
    return DisplayColumns(ch, column);
}

} // namespace

void TEditorLines::Clear() {
    FBytes.clear();
    FBytes.shrink_to_fit();
    // The table has one entry more than there are lines, so a single 0 means no lines and Count()
    // gives 0.
    FStarts.assign(1, 0);
    FStarts.shrink_to_fit();
    FColumnIndex.clear();
    FMaxColumns = 0;
    FMaxColumnsLines = 0;
    Changed();
}

// Lines already held keep their bytes and columns, so the column indices and the maximum found so
// far are left alone.
void TEditorLines::AppendLines(std::vector<std::string>&& lines) {
    if (lines.empty())
        return;
    std::size_t added = 0;
    for (const auto& line : lines)
        added += line.size();
    const std::size_t needed = FBytes.size() + added;
    // Grow geometrically so that repeated appends stay linear, but exactly on the first fill.
    if (needed > FBytes.capacity())
        FBytes.reserve(FBytes.empty() ? needed : std::max(needed, FBytes.capacity() * 3 / 2));
    FStarts.reserve(FStarts.size() + lines.size());
    // Each end is also the next line's start: "ab" and "c" added to an empty buffer give the bytes
    // "abc" and the starts 0, 2, 3.
    for (auto& line : lines) {
        FBytes.append(line);
        FStarts.push_back(FBytes.size());
        std::string().swap(line); // hand the memory back as we go
    }
    Changed();
}

// The text must not point into this buffer, whose bytes are cleared before the text is read.
void TEditorLines::SetText(std::string_view text) {
    FBytes.clear();
    FStarts.assign(1, 0);
    FColumnIndex.clear();
    FMaxColumns = 0;
    FMaxColumnsLines = 0;
    FBytes.reserve(text.size());
    // Two more than the line feeds: one for the leading 0 and one for a last line without
    // terminator. It is only an estimate; lines ended by a lone CR make the table grow.
    FStarts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
    ForEachLine(text, [this](std::string_view line) {
        FBytes.append(line);
        FStarts.push_back(FBytes.size());
    });
    FBytes.shrink_to_fit();
    Changed();
}

std::string_view TEditorLines::Line(std::size_t index) const {
    if (index + 1 >= FStarts.size())
        return {};
    // The view points into FBytes, so it holds only until the buffer is next changed.
    return std::string_view(FBytes).substr(FStarts[index], FStarts[index + 1] - FStarts[index]);
}

// Null for a line under 16 KiB, which is walked from its start. Otherwise the index is built once
// and kept; pointers to elements of an unordered_map survive later insertions, so the result stays
// good until Clear or SetText.
const TEditorLines::TColumnIndex* TEditorLines::IndexOf(std::size_t line) const {
    const std::string_view text = Line(line);
    if (text.size() < IndexedLineBytes)
        return nullptr;
    auto found = FColumnIndex.find(line);
    if (found != FColumnIndex.end())
        return &found->second;
    TColumnIndex index;
    index.Points.reserve(text.size() / IndexStep + 1);
    std::size_t pos = 0;
    std::int64_t column = 0;
    std::size_t nextMark = 0;
    while (pos < text.size()) {
        // The first turn records {0, 0}, which the searches below rely on. In plain ASCII the next
        // points are {4096, 4096} and {8192, 8192}.
        if (pos >= nextMark) {
            index.Points.push_back({pos, column});
            nextMark = pos + IndexStep;
        }
        column += StepChar(text, pos, column);
    }
    index.Columns = column;
    return &FColumnIndex.emplace(line, std::move(index)).first->second;
}

TEditorLines::TCheckpoint TEditorLines::StartFor(std::size_t line, std::size_t byte) const {
    const TColumnIndex* index = IndexOf(line);
    if (!index)
        return {0, 0};
    // Finds the first checkpoint past the byte and steps back one: byte 5000 of an ASCII line
    // starts from {4096, 4096}. Stepping back is possible because the first point is at byte 0.
    auto after = std::upper_bound(index->Points.begin(), index->Points.end(), byte,
                                  [](std::size_t b, const TCheckpoint& p) { return b < p.Byte; });
    return *(after - 1);
}

// Works as StartFor does, but by column. The column must not be negative, or no checkpoint would
// lie at or before it.
TEditorLines::TCheckpoint TEditorLines::StartForColumn(std::size_t line,
                                                       std::int64_t column) const {
    const TColumnIndex* index = IndexOf(line);
    if (!index)
        return {0, 0};
    auto after =
        std::upper_bound(index->Points.begin(), index->Points.end(), column,
                         [](std::int64_t c, const TCheckpoint& p) { return c < p.Column; });
    return *(after - 1);
}

std::int64_t TEditorLines::LineColumns(std::size_t line) const {
    if (const TColumnIndex* index = IndexOf(line))
        return index->Columns;
    return CountDisplayColumns(Line(line));
}

std::int64_t TEditorLines::MaxColumns() const {
    // Resumes where the last call stopped, so after an append only the new lines are measured.
    for (; FMaxColumnsLines < Count(); ++FMaxColumnsLines)
        FMaxColumns = std::max(FMaxColumns, LineColumns(FMaxColumnsLines));
    return FMaxColumns;
}

namespace {

// Walks the line's characters from a checkpoint to the first one for which stop(next byte,
// column, width) holds; returns where that character starts, or the line's end.
template <typename TStop>
TEditorLines::TColumnHit WalkFrom(std::string_view text, std::size_t pos, std::int64_t column,
                                  TStop stop) {
    while (pos < text.size()) {
        std::size_t next = pos;
        const std::int64_t width = StepChar(text, next, column);
        if (stop(next, column, width))
            return {pos, column};
        column += width;
        pos = next;
    }
    return {pos, column};
}

} // namespace

// Stops at the character whose end lies past the byte, so a byte in the middle of a character
// gives the column where that character starts.
std::int64_t TEditorLines::ColumnOfByte(std::size_t line, std::size_t byte) const {
    const TCheckpoint start = StartFor(line, byte);
    return WalkFrom(Line(line), start.Byte, start.Column,
                    [byte](std::size_t next, std::int64_t, std::int64_t) { return next > byte; })
        .Column;
}

// Stops at the first character that reaches past the column. For a character two cells wide at
// column 4, both 4 and 5 give column 4.
TEditorLines::TColumnHit TEditorLines::CharAtColumn(std::size_t line, std::int64_t column) const {
    const TCheckpoint start = StartForColumn(line, column);
    return WalkFrom(
        Line(line), start.Byte, start.Column,
        [column](std::size_t, std::int64_t at, std::int64_t width) { return at + width > column; });
}

std::size_t TEditorLines::MemoryBytes() const {
    std::size_t bytes = FBytes.capacity() + FStarts.capacity() * sizeof(std::size_t);
    for (const auto& [line, index] : FColumnIndex)
        bytes += index.Points.capacity() * sizeof(TCheckpoint) + sizeof(index) + sizeof(line);
    return bytes;
}

void TEditorLines::Changed() {
    const auto handlers = FLineCountHandlers; // a handler may add or remove handlers
    for (const auto& entry : handlers)
        entry.Handler();
}

void TEditorLines::AddLineCountHandler(THandlerOwner owner, TLineCountHandler handler) {
    FLineCountHandlers.push_back({owner, std::move(handler)});
}

void TEditorLines::AddBufferReplacedHandler(THandlerOwner owner, TBufferReplacedHandler handler) {
    FBufferReplacedHandlers.push_back({owner, std::move(handler)});
}

void TEditorLines::RemoveHandlers(THandlerOwner owner) {
    std::erase_if(FLineCountHandlers, [owner](const auto& e) { return e.Owner == owner; });
    std::erase_if(FBufferReplacedHandlers, [owner](const auto& e) { return e.Owner == owner; });
}

// Works on a copy, as Changed does, so handlers may remove themselves while the loop runs.
void TEditorLines::NotifyBufferReplaced() {
    const auto handlers = FBufferReplacedHandlers;
    for (const auto& entry : handlers)
        entry.Handler(*this);
}
