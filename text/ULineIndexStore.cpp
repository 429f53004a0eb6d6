#include "text/ULineIndexStore.h"

#include "diag/ULog.h"
#include "diag/UUserFolder.h"
#include "text/UEncodingNames.h"
#include "text/UNonUtf8Scan.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char Magic[8] = {'Q', 'L', 'I', 'N', 'D', 'E', 'X', '\n'};
// Bounds of what a kept index may hold: anything beyond is not an index this program wrote.
constexpr std::uint32_t MaxTextLength = 1 << 16;
constexpr std::uint64_t MaxCheckpoints = std::uint64_t{1} << 32;
// The bytes of the times: whether counted, the format, the modification time, the timeline, and
// what the timeline to continue from is (none, the same, or its own bytes after it).
constexpr std::int64_t MaxTimesBytes =
    4 + 4 + 8 + 2 * (4 + static_cast<std::int64_t>(TTimeline::MaxSerializedBytes)) + 4;
static_assert(TTimeline::MaxSerializedBytes <= MaxTextLength);
enum class TContinueTimeline : std::uint32_t { None = 0, Same = 1, Own = 2 };

template <typename T> void Put(std::string& out, T value) {
    PutKeptField<T>(out, value);
}

// The line that starts where a continuing scan starts (TLineIndex::ContinueFrom): the one
// after the last at the end of the text, else the last line (line 1 in a file of no lines).
std::int64_t LineContinuedAt(std::int64_t offset, std::int64_t lineCount, std::int64_t textEnd) {
    return offset == textEnd ? lineCount + 1 : std::max<std::int64_t>(1, lineCount);
}

// Whether a name in the folder is that of a kept file of the store: a line index, or the seek
// index kept beside it for a compressed file.
// The times after the samples (see Serialize): a timeline whenever they were counted, and
// none else.
bool ParseTimes(TKeptFieldReader& in, TLineIndexStore::TParsed& parsed) {
    const auto counted = in.Get<std::uint32_t>();
    const auto format = in.Get<std::uint32_t>();
    parsed.TimeModified = in.Get<std::int64_t>();
    const std::string timeline = in.GetText();
    const auto kind = in.Get<std::uint32_t>();
    if (!in.Ok() || counted > 1 || format > static_cast<std::uint32_t>(TTimeFormat::TimeOfDay) ||
        kind > static_cast<std::uint32_t>(TContinueTimeline::Own))
        return false;
    parsed.TimesCounted = counted == 1;
    parsed.TimeFormat = static_cast<TTimeFormat>(format);
    if (!parsed.TimesCounted)
        return format == 0 && parsed.TimeModified == 0 && timeline.empty() && kind == 0;
    parsed.Timeline = TTimeline::Parse(timeline);
    if (!parsed.Timeline || (parsed.TimeFormat == TTimeFormat::None && !parsed.Timeline->Empty()))
        return false;
    if (kind == static_cast<std::uint32_t>(TContinueTimeline::Same)) {
        parsed.ContinueTimeline = parsed.Timeline;
    } else if (kind == static_cast<std::uint32_t>(TContinueTimeline::Own)) {
        parsed.ContinueTimeline = TTimeline::Parse(in.GetText());
        if (!in.Ok() || !parsed.ContinueTimeline)
            return false;
    }
    return true;
}

bool IsKeptIndexName(std::string_view name) {
    for (const std::string_view suffix : {std::string_view(TLineIndexStore::FileSuffix),
                                          std::string_view(TLineIndexStore::SeekFileSuffix)})
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return true;
    return false;
}

} // namespace

TLineIndexStore::TLineIndexStore(std::string folder) : FFolder(std::move(folder)) {}

std::uint64_t TLineIndexStore::Checksum(std::string_view bytes) {
    return KeptChecksum(bytes);
}

std::int64_t TLineIndexStore::MaxIndexFileSize(std::int64_t fileSize) {
    constexpr std::int64_t Fixed = sizeof Magic + 8 + 2 * (4 + MaxTextLength) + 8 * 8 + 4 +
                                   static_cast<std::int64_t>(SampleCount * (8 + 4 + SampleLength)) +
                                   8 + 8 + 4 + TLineIndex::NonUtf8BytesKept + MaxTimesBytes;
    if (fileSize < 0 || fileSize > SizeCap)
        return SizeCap;
    // At most one checkpoint per line, and a file holds at most one line per byte (and one
    // more for a last line without terminator).
    return std::min(SizeCap, Fixed + 16 * (fileSize + 1));
}

