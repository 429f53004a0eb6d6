#include "text/UPatternDialect.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::size_t NoAtom = std::string::npos;
// The largest repeat count of an interval, as POSIX regular expressions allow.
constexpr int MaxRepeat = 32767;

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes of the UTF-8 character that starts at text[i]; 1 for a byte that starts none.
std::size_t CharLength(std::string_view text, std::size_t i) {
    // 0xC0, 0xC1 and 0xF5 up cannot lead a UTF-8 character and count as single bytes, as does a
    // character cut off by the end. The result is at least 1, so a caller that advances by it
    // makes progress.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else if (lead >= 0xE0)
        length = lead <= 0xEF ? 3 : 1;
    else if (lead >= 0xC2)
        length = 2;
    if (i + length > text.size())
        return 1;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// Whether the pattern holds a byte that begins no UTF-8 character.
bool HoldsInvalidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i);
        if (length == 1 && static_cast<unsigned char>(text[i]) >= 0x80)
            return true;
        i += length;
    }
    return false;
}

// The code point of one character (a byte that begins none stands for its own value).
char32_t CodePoint(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return lead;
    char32_t value = lead & (0x7F >> character.size());
    for (std::size_t k = 1; k < character.size(); ++k)
        value = (value << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
    return value;
}

bool IsLineEnd(char32_t c) {
    return c == '\n' || c == '\r';
}

// Classes as the C library's tables for C.UTF-8 draw them, written for the inside of a PCRE2
// class, without CR and LF (a match never holds a line end). White space there has no
// no-break spaces (U+00A0, U+2007, U+202F), unlike Unicode's; byte mode keeps to ASCII.
constexpr std::string_view SpaceClass =
    "\\t\\x{b}\\f \\x{1680}\\x{2000}-\\x{2006}\\x{2008}-\\x{200a}\\x{2028}\\x{2029}\\x{205f}"
    "\\x{3000}";
constexpr std::string_view SpaceClassBytes = "\\t\\x{b}\\f ";
constexpr std::string_view BlankClass =
    "\\t \\x{1680}\\x{2000}-\\x{2006}\\x{2008}-\\x{200a}\\x{205f}\\x{3000}";
constexpr std::string_view BlankClassBytes = "\\t ";
constexpr std::string_view ControlClass =
    "\\x{0}-\\x{9}\\x{b}\\x{c}\\x{e}-\\x{1f}\\x{7f}-\\x{9f}\\x{2028}\\x{2029}";
constexpr std::string_view ControlClassBytes = "\\x{0}-\\x{9}\\x{b}\\x{c}\\x{e}-\\x{1f}\\x{7f}";
constexpr std::string_view LineEnds = "\\r\\n";

std::string HexEscape(unsigned char c) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "\\x{%x}", c);
    return text.data();
}

// One character as PCRE2 reads it literally, outside or inside a class.
std::string EscapeCharacter(std::string_view character) {
    const auto c = static_cast<unsigned char>(character[0]);
    // In PCRE2 a backslash before an ASCII letter or digit can give it a special meaning, while
    // before ASCII punctuation it makes the character literal.
    if (character.size() > 1 || c >= 0x80 || IsAsciiAlnum(c))
        return std::string(character);
    if (c < 0x20 || c == 0x7F)
        return HexEscape(c);
    return std::string{'\\', static_cast<char>(c)};
}

bool IsClassName(std::string_view name) {
    static constexpr std::array<std::string_view, 12> names = {"alpha",  "upper", "lower", "digit",
                                                               "xdigit", "space", "print", "punct",
                                                               "graph",  "cntrl", "blank", "alnum"};
    for (const std::string_view known : names)
        if (name == known)
            return true;
    return false;
}

// Translates one pattern (no LF in it) of a regular-expression syntax, or a fixed text.
class TTranslator {
public:
    TTranslator(std::string_view whole, std::size_t begin, std::size_t end, TPatternSyntax syntax,
                int groupBase, bool ignoreCase, bool byteMode)
        : FWhole(whole), FBegin(begin), FEnd(end), FSyntax(syntax), FGroupBase(groupBase),
          FIgnoreCase(ignoreCase), FByteMode(byteMode) {}

