#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// How a search pattern is written.
enum class TPatternSyntax {
    Fixed,    ///< a plain text, every character stands for itself
    Basic,    ///< POSIX basic regular expression as GNU grep reads it (grep's default)
    Extended, ///< POSIX extended regular expression as GNU grep reads it (grep -E)
};

/// A pattern that cannot be used. Position is the 0-based byte offset in the pattern where
/// the problem was found; what() names the problem and its 1-based character position.
class EPatternError : public std::runtime_error {
public:
    EPatternError(const std::string& problem, std::string_view pattern, std::size_t position);
    std::size_t Position() const { return FPosition; }

private:
    std::size_t FPosition;
};

/// A pattern translated into the syntax of the regular-expression engine (PCRE2, UTF mode
/// unless HasInvalidUtf8), with what a fast literal search may use before the engine runs.
struct TTranslatedPattern {
    /// The pattern in PCRE2 syntax (multi-line mode, CR and LF as line ends). It never matches
    /// a CR or an LF: negated classes, \s, \S, \W and classes that would hold a line end
    /// leave them out, and a CR in the pattern matches nothing. So a match never runs across
    /// a line end, and matching a text of many lines finds what matching each line finds.
    std::string Regex;
    /// For each byte of Regex, the 0-based byte offset in the original pattern it came from,
    /// so that an engine error can be placed in what the user wrote.
    std::vector<std::size_t> SourcePositions;
    /// The pattern matches exactly this text and nothing else (no operator at all): a
    /// literal search gives every match. Empty when the pattern is not a plain text, and
    /// also for the empty pattern, whose IsLiteral is true (it matches every line).
    std::string Literal;
    bool IsLiteral = false;
    /// A text that every match contains (empty when none is known): lines without it
    /// cannot match. Chosen as the longest such run of plain characters.
    std::string RequiredLiteral;
    /// When the pattern is an alternation of plain texts only (several lines of -F, or "a|bc"
    /// of -E), those texts: a line matches when it holds any of them. Empty otherwise.
    std::vector<std::string> Alternatives;
    /// Byte offsets in Regex of the "|" that separate its top-level alternatives: each piece
    /// between them is a whole regular expression, so a pattern too large for the engine may
    /// be compiled in pieces. Empty when there is no top-level alternation.
    std::vector<std::size_t> TopLevelSplits;
    /// The pattern refers back to a group (its pieces cannot be compiled apart).
    bool HasBackReference = false;
    /// The pattern holds bytes that are not UTF-8; each stands for itself, and the
    /// expression is matched byte by byte (PCRE2 without UTF mode).
    bool HasInvalidUtf8 = false;
    /// What grep warns of, as it words it ("* at start of expression").
    std::vector<std::string> Warnings;
};

/// Translates a pattern of the given syntax. The pattern may hold several patterns
/// separated by LF, as grep takes them: a line matches when any of them matches.
/// Raises EPatternError for a pattern the syntax does not allow (unmatched brackets or
/// groups, a bad interval, class name or back-reference, a trailing backslash).
///
/// ignoreCase: the pattern will be matched with case folded; [[:upper:]] and [[:lower:]]
/// then stand for every cased letter, as grep -i takes them.
TTranslatedPattern TranslatePattern(std::string_view pattern, TPatternSyntax syntax,
                                    bool ignoreCase = false);

/// The 1-based character position (UTF-8 characters) of a byte offset in a text.
std::size_t CharacterPosition(std::string_view text, std::size_t byteOffset);
