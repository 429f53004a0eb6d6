// Fuzzing of the tail functions. Input: 4 bytes of tail buffer size (signed), 2 bytes of line
// count, then the file's bytes. Checked: ReadTailWindow is LastLines of the whole tail (its
// backward search in bytes or in UTF-16 units finds the same lines); the whole tail in pieces
// is the whole tail; LastLines of a text is what splitting the text forward gives. Built for
// fuzzing (QUILLORY_FUZZ_SMALL_SIZES), the reads from the end start at 3 bytes and the pieces
// of the whole tail are 16 bytes, so small inputs take many reads.
#include "tests/fuzz/UFuzzFile.h"
#include "tests/support/ULastLinesOracle.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFuzzFile file;
    TFuzzInput input(data, size);
    const auto byteCount = static_cast<std::int32_t>(input.Take(4));
    const auto lineCount = static_cast<std::int32_t>(static_cast<std::int16_t>(input.Take(2)));
    if (ReadAsCompressed(input.Rest()))
        return 0;
    const std::string& path = file.Write(input.Rest());

    const std::string tail = ReadFileTail(path, byteCount);
    // A byte of a legacy encoding decodes to at most 3 bytes of UTF-8 (a U+FFFD, a sign of
    // Windows-1252's 0x80 to 0x9F, a half-width katakana), a UTF-16 unit too.
    Check(static_cast<std::int64_t>(tail.size()) <=
          std::max<std::int64_t>(input.Rest().size(), 0) * 3);
    const std::string lines = LastLines(tail, lineCount);
    Check(lines == LastLinesBySplittingForward(tail, lineCount));
    Check(ReadTailWindow(path, byteCount, lineCount) == lines);
    std::string pieces;
    ForEachTailPiece(path, byteCount, [&](std::string_view piece) { pieces += piece; });
    Check(pieces == tail);
    return 0;
}