    void Run() {
        if (FSyntax == TPatternSyntax::Fixed) {
            for (FPos = FBegin; FPos < FEnd;)
                LiteralAt(FPos, CharLength(FWhole.substr(0, FEnd), FPos));
        } else {
            for (FPos = FBegin; FPos < FEnd;) {
                if (FSyntax == TPatternSyntax::Basic)
                    StepBasic();
                else
                    StepExtended();
            }
        }
        if (!FOpenGroups.empty())
            throw EPatternError("unmatched ( or \\(", FWhole, FOpenGroups.back().Source);
        EndRun();
        EndAlternative();
    }

    TTranslatedPattern Result() {
        TTranslatedPattern result;
        result.Regex = std::move(FOut);
        result.SourcePositions = std::move(FSources);
        result.IsLiteral = FPlain;
        if (FPlain)
            result.Literal = FPlainText;
        if (!FTopAlternation)
            result.RequiredLiteral = FBest;
        if (FAllAlternativesPlain)
            result.Alternatives = std::move(FAlternatives);
        result.TopLevelSplits = std::move(FTopSplits);
        result.HasBackReference = FHasBackReference;
        result.Warnings = std::move(FWarnings);
        return result;
    }

    int GroupsOpened() const { return FGroupsOpened; }

private:
    struct TOpenGroup {
        std::size_t Output;
        std::size_t Source;
        int Number; ///< 1-based within this pattern
    };

    // What a repetition that follows applies to when it is not an atom (ERE only).
    enum class TAnchor {
        None,
        Line, ///< ^ or $: repeated zero times it matches the empty text, else itself
        Word, ///< \< \> \b \B: the repetition changes nothing
    };

    // Gives '\0' past the end of the piece, which a NUL byte in the pattern gives too; Has tells
    // the two apart.
    char At(std::size_t i) const { return i < FEnd ? FWhole[i] : '\0'; }
    bool Has(std::size_t i) const { return i < FEnd; }

    // Keeps FSources as long as FOut, one pattern offset for each byte.
    void Emit(std::string_view text, std::size_t source) {
        FOut.append(text);
        FSources.insert(FSources.end(), text.size(), source);
    }

    void BeginAtom() {
        FAtomStart = FOut.size();
        FAtomQuantified = false;
        FLastSimpleQuantifier = NoAtom;
        FExpressionStart = false;
        FAnchor = TAnchor::None;
    }

    void EndAlternative() {
        FAllAlternativesPlain = FAllAlternativesPlain && FAlternativePlain;
        FAlternatives.push_back(std::move(FAlternativeText));
        FAlternativeText.clear();
        FAlternativePlain = true;
    }

    // On a tie the earlier run stays: "foo.bar" gives "foo".
    void EndRun() {
        if (FRun.size() > FBest.size())
            FBest = FRun;
        FRun.clear();
        FRunEndsWithAtom = false;
    }

    // An atom that is not a plain character: a class, a back-reference, a group.
    void OtherAtom(std::string_view text, std::size_t source) {
        EndRun();
        FPlain = false;
        FAlternativePlain = false;
        BeginAtom();
        Emit(text, source);
    }

    // A zero-width assertion or an anchor: nothing may repeat it.
    void Assertion(std::string_view text, std::size_t source, TAnchor kind) {
        EndRun();
        FPlain = false;
        FAlternativePlain = false;
        const std::size_t at = FOut.size();
        Emit(text, source);
        FAtomStart = NoAtom;
        // In ERE a repetition may follow an anchor and applies to it, as grep has it; an
        // anchor at the start keeps the expression's start for a leading repetition's warning.
        if (FSyntax == TPatternSyntax::Extended) {
            FAnchor = kind;
            FAnchorStart = at;
        } else {
            FExpressionStart = false;
        }
    }

    void LiteralAt(std::size_t at, std::size_t length) {
        const std::string_view character = FWhole.substr(at, length);
        BeginAtom();
        // A CR is a line end: no line holds one.
        if (character == "\r")
            Emit("(?!)", at);
        else if (FoldsWithDotlessI(character))
            Emit("[" + DotlessIFamily + "]", at);
        else
            Emit(EscapeCharacter(character), at);
        FPlainText.append(character);
        FAlternativeText.append(character);
        if (FOpenGroups.empty()) {
            FRunLastStart = FRun.size();
            FRun.append(character);
            FRunEndsWithAtom = true;
        } else {
            EndRun();
        }
        FPos = at + length;
    }

