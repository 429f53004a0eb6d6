#pragma once

#include "text/ULineStyle.h"
#include "text/UTextSearch.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Highlight rules: an ordered list of patterns (read as Find reads them) and the colours they
// give a line, the whole of it or the matches only. Plain C++; offsets are 0-based bytes of a
// line's UTF-8 text.

struct THighlightRule {
    TSearchRequest Pattern;
    std::optional<TRgb> Fore; ///< unset: the view's text colour
    std::optional<TRgb> Back; ///< unset: the view's background
    bool Bold = false;
    bool WholeLine = false; ///< the whole line of a match, else the matches only
    bool Enabled = true;

    bool operator==(const THighlightRule& other) const;
};
using THighlightRules = std::vector<THighlightRule>;

/// The default rules for a view of the given background: the level words, FATAL and ERROR in
/// red, WARN in amber, DEBUG and TRACE in grey, each line in its colour, every colour with a
/// contrast of at least ReadableContrast against the background (light or dark).
THighlightRules DefaultHighlightRules(TRgb background);

/// A rule as one line of text, as the settings file keeps it:
/// `ON;SYNTAX;CASE;SCOPE;FORE;BACK;WEIGHT;"PATTERN"` (1/0; text/regex; case/nocase;
/// line/match; #rrggbb or -; #rrggbb or -; bold/normal; the pattern in double quotes, which it
/// may hold itself). nullopt for a text not written so.
std::string RuleText(const THighlightRule& rule);
std::optional<THighlightRule> ParseRuleText(std::string_view text);

/// The rules compiled for one thread (the GUI's, which paints). A rule switched off, or
/// whose pattern does not compile, colours nothing; BadRule names the first such pattern.
class THighlighter {
public:
    explicit THighlighter(const THighlightRules& rules);
    ~THighlighter();
    THighlighter(const THighlighter&) = delete;
    THighlighter& operator=(const THighlighter&) = delete;

    /// Adds the rules' styles of a line over what style holds: a rule higher in the list
    /// paints over one below it. At most MaxMarksPerRule matches a rule.
    void Style(std::string_view line, TLineStyle& style);
    static constexpr std::size_t MaxMarksPerRule = 1024;

    /// 0-based index of the first enabled rule whose pattern does not compile, and why.
    struct TBadRule {
        std::size_t Index;
        std::string Reason;
    };
    const std::optional<TBadRule>& BadRule() const { return FBadRule; }

private:
    struct TCompiledRule;
    std::vector<std::unique_ptr<TCompiledRule>> FRules; // in the list's order
    std::optional<TBadRule> FBadRule;
};

/// The styles of a line as a view that hides its terminal escape sequences paints it: the
/// colours of its SGR sequences (StyleEscapes), under the rules' styles, which are found on the
/// text shown (the line without its sequences, as Find matches it: "ESC[1;31mERROR" holds the
/// word ERROR) and placed on the line's bytes. A line without an ESC is styled by the rules
/// alone.
void StyleColouredLine(THighlighter& highlighter, std::string_view line, TLineStyle& style);
