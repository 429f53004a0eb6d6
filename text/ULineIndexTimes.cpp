#include "text/ULineIndexTimes.h"

#include "text/UTextDecoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The bytes of a line's text up to its first CR or LF unit, within size bytes.
std::size_t TextLength(const char* bytes, std::size_t size, TLineUnit unit) {
    if (unit == TLineUnit::Byte) {
        const void* lineFeed = std::memchr(bytes, '\n', size);
        if (lineFeed != nullptr)
            size = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes);
        const void* carriageReturn = std::memchr(bytes, '\r', size);
        return carriageReturn != nullptr
                   ? static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - bytes)
                   : size;
    }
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
    const std::int64_t wanted =
        std::min(static_cast<std::int64_t>(LineHeadUnits) * step, FTextEnd - start);
    const char* bytes = nullptr;
    if (FPage != nullptr && start >= FPageOffset && start + wanted <= FPageEnd) {
        bytes = FPage + (start - FPageOffset);
    } else {
        FHead.resize(static_cast<std::size_t>(std::max<std::int64_t>(wanted, 0)));
        FFile.ReadExactly(start, FHead.data(), FHead.size());
        bytes = FHead.data();
    }
    const std::size_t length =
        TextLength(bytes, static_cast<std::size_t>(std::max<std::int64_t>(wanted, 0)), FUnit);
    TCountedLine counted;
    counted.Line = line;
    if (FUnit == TLineUnit::Byte) {
        const std::string_view text(bytes, length);
        counted.Time = FParser.TimeOfLine(text);
        counted.Level = LevelOfLine(text);
    } else {
        const std::string text = DecodeText(std::string(bytes, length),
                                            FUnit == TLineUnit::Utf16LE ? TTextEncoding::Utf16LE
                                                                        : TTextEncoding::Utf16BE);
        counted.Time = FParser.TimeOfLine(text);
        counted.Level = LevelOfLine(text);
    }
    if (Last)
        Count(*Last);
    Last = counted;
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