    void Quantifier(std::string_view text, std::size_t source) {
        FPlain = false;
        FAlternativePlain = false;
        const bool simple = text.size() == 1;
        if (FAtomQuantified && simple && FLastSimpleQuantifier != NoAtom) {
            // A repeated repetition of *, + and ?: "a**" is "a*", "a++" "a+", "a??" "a?",
            // any mix "a*". Folded in place, so a long run of them costs no nesting.
            char& last = FOut[FLastSimpleQuantifier];
            if (last != text[0])
                last = '*';
            FAtomQuantified = true;
            if (FRunEndsWithAtom)
                FRun.resize(FRunLastStart);
            EndRun();
            return;
        }
        if (FAtomQuantified) {
            // A repeated interval, as in "a{2}*": PCRE2 reads "*+" and "*?" otherwise.
            FOut.insert(FAtomStart, "(?:");
            FSources.insert(FSources.begin() + static_cast<std::ptrdiff_t>(FAtomStart), 3, source);
            Emit(")", source);
        }
        FLastSimpleQuantifier = simple ? FOut.size() : NoAtom;
        Emit(text, source);
        FAtomQuantified = true;
        // A repeated character leaves the required text: it may be absent, or a repetition
        // that follows may make it so ("a+?").
        if (FRunEndsWithAtom)
            FRun.resize(FRunLastStart);
        EndRun();
    }

    void OpenGroup(std::size_t source, std::size_t length) {
        EndRun();
        FPlain = false;
        FAlternativePlain = false;
        ++FGroupsOpened;
        FOpenGroups.push_back({FOut.size(), source, FGroupsOpened});
        Emit("(", source);
        FAtomStart = NoAtom;
        FAnchor = TAnchor::None;
        FExpressionStart = true;
        FPos = source + length;
    }

    void CloseGroup(std::size_t source, std::size_t length) {
        EndRun();
        Emit(")", source);
        FAtomStart = FOpenGroups.back().Output;
        FAtomQuantified = false;
        FLastSimpleQuantifier = NoAtom;
        FAnchor = TAnchor::None;
        FOpenGroups.pop_back();
        FExpressionStart = false;
        FPos = source + length;
    }

    void Alternation(std::size_t source, std::size_t length) {
        EndRun();
        FPlain = false;
        if (FOpenGroups.empty()) {
            FTopAlternation = true;
            FTopSplits.push_back(FOut.size());
            EndAlternative();
        } else {
            FAlternativePlain = false;
        }
        Emit("|", source);
        FAtomStart = NoAtom;
        FAnchor = TAnchor::None;
        FExpressionStart = true;
        FPos = source + length;
    }

    // An interval whose "{" is at FPos - 1 (after "\{" in basic syntax). On success moves
    // FPos past the closing brace and gives its PCRE2 form; otherwise leaves FPos.
    bool Interval(std::string& text, std::size_t braceSource) {
        std::size_t i = FPos;
        auto number = [&](int& value) {
            const std::size_t first = i;
            value = 0;
            while (Has(i) && At(i) >= '0' && At(i) <= '9') {
                value = value * 10 + (At(i) - '0');
                if (value > MaxRepeat)
                    throw EPatternError("regular expression too big", FWhole, braceSource);
                ++i;
            }
            return i > first;
        };
        int low = 0;
        int high = -1;
        const bool haveLow = number(low);
        bool comma = false;
        if (At(i) == ',' && Has(i)) {
            comma = true;
            ++i;
            if (!number(high))
                high = -1;
        } else {
            high = low;
        }
        if (!haveLow && !comma)
            return false;
        const bool basic = FSyntax == TPatternSyntax::Basic;
        if (basic) {
            if (!(At(i) == '\\' && Has(i + 1) && At(i + 1) == '}'))
                return false;
            i += 2;
        } else {
            if (!(Has(i) && At(i) == '}'))
                return false;
            ++i;
        }
        if (high >= 0 && high < low)
            throw EPatternError("invalid content of \\{\\}", FWhole, braceSource);
        FIntervalLow = low;
        text.assign(1, '{');
        text.append(std::to_string(low));
        if (comma)
            text.push_back(',');
        if (comma && high >= 0)
            text.append(std::to_string(high));
        text.push_back('}');
        FPos = i;
        return true;
    }

