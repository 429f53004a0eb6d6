#pragma once

// Where the editor view's caret and selection go in its text: character and word steps, the
// word or run a click takes, whole-word occurrences and matching brackets.

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class TLineSource;

/// A place in the editor's text: a 0-based line and a 0-based byte offset within it, always at
/// the start of a character or at the line's end.
struct TTextPoint {
    std::size_t Line = 0;
    std::size_t Byte = 0;
    auto operator<=>(const TTextPoint&) const = default;
};

/// Start of the character that ends at byte (byte > 0), in a line decoded as the view does.
std::size_t PrevCharStart(std::string_view text, std::size_t byte);
/// Byte just after the character that starts at byte (byte < text.size()).
std::size_t NextCharStart(std::string_view text, std::size_t byte);

/// Start of the word that begins before byte, skipping the blanks and signs before it; 0 when
/// none does.
std::size_t WordStartBefore(std::string_view text, std::size_t byte);
/// Start of the next word after byte, past the rest of the word at byte and the signs after it;
/// the line's size when there is none.
std::size_t WordStartAfter(std::string_view text, std::size_t byte);

/// A run of bytes [Begin, End) of a line.
struct TByteRange {
    std::size_t Begin = 0;
    std::size_t End = 0;
    bool operator==(const TByteRange&) const = default;
};
/// Gives the matches of a search in a line of text, as byte ranges of it; views mark them
/// with a background of their own (MatchMarkBackground). An empty function marks nothing.
using TMatchMarker = std::function<std::vector<TByteRange>(std::string_view text)>;

/// The word at byte, or the one that ends there; nullopt when neither is a word.
std::optional<TByteRange> WordAt(std::string_view text, std::size_t byte);
/// What a double click at byte selects: the word there, else the run of blanks there, else
/// the single character there (empty at the line's end).
TByteRange ClickRangeAt(std::string_view text, std::size_t byte);

/// The next place at or after from where word occurs as a whole word; npos when none.
std::size_t FindWholeWord(std::string_view text, std::string_view word, std::size_t from);

/// True for ( ) [ ] { }.
bool IsBracket(char c);
/// The bracket that matches the one at `at`, counting nesting of that pair only, across lines.
/// Looks at no more than budget bytes; nullopt when there is no bracket at `at`, no match, or
/// the budget runs out.
std::optional<TTextPoint> FindMatchingBracket(const TLineSource& lines, TTextPoint at,
                                              std::size_t budget);
