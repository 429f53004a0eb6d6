// Fuzzing of a kept line index written by some other program for a real file: an index file
// whose checksum is valid and whose name and stamp are those of the file (the harness fills
// them in), with counts, samples and checkpoints from the input. It is driven as the program
// drives a kept index: the store's lookup, the index's queries (where a line starts, which line
// holds a byte), the whole-file lines read through it, and a scan that continues it after the
// file grew.
//
// Input, little-endian: a flags byte (bits 0-1: the encoding named, 0 the file's own, 1 UTF-8,
// 2 UTF-16 LE, 3 UTF-16 BE; bit 2: the sampled bytes are taken from the file, so that the
// lookup gets past them; bit 3: bytes are appended to the file after the index is written, so
// that it is continued; bit 4: the index tells where a continuing scan starts), 2 bytes of
// file length and the file's bytes; then the index: text start, line count and longest line
// (8 bytes each), a sample count (1 byte) and per sample its offset (4 bytes), length (1 byte)
// and, unless bit 2, its bytes; a checkpoint count (2 bytes) and per checkpoint its line and
// offset (8 bytes each); with bit 4, that start's distance from the last checkpoint (4 bytes);
// with bit 5, the lines' times kept with it: a line count (1 byte) and per line the lines
// before it since the last (1 byte), its time (8 bytes) and level (1 byte), and with bit 6 the
// same timeline kept as the one a scan continues from; what is left is appended (bit 3).
// Bit 7: the scan counts times.
//
// Checked: nothing crashes, hangs or allocates by the counts read; what a used index answers
// lies inside the file and its count; the whole-file lines are no more than the file's bytes
// allow and each is bounded; a continued scan ends with an index no larger than the file
// allows, and the lines it counts over time are lines it has.
#include "UFuzzFile.h"
#include "doc/UWholeFileLines.h"
#include "text/UBlockTextReader.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::uint64_t Take64(TFuzzInput& input) {
    const std::uint64_t low = input.Take(4);
    return low | static_cast<std::uint64_t>(input.Take(4)) << 32;
}

std::string Folder() {
    const char* dir = std::getenv("TMPDIR");
    static const std::string folder = std::string(dir && *dir ? dir : "/tmp") +
                                      "/quillory-fuzz-kept-" + std::to_string(::getpid());
    return folder;
}