std::string TLineIndexStore::DefaultFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative value is ignored, as it would mean another folder for each working directory.
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/Quillory";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/Quillory";
    return {};
}

std::string TLineIndexStore::PathFor(const std::string& fileName) const {
    return KeptFilePath(FFolder, fileName, FileSuffix);
}

std::string TLineIndexStore::Serialize(const TLineIndex& index) {
    TParsed parsed{KeptAbsolutePath(index.FileName()),
                   index.EncodingName(),
                   index.Stamp(),
                   index.FTextStart,
                   index.LineCount(),
                   index.LongestLine(),
                   index.Checkpoints(),
                   index.FContinueFrom.Line > 0 ? index.FContinueFrom.Offset : -1,
                   index.Samples(),
                   index.NonUtf8(),
                   false,
                   TTimeFormat::None,
                   0,
                   std::nullopt,
                   std::nullopt};
    if (index.TimesCounted() && index.Timeline()) {
        parsed.TimesCounted = true;
        parsed.TimeFormat = index.TimeFormat();
        parsed.TimeModified = index.TimeModified();
        parsed.Timeline = *index.Timeline();
        if (index.ContinueTimeline())
            parsed.ContinueTimeline = *index.ContinueTimeline();
    }
    return Serialize(parsed);
}

std::string TLineIndexStore::Serialize(const TParsed& parsed) {
    // Where a continuing scan starts, after the last checkpoint (0: at it).
    const std::int64_t past = parsed.Checkpoints.empty() || parsed.ContinueOffset < 0
                                  ? -1
                                  : parsed.ContinueOffset - parsed.Checkpoints.back().Offset;
    std::string out = KeptFileStart(
        {Magic, sizeof Magic}, FormatVersion,
        past >= 0 && past < std::int64_t{UINT32_MAX} ? static_cast<std::uint32_t>(past + 1) : 0);
    PutKeptText(out, parsed.FileName);
    PutKeptText(out, parsed.EncodingName);
    PutKeptStamp(out, parsed.Stamp);
    for (const std::int64_t field : {parsed.TextStart, parsed.LineCount, parsed.LongestLine})
        Put<std::int64_t>(out, field);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(parsed.Samples.size()));
    for (const TLineIndex::TSample& sample : parsed.Samples) {
        Put<std::int64_t>(out, sample.Offset);
        PutKeptText(out, sample.Bytes);
    }
    Put<std::int64_t>(out, parsed.NonUtf8.Offset);
    Put<std::int64_t>(out, parsed.NonUtf8.Line);
    PutKeptText(out, parsed.NonUtf8.Bytes);
    Put<std::uint32_t>(out, parsed.TimesCounted ? 1 : 0);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(parsed.TimeFormat));
    Put<std::int64_t>(out, parsed.TimeModified);
    const std::string timelineBytes = parsed.Timeline ? parsed.Timeline->Serialize() : "";
    PutKeptText(out, timelineBytes);
    const std::string continueBytes =
        parsed.ContinueTimeline ? parsed.ContinueTimeline->Serialize() : std::string();
    // Kept only with the place it continues from.
    const bool continueKept =
        parsed.ContinueTimeline && past >= 0 && past < std::int64_t{UINT32_MAX};
    const TContinueTimeline kind = !continueKept                    ? TContinueTimeline::None
                                   : continueBytes == timelineBytes ? TContinueTimeline::Same
                                                                    : TContinueTimeline::Own;
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(kind));
    if (kind == TContinueTimeline::Own)
        PutKeptText(out, continueBytes);
    Put<std::uint64_t>(out, parsed.Checkpoints.size());
    for (const TLineIndex::TCheckpoint& checkpoint : parsed.Checkpoints) {
        Put<std::int64_t>(out, checkpoint.Line);
        Put<std::int64_t>(out, checkpoint.Offset);
    }
    PutKeptChecksum(out);
    return out;
}

