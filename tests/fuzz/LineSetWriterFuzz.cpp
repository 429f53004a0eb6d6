// Fuzzing of the writer of chosen lines on a file of the input's bytes. Built for fuzzing, its
// blocks are 64 bytes (QUILLORY_FUZZ_SMALL_SIZES), so that line ends, CR LF pairs and UTF-16
// units fall across them. Input: one byte whose bits choose the lines (line N is chosen when
// bit N % 8 is set), then the file's bytes.
// Checked: the lines are those of a plain loop over the file's units by the line rule (a
// byte-order mark part of line 1 and alone no line, an odd last byte of UTF-16 no text), as
// many as the block text reader hands out; the file written is the chosen ones, each with its
// own line end, a last one without an end ended by an LF unit; the count written is theirs.
#include "tests/fuzz/UFuzzFile.h"
#include "tests/support/UReaderLines.h"
#include "text/ULineEnds.h"
#include "text/ULineSetWriter.h"
#include "text/UTextFile.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class TBitChoice final : public TLineChoice {
public:
    explicit TBitChoice(std::uint32_t bits) : FBits(bits) {}
    bool Contains(std::int64_t line) const override { return (FBits >> (line % 8) & 1) != 0; }

private:
    std::uint32_t FBits;
};

// The file's lines, each with its line end (an LF unit after a last line without one).
std::vector<std::string> PlainLines(std::string_view bytes, TLineUnit unit) {
    const std::size_t step = LineUnitSize(unit);
    const std::size_t textEnd = bytes.size() - bytes.size() % step;
    const std::size_t bom = static_cast<std::size_t>(
        BomLength(BomOfHead(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4)))));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < textEnd; at += step) {
        const bool lineFeed = IsLineFeedUnit(bytes.data() + at, unit);
        const bool lone = IsCarriageReturnUnit(bytes.data() + at, unit) &&
                          !(at + step < textEnd && IsLineFeedUnit(bytes.data() + at + step, unit));
        if (lineFeed || lone) {
            lines.emplace_back(bytes.substr(start, at + step - start));
            start = at + step;
        }
    }
    if (start < textEnd && !(start == 0 && textEnd <= bom))
        lines.push_back(
            std::string(bytes.substr(start, textEnd - start)) +
            (unit == TLineUnit::Utf16BE ? std::string("\0\n", 2) : std::string("\n\0", step)));
    return lines;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFuzzFile file;
    TFuzzInput input(data, size);
    const TBitChoice choice(input.Take(1));
    const std::string_view bytes = input.Rest();
    if (ReadAsCompressed(bytes))
        return 0;
    const std::string& path = file.Write(bytes);
    const std::string target = path + ".written";

    const std::vector<std::string> lines =
        PlainLines(bytes, LineUnitOfEncoding(DetectEncodingName(path)));
    Check(ReaderLineCount(path) == static_cast<std::int64_t>(lines.size()));

    const TLinesWritten written = WriteChosenLines(path, choice, target);
    std::string expected;
    std::int64_t chosen = 0;
    for (std::size_t index = 0; index < lines.size(); ++index)
        if (choice.Contains(static_cast<std::int64_t>(index) + 1)) {
            expected += lines[index];
            ++chosen;
        }
    Check(ReadWholeFile(target) == expected);
    Check(written.Lines == chosen);
    Check(written.Bytes == static_cast<std::int64_t>(expected.size()));
    ::unlink(target.c_str());
    return 0;
}