    // With case folded, grep takes I, i and the dotless ı as one letter; PCRE2 folds ı alone.
    bool FoldsWithDotlessI(std::string_view character) const {
        return FIgnoreCase && !FByteMode &&
               (character == "i" || character == "I" || character == "\xC4\xB1");
    }
    static inline const std::string DotlessIFamily = "iI\\x{131}";

    // The PCRE2 form of a POSIX class name inside a class.
    std::string ClassContent(std::string_view name) const {
        // PCRE2's Unicode mode widens [:digit:] beyond 0-9; POSIX does not.
        if (name == "digit")
            return "0-9";
        if (name == "space")
            return std::string(FByteMode ? SpaceClassBytes : SpaceClass);
        if (name == "blank")
            return std::string(FByteMode ? BlankClassBytes : BlankClass);
        if (name == "cntrl")
            return std::string(FByteMode ? ControlClassBytes : ControlClass);
        if (name == "punct" && !FByteMode)
            // Symbols too (€ © ° → ™), and the no-break spaces, as the C library has them.
            return "\\p{P}\\p{S}\\x{a0}\\x{ad}\\x{2007}\\x{202f}";
        if (FIgnoreCase && (name == "upper" || name == "lower"))
            return FByteMode ? "[:upper:][:lower:]" : "\\p{Lu}\\p{Ll}\\p{Lt}";
        return "[:" + std::string(name) + ":]";
    }

    void Bracket() {
        const std::size_t start = FPos;
        std::size_t i = FPos + 1;
        std::string out = "[";
        bool negated = false;
        if (At(i) == '^' && Has(i)) {
            out += '^';
            negated = true;
            ++i;
        }
        const std::size_t contentStart = i;
        bool first = true;
        bool canStartRange = false;
        // The class names a CR or an LF (as a character or inside a range).
        bool holdsLineEnd = false;
        char32_t rangeStart = 0;
        for (;;) {
            if (!Has(i))
                throw EPatternError("unmatched [, [^, [:, [., or [=", FWhole, start);
            const char c = At(i);
            if (c == ']' && !first) {
                if (At(contentStart) == ':' && i > contentStart + 1 && At(i - 1) == ':')
                    throw EPatternError("character class syntax is [[:space:]], not [:space:]",
                                        FWhole, start);
                ++i;
                break;
            }
            first = false;
            if (c == '[' && (At(i + 1) == ':' || At(i + 1) == '=' || At(i + 1) == '.') &&
                Has(i + 1)) {
                const char kind = At(i + 1);
                const std::size_t close =
                    FWhole.substr(0, FEnd).find(std::string{kind, ']'}, i + 2);
                if (close == std::string_view::npos)
                    throw EPatternError("unmatched [, [^, [:, [., or [=", FWhole, start);
                const std::string_view name = FWhole.substr(i + 2, close - (i + 2));
                if (kind == ':') {
                    if (!IsClassName(name))
                        throw EPatternError("invalid character class name", FWhole, i);
                    out += ClassContent(name);
                    canStartRange = false;
                } else {
                    if (name.empty() || CharLength(name, 0) != name.size())
                        throw EPatternError("invalid collation character", FWhole, i);
                    out += EscapeCharacter(name);
                    rangeStart = CodePoint(name);
                    holdsLineEnd = holdsLineEnd || IsLineEnd(rangeStart);
                    canStartRange = true;
                }
                i = close + 2;
                continue;
            }
            if (c == '-' && canStartRange && Has(i + 1) && At(i + 1) != ']') {
                out += '-';
                ++i;
                canStartRange = false;
                // The range's end follows; it cannot start another range.
                const std::size_t length = CharLength(FWhole.substr(0, FEnd), i);
                const std::string_view last = FWhole.substr(i, length);
                out += EscapeCharacter(last);
                const char32_t rangeEnd = CodePoint(last);
                holdsLineEnd = holdsLineEnd || (rangeStart <= '\n' && rangeEnd >= '\n') ||
                               (rangeStart <= '\r' && rangeEnd >= '\r');
                i += length;
                continue;
            }
            const std::size_t length = CharLength(FWhole.substr(0, FEnd), i);
            const std::string_view character = FWhole.substr(i, length);
            const bool startsRange =
                At(i + length) == '-' && Has(i + length + 1) && At(i + length + 1) != ']';
            out += FoldsWithDotlessI(character) && !startsRange ? DotlessIFamily
                                                                : EscapeCharacter(character);
            rangeStart = CodePoint(character);
            holdsLineEnd = holdsLineEnd || IsLineEnd(rangeStart);
            i += length;
            canStartRange = true;
        }
        if (negated) {
            out += LineEnds;
            out += ']';
        } else if (holdsLineEnd) {
            out = "(?:(?![\\r\\n])" + out + "])";
        } else {
            out += ']';
        }
        OtherAtom(out, start);
        FPos = i;
    }