// The answers of an index the program would use, checked against the file.
void DriveIndex(const TLineIndex& index, std::int64_t fileSize, const std::string& path) {
    const auto unit = static_cast<std::int64_t>(LineUnitSize(index.Unit()));
    const std::int64_t count = index.LineCount();
    Check(count >= 0 && count <= fileSize / unit + 1);
    for (const std::int64_t line : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, count / 2,
                                    count - 1, count, count + 1}) {
        const std::int64_t offset = index.LineStartOffset(line);
        Check(offset == -1 || (offset >= 0 && offset <= index.IndexedBytes()));
        Check(line >= 1 && line <= count ? true : offset == -1);
    }
    for (const std::int64_t offset : {std::int64_t{0}, fileSize / 2, fileSize - 1, fileSize}) {
        const std::int64_t line = index.LineOfOffset(offset);
        Check(line == -1 || (line >= 1 && line <= count));
    }

    // The whole-file lines through it: at most one line per unit, each bounded.
    auto shared = std::make_shared<const TLineIndex>(index);
    const TIndexLineStarts starts(shared);
    TWholeFileLines lines(path, starts);
    lines.SetReadErrorHandler([](const std::string&) {});
    Check(static_cast<std::int64_t>(lines.Count()) <= fileSize / unit + 1);
    const std::size_t n = lines.Count();
    for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
        if (at >= n)
            continue;
        const std::string_view line = lines.Line(at);
        // A line of a run read whole, or a long line read alone and cut; 3 bytes of UTF-8 at
        // most for each byte read.
        const auto longest =
            std::max<std::size_t>(TBlockTextReader::MaxLineLength, TWholeFileLines::RunReadLimit);
        Check(line.size() <= 3 * longest + TBlockTextReader::LineCutMarker(fileSize).size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFuzzFile file;
    TFuzzInput input(data, size);
    const std::uint32_t flags = input.Take(1);
    const std::uint32_t length =
        std::min<std::uint32_t>(input.Take(2), static_cast<std::uint32_t>(input.Rest().size()));
    const std::string content(input.Rest().substr(0, length));
    input = TFuzzInput(reinterpret_cast<const std::uint8_t*>(input.Rest().data()) + length,
                       input.Rest().size() - length);
    if (ReadAsCompressed(content))
        return 0;
    const std::string& path = file.Write(content);
    struct stat info {};
    Check(::stat(path.c_str(), &info) == 0);
    const TFileStamp stamp = TFileStamp::OfStatus(info);

    static const char* const Encodings[] = {nullptr, EncodingUtf8, EncodingUtf16LE,
                                            EncodingUtf16BE};
    const char* named = Encodings[flags & 3];
    const std::string encoding = named ? named : DetectEncodingName(path);

    TLineIndexStore::TParsed crafted;
    crafted.FileName = std::filesystem::absolute(path).lexically_normal().string();
    crafted.EncodingName = encoding;
    crafted.Stamp = stamp;
    crafted.TextStart = static_cast<std::int64_t>(Take64(input));
    crafted.LineCount = static_cast<std::int64_t>(Take64(input));
    crafted.LongestLine = static_cast<std::int64_t>(Take64(input));
    const std::uint32_t samples = input.Take(1) % (TLineIndexStore::SampleCount + 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const std::uint32_t offset = input.Take(4);
        const std::uint32_t sampleLength = input.Take(1) % (TLineIndexStore::SampleLength + 2);
        std::string sample;
        if (flags & 4) {
            if (offset < content.size())
                sample = content.substr(offset, sampleLength);
        } else {
            for (std::uint32_t j = 0; j < sampleLength; ++j)
                sample += static_cast<char>(input.Take(1));
        }
        crafted.Samples.push_back({offset, std::move(sample)});
    }
    const std::uint32_t checkpoints = input.Take(2);
    for (std::uint32_t i = 0; i < checkpoints; ++i) {
        const auto line = static_cast<std::int64_t>(Take64(input));
        crafted.Checkpoints.push_back({line, static_cast<std::int64_t>(Take64(input))});
    }
    if ((flags & 16) && !crafted.Checkpoints.empty()) {
        const std::int64_t last = crafted.Checkpoints.back().Offset;
        const std::uint32_t past = input.Take(4);
        if (last >= 0 && last < std::int64_t{1} << 60)
            crafted.ContinueOffset = last + past;
    }
    if (flags & 32) {
        crafted.TimesCounted = true;
        crafted.TimeFormat = TTimeFormat::Iso8601;
        TTimeline timeline;
        const std::uint32_t lines = input.Take(1) % 8;
        std::int64_t line = 0;
        for (std::uint32_t i = 0; i < lines; ++i) {
            line += 1 + input.Take(1);
            const auto time = static_cast<std::int64_t>(Take64(input));
            timeline.Add(time, static_cast<TLineLevel>(input.Take(1) % TTimeline::LevelSlots),
                         line);
        }
        crafted.Timeline = timeline;
        if (flags & 64)
            crafted.ContinueTimeline = timeline;
    }
    const std::string bytes = TLineIndexStore::Serialize(crafted);

    const auto store = std::make_shared<TLineIndexStore>(Folder());
    std::filesystem::create_directories(Folder());
    WriteWholeFile(store->PathFor(path), bytes);
    std::int64_t fileSize = static_cast<std::int64_t>(content.size());
    if (flags & 8) {
        const std::string appended(input.Rest());
        file.Write(content + appended);
        fileSize += static_cast<std::int64_t>(appended.size());
    }

    const TLineIndexStore::TFound found = store->Find(path);
    if (found.Fit != TLineIndexStore::TFit::None) {
        Check(found.Index != nullptr);
        DriveIndex(*found.Index, fileSize, path);
    }
    // The scan a count or a window would start: the kept index used, continued, or replaced.
    std::shared_ptr<const TLineIndex> scanned;
    TLineIndexScan scan(path, {nullptr, [&](auto index) { scanned = std::move(index); }, nullptr},
                        1, store);
    scan.SetTimesCounted((flags & 128) != 0);
    scan.Start();
    scan.Wait();
    Check(scanned != nullptr);
    DriveIndex(*scanned, fileSize, path);
    if (scanned->Timeline())
        Check(scanned->Timeline()->LinesWithin(scanned->LineCount()));
    if (found.Fit == TLineIndexStore::TFit::None)
        Check(scanned->LineCount() == TLineIndexScan::Build(path, 1)->LineCount());
    return 0;
}
