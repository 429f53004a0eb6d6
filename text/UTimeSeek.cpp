#include "text/UTimeSeek.h"

#include "text/ULineIndex.h"
#include "text/UReadControl.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"
#include "text/UTimeInput.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Reads the lines of a file from any offset as their start offsets and the first bytes of
// their text (decoded to UTF-8, at most TimeSearchBytes of the file's units), in pieces of
// its own size, holding one piece at a time.
class TLineHeadReader {
public:
    TLineHeadReader(const TReadOnlyFile& file, TLineUnit unit, std::size_t pieceBytes)
        : FFile(file), FUnit(unit), FUnitSize(static_cast<std::int64_t>(LineUnitSize(unit))),
          FPieceBytes(pieceBytes) {
        FTextEnd = file.Size() - (FUnitSize == 2 ? file.Size() % 2 : 0);
    }

    std::int64_t BytesRead() const { return FBytesRead; }
    std::int64_t TextEnd() const { return FTextEnd; }
    // Reads stop at offset end (a line that goes on past it is handed out as far as read, its
    // head whole when it starts TimeSearchBytes units before), so that a long line costs no
    // more than that; until the next call.
    void LimitTo(std::int64_t end) { FLimit = end; }
    // Whether the reads reached the end of the file (not only the limit).
    bool AtEnd() const { return FPos >= FTextEnd; }

    // Moves to the first line start at or after offset.
    void SeekAtOrAfter(std::int64_t offset) {
        if (offset <= 0) {
            FPos = 0;
            return;
        }
        std::int64_t at = offset + (offset % FUnitSize);
        if (at >= FTextEnd) {
            FPos = FTextEnd;
            return;
        }
        const std::int64_t before = at - FUnitSize;
        if (IsLf(before)) {
            FPos = at;
            return;
        }
        if (IsCr(before)) {
            FPos = (at < FTextEnd && IsLf(at)) ? at + FUnitSize : at;
            return;
        }
        FPos = at;
        SkipLine(nullptr);
    }

    // The next line: its start and the head of its text; false when no line is left.
    bool Next(std::int64_t* lineStart, std::string* head) {
        if (FPos >= End())
            return false;
        *lineStart = FPos;
        SkipLine(head);
        return true;
    }

private:
    // Moves past the end of the line at FPos, keeping its first units in head (if any).
    void SkipLine(std::string* head) {
        const std::int64_t start = FPos;
        const std::int64_t headEnd = start + static_cast<std::int64_t>(TimeSearchBytes) * FUnitSize;
        std::string raw;
        while (FPos < End()) {
            Ensure(FPos);
            // The whole units of the piece from FPos on, searched for a line end in one go.
            const std::int64_t pieceEnd =
                std::min(FPieceStart + (FPieceLength - (FPieceLength % FUnitSize)), End());
            const char* const base = FPiece.data() - FPieceStart;
            std::int64_t at = FPos;
            if (FUnit == TLineUnit::Byte) {
                while (at < pieceEnd && base[at] != '\n' && base[at] != '\r')
                    ++at;
            } else {
                while (at < pieceEnd && !IsLineFeedUnit(base + at, FUnit) &&
                       !IsCarriageReturnUnit(base + at, FUnit))
                    at += FUnitSize;
            }
            if (head && FPos < headEnd)
                raw.append(base + FPos, static_cast<std::size_t>(std::min(at, headEnd) - FPos));
            if (at == pieceEnd) {
                FPos = pieceEnd;
                continue;
            }
            const bool carriageReturn = IsCarriageReturnUnit(base + at, FUnit);
            FPos = at + FUnitSize;
            if (carriageReturn && FPos < FTextEnd && IsLf(FPos))
                FPos += FUnitSize;
            break;
        }
        if (!head)
            return;
        if (start == 0)
            raw.erase(0, static_cast<std::size_t>(BomLength(BomOfHead(raw))));
        if (FUnit == TLineUnit::Byte)
            *head = std::move(raw);
        else
            *head = DecodeText(raw, FUnit == TLineUnit::Utf16LE ? TTextEncoding::Utf16LE
                                                                : TTextEncoding::Utf16BE);
    }

    // Where reading stops: the end of the text, or the limit before it (on a unit's start).
    std::int64_t End() const { return std::min(FTextEnd, FLimit + (FLimit % FUnitSize)); }