    // A backslash and what follows it, in the meaning both syntaxes share.
    void CommonEscape() {
        const std::size_t at = FPos;
        if (!Has(at + 1))
            throw EPatternError("trailing backslash", FWhole, at);
        const char c = At(at + 1);
        FPos = at + 2;
        if (c >= '1' && c <= '9') {
            const int group = c - '0';
            // A group must be closed before it is referred to, as in grep.
            const bool open = std::any_of(FOpenGroups.begin(), FOpenGroups.end(),
                                          [&](const TOpenGroup& g) { return g.Number == group; });
            if (group > FGroupsOpened || open)
                throw EPatternError("invalid back reference", FWhole, at);
            FHasBackReference = true;
            OtherAtom("\\g{" + std::to_string(FGroupBase + group) + "}", at);
            return;
        }
        const std::string_view space = FByteMode ? SpaceClassBytes : SpaceClass;
        switch (c) {
        case 'w':
            OtherAtom("\\w", at);
            return;
        case 'W':
            OtherAtom("[^\\w" + std::string(LineEnds) + "]", at);
            return;
        case 's':
            OtherAtom("[" + std::string(space) + "]", at);
            return;
        case 'S':
            OtherAtom("[^" + std::string(space) + std::string(LineEnds) + "]", at);
            return;
        case 'b':
        case 'B':
            Assertion(std::string{'\\', c}, at, TAnchor::Word);
            return;
        case '<':
            Assertion("\\b(?=\\w)", at, TAnchor::Word);
            return;
        case '>':
            Assertion("\\b(?<=\\w)", at, TAnchor::Word);
            return;
        case '`':
            Assertion("^", at, TAnchor::Line);
            return;
        case '\'':
            Assertion("$", at, TAnchor::Line);
            return;
        default:
            // Any other escaped character stands for itself ("\d" is "d", "\." is ".").
            LiteralAt(at + 1, CharLength(FWhole.substr(0, FEnd), at + 1));
        }
    }

    // A repetition in ERE that follows no atom: after an anchor it applies to the anchor, at
    // the start of an expression grep drops it with a warning. Returns false when neither.
    bool RepeatWithoutAtom(std::string_view shown, bool fromZero) {
        if (FAnchor != TAnchor::None) {
            if (FAnchor == TAnchor::Line && fromZero && FAnchorStart != NoAtom) {
                FOut.resize(FAnchorStart); // repeated zero times: the empty text
                FSources.resize(FAnchorStart);
                FAnchorStart = NoAtom;
            }
            if (FExpressionStart)
                Warn(shown);
            return true;
        }
        if (FExpressionStart) {
            Warn(shown);
            return true;
        }
        return false;
    }

    void Warn(std::string_view shown) {
        FWarnings.push_back(std::string(shown) + " at start of expression");
    }

    void RepeatOrLiteral(std::string_view text) {
        if (FAtomStart == NoAtom) {
            if (FSyntax == TPatternSyntax::Extended && RepeatWithoutAtom(text, text != "+")) {
                ++FPos;
                return;
            }
            LiteralAt(FPos, 1); // nothing to repeat: the character stands for itself
            return;
        }
        Quantifier(text, FPos);
        ++FPos;
    }

