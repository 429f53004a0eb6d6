#include "text/ULineIndexTimes.h"

#include "text/UTextDecoder.h"

#include <algorithm>
#include <string_view>

namespace {

// The bytes of a line's text of UTF-16 units up to its first CR or LF unit, within size bytes.
std::size_t Utf16TextLength(const char* bytes, std::size_t size, TLineUnit unit) {
    std::size_t at = 0;
    for (; at + 2 <= size; at += 2)
        if (IsLineFeedUnit(bytes + at, unit) || IsCarriageReturnUnit(bytes + at, unit))
            break;
    return at;
}

} // namespace

void CountLine(TTimeline& timeline, const TCountedLine& line) {
    if (line.Time)
        timeline.Add(*line.Time, line.Level, line.Line);
    else if (const std::optional<std::int64_t> above = timeline.LastTime())
        timeline.Add(*above, line.Level, line.Line);
}

void TSegmentTimes::CountLineAt(std::int64_t start, std::int64_t line) {
    const auto step = static_cast<std::int64_t>(LineUnitSize(FUnit));
    start = std::max(start, FTextStart); // line 1's text begins after its byte-order mark
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(
        std::min(static_cast<std::int64_t>(LineHeadUnits) * step, FTextEnd - start), 0));
    const char* bytes = nullptr;
    std::size_t readable = 0;
    if (FPage != nullptr && start >= FPageOffset &&
        start + static_cast<std::int64_t>(size) <= FPageEnd) {
        bytes = FPage + (start - FPageOffset);
        readable = static_cast<std::size_t>(FPageEnd - start);
    } else {
        FHead.resize(size);
        FFile.ReadExactly(start, FHead.data(), size);
        bytes = FHead.data();
        readable = size;
    }
    // The line held back is counted first, and the new one written in its place: a line
    // made apart and copied over was stored in parts and read back whole, which stalled.
    if (Last)
        Count(*Last);
    else
        Last.emplace();
    TCountedLine& counted = *Last;
    counted.Line = line;
    if (FUnit == TLineUnit::Byte) {
        const TLineHead head = ReadLineHead(bytes, size, readable);
        counted.Time = FTimes.TimeOfLine(std::string_view(bytes, head.TextBytes));
        counted.Level = head.Level;
    } else {
        const std::string text = DecodeText(std::string(bytes, Utf16TextLength(bytes, size, FUnit)),
                                            FUnit == TLineUnit::Utf16LE ? TTextEncoding::Utf16LE
                                                                        : TTextEncoding::Utf16BE);
        counted.Time = FTimes.TimeOfLine(text);
        counted.Level = LevelOfLine(text);
    }
}

void TSegmentTimes::Count(const TCountedLine& line) {
    if (line.Time || !Piece.Empty()) {
        CountLine(Piece, line);
        return;
    }
    ++Leading.Lines[static_cast<std::size_t>(line.Level)];
    if (Leading.FirstLine == 0)
        Leading.FirstLine = line.Line;
}

void TTimelineJoin::Join(const TSegmentTimes& segment, std::int64_t lineOffset) {
    if (!segment.Last)
        return; // no line starts in it
    if (FLast)
        CountLine(FJoined, *FLast);
    TTimeline::TBucket leading = segment.Leading;
    if (leading.FirstLine != 0) {
        leading.FirstLine += lineOffset;
        FJoined.AddAtLastTime(leading);
    }
    FJoined.Append(segment.Piece, lineOffset);
    FLast = *segment.Last;
    FLast->Line += lineOffset;
}

TTimeline TTimelineJoin::All() const {
    TTimeline all = FJoined;
    if (FLast)
        CountLine(all, *FLast);
    return all;
}