std::optional<TLineIndexStore::TParsed> TLineIndexStore::Parse(std::string_view bytes) {
    std::uint32_t continuePast = 0;
    std::optional<TKeptFieldReader> fields =
        KeptFileFields(bytes, {Magic, sizeof Magic}, FormatVersion, MaxTextLength, &continuePast);
    if (!fields)
        return std::nullopt;
    TKeptFieldReader& in = *fields;
    TParsed parsed;
    parsed.FileName = in.GetText();
    parsed.EncodingName = in.GetText();
    parsed.Stamp = GetKeptStamp(in);
    parsed.TextStart = in.Get<std::int64_t>();
    parsed.LineCount = in.Get<std::int64_t>();
    parsed.LongestLine = in.Get<std::int64_t>();
    const auto samples = in.Get<std::uint32_t>();
    if (!in.Ok() || samples > SampleCount)
        return std::nullopt;
    for (std::uint32_t i = 0; i < samples; ++i) {
        TParsed::TSample sample;
        sample.Offset = in.Get<std::int64_t>();
        sample.Bytes = in.GetText();
        parsed.Samples.push_back(std::move(sample));
    }
    parsed.NonUtf8.Offset = in.Get<std::int64_t>();
    parsed.NonUtf8.Line = in.Get<std::int64_t>();
    parsed.NonUtf8.Bytes = in.GetText();
    if (!ParseTimes(in, parsed))
        return std::nullopt;
    const auto checkpoints = in.Get<std::uint64_t>();
    if (!in.Ok() || checkpoints == 0 || checkpoints > MaxCheckpoints ||
        checkpoints != in.Left() / 16 || in.Left() % 16 != 0)
        return std::nullopt;
    parsed.Checkpoints.reserve(static_cast<std::size_t>(checkpoints));
    for (std::uint64_t i = 0; i < checkpoints; ++i) {
        const auto line = in.Get<std::int64_t>();
        const auto offset = in.Get<std::int64_t>();
        parsed.Checkpoints.push_back({line, offset});
    }
    // What the index's queries, and whatever is sized from its counts, rely on: a file has
    // at most one line per unit and no line longer than itself; checkpoints from line 1 at
    // offset 0 on, rising in both, inside the file and the count, never more than
    // CheckpointLines lines apart (as a scan puts them), none after more lines than units;
    // samples inside the file.
    const std::int64_t size = parsed.Stamp.Size;
    const std::string& encoding = parsed.EncodingName;
    if (!in.Ok() || size < 0 || parsed.LongestLine < 0 || parsed.LongestLine > size ||
        parsed.TextStart < 0 || parsed.TextStart > 3 || !FindEncodingByName(encoding) ||
        parsed.Checkpoints.front() != TLineIndex::TCheckpoint{1, 0})
        return std::nullopt;
    const auto unit = static_cast<std::int64_t>(LineUnitSize(LineUnitOfEncoding(encoding)));
    if (parsed.LineCount < 0 || parsed.LineCount > size / unit)
        return std::nullopt;
    constexpr std::int64_t LinesApart = TLineIndex::CheckpointLines;
    for (std::size_t i = 1; i < parsed.Checkpoints.size(); ++i) {
        const auto& before = parsed.Checkpoints[i - 1];
        const auto& checkpoint = parsed.Checkpoints[i];
        if (checkpoint.Line <= before.Line || checkpoint.Offset <= before.Offset ||
            checkpoint.Offset >= size || checkpoint.Line > parsed.LineCount ||
            checkpoint.Line - before.Line > LinesApart ||
            (checkpoint.Line - 1) * unit > checkpoint.Offset)
            return std::nullopt;
    }
    const TLineIndex::TCheckpoint& last = parsed.Checkpoints.back();
    if (parsed.LineCount - last.Line > LinesApart)
        return std::nullopt;
    if (continuePast > 0) {
        // Taken when it can be a line start: at a unit boundary up to the end of the text,
        // with a unit at least for each line from the last checkpoint to it. Else a scan
        // continues from the last checkpoint, as from an index kept without it.
        const std::int64_t offset = last.Offset + continuePast - 1;
        const std::int64_t textEnd = size / unit * unit;
        const std::int64_t line = LineContinuedAt(offset, parsed.LineCount, textEnd);
        if (offset <= textEnd && offset % unit == 0 && line >= last.Line &&
            offset - last.Offset >= (line - last.Line) * unit)
            parsed.ContinueOffset = offset;
    }
    for (const TParsed::TSample& sample : parsed.Samples)
        if (sample.Offset < 0 || sample.Offset > size || sample.Bytes.size() > SampleLength ||
            static_cast<std::int64_t>(sample.Bytes.size()) > size - sample.Offset)
            return std::nullopt;
    // A place not UTF-8 is a byte of the file on one of its lines, with its bytes from there.
    const TLineIndex::TNonUtf8& nonUtf8 = parsed.NonUtf8;
    if (nonUtf8.Offset < 0
            ? nonUtf8 != TLineIndex::TNonUtf8{}
            : nonUtf8.Offset >= size || nonUtf8.Line < 1 || nonUtf8.Line > parsed.LineCount ||
                  nonUtf8.Bytes.empty() || nonUtf8.Bytes.size() > TLineIndex::NonUtf8BytesKept ||
                  static_cast<std::int64_t>(nonUtf8.Bytes.size()) > size - nonUtf8.Offset)
        return std::nullopt;
    // The timelines name no line the file does not have; the one a scan continues from
    // counts none from where it continues on (and is kept only with that place).
    if (parsed.Timeline && !parsed.Timeline->LinesWithin(parsed.LineCount))
        return std::nullopt;
    if (parsed.ContinueTimeline) {
        if (parsed.ContinueOffset < 0)
            return std::nullopt;
        const std::int64_t before =
            LineContinuedAt(parsed.ContinueOffset, parsed.LineCount, size / unit * unit) - 1;
        if (!parsed.ContinueTimeline->LinesWithin(before) ||
            parsed.ContinueTimeline->Lines() > parsed.Timeline->Lines())
            return std::nullopt;
    }
    return parsed;
}