    void StepExtended() {
        const char c = At(FPos);
        switch (c) {
        case '\\':
            CommonEscape();
            return;
        case '[':
            Bracket();
            return;
        case '.':
            OtherAtom(".", FPos++);
            return;
        case '(':
            OpenGroup(FPos, 1);
            return;
        case ')':
            if (FOpenGroups.empty())
                LiteralAt(FPos, 1);
            else
                CloseGroup(FPos, 1);
            return;
        case '|':
            Alternation(FPos, 1);
            return;
        case '^':
        case '$':
            Assertion(std::string(1, c), FPos++, TAnchor::Line);
            return;
        case '*':
            RepeatOrLiteral("*");
            return;
        case '+':
            RepeatOrLiteral("+");
            return;
        case '?':
            RepeatOrLiteral("?");
            return;
        case '{': {
            const std::size_t brace = FPos;
            std::string text;
            ++FPos;
            if (FAtomStart != NoAtom && Interval(text, brace)) {
                const std::size_t after = FPos;
                Quantifier(text, brace);
                FPos = after;
            } else if (FAtomStart == NoAtom && (FAnchor != TAnchor::None || FExpressionStart) &&
                       Interval(text, brace)) {
                RepeatWithoutAtom("{...}", FIntervalLow == 0);
            } else {
                LiteralAt(brace, 1); // not an interval: a plain brace, as GNU grep takes it
            }
            return;
        }
        default:
            LiteralAt(FPos, CharLength(FWhole.substr(0, FEnd), FPos));
        }
    }

    void StepBasic() {
        const char c = At(FPos);
        const bool atStart = FExpressionStart;
        if (c == '\\' && Has(FPos + 1)) {
            const char next = At(FPos + 1);
            switch (next) {
            case '(':
                OpenGroup(FPos, 2);
                return;
            case ')':
                if (FOpenGroups.empty())
                    throw EPatternError("unmatched ) or \\)", FWhole, FPos);
                CloseGroup(FPos, 2);
                return;
            case '|':
                Alternation(FPos, 2);
                return;
            case '{': {
                const std::size_t brace = FPos;
                if (FAtomStart == NoAtom) {
                    LiteralAt(FPos + 1, 1);
                    return;
                }
                std::string text;
                FPos += 2;
                if (!Interval(text, brace))
                    throw EPatternError("unmatched \\{", FWhole, brace);
                const std::size_t after = FPos;
                Quantifier(text, brace);
                FPos = after;
                return;
            }
            case '+':
            case '?':
                if (FAtomStart == NoAtom) {
                    LiteralAt(FPos + 1, 1);
                    return;
                }
                Quantifier(std::string(1, next), FPos);
                FPos += 2;
                return;
            default:
                CommonEscape();
                return;
            }
        }
        switch (c) {
        case '\\':
            CommonEscape(); // a trailing backslash
            return;
        case '[':
            Bracket();
            return;
        case '.':
            OtherAtom(".", FPos++);
            return;
        case '*':
            RepeatOrLiteral("*");
            return;
        case '^':
            if (atStart)
                Assertion("^", FPos++, TAnchor::Line);
            else
                LiteralAt(FPos, 1);
            return;
        case '$': {
            const bool atEnd = FPos + 1 == FEnd || (At(FPos + 1) == '\\' &&
                                                    (At(FPos + 2) == ')' || At(FPos + 2) == '|'));
            if (atEnd)
                Assertion("$", FPos++, TAnchor::Line);
            else
                LiteralAt(FPos, 1);
            return;
        }
        default:
            LiteralAt(FPos, CharLength(FWhole.substr(0, FEnd), FPos));
        }
    }

    std::string_view FWhole;
    std::size_t FBegin;
    std::size_t FEnd;
    TPatternSyntax FSyntax;
    int FGroupBase;
    bool FIgnoreCase;
    bool FByteMode;

