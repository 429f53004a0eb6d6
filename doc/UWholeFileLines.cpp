#include "doc/UWholeFileLines.h"

#include "doc/UDisplayColumns.h"
#include "text/UBlockTextReader.h"
#include "text/ULineRule.h"
#include "text/UTextFile.h"

#include <algorithm>

namespace {

// Bytes of the file that make up the line's terminator, from the line's last bytes.
std::size_t TerminatorBytes(std::string_view tail, TTextEncoding encoding) {
    const bool utf16 = encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
    if (!utf16) {
        if (tail.ends_with("\r\n"))
            return 2;
        return tail.ends_with('\n') || tail.ends_with('\r') ? 1 : 0;
    }
    auto unitAt = [&](std::size_t fromEnd) -> char16_t {
        if (tail.size() < fromEnd)
            return 0;
        const auto a = static_cast<unsigned char>(tail[tail.size() - fromEnd]);
        const auto b = static_cast<unsigned char>(tail[tail.size() - fromEnd + 1]);
        return static_cast<char16_t>(encoding == TTextEncoding::Utf16LE ? a | b << 8 : a << 8 | b);
    };
    if (unitAt(2) == u'\n')
        return unitAt(4) == u'\r' ? 4 : 2;
    return unitAt(2) == u'\r' ? 2 : 0;
}

// The longest head of UTF-8 text of at most size bytes that ends at a character.
std::size_t CharacterCut(std::string_view text, std::size_t size) {
    if (size >= text.size())
        return text.size();
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return size;
}

} // namespace

TLineStarts::TRunPlace TLineStarts::RunAround(std::int64_t line) const {
    const std::int64_t first = (line - 1) / RunLines * RunLines + 1;
    const std::int64_t count = std::min(RunLines, LineCount() - first + 1);
    return {first, count, LineStartOffset(first), LineStartOffset(first + count)};
}

std::string_view TLineStarts::BytesAtHand(std::int64_t, std::int64_t) const {
    return {};
}

TIndexLineStarts::TIndexLineStarts(std::shared_ptr<const TLineIndex> index)
    : FIndex(std::move(index)) {}

void TIndexLineStarts::SetIndex(std::shared_ptr<const TLineIndex> index) {
    FIndex = std::move(index);
}

std::int64_t TIndexLineStarts::LineCount() const {
    if (!FIndex)
        return 0;
    // The last line of a part still being indexed may go on past it.
    return FIndex->Complete() ? FIndex->LineCount()
                              : std::max<std::int64_t>(0, FIndex->LineCount() - 1);
}

std::int64_t TIndexLineStarts::LineStartOffset(std::int64_t line) const {
    if (!FIndex)
        return 0;
    if (line == LineCount() + 1 && FIndex->Complete())
        return FIndex->FileSize();
    return FIndex->LineStartOffset(line);
}

TLineStarts::TRunPlace TIndexLineStarts::RunAround(std::int64_t line) const {
    const auto& checkpoints = FIndex->Checkpoints();
    auto next = std::upper_bound(
        checkpoints.begin(), checkpoints.end(), line,
        [](std::int64_t l, const TLineIndex::TCheckpoint& c) { return l < c.Line; });
    const TLineIndex::TCheckpoint& start = *std::prev(next);
    const std::int64_t end = LineCount() + 1;
    if (next != checkpoints.end() && next->Line <= end)
        return {start.Line, next->Line - start.Line, start.Offset, next->Offset};
    return {start.Line, end - start.Line, start.Offset, LineStartOffset(end)};
}

std::string_view TIndexLineStarts::BytesAtHand(std::int64_t offset, std::int64_t count) const {
    if (!FIndex || count <= 0)
        return {};
    const std::string_view read = FIndex->BytesRead();
    const std::int64_t from = offset - FIndex->BytesReadOffset();
    if (from < 0 || from + count > static_cast<std::int64_t>(read.size()))
        return {};
    return read.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
}

TWholeFileLines::TWholeFileLines(const std::string& fileName, const TLineStarts& starts)
    : FFileName(fileName), FStarts(starts) {
    const std::string bom = DetectBom(fileName);
    FEncoding = EncodingFromName(DetectEncodingName(fileName));
    FBomLength = BomLength(bom);
    OpenFile();
    FCount = std::max<std::int64_t>(0, FStarts.LineCount());
}

TWholeFileLines::~TWholeFileLines() = default;

void TWholeFileLines::OpenFile() {
    FFile = std::make_unique<TReadOnlyFile>(FFileName);
}

