/*
 * Steps over characters, words and brackets in UTF-8 text held as byte offsets. The word functions
 * are built on two tests, whether a word character starts at an offset and whether one ends there,
 * and move with PrevCharStart and NextCharStart so that they stay on character boundaries. Nothing
 * is kept between calls. Bracket matching alone goes beyond one line, reading the others from the
 * line source.
 */
#include "ui/editor/UTextNavigation.h"

#include "doc/UDisplayColumns.h"
#include "doc/UEditorLines.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The end of the line counts as no word character, so loops that run on this test stop there and a
// word may touch the end.
bool WordCharAt(std::string_view text, std::size_t byte) {
    return byte < text.size() && IsWordChar(DecodeDisplayChar(text, byte));
}

// True when the character ending at byte is a word character.
bool WordCharBefore(std::string_view text, std::size_t byte) {
    // The test for 0 must come first: PrevCharStart would wrap below zero there.
    return byte > 0 && WordCharAt(text, PrevCharStart(text, byte));
}

} // namespace

std::size_t PrevCharStart(std::string_view text, std::size_t byte) {
    // Lead bytes always start a character; a continuation byte starts one only when no valid
    // sequence takes it in.
    for (std::size_t back = 1; back <= 4 && back <= byte; ++back) {
        const std::size_t p = byte - back;
        if ((static_cast<unsigned char>(text[p]) & 0xC0) == 0x80)
            continue;
        const TDisplayChar ch = DecodeDisplayChar(text, p);
        // The lead byte owns the bytes up to here only if its character ends exactly at byte. For
        // C3 A9 and byte 2 the start is 0; with a stray A9 after them and byte 3, the character
        // from 0 ends at 2, so the stray byte stands alone and the start is 2.
        return p + ch.ByteLength == byte ? p : byte - 1;
    }
    return byte - 1;
}

std::size_t NextCharStart(std::string_view text, std::size_t byte) {
    return byte + DecodeDisplayChar(text, byte).ByteLength;
}

std::size_t WordStartBefore(std::string_view text, std::size_t byte) {
    // Blanks and signs go first, then the word itself: in "foo, bar" from 5 this loop stops at 3
    // and the next one at 0.
    while (byte > 0 && !WordCharBefore(text, byte))
        byte = PrevCharStart(text, byte);
    while (byte > 0 && WordCharBefore(text, byte))
        byte = PrevCharStart(text, byte);
    return byte;
}

std::size_t WordStartAfter(std::string_view text, std::size_t byte) {
    while (byte < text.size() && WordCharAt(text, byte))
        byte = NextCharStart(text, byte);
    while (byte < text.size() && !WordCharAt(text, byte))
        byte = NextCharStart(text, byte);
    return byte;
}

std::optional<TByteRange> WordAt(std::string_view text, std::size_t byte) {
    if (!WordCharAt(text, byte)) {
        if (!WordCharBefore(text, byte))
            return std::nullopt;
        byte = PrevCharStart(text, byte);
    }
    std::size_t begin = byte;
    while (WordCharBefore(text, begin))
        begin = PrevCharStart(text, begin);
    std::size_t end = byte;
    while (WordCharAt(text, end))
        end = NextCharStart(text, end);
    return TByteRange{begin, end};
}

TByteRange ClickRangeAt(std::string_view text, std::size_t byte) {
    if (byte >= text.size())
        return {text.size(), text.size()};
    // Only a word character at byte itself counts, so WordAt surely has a value here. In "ab  c" a
    // click at 2, just after the word, takes the blanks [2, 4).
    if (WordCharAt(text, byte))
        return *WordAt(text, byte);
    if (IsBlank(text[byte])) {
        std::size_t begin = byte;
        while (begin > 0 && IsBlank(text[begin - 1]))
            --begin;
        std::size_t end = byte;
        while (end < text.size() && IsBlank(text[end]))
            ++end;
        return {begin, end};
    }
    return {byte, NextCharStart(text, byte)};
}

std::size_t FindWholeWord(std::string_view text, std::string_view word, std::size_t from) {
    if (word.empty())
        return std::string_view::npos;
    // A rejected hit moves the search on by one byte, so overlapping places are tried too. For
    // "cat" in "concat cat" the hit at 3 fails because n precedes it, and 7 is returned.
    for (std::size_t at = text.find(word, from); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
        if (!WordCharBefore(text, at) && !WordCharAt(text, at + word.size()))
            return at;
    }
    return std::string_view::npos;
}

bool IsBracket(char c) {
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

std::optional<TTextPoint> FindMatchingBracket(const TLineSource& lines, TTextPoint at,
                                              std::size_t budget) {
    const std::string_view start = lines.Line(at.Line);
    if (at.Line >= lines.Count() || at.Byte >= start.size() || !IsBracket(start[at.Byte]))
        return std::nullopt;
    static constexpr std::string_view Opening = "([{";
    static constexpr std::string_view Closing = ")]}";
    const char self = start[at.Byte];
    const bool forward = Opening.find(self) != std::string_view::npos;
    // Opening and Closing list the pairs in the same order, so an index in one finds the partner
    // in the other.
    const char other = forward ? Closing[Opening.find(self)] : Opening[Closing.find(self)];
    // Brackets are ASCII, and no byte of a multi-byte UTF-8 sequence is, so bytes will do.
    std::size_t depth = 1;
    std::size_t line = at.Line;
    std::size_t byte = at.Byte;
    while (budget > 0) {
        std::string_view text = lines.Line(line);
        if (forward) {
            // The increment steps past the starting bracket, which depth already counts; on later
            // lines it wraps the largest value round to 0. In "(a(b))" from 0, depth goes 2, 1, 0
            // and the match is at 5.
            for (++byte; byte < text.size() && budget > 0; ++byte, --budget) {
                if (text[byte] == self)
                    ++depth;
                else if (text[byte] == other && --depth == 0)
                    return TTextPoint{line, byte};
            }
            // An exhausted budget must end the search here, since the decrement below would wrap
            // it to a huge value.
            if (++line >= lines.Count() || budget == 0)
                return std::nullopt;
            --budget;                            // the line break
            byte = static_cast<std::size_t>(-1); // the next line starts at 0
        } else {
            // Going back, byte is one past the next byte to look at, so the starting bracket is
            // left out and a new line begins from its size.
            while (byte > 0 && budget > 0) {
                --byte, --budget;
                if (text[byte] == self)
                    ++depth;
                else if (text[byte] == other && --depth == 0)
                    return TTextPoint{line, byte};
            }
            if (line == 0 || budget == 0)
                return std::nullopt;
            --budget; // the line break
            --line;
            byte = lines.Line(line).size();
        }
    }
    return std::nullopt;
}