    std::size_t FPos = 0;
    std::string FOut;
    std::vector<std::size_t> FSources;
    std::vector<TOpenGroup> FOpenGroups;
    int FGroupsOpened = 0;
    std::size_t FAtomStart = NoAtom;
    bool FAtomQuantified = false;
    // Where the last repetition of the atom is, when it is *, + or ?; else NoAtom.
    std::size_t FLastSimpleQuantifier = NoAtom;
    bool FExpressionStart = true;
    TAnchor FAnchor = TAnchor::None;
    std::size_t FAnchorStart = NoAtom;
    int FIntervalLow = 0;
    bool FHasBackReference = false;
    std::vector<std::string> FWarnings;

    // The top-level alternatives: whether each is a plain text, and their texts.
    bool FAlternativePlain = true;
    std::string FAlternativeText;
    bool FAllAlternativesPlain = true;
    std::vector<std::string> FAlternatives;
    std::vector<std::size_t> FTopSplits;

    // Stays true while nothing but literal characters has been seen, escaped ones included;
    // FPlainText is then the pattern without its escapes: basic "a\.b" gives "a.b".
    bool FPlain = true;
    std::string FPlainText;
    bool FTopAlternation = false;
    // The current run of characters outside groups; FRunLastStart is where its last character
    // begins, so that a repetition can cut that character whole.
    std::string FRun;
    std::size_t FRunLastStart = 0;
    bool FRunEndsWithAtom = false;
    std::string FBest;
};

} // namespace

// The message counts characters from 1, while FPosition keeps the byte offset.
EPatternError::EPatternError(const std::string& problem, std::string_view pattern,
                             std::size_t position)
    : std::runtime_error(problem + " at character " +
                         std::to_string(CharacterPosition(pattern, position)) + " of the pattern"),
      FPosition(position) {}

// Counts the bytes that do not continue a UTF-8 character. In "aéb" the b has byte offset 3 and
// position 3: a and the lead byte of é add 2 to the initial 1. An offset past the end counts as
// the end.
std::size_t CharacterPosition(std::string_view text, std::size_t byteOffset) {
    std::size_t characters = 1;
    for (std::size_t i = 0; i < byteOffset && i < text.size(); ++i)
        characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return characters;
}

TTranslatedPattern TranslatePattern(std::string_view pattern, TPatternSyntax syntax,
                                    bool ignoreCase) {
    const bool byteMode = HoldsInvalidUtf8(pattern);
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = pattern.find('\n', start);
        pieces.emplace_back(start, lf == std::string_view::npos ? pattern.size() : lf);
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    if (pieces.size() == 1) {
        TTranslator translator(pattern, 0, pattern.size(), syntax, 0, ignoreCase, byteMode);
        translator.Run();
        TTranslatedPattern result = translator.Result();
        result.HasInvalidUtf8 = byteMode;
        return result;
    }
    // Several patterns: a line matches when any of them does. Group numbers go on from one
    // pattern to the next, so each back-reference keeps its own group.
    TTranslatedPattern joined;
    joined.HasInvalidUtf8 = byteMode;
    int groups = 0;
    bool allPlain = true;
    for (const auto& [begin, end] : pieces) {
        TTranslator translator(pattern, begin, end, syntax, groups, ignoreCase, byteMode);
        translator.Run();
        groups += translator.GroupsOpened();
        TTranslatedPattern piece = translator.Result();
        allPlain = allPlain && !piece.Alternatives.empty();
        for (std::string& text : piece.Alternatives)
            joined.Alternatives.push_back(std::move(text));
        joined.HasBackReference = joined.HasBackReference || piece.HasBackReference;
        for (std::string& warning : piece.Warnings)
            joined.Warnings.push_back(std::move(warning));
        if (!joined.Regex.empty())
            joined.TopLevelSplits.push_back(joined.Regex.size());
        const std::string open = joined.Regex.empty() ? "(?:" : "|(?:";
        joined.Regex += open;
        joined.SourcePositions.insert(joined.SourcePositions.end(), open.size(), begin);
        joined.Regex += piece.Regex;
        joined.SourcePositions.insert(joined.SourcePositions.end(), piece.SourcePositions.begin(),
                                      piece.SourcePositions.end());
        joined.Regex += ')';
        joined.SourcePositions.push_back(end);
    }
    if (!allPlain)
        joined.Alternatives.clear();
    return joined;
}