TLineIndexStore::TFound TLineIndexStore::Find(const std::string& fileName) const {
    if (FFolder.empty())
        return {};
    try {
        // The file first: its size bounds the index file read, and its stamp is that of the
        // file opened, whatever the path names a moment later.
        auto file = std::make_shared<const TReadOnlyFile>(fileName);
        const TFileStamp now = file->Stamp();
        const std::optional<TParsed> parsed =
            Parse(::ReadKeptFile(PathFor(fileName), MaxIndexFileSize(file->Size())));
        if (!parsed || parsed->FileName != KeptAbsolutePath(fileName))
            return {}; // nothing kept, damaged, or another file's whose name hashes alike
        const TFileStamp& then = parsed->Stamp;
        if (!now.SameFile(then) || now.Size != file->Size() || now.Size < then.Size)
            return {};
        const bool same = now == then;
        if (!same && now.Size == then.Size)
            return {}; // rewritten in place
        auto index = std::make_shared<TLineIndex>();
        index->FFileName = fileName;
        index->FEncodingName = parsed->EncodingName;
        index->FUnit = LineUnitOfEncoding(parsed->EncodingName);
        index->FFileSize = then.Size;
        index->FStamp = then;
        index->FIndexedBytes = then.Size;
        index->FTextStart = parsed->TextStart;
        index->FComplete = true;
        index->FLineCount = parsed->LineCount;
        index->FLongestLine = parsed->LongestLine;
        index->FCheckpoints = parsed->Checkpoints;
        if (parsed->ContinueOffset >= 0)
            index->FContinueFrom = {
                LineContinuedAt(parsed->ContinueOffset, parsed->LineCount, index->TextEnd()),
                parsed->ContinueOffset};
        index->FSamples = parsed->Samples;
        index->FNonUtf8 = parsed->NonUtf8;
        if (parsed->TimesCounted) {
            index->FTimesCounted = true;
            index->FTimeFormat = parsed->TimeFormat;
            index->FTimeModified = parsed->TimeModified;
            index->FTimeline = std::make_shared<const TTimeline>(*parsed->Timeline);
            if (parsed->ContinueTimeline)
                index->FContinueTimeline =
                    std::make_shared<const TTimeline>(*parsed->ContinueTimeline);
        }
        index->FFile = std::move(file);
        if (!index->Describes(*index->FFile))
            return {};
        KeepFoundEncodingOf(*index);
        return {same ? TFit::Same : TFit::Grown, std::move(index)};
    } catch (const EFileError&) {
        return {};
    }
}

bool TLineIndexStore::Keep(const TLineIndex& index) const {
    if (FFolder.empty() || !index.Complete() || index.Stamp().Size != index.FileSize())
        return false;
    std::string bytes;
    try {
        bytes = Serialize(index);
    } catch (const EFileError&) {
        return false; // the file changed under the index: nothing worth keeping
    }
    return WriteKeptFile(PathFor(index.FileName()), bytes);
}

std::string TLineIndexStore::KeptPathFor(const std::string& fileName, const char* suffix) {
    const std::string folder = DefaultFolder();
    return folder.empty() ? std::string() : KeptFilePath(folder, fileName, suffix);
}

std::string TLineIndexStore::ReadKeptFile(const std::string& path, std::int64_t limit) {
    return ::ReadKeptFile(path, limit);
}

bool TLineIndexStore::WriteKeptFile(const std::string& path, const std::string& bytes) const {
    return ::WriteKeptFile(FFolder, path, bytes, IsKeptIndexName, SizeCap);
}
