/*
 * Converts between byte offsets and display columns within a line, and runs the handlers told of
 * changes to the lines. Both conversions walk the line character by character; a long line is
 * entered at a cached checkpoint instead of byte 0. The cache is keyed by line number and filled
 * from const methods on first use, so code that changes a line's text or how it is shown has to
 * drop the index concerned. Handlers are registered under an owner and removed by it.
 */
#include "doc/ULineSource.h"

#include "doc/UDisplayColumns.h"
#include "text/UEscapeSequences.h"

#include <algorithm>

namespace {

// Lines longer than this get an index of checkpoints, one every IndexStep bytes, so that a
// column deep inside a line of many MiB is found by a short walk.
constexpr std::size_t IndexedLineBytes = 16 * 1024;
constexpr std::size_t IndexStep = 4 * 1024;

// Moves over one character, returning its columns; an escape sequence hidden is one
// character of no columns.
inline std::int64_t StepChar(std::string_view text, std::size_t& pos, std::int64_t column,
                             bool escapesHidden) {
    const auto b = static_cast<unsigned char>(text[pos]);
    // ASCII other than tab and the escape byte takes one byte and one column, and skips the
    // decoder. A tab has to go the long way because its width depends on the column it starts at.
    if (b < 0x80 && b != '\t' && b != EscapeByte) {
        ++pos;
        return 1;
    }
    if (escapesHidden && b == EscapeByte) {
        // A length of 0 means that no whole sequence was recognised here, and the byte is then
        // decoded like any other character.
        if (const std::size_t hidden = EscapeSequenceLength(text, pos)) {
            pos += hidden;
            return 0;
        }
    }
    const TDisplayChar ch = DecodeDisplayChar(text, pos);
    pos += ch.ByteLength;
    return DisplayColumns(ch, column);
}

// Walks the line's characters from a checkpoint to the first one for which stop(next byte,
// column, width) holds; returns where that character starts, or the line's end.
template <typename TStop>
TLineSource::TColumnHit WalkFrom(std::string_view text, std::size_t pos, std::int64_t column,
                                 bool escapesHidden, TStop stop) {
    while (pos < text.size()) {
        // Steps a copy, so that the hit reports where the character starts and not where it ends.
        std::size_t next = pos;
        const std::int64_t width = StepChar(text, next, column, escapesHidden);
        if (stop(next, column, width))
            return {pos, column};
        column += width;
        pos = next;
    }
    return {pos, column};
}

} // namespace

TLineSource::~TLineSource() = default;

void TLineSource::Trim(std::size_t, std::size_t) const {}

std::uint64_t TLineSource::TextBytes(std::size_t first, std::size_t last) const {
    std::uint64_t bytes = 0;
    for (std::size_t line = first; line <= last && line < Count(); ++line)
        bytes += Line(line).size();
    return bytes;
}

// Gives null for a line under IndexedLineBytes, which is walked from its start. The pointer leads
// into the cache and is good only until that line's index is forgotten.
const TLineSource::TColumnIndex* TLineSource::IndexOf(std::size_t line) const {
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
        // A checkpoint has to fall on the start of a character, so it is set at the first one at
        // or past the mark. A three-byte character at bytes 4095 to 4097 puts the second
        // checkpoint at 4098 and the next mark at 8194.
        if (pos >= nextMark) {
            index.Points.push_back({pos, column});
            nextMark = pos + IndexStep;
        }
        column += StepChar(text, pos, column, FEscapesHidden);
    }
    index.Columns = column;
    return &FColumnIndex.emplace(line, std::move(index)).first->second;
}

TLineSource::TCheckpoint TLineSource::StartFor(std::size_t line, std::size_t byte) const {
    const TColumnIndex* index = IndexOf(line);
    if (!index)
        return {0, 0};
    auto after = std::upper_bound(index->Points.begin(), index->Points.end(), byte,
                                  [](std::size_t b, const TCheckpoint& p) { return b < p.Byte; });
    // The first checkpoint is at byte 0, so there is one before `after` for whatever byte is
    // asked. With checkpoints at 0, 4096 and 8192, byte 5000 starts from 4096.
    return *(after - 1);
}