    bool IsLf(std::int64_t at) {
        Ensure(at);
        return IsLineFeedUnit(FPiece.data() + (at - FPieceStart), FUnit);
    }
    bool IsCr(std::int64_t at) {
        Ensure(at);
        return IsCarriageReturnUnit(FPiece.data() + (at - FPieceStart), FUnit);
    }

    // Makes the unit at offset (below FTextEnd) be in the piece.
    void Ensure(std::int64_t at) {
        if (at >= FPieceStart && at + FUnitSize <= FPieceStart + FPieceLength)
            return;
        FPieceStart = at;
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(FPieceBytes), FTextEnd - at));
        FPiece.resize(want);
        FPieceLength = static_cast<std::int64_t>(FFile.ReadAt(at, FPiece.data(), want));
        FBytesRead += FPieceLength;
        if (FPieceLength < FUnitSize)
            throw EFileReadError("The file " + QuotedFileName(FFile.FileName()) +
                                 " changed while it was read");
    }

    const TReadOnlyFile& FFile;
    TLineUnit FUnit;
    std::int64_t FUnitSize;
    std::size_t FPieceBytes;
    std::int64_t FTextEnd = 0;
    std::int64_t FLimit = std::numeric_limits<std::int64_t>::max() - 1;
    std::int64_t FPos = 0;
    std::string FPiece;
    std::int64_t FPieceStart = 0;
    std::int64_t FPieceLength = 0;
    std::int64_t FBytesRead = 0;
};

TLineUnit UnitOfFile(const std::string& fileName) {
    return LineUnitOfEncoding(DetectEncodingName(fileName));
}

void StopWhenCancelled(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw EReadCancelled();
}

// A line with a time of its own, as read.
struct TTimedLine {
    std::int64_t Offset = -1;
    std::int64_t Time = 0;
};

} // namespace

TLineTimeParser TimeFormatOfFile(const std::string& fileName) {
    const TReadOnlyFile file(fileName);
    return TimeFormatOfFile(file, UnitOfFile(fileName));
}

TLineTimeParser TimeFormatOfFile(const TReadOnlyFile& file, TLineUnit unit,
                                 std::int64_t* modifiedMs) {
    TLineHeadReader reader(file, unit, TimeSampleBytes);
    reader.LimitTo(static_cast<std::int64_t>(TimeSampleBytes));
    std::vector<std::string> heads;
    std::int64_t start = 0;
    std::string head;
    while (heads.size() < TimeSampleLines && reader.Next(&start, &head) &&
           start < static_cast<std::int64_t>(TimeSampleBytes))
        heads.push_back(head);
    const std::vector<std::string_view> lines(heads.begin(), heads.end());
    const TFileStamp stamp = file.Stamp();
    const std::int64_t modified = stamp.ModifiedNs >= 0 ? stamp.ModifiedNs / 1'000'000 : 0;
    if (modifiedMs)
        *modifiedMs = modified;
    return TLineTimeParser::Recognise(lines, modified);
}

std::optional<std::int64_t> FirstTimeOfFile(const std::string& fileName,
                                            const TLineTimeParser& parser, std::int64_t maxBytes) {
    const TReadOnlyFile file(fileName);
    TLineHeadReader reader(file, UnitOfFile(fileName), ProbePieceBytes);
    reader.LimitTo(maxBytes);
    std::int64_t start = 0;
    std::string head;
    while (reader.Next(&start, &head))
        if (const std::optional<std::int64_t> time = parser.TimeOfLine(head))
            return time;
    return std::nullopt;
}

std::optional<std::int64_t> LastTimeOfFile(const std::string& fileName,
                                           const TLineTimeParser& parser, std::int64_t maxBytes) {
    const TReadOnlyFile file(fileName);
    TLineHeadReader reader(file, UnitOfFile(fileName), ProbePieceBytes);
    // Back from the end a piece at a time: the last timed line whose start lies in a piece.
    std::int64_t pieceEnd = reader.TextEnd();
    std::int64_t piece = static_cast<std::int64_t>(ProbePieceBytes);
    while (pieceEnd > 0 && reader.BytesRead() <= maxBytes) {
        const std::int64_t pieceStart = std::max<std::int64_t>(0, pieceEnd - piece);
        // Lines that start in the piece, as far as their heads.
        reader.LimitTo(pieceEnd + 2 * static_cast<std::int64_t>(TimeSearchBytes));
        reader.SeekAtOrAfter(pieceStart);
        std::optional<std::int64_t> last;
        std::int64_t start = 0;
        std::string head;
        while (reader.Next(&start, &head) && start < pieceEnd)
            if (const std::optional<std::int64_t> time = parser.TimeOfLine(head))
                last = time;
        if (last)
            return last;
        pieceEnd = pieceStart;
        piece *= 2;
    }
    return std::nullopt;
}

