// Fuzzing of the block text reader on a file of the input's bytes. Built for fuzzing, the
// reader's sizes are small (QUILLORY_FUZZ_SMALL_SIZES: blocks of 64 bytes, the memory copy
// only below 512 bytes, lines cut at 256 bytes), so that inputs of a few hundred bytes cross
// every boundary, both from memory and from disk. Input: one byte choosing to force an
// encoding (any the reader decodes, the legacy multi-byte ones too) or not, then the file's
// bytes.
// Checked: the lines are those of the whole file decoded at once and split by the line rule
// (U+FEFF at the very start left out); a line longer than MaxLineLength is its head
// followed by the cut marker; Rewind reads the same lines again; pieces of the file cut at
// line starts (the first at or after every few bytes, as the filter's scan cuts them) and read
// one after the other with SeekToLineRange give the same lines.
#include "tests/fuzz/UFuzzFile.h"
#include "text/UBlockTextReader.h"
#include "text/UEncodingNames.h"
#include "text/UFileAccess.h"
#include "text/ULineIndex.h"
#include "text/ULineRule.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadAll(TBlockTextReader& reader) {
    std::vector<std::string> lines;
    reader.Rewind();
    while (reader.HasNextLine()) {
        reader.NextLine();
        lines.push_back(reader.CurrentLine());
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFuzzFile file;
    TFuzzInput input(data, size);
    const std::uint32_t choice = input.Take(1);
    const std::string_view bytes = input.Rest();
    if (ReadAsCompressed(bytes))
        return 0;
    const std::string& path = file.Write(bytes);

    TBlockTextReader reader;
    reader.Open(path);
    // Detected, or one of the encodings forced.
    const auto encodings = KnownEncodings();
    if (choice % (encodings.size() + 1) != encodings.size())
        reader.SetEncodingName(encodings[choice % (encodings.size() + 1)].Name);
    const std::vector<std::string> lines = ReadAll(reader);

    const TTextEncoding encoding = EncodingFromName(reader.EncodingName());
    std::string text = DecodeText(std::string(bytes), encoding);
    // A byte-order mark (U+FEFF at the very start of the text) is not part of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    const std::vector<std::string> expected = SplitLines(text);

    Check(lines.size() == expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (expected[i].size() <= TBlockTextReader::MaxLineLength) {
            Check(lines[i] == expected[i]);
            continue;
        }
        // Cut at a character boundary at most MaxLineLength bytes in, then the marker.
        const std::size_t markerAt = lines[i].rfind("\xE2\x80\xA6 [line cut: ");
        Check(markerAt != std::string::npos && markerAt <= TBlockTextReader::MaxLineLength);
        Check(expected[i].compare(0, markerAt, lines[i], 0, markerAt) == 0);
        Check(lines[i].substr(markerAt) ==
              TBlockTextReader::LineCutMarker(static_cast<std::int64_t>(expected[i].size()) -
                                              static_cast<std::int64_t>(markerAt)));
    }
    Check(ReadAll(reader) == lines);

    const TLineUnit unit = LineUnitOfEncoding(reader.EncodingName());
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    const std::int64_t spacing = step * (1 + choice / 4 % 29);
    const auto fileSize = static_cast<std::int64_t>(bytes.size());
    const TReadOnlyFile handle(path);
    std::vector<std::int64_t> starts{0};
    for (std::int64_t at = spacing; at < fileSize; at += spacing)
        if (const std::int64_t start =
                FirstLineStartIn(handle, unit, at, std::min(at + spacing, fileSize));
            start >= 0)
            starts.push_back(start);
    std::vector<std::string> pieced;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        reader.SeekToLineRange(starts[i], i + 1 < starts.size() ? starts[i + 1] : fileSize);
        while (reader.HasNextLine()) {
            reader.NextLine();
            pieced.push_back(reader.CurrentLine());
        }
    }
    Check(pieced == lines);
    return 0;
}
