/*
 * Turns an ordered list of pattern-and-colour rules into line styles, and single rules into one
 * line of text and back. A highlighter compiles the usable rules once, in list order, then
 * searches each line with them from last to first so that earlier rules land on top. Lines holding
 * escape sequences take a longer path: the rules run on the stripped text, and their spans are
 * mapped back to bytes of the raw line. RuleText and ParseRuleText share field order and keywords,
 * so they must change together.
 */
#include "text/UHighlightRules.h"

#include "text/UColourContrast.h"
#include "text/UEscapeSequences.h"

#include <algorithm>
#include <array>
#include <cstdio>

// Compares the fields one by one, so a field added to the rule has to be added here too, or rules
// differing only in it would count as equal.
bool THighlightRule::operator==(const THighlightRule& other) const {
    return Pattern.Pattern == other.Pattern.Pattern && Pattern.Syntax == other.Pattern.Syntax &&
           Pattern.IgnoreCase == other.Pattern.IgnoreCase && Fore == other.Fore &&
           Back == other.Back && Bold == other.Bold && WholeLine == other.WholeLine &&
           Enabled == other.Enabled;
}

THighlightRules DefaultHighlightRules(TRgb background) {
    const bool dark = IsDarkBackground(background);
    // Hues of the desktop's usual warnings, lighter on a dark background; each then taken as
    // far as it must go to be read.
    const TRgb red = dark ? Rgb(0xFF, 0x6B, 0x68) : Rgb(0xC4, 0x1A, 0x16);
    const TRgb amber = dark ? Rgb(0xF5, 0xB3, 0x2A) : Rgb(0xA8, 0x62, 0x00);
    const TRgb grey = dark ? Rgb(0x9A, 0x9A, 0x9A) : Rgb(0x6E, 0x6E, 0x6E);
    auto rule = [&](const char* pattern, TRgb colour, bool bold) {
        THighlightRule r;
        r.Pattern = {pattern, TPatternSyntax::Extended, false};
        r.Fore = WithContrast(colour, background);
        r.Bold = bold;
        r.WholeLine = true;
        return r;
    };
    // The order is the priority: a line holding both ERROR and DEBUG comes out red, because the
    // higher rule paints over the lower one.
    return {
        rule(R"(\<(FATAL|CRITICAL|CRIT|EMERG|ALERT|PANIC)\>)", red, true),
        rule(R"(\<(ERROR|ERR)\>)", red, false),
        rule(R"(\<(WARN|WARNING)\>)", amber, false),
        rule(R"(\<(DEBUG|DBG|TRACE|VERBOSE)\>)", grey, false),
    };
}

namespace {

std::string ColourText(const std::optional<TRgb>& colour) {
    if (!colour)
        return "-";
    // Room for '#', six digits and the terminating zero; the mask below keeps the number to six
    // digits, so nothing is cut off.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(*colour & 0xFFFFFF));
    return text;
}

// The two levels of optional differ: an empty outer one means malformed text, an empty inner one
// means "-", no colour set. Callers must test the outer one first.
std::optional<std::optional<TRgb>> ParseColour(std::string_view text) {
    if (text == "-")
        return std::optional<TRgb>();
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    TRgb value = 0;
    for (const char c : text.substr(1)) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Each digit shifts the earlier ones up by four bits: "#0000ff" has 15 after its fifth
        // digit and 15 * 16 + 15 = 255 after its sixth.
        value = value * 16 + static_cast<TRgb>(digit);
    }
    return std::optional<TRgb>(value);
}

// Reads the next field up to ';' and moves past it.
std::string_view NextField(std::string_view& text) {
    // Without a ';' the field is all that is left and text becomes empty; further calls then give
    // empty fields, which ParseRuleText rejects.
    const std::size_t end = text.find(';');
    const std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return field;
}

} // namespace

std::string RuleText(const THighlightRule& rule) {
    std::string text;
    text += rule.Enabled ? "1;" : "0;";
    text += rule.Pattern.Syntax == TPatternSyntax::Fixed ? "text;" : "regex;";
    text += rule.Pattern.IgnoreCase ? "nocase;" : "case;";
    text += rule.WholeLine ? "line;" : "match;";
    text += ColourText(rule.Fore) + ";" + ColourText(rule.Back) + ";";
    text += rule.Bold ? "bold;" : "normal;";
    // The pattern goes last and unescaped. It may hold ';' and quotes itself, since the parser
    // splits off just the seven fields before it and strips one quote from each end.
    text += "\"" + rule.Pattern.Pattern + "\"";
    return text;
}