TTimeSeekResult ScanForLineAtTime(const std::string& fileName, const TLineTimeParser& parser,
                                  std::int64_t target, const std::atomic<bool>* cancel) {
    const TReadOnlyFile file(fileName);
    file.AdviseSequential();
    TLineHeadReader reader(file, UnitOfFile(fileName), std::size_t{1} << 20);
    TTimeSeekResult result;
    std::optional<std::int64_t> previous;
    std::int64_t start = 0;
    std::int64_t line = 0;
    std::string head;
    std::int64_t checkedAt = 0;
    while (reader.Next(&start, &head)) {
        ++line;
        if (reader.BytesRead() - checkedAt >= (std::int64_t{1} << 20)) {
            StopWhenCancelled(cancel);
            checkedAt = reader.BytesRead();
        }
        const std::optional<std::int64_t> time = parser.TimeOfLine(head);
        if (!time)
            continue;
        if (previous && *time < *previous)
            result.TimesGoBack = true;
        previous = time;
        if (!result.Found && *time >= target) {
            result.Found = true;
            result.Offset = start;
            result.Time = *time;
            result.Line = line;
        }
    }
    result.ReadFromStart = true;
    result.BytesRead = reader.BytesRead();
    return result;
}

namespace {

// The bisection over one open file.
class TTimeBisection {
public:
    TTimeBisection(const TReadOnlyFile& file, TLineUnit unit, const TLineTimeParser& parser)
        : FReader(file, unit, ProbePieceBytes), FParser(parser) {}

    std::int64_t BytesRead() const { return FReader.BytesRead(); }
    std::int64_t Size() const { return FReader.TextEnd(); }
    bool TimesGoBack() const {
        std::vector<TTimedLine> seen = FSeen;
        std::sort(seen.begin(), seen.end(),
                  [](const TTimedLine& a, const TTimedLine& b) { return a.Offset < b.Offset; });
        for (std::size_t i = 1; i < seen.size(); ++i)
            if (seen[i].Time < seen[i - 1].Time)
                return true;
        return false;
    }

    // The first line with a time at or after offset's next line start; Offset -1 when the file
    // ends first, nothing when ProbeBytes were read without one.
    std::optional<TTimedLine> Probe(std::int64_t offset) {
        return FirstTimedLine(offset, offset + ProbeBytes,
                              std::numeric_limits<std::int64_t>::min());
    }

    // From offset's next line start on, the first line whose time is at or after target,
    // every timed line read kept; Offset -1 when the file ends first.
    std::optional<TTimedLine> ReadTo(std::int64_t offset, std::int64_t target) {
        return FirstTimedLine(offset, std::numeric_limits<std::int64_t>::max() - 1, target);
    }

private:
    // From offset's next line start, reading up to limit, the first line whose time is at or
    // after target, every timed line read kept; Offset -1 when the file ends first, nothing
    // when the limit came first.
    std::optional<TTimedLine> FirstTimedLine(std::int64_t offset, std::int64_t limit,
                                             std::int64_t target) {
        FReader.LimitTo(limit);
        FReader.SeekAtOrAfter(offset);
        std::int64_t start = 0;
        std::string head;
        while (FReader.Next(&start, &head)) {
            if (const std::optional<std::int64_t> time = FParser.TimeOfLine(head)) {
                FSeen.push_back({start, *time});
                if (*time >= target)
                    return TTimedLine{start, *time};
            }
        }
        if (!FReader.AtEnd())
            return std::nullopt;
        return TTimedLine{};
    }

    TLineHeadReader FReader;
    TLineTimeParser FParser;
    std::vector<TTimedLine> FSeen;
};

} // namespace

