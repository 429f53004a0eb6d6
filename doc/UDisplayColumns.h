#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// How the editor view lays a UTF-8 line out on its grid of fixed-width cells.
// Columns are 0-based cell indices; byte offsets are 0-based offsets into the line's UTF-8.

/// Tabs move to the next multiple of this many columns.
inline constexpr std::int64_t TabColumns = 8;

/// One character of a line as the view shows it.
struct TDisplayChar {
    char32_t Code = 0;           ///< the code point, or U+FFFD for an invalid byte
    std::uint8_t ByteLength = 1; ///< bytes it takes in the line (1..4)
    bool Invalid = false;        ///< the byte starts no valid UTF-8 sequence
};

/// Decodes the character that starts at byte offset pos of text (pos < text.size()).
/// An invalid, overlong, surrogate or truncated sequence decodes as one invalid byte, so that
/// every byte of any input belongs to exactly one character.
TDisplayChar DecodeDisplayChar(std::string_view text, std::size_t pos);

/// Number of columns the character takes when it starts at the given column: tabs run to the
/// next multiple of TabColumns, East Asian wide characters take two, everything else one
/// (control and invalid characters too, so they never break the layout).
std::int64_t DisplayColumns(const TDisplayChar& ch, std::int64_t column);

/// What to draw for the character: a control character U+0000..U+001F as the letter of its
/// caret notation ('@' for NUL, 'A' for U+0001, ...) and DEL as '?', both on a marked cell
/// (see IsMarkedControl); invalid bytes and C1 controls as U+FFFD; a tab as blanks (returns
/// U+0020); everything else itself.
char32_t VisibleGlyph(const TDisplayChar& ch);

/// True for the characters whose cell the view marks because their glyph stands for them:
/// control characters other than tab, and DEL.
bool IsMarkedControl(const TDisplayChar& ch);

/// True for characters that make up words: ASCII letters, digits and '_' and every valid
/// character above U+007F.
bool IsWordChar(const TDisplayChar& ch);

/// Number of columns of the whole text laid out from column 0.
std::int64_t CountDisplayColumns(std::string_view text);