std::optional<THighlightRule> ParseRuleText(std::string_view text) {
    THighlightRule rule;
    std::array<std::string_view, 7> fields;
    for (std::string_view& field : fields)
        field = NextField(text);
    auto choose = [](std::string_view field, const char* yes,
                     const char* no) -> std::optional<bool> {
        if (field == yes)
            return true;
        if (field == no)
            return false;
        return std::nullopt;
    };
    const auto enabled = choose(fields[0], "1", "0");
    const auto regex = choose(fields[1], "regex", "text");
    const auto ignoreCase = choose(fields[2], "nocase", "case");
    const auto wholeLine = choose(fields[3], "line", "match");
    const auto fore = ParseColour(fields[4]);
    const auto back = ParseColour(fields[5]);
    const auto bold = choose(fields[6], "bold", "normal");
    // The length test comes before front() and back(), which need a non-empty text, and turns down
    // a lone quote, which would pass as both ends and make size() - 2 wrap around.
    if (!enabled || !regex || !ignoreCase || !wholeLine || !fore || !back || !bold ||
        text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::nullopt;
    rule.Enabled = *enabled;
    rule.Pattern.Syntax = *regex ? TPatternSyntax::Extended : TPatternSyntax::Fixed;
    rule.Pattern.IgnoreCase = *ignoreCase;
    rule.Pattern.Pattern = std::string(text.substr(1, text.size() - 2));
    rule.WholeLine = *wholeLine;
    rule.Fore = *fore;
    rule.Back = *back;
    rule.Bold = *bold;
    return rule;
}

// Members are destroyed in reverse order, so the matcher goes before the pattern it was built
// from.
struct THighlighter::TCompiledRule {
    THighlightRule Rule;
    std::unique_ptr<TSearchPattern> Pattern;
    std::unique_ptr<TPatternMatcher> Matcher;
};

THighlighter::THighlighter(const THighlightRules& rules) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const THighlightRule& rule = rules[i];
        // An empty pattern is passed over silently, without being reported as a bad rule.
        if (!rule.Enabled || rule.Pattern.Pattern.empty())
            continue;
        auto compiled = std::make_unique<TCompiledRule>();
        compiled->Rule = rule;
        try {
            compiled->Pattern = std::make_unique<TSearchPattern>(rule.Pattern);
        } catch (const EPatternError& error) {
            // The index is the position in the caller's list, not in FRules, which is shorter once
            // rules have been skipped.
            if (!FBadRule)
                FBadRule = TBadRule{i, error.what()};
            continue;
        }
        compiled->Matcher = std::make_unique<TPatternMatcher>(*compiled->Pattern);
        FRules.push_back(std::move(compiled));
    }
}

// Defined here because destroying the unique_ptrs needs TCompiledRule complete, and the header
// only declares it.
THighlighter::~THighlighter() = default;

void THighlighter::Style(std::string_view line, TLineStyle& style) {
    // The last rule is laid first, so that the first paints over every other.
    for (auto it = FRules.rbegin(); it != FRules.rend(); ++it) {
        TCompiledRule& compiled = **it;
        TTextStyle text;
        text.Fore = compiled.Rule.Fore;
        text.Back = compiled.Rule.Back;
        text.Bold = compiled.Rule.Bold;
        // The try covers one rule: if its search throws, spans it has already added stay and the
        // remaining rules still run.
        try {
            std::size_t marks = 0;
            // An offset equal to the line's length is still searched, so a pattern that matches
            // emptily at the end, or on an empty line, is found.
            for (std::size_t from = 0; from <= line.size() && marks < MaxMarksPerRule; ++marks) {
                const std::optional<TLineMatch> match = compiled.Matcher->FindInLine(line, from);
                if (!match)
                    break;
                if (compiled.Rule.WholeLine) {
                    style.Add(0, line.size(), text);
                    // Rules run from last to first, so the highest matching whole-line rule with a
                    // background decides the row's colour.
                    if (text.Back)
                        style.RowBack = text.Back;
                    break;
                }
                style.Add(match->Start, match->Start + match->Length, text);
                // An empty match still moves on by one byte; otherwise the same match would be
                // found again until the marks ran out.
                from = match->Start + std::max<std::size_t>(match->Length, 1);
            }
        } catch (const ESearchError&) {
            // A line no matcher can decide is left as it is.
        }
    }
}

void StyleColouredLine(THighlighter& highlighter, std::string_view line, TLineStyle& style) {
    if (!HoldsEscape(line)) {
        highlighter.Style(line, style);
        return;
    }
    // Laid before the rules' spans are added, so that the rules paint over the line's own colours.
    StyleEscapes(line, style);
    const std::string shown = StripEscapeSequences(line);
    // A separate style, because these offsets count bytes of the stripped text and cannot go into
    // style unmapped.
    TLineStyle rules;
    highlighter.Style(shown, rules);
    // Every offset the spans name, mapped to the line's bytes in one walk of it.
    std::vector<std::size_t> offsets;
    offsets.reserve(rules.Layers().size() * 2);
    for (const TStyleSpan& span : rules.Layers()) {
        offsets.push_back(span.Begin);
        offsets.push_back(span.End);
    }
    std::sort(offsets.begin(), offsets.end());
    // Spans 0-5 and 3-5 give 0, 3, 5 here; bytes then holds the mapped offset at the same index,
    // which byteOf relies on.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<std::size_t> bytes;
    bytes.reserve(offsets.size());
    TShownToLine toLine(line);
    for (const std::size_t offset : offsets)
        bytes.push_back(toLine(offset));
    auto byteOf = [&](std::size_t offset) {
        return bytes[static_cast<std::size_t>(
            std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin())];
    };
    for (const TStyleSpan& span : rules.Layers())
        style.Add(byteOf(span.Begin), byteOf(span.End), span.Style);
    // Not a span, so it is carried over separately, and only when set, to leave a row colour that
    // style already has.
    if (rules.RowBack)
        style.RowBack = rules.RowBack;
}
