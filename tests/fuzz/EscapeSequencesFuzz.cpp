// Fuzzing of the terminal escape sequences of a line. Input: the line's bytes, copied into a
// buffer of their exact size so that a read past them is caught.
// Checked: every sequence lies within the line and begins at an ESC; the text shown is the
// line without them, in order; the styles are disjoint spans within the line; the input read
// as many lines loses the same sequences as each of its lines read alone, and keeps its line
// ends; the lines copied for a search of a needle are shown where they hold it and keep their
// places; offsets map between a line and the text shown and back; the highlight rules matched
// on the text shown colour the bytes that show their matches.
#include "text/UEscapeSequences.h"
#include "text/UHighlightRules.h"
#include "text/ULiteralSearch.h"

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

    // As text of many lines: each line on its own.
    std::string many(size, '\0');
    many.resize(CopyLinesWithoutEscapes(line, many.data()));
    std::string byLine;
    for (std::size_t start = 0; start <= size;) {
        std::size_t end = line.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = size;
        const std::string stripped = StripEscapeSequences(line.substr(start, end - start));
        byLine += stripped;
        if (end == size)
            break;
        // A line of sequences only between a CR and an LF keeps two line ends: LF, LF.
        const bool joins = line[end] == '\n' && start < end && stripped.empty() &&
                           !byLine.empty() && byLine.back() == '\r';
        if (joins)
            byLine.back() = '\n';
        byLine.push_back(line[end]);
        start = end + 1;
    }
    if (many != byLine)
        std::abort();
    // Each walk is of the whole line: small lines only, so that the fuzzer stays quick.
    if (size < 512 && line.find_first_of("\r\n") == std::string_view::npos) {
        TShownToLine toLine(line);
        for (std::size_t at = 0; at <= shown.size(); ++at) {
            const std::size_t byte = toLine(at);
            if (byte != LineOffsetOf(line, at) || ShownOffsetOf(line, byte) != at)
                std::abort();
        }
    }

    // Copied for a search of a needle: the line ends of the input each as one LF, every line
    // written empty or as its text shown, and shown where that holds the needle.
    for (const bool ignoreCase : {false, true}) {
        const TLiteralFinder needle("ab", ignoreCase);
        std::string copied(size, '\0');
        copied.resize(CopyLinesThatMayHold(line, needle, copied.data()));
        std::size_t from = 0;
        for (std::size_t start = 0; start < size;) {
            std::size_t end = line.find_first_of("\r\n", start);
            if (end == std::string_view::npos)
                end = size;
            std::string shown = StripEscapeSequences(line.substr(start, end - start));
            std::size_t to = copied.find('\n', from);
            if (to == std::string::npos)
                to = copied.size();
            const std::string_view written = std::string_view(copied).substr(from, to - from);
            std::string folded = shown;
            for (char& c : folded)
                if (ignoreCase && c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            if (!written.empty() && written != shown)
                std::abort();
            if (folded.find("ab") != std::string::npos && written != shown)
                std::abort();
            if ((end < size) != (to < copied.size()))
                std::abort(); // a line end for each of the input's
            from = to + 1;
            start = end + (line.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
    }

    auto checkSpans = [size](const TLineStyle& style) {
        std::size_t end = 0;
        for (const TStyleSpan& span : style.Flatten()) {
            if (span.Begin < end || span.End <= span.Begin || span.End > size)
                std::abort();
            end = span.End;
        }
    };
    TLineStyle style;
    StyleEscapes(line, style);
    checkSpans(style);

    // The highlight rules on the text shown, their spans placed on the line's bytes: a rule's
    // span starts where its match does in the text shown.
    static THighlighter highlighter = [] {
        THighlightRule match;
        match.Pattern = {"ab", TPatternSyntax::Fixed, false};
        match.Fore = Rgb(1, 2, 3);
        THighlightRule whole;
        whole.Pattern = {"^x+[0-9]", TPatternSyntax::Extended, false};
        whole.Back = Rgb(4, 5, 6);
        whole.WholeLine = true;
        return THighlighter(THighlightRules{match, whole});
    }();
    TLineStyle coloured;
    StyleColouredLine(highlighter, line, coloured);
    checkSpans(coloured);
    // The rules' layers come after the terminal's own, which an SGR colour may make alike.
    if (size < 512)
        for (std::size_t i = style.Layers().size(); i < coloured.Layers().size(); ++i) {
            const TStyleSpan& span = coloured.Layers()[i];
            if (span.Style.Fore == Rgb(1, 2, 3) &&
                shown.compare(ShownOffsetOf(line, span.Begin), 2, "ab") != 0)
                std::abort();
        }
    return 0;
}
