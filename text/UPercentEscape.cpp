/*
 * Writes bytes in a "%XX" form and reads them back. As '%' is itself escaped, reading returns the
 * original bytes whichever separators were chosen.
 */
#include "text/UPercentEscape.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string PercentEscaped(std::string_view bytes, std::string_view separators) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '%' || c == '\n' || c == '\r' || c == '\0' ||
            separators.find(c) != std::string_view::npos) {
            text += '%';
            // The cast keeps the index within 0 to 15: where char is signed, byte 0xE9 is negative
            // and would index before Hex.
            text += Hex[static_cast<unsigned char>(c) >> 4];
            text += Hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

std::string PercentUnescaped(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length is tested first, so a text ending in "%4" is not read past its end and keeps
        // both characters.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}