TLineSource::TCheckpoint TLineSource::StartForColumn(std::size_t line, std::int64_t column) const {
    const TColumnIndex* index = IndexOf(line);
    if (!index)
        return {0, 0};
    auto after =
        std::upper_bound(index->Points.begin(), index->Points.end(), column,
                         [](std::int64_t c, const TCheckpoint& p) { return c < p.Column; });
    // Of several checkpoints at the same column the last is taken; the characters skipped between
    // them have no width and could not be the answer.
    return *(after - 1);
}

std::int64_t TLineSource::LineColumns(std::size_t line) const {
    if (const TColumnIndex* index = IndexOf(line))
        return index->Columns;
    if (!FEscapesHidden)
        return CountDisplayColumns(Line(line));
    const std::string_view text = Line(line);
    std::int64_t column = 0;
    for (std::size_t pos = 0; pos < text.size();)
        column += StepChar(text, pos, column, true);
    return column;
}

std::int64_t TLineSource::ColumnOfByte(std::size_t line, std::size_t byte) const {
    const TCheckpoint start = StartFor(line, byte);
    // Stops at the character that contains the byte, so a byte in the middle of a multi-byte
    // character gives the column where that character starts. A byte past the end gives the width
    // of the line.
    return WalkFrom(Line(line), start.Byte, start.Column, FEscapesHidden,
                    [byte](std::size_t next, std::int64_t, std::int64_t) { return next > byte; })
        .Column;
}

TLineSource::TColumnHit TLineSource::CharAtColumn(std::size_t line, std::int64_t column) const {
    const TCheckpoint start = StartForColumn(line, column);
    // Finds the character that covers the column: for a tab over columns 2 to 7, column 5 gives
    // the tab's byte and column 2. Characters without width are passed over, and a column past the
    // end gives the line's end.
    return WalkFrom(
        Line(line), start.Byte, start.Column, FEscapesHidden,
        [column](std::size_t, std::int64_t at, std::int64_t width) { return at + width > column; });
}

void TLineSource::SetEscapesHidden(bool hidden) {
    if (hidden == FEscapesHidden)
        return;
    FEscapesHidden = hidden;
    // The cached columns were counted with the old setting and would place characters wrongly.
    ForgetColumnIndexes();
}

void TLineSource::ForgetColumnIndexes() const {
    FColumnIndex.clear();
}

void TLineSource::ForgetColumnIndex(std::size_t line) const {
    FColumnIndex.erase(line);
}

std::size_t TLineSource::ColumnIndexBytes() const {
    std::size_t bytes = 0;
    for (const auto& [line, index] : FColumnIndex)
        bytes += index.Points.capacity() * sizeof(TCheckpoint) + sizeof(index) + sizeof(line);
    return bytes;
}

void TLineSource::ChangedFrom(std::size_t first) {
    // Set before the handlers run, so that they can see where the change begins.
    FFirstChangedLine = first;
    const auto handlers = FLineCountHandlers; // a handler may add or remove handlers
    for (const auto& entry : handlers)
        entry.Handler();
}

void TLineSource::AddLineCountHandler(THandlerOwner owner, TLineCountHandler handler) {
    FLineCountHandlers.push_back({owner, std::move(handler)});
}

void TLineSource::AddBufferReplacedHandler(THandlerOwner owner, TBufferReplacedHandler handler) {
    FBufferReplacedHandlers.push_back({owner, std::move(handler)});
}

// A handler removed while a notification is running is still called in that run, which goes
// through a copy of the list.
void TLineSource::RemoveHandlers(THandlerOwner owner) {
    std::erase_if(FLineCountHandlers, [owner](const auto& e) { return e.Owner == owner; });
    std::erase_if(FBufferReplacedHandlers, [owner](const auto& e) { return e.Owner == owner; });
}

void TLineSource::NotifyBufferReplaced() {
    const auto handlers = FBufferReplacedHandlers;
    for (const auto& entry : handlers)
        entry.Handler(*this);
}