std::string_view TWholeFileLines::Line(std::size_t index) const {
    if (index >= Count())
        return {};
    TRuns::iterator found;
    try {
        found = RunFor(index);
    } catch (const EFileError& error) {
        if (!FReadFailing && FReadErrorHandler)
            FReadErrorHandler(error.what());
        FReadFailing = true;
        return {};
    }
    FReadFailing = false;
    const auto& [first, run] = *found;
    const std::size_t i = index - first;
    const std::uint32_t begin = i == 0 ? 0 : run.Ends[i - 1];
    return std::string_view(run.Text).substr(begin, run.Ends[i] - begin);
}

void TWholeFileLines::SetReadErrorHandler(std::function<void(const std::string& message)> handler) {
    FReadErrorHandler = std::move(handler);
}

TWholeFileLines::TRuns::iterator TWholeFileLines::RunFor(std::size_t index) const {
    // Runs are keyed by their first line: the one at or before index may hold it.
    auto after = FRuns.upper_bound(index);
    if (after != FRuns.begin()) {
        auto found = std::prev(after);
        if (index < found->first + found->second.Lines)
            return found;
    }
    const auto line = static_cast<std::int64_t>(index) + 1;
    TLineStarts::TRunPlace place = FStarts.RunAround(line);
    if (after != FRuns.begin()) {
        // The lines of a run held that ends inside this one (read before the file grew) stay;
        // only those after it are read.
        const auto& [heldFirst, held] = *std::prev(after);
        const auto next = static_cast<std::int64_t>(heldFirst + held.Lines) + 1;
        if (held.EndAfterLineFeed >= 0 && next > place.First && next <= line) {
            place.Count -= next - place.First;
            place.First = next;
            place.Begin = held.EndAfterLineFeed;
        }
    }
    if (place.End - place.Begin > RunReadLimit) {
        // A long line in the run: read the line alone, only as far as it is shown.
        place = {line, 1, FStarts.LineStartOffset(line), FStarts.LineStartOffset(line + 1)};
        if (place.End - place.Begin > RunReadLimit)
            return Keep(index, ReadLongLine(index));
    }
    return Keep(static_cast<std::size_t>(place.First - 1), ReadRun(place));
}

std::string TWholeFileLines::ReadBytes(std::int64_t offset, std::int64_t count) const {
    // The lines a followed file appended were read by the index as it went on over them.
    if (const std::string_view atHand = FStarts.BytesAtHand(offset, count); !atHand.empty())
        return std::string(atHand);
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, count)), '\0');
    if (!bytes.empty() && offset + count > FFile->Size())
        throw EFileReadError(FFileName + ": the file changed while it was read (it is shorter "
                                         "than its line index says)");
    if (!bytes.empty())
        FFile->ReadExactly(offset, bytes.data(), bytes.size());
    return bytes;
}

std::string TWholeFileLines::Decode(const std::string& bytes, std::int64_t offset) const {
    std::size_t skip = 0;
    if (offset == 0 && FBomLength > 0)
        skip = std::min(bytes.size(), static_cast<std::size_t>(FBomLength));
    std::string text;
    TTextDecoder decoder(FEncoding);
    decoder.Decode(bytes.data() + skip, bytes.size() - skip, text, true);
    return text;
}

TWholeFileLines::TRun TWholeFileLines::ReadRun(const TLineStarts::TRunPlace& place) const {
    const auto count = static_cast<std::size_t>(place.Count);
    const std::string text = Decode(ReadBytes(place.Begin, place.End - place.Begin), place.Begin);
    TRun run;
    run.Lines = count;
    run.Text.reserve(text.size());
    run.Ends.reserve(count);
    ForEachLine(text, [&](std::string_view line) {
        if (run.Ends.size() == count)
            return; // the index knows best where lines end
        run.Text.append(line);
        run.Ends.push_back(static_cast<std::uint32_t>(run.Text.size()));
    });
    while (run.Ends.size() < count) // empty lines at the end of the run
        run.Ends.push_back(static_cast<std::uint32_t>(run.Text.size()));
    if (text.ends_with('\n'))
        run.EndAfterLineFeed = place.End;
    return run;
}

