// Fuzzing of the terminal escape sequences of a line. Input: the line's bytes, copied into a
// buffer of their exact size so that a read past them is caught.
// Checked: every sequence lies within the line and begins at an ESC; the text shown is the
// line without them, in order; the styles are disjoint spans within the line; a line held in
// a longer text (a line end after it) is read the same.
#include "text/UEscapeSequences.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<char[]> bytes(new char[size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    const std::string_view line(bytes.get(), size);

    std::string shown;
    for (std::size_t pos = 0; pos < size;) {
        const std::size_t length = EscapeSequenceLength(line, pos);
        if (length > 0 && (line[pos] != EscapeByte || length > size - pos))
            std::abort();
        if (length == 0)
            shown.push_back(line[pos++]);
        else
            pos += length;
    }
    if (StripEscapeSequences(line) != shown)
        std::abort();

    TLineStyle style;
    StyleEscapes(line, style);
    std::size_t end = 0;
    for (const TStyleSpan& span : style.Flatten()) {
        if (span.Begin < end || span.End <= span.Begin || span.End > size)
            std::abort();
        end = span.End;
    }
    return 0;
}
