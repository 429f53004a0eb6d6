/*
 * Splits UTF-8 text into characters and tells how many grid cells each takes and what is drawn
 * there. DecodeDisplayChar turns the bytes at an offset into a TDisplayChar, which the
 * per-character functions then judge; DisplayColumns also needs the starting column, for tabs.
 * CountDisplayColumns chains the two over a whole text, and no state is kept between calls.
 */
#include "doc/UDisplayColumns.h"

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

bool IsWide(char32_t c) {
    // East Asian Wide and Fullwidth blocks, enough to keep CJK text and emoji on the grid.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

TDisplayChar DecodeDisplayChar(std::string_view text, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80)
        return {b0, 1, false};
    const TDisplayChar invalid{0xFFFD, 1, true};
    std::uint8_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // C0 and C1 could only encode values below 0x80, and F5 upwards only values past U+10FFFF, so
    // they end in the last branch with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07, least = 0x10000;
    } else {
        return invalid;
    }
    if (pos + length > text.size())
        return invalid;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(b))
            return invalid;
        // Six bits are added per byte: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (b & 0x3F);
    }
    // Well-formed bytes can still fail here: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
    // surrogate 0xD800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return invalid;
    return {code, length, false};
}

std::int64_t DisplayColumns(const TDisplayChar& ch, std::int64_t column) {
    if (ch.Code == '\t')
        return TabColumns - column % TabColumns;
    return !ch.Invalid && IsWide(ch.Code) ? 2 : 1;
}

char32_t VisibleGlyph(const TDisplayChar& ch) {
    if (ch.Invalid)
        return 0xFFFD;
    // Must come before the control range, which would turn a tab into 'I' (0x40 + 9).
    if (ch.Code == '\t')
        return U' ';
    if (ch.Code < 0x20)
        return U'@' + ch.Code;
    if (ch.Code == 0x7F)
        return U'?';
    if (ch.Code >= 0x80 && ch.Code < 0xA0)
        return 0xFFFD;
    return ch.Code;
}

bool IsMarkedControl(const TDisplayChar& ch) {
    return !ch.Invalid && ((ch.Code < 0x20 && ch.Code != '\t') || ch.Code == 0x7F);
}

bool IsWordChar(const TDisplayChar& ch) {
    if (ch.Invalid)
        return false;
    const char32_t c = ch.Code;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0xA0;
}

std::int64_t CountDisplayColumns(std::string_view text) {
    std::int64_t column = 0;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        const auto b = static_cast<unsigned char>(text[pos]);
        // One-byte characters other than tab take one column, so decoding is skipped for them.
        if (b < 0x80 && b != '\t') {
            ++column;
            ++pos;
            continue;
        }
        const TDisplayChar ch = DecodeDisplayChar(text, pos);
        column += DisplayColumns(ch, column);
        pos += ch.ByteLength;
    }
    return column;
}