TWholeFileLines::TRun TWholeFileLines::ReadLongLine(std::size_t index) const {
    const auto line = static_cast<std::int64_t>(index) + 1;
    const std::int64_t begin = FStarts.LineStartOffset(line);
    const std::int64_t end = FStarts.LineStartOffset(line + 1);
    const std::int64_t tailSize = std::min<std::int64_t>(4, end - begin);
    const auto terminator =
        static_cast<std::int64_t>(TerminatorBytes(ReadBytes(end - tailSize, tailSize), FEncoding));
    const std::int64_t lineBytes = end - begin - terminator;
    // Enough bytes for MaxLineLength bytes of UTF-8 and the character it may cut.
    const std::int64_t unit =
        FEncoding == TTextEncoding::Utf16LE || FEncoding == TTextEncoding::Utf16BE ? 2 : 1;
    const std::int64_t readBytes = std::min<std::int64_t>(
        lineBytes, static_cast<std::int64_t>(TBlockTextReader::MaxLineLength) * unit + 4);
    std::string text = Decode(ReadBytes(begin, readBytes), begin);
    TRun run;
    run.Lines = 1;
    if (text.size() > TBlockTextReader::MaxLineLength) {
        const std::size_t kept = CharacterCut(text, TBlockTextReader::MaxLineLength);
        // Bytes of the file behind the kept text: in proportion for UTF-16, exact for UTF-8.
        const auto keptFileBytes =
            unit == 1 ? static_cast<std::int64_t>(kept)
                      : static_cast<std::int64_t>(static_cast<double>(readBytes) *
                                                  static_cast<double>(kept) /
                                                  static_cast<double>(text.size()));
        text.resize(kept);
        text += TBlockTextReader::LineCutMarker(lineBytes - keptFileBytes);
    }
    run.Text = std::move(text);
    run.Ends.push_back(static_cast<std::uint32_t>(run.Text.size()));
    return run;
}

TWholeFileLines::TRuns::iterator TWholeFileLines::Keep(std::size_t first, TRun run) const {
    // A run read whole replaces any single lines of it read before.
    const std::size_t end = first + run.Lines;
    for (auto at = FRuns.lower_bound(first); at != FRuns.end() && at->first < end;)
        Forget(at++);
    std::string_view text(run.Text);
    std::uint32_t begin = 0;
    for (const std::uint32_t lineEnd : run.Ends) {
        FMaxColumns =
            std::max(FMaxColumns, CountDisplayColumns(text.substr(begin, lineEnd - begin)));
        begin = lineEnd;
    }
    run.Text.shrink_to_fit(); // decoding grows text by doubling: hold only what is kept
    FHeldBytes += run.Bytes();
    return FRuns.emplace(first, std::move(run)).first;
}

void TWholeFileLines::Forget(TRuns::iterator at) const {
    for (std::size_t line = at->first; line < at->first + at->second.Lines; ++line)
        ForgetColumnIndex(line);
    FHeldBytes -= at->second.Bytes();
    FRuns.erase(at);
}

void TWholeFileLines::Trim(std::size_t first, std::size_t last) const {
    if (FHeldBytes <= CacheBudget)
        return;
    // Farthest from the lines kept first.
    std::vector<std::pair<std::size_t, std::size_t>> byDistance; // distance, first line
    for (const auto& [start, run] : FRuns) {
        const std::size_t runLast = start + run.Lines - 1;
        if (runLast >= first && start <= last)
            continue;
        byDistance.emplace_back(start > last ? start - last : first - runLast, start);
    }
    std::sort(byDistance.begin(), byDistance.end(), std::greater<>());
    for (const auto& [distance, start] : byDistance) {
        if (FHeldBytes <= CacheBudget)
            break;
        Forget(FRuns.find(start));
    }
}

std::uint64_t TWholeFileLines::TextBytes(std::size_t first, std::size_t last) const {
    if (first >= Count() || last < first)
        return 0;
    last = std::min(last, Count() - 1);
    return static_cast<std::uint64_t>(
        FStarts.LineStartOffset(static_cast<std::int64_t>(last) + 2) -
        FStarts.LineStartOffset(static_cast<std::int64_t>(first) + 1));
}

void TWholeFileLines::ForgetAll() {
    FRuns.clear();
    FHeldBytes = 0;
    FMaxColumns = 0;
    ForgetColumnIndexes();
}

void TWholeFileLines::ReadIn(const std::string& encodingName) {
    FEncoding = EncodingFromName(encodingName);
    Refresh(true);
}

void TWholeFileLines::Refresh(bool forgetAll) {
    const std::int64_t count = std::max<std::int64_t>(0, FStarts.LineCount());
    if (forgetAll || count < FCount) {
        ForgetAll();
        OpenFile();
    } else if (count > FCount) {
        // The last run read may have stopped at the old count, in a last line that goes on:
        // then it is read again when asked.
        if (!FRuns.empty()) {
            auto last = std::prev(FRuns.end());
            if (last->first + last->second.Lines >= static_cast<std::size_t>(FCount) &&
                last->second.EndAfterLineFeed < 0)
                Forget(last);
        }
        if (FStarts.LineStartOffset(count + 1) > FFile->Size())
            OpenFile(); // the file grew past the size taken when it was opened
    } else {
        return;
    }
    // Grown: the old last line may go on in the bytes appended, the lines before it stay.
    const auto firstChanged = forgetAll || count < FCount
                                  ? std::size_t{0}
                                  : static_cast<std::size_t>(std::max<std::int64_t>(0, FCount - 1));
    FCount = count;
    ChangedFrom(firstChanged);
}