TTimeSeekResult FindLineAtTime(const std::string& fileName, const TLineTimeParser& parser,
                               std::int64_t target, const std::atomic<bool>* cancel) {
    std::int64_t bytesRead = 0;
    const auto fromStart = [&](bool timesGoBack) {
        TTimeSeekResult result = ScanForLineAtTime(fileName, parser, target, cancel);
        result.TimesGoBack = result.TimesGoBack || timesGoBack;
        result.BytesRead += bytesRead;
        return result;
    };
    if (parser.Format() == TTimeFormat::None)
        return TTimeSeekResult{};

    std::optional<TTimedLine> answer;
    {
        const TReadOnlyFile file(fileName);
        TTimeBisection bisection(file, UnitOfFile(fileName), parser);
        const std::int64_t size = bisection.Size();
        const auto finish = [&]() { bytesRead = bisection.BytesRead(); };
        // The spread probes, the first line's time among them.
        for (int i = 0; i < SpreadProbes; ++i) {
            if (!bisection.Probe(size / SpreadProbes * i)) {
                finish();
                return fromStart(false);
            }
        }
        StopWhenCancelled(cancel);
        // lo: a place whose probe is before target (or 0); hi: one whose probe is at or after
        // it (or the end).
        std::int64_t lo = 0;
        std::int64_t hi = size;
        const std::optional<TTimedLine> first = bisection.Probe(0);
        if (first && first->Offset >= 0 && first->Time >= target) {
            hi = 0;
        }
        while (hi - lo > FinalReadBytes) {
            const std::int64_t middle = lo + (hi - lo) / 2;
            const std::optional<TTimedLine> probe = bisection.Probe(middle);
            if (!probe) {
                finish();
                return fromStart(false);
            }
            if (probe->Offset < 0 || probe->Time >= target)
                hi = middle;
            else
                lo = middle;
        }
        answer = bisection.ReadTo(lo, target);
        finish();
        if (bisection.TimesGoBack())
            return fromStart(true);
    }
    TTimeSeekResult result;
    result.BytesRead = bytesRead;
    if (answer && answer->Offset >= 0) {
        result.Found = true;
        result.Offset = answer->Offset;
        result.Time = answer->Time;
    }
    return result;
}

TTypedTimeSeek FindLineAtTypedTime(const std::string& fileName, const TTimeInput& input,
                                   std::optional<std::int64_t> reference,
                                   const std::atomic<bool>* cancel) {
    TTypedTimeSeek seek;
    const TLineTimeParser parser = TimeFormatOfFile(fileName);
    if (parser.Format() == TTimeFormat::None) {
        seek.Problem = "No time was found in the first lines of the file.";
        return seek;
    }
    std::optional<std::int64_t> lastTime;
    if (input.Kind == TTimeInput::TKind::BackFromEnd)
        lastTime = LastTimeOfFile(fileName, parser);
    if (input.Kind == TTimeInput::TKind::TimeOfDay && !reference && !parser.IsTimeOfDay())
        reference = FirstTimeOfFile(fileName, parser);
    const std::optional<std::int64_t> target =
        ResolveTimeInput(input, parser.IsTimeOfDay(), reference, lastTime);
    if (!target) {
        seek.Problem = input.Kind == TTimeInput::TKind::BackFromEnd
                           ? "No time was found at the end of the file."
                           : "No line with a date was found to take the date from.";
        return seek;
    }
    seek.Target = *target;
    seek.TimesOfDay = parser.IsTimeOfDay();
    seek.Result = FindLineAtTime(fileName, parser, *target, cancel);
    return seek;
}

std::int64_t LineNumberAtOffset(const std::string& fileName, const TLineIndex* index,
                                std::int64_t offset, const std::atomic<bool>* cancel) {
    if (index && offset < index->IndexedBytes()) {
        const std::int64_t line = index->LineOfOffset(offset);
        if (line > 0)
            return line;
    }
    TLineIndex::TCheckpoint from;
    if (index) {
        const std::vector<TLineIndex::TCheckpoint>& checkpoints = index->Checkpoints();
        const auto after =
            std::upper_bound(checkpoints.begin(), checkpoints.end(), offset,
                             [](std::int64_t at, const TLineIndex::TCheckpoint& point) {
                                 return at < point.Offset;
                             });
        if (after != checkpoints.begin())
            from = *(after - 1);
    }
    const TReadOnlyFile file(fileName);
    TLineHeadReader reader(file, UnitOfFile(fileName), std::size_t{1} << 20);
    reader.SeekAtOrAfter(from.Offset);
    std::int64_t line = from.Line;
    std::int64_t start = 0;
    std::string head;
    std::int64_t checkedAt = 0;
    while (reader.Next(&start, &head) && start < offset) {
        ++line;
        if (reader.BytesRead() - checkedAt >= (std::int64_t{1} << 20)) {
            StopWhenCancelled(cancel);
            checkedAt = reader.BytesRead();
        }
    }
    return line;
}
