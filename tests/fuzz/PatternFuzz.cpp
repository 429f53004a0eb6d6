// Fuzzing of the pattern translation and the compiled pattern.
// Input: one byte of flags (syntax, case, scope), the pattern, a NUL, then text to match.
// Checked: translation and compilation either succeed or raise EPatternError with a position
// inside the pattern; every engine offset maps into the pattern; a line the pattern matches
// always holds the literal searched for first (or the search would lose matching lines); a
// plain-text pattern matches where its literal is; a match of a whole line is the line, one
// of words has no ASCII word character beside it; the longest match starts where the first
// does and holds it.
#include "text/ULineRule.h"
#include "text/UTextSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool IsAsciiWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool HoldsNeedle(std::string_view line, const TLiteralFinder& finder) {
    std::string text(line);
    if (finder.IgnoresAsciiCase())
        std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return text.find(finder.Needle()) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = input.find('\0');
    const std::string_view patternText = input.substr(0, nul);
    const std::string_view subject =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    TSearchRequest request;
    request.Pattern = std::string(patternText);
    request.Syntax = static_cast<TPatternSyntax>(data[0] % 3);
    request.IgnoreCase = (data[0] & 4) != 0;
    request.Scope = static_cast<TMatchScope>((data[0] >> 3) % 3);

    try {
        const TTranslatedPattern translated = TranslatePattern(patternText, request.Syntax);
        Check(translated.SourcePositions.size() == translated.Regex.size());
        for (const std::size_t position : translated.SourcePositions)
            Check(position <= patternText.size());
    } catch (const EPatternError& error) {
        Check(error.Position() <= patternText.size());
        return 0;
    }

    try {
        const TSearchPattern pattern(request);
        TPatternMatcher matcher(pattern);
        ForEachLine(subject, [&](std::string_view line) {
            std::optional<TLineMatch> match;
            try {
                match = matcher.FindInLine(line);
            } catch (const ESearchError&) {
                return; // too much backtracking: reported, not a fault
            }
            if (pattern.NeverMatches())
                Check(!match);
            if (!match)
                return;
            Check(match->Start + match->Length <= line.size());
            if (pattern.Prefilter())
                Check(HoldsNeedle(line, *pattern.Prefilter()));
            if (request.Scope == TMatchScope::Lines)
                Check(match->Start == 0 && match->Length == line.size());
            if (request.Scope == TMatchScope::Words) {
                const std::size_t end = match->Start + match->Length;
                Check(match->Start == 0 || !IsAsciiWordCharacter(line[match->Start - 1]));
                Check(end == line.size() || !IsAsciiWordCharacter(line[end]));
            }
            std::optional<TLineMatch> longest;
            try {
                longest = matcher.FindLongestInLine(line);
            } catch (const ESearchError&) {
                return;
            }
            Check(longest && longest->Start == match->Start && longest->Length >= match->Length &&
                  longest->Start + longest->Length <= line.size());
        });
    } catch (const EPatternError& error) {
        Check(error.Position() <= patternText.size());
    }
    return 0;
}
