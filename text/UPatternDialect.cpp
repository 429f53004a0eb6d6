/*
 * Rewrites basic, extended or fixed patterns as PCRE2 expressions, noting for each output byte the
 * pattern offset it came from. TranslatePattern cuts the pattern at LF and gives each piece to its
 * own TTranslator, whose Run steps through it before Result hands over the output. The step
 * methods read the syntax and call the emitting ones, which share the place of the last atom, so
 * that a repetition knows what it applies to. Alongside, plain characters are gathered into runs,
 * and the longest run outside groups is offered as text a match must contain. Malformed patterns
 * raise EPatternError.
 */
#include "text/UPatternDialect.h"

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
                int groupBase)
        : FWhole(whole), FBegin(begin), FEnd(end), FSyntax(syntax), FGroupBase(groupBase) {}

    // Runs once, before Result. The closing EndRun is needed because a run that reaches the end of
    // the pattern would otherwise not be weighed for FBest.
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
    }

    // Moves the output out, so it is meant for one call. With a top-level | no single run is in
    // every match: extended "abc|de" has no required text, whereas "(a|b)cde" still gives "cde".
    TTranslatedPattern Result() {
        TTranslatedPattern result;
        result.Regex = std::move(FOut);
        result.SourcePositions = std::move(FSources);
        result.IsLiteral = FPlain;
        if (FPlain)
            result.Literal = FPlainText;
        if (!FTopAlternation)
            result.RequiredLiteral = FBest;
        return result;
    }

    int GroupsOpened() const { return FGroupsOpened; }

private:
    // Output is the offset of the group's "(" in FOut, for a repetition after the group; Source is
    // its offset in the pattern, for the error when it stays open.
    struct TOpenGroup {
        std::size_t Output;
        std::size_t Source;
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
        FExpressionStart = false;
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
        BeginAtom();
        Emit(text, source);
    }

    // A zero-width assertion or an anchor: nothing may repeat it.
    void Assertion(std::string_view text, std::size_t source) {
        EndRun();
        FPlain = false;
        Emit(text, source);
        // A repetition sign right after this finds no atom and is taken literally: basic "^*a"
        // becomes "^\*a".
        FAtomStart = NoAtom;
        FExpressionStart = false;
    }

    // Moves FPos itself, so callers that drop a backslash pass the offset after it. Within a group
    // the character joins no run, because the group may be repeated zero times or hold
    // alternatives.
    void LiteralAt(std::size_t at, std::size_t length) {
        const std::string_view character = FWhole.substr(at, length);
        BeginAtom();
        Emit(EscapeCharacter(character), at);
        FPlainText.append(character);
        if (FOpenGroups.empty()) {
            FRunLastStart = FRun.size();
            FRun.append(character);
            FRunEndsWithAtom = true;
        } else {
            EndRun();
        }
        FPos = at + length;
    }

    // Leaves FPos to the caller. The wrapping nests: extended "a*+?" becomes "(?:(?:a*)+)?".
    // FAtomStart still fits after the insertion, because the new group opens at that same offset,
    // and the offsets in FOpenGroups lie before it and stay right as well.
    void Quantifier(std::string_view text, std::size_t source) {
        FPlain = false;
        if (FAtomQuantified) {
            // A repeated repetition, as in "a*+": PCRE2 reads "*+" and "*?" otherwise.
            FOut.insert(FAtomStart, "(?:");
            FSources.insert(FSources.begin() + static_cast<std::ptrdiff_t>(FAtomStart), 3, source);
            Emit(")", source);
        }
        Emit(text, source);
        FAtomQuantified = true;
        // A repeated character leaves the required text: it may be absent, or a repetition
        // that follows may make it so ("a+?").
        if (FRunEndsWithAtom)
            FRun.resize(FRunLastStart);
        // In "ab*cde" the b is cut, "a" ends as a run of its own and "cde" becomes the required
        // text.
        EndRun();
    }

    // length is that of the sign in the pattern: 1 for "(", 2 for "\(". The output offset is
    // stored before Emit so that it names the "(" itself.
    void OpenGroup(std::size_t source, std::size_t length) {
        EndRun();
        FPlain = false;
        FOpenGroups.push_back({FOut.size(), source});
        ++FGroupsOpened;
        Emit("(", source);
        FAtomStart = NoAtom;
        FExpressionStart = true;
        FPos = source + length;
    }

    void CloseGroup(std::size_t source, std::size_t length) {
        EndRun();
        Emit(")", source);
        // The whole group is now the atom: "(ab)*" repeats from the "(", not from the b. The
        // caller must have checked that a group is open.
        FAtomStart = FOpenGroups.back().Output;
        FAtomQuantified = false;
        FOpenGroups.pop_back();
        FExpressionStart = false;
        FPos = source + length;
    }

    void Alternation(std::size_t source, std::size_t length) {
        EndRun();
        FPlain = false;
        if (FOpenGroups.empty())
            FTopAlternation = true;
        Emit("|", source);
        FAtomStart = NoAtom;
        FExpressionStart = true;
        FPos = source + length;
    }

    // An interval whose "{" is at FPos - 1 (after "\{" in basic syntax). On success moves
    // FPos past the closing brace and gives its PCRE2 form; otherwise leaves FPos.
    bool Interval(std::string& text, std::size_t braceSource) {
        // A missing lower bound counts as 0 and a missing upper one as -1, meaning open: "{,3}"
        // becomes "{0,3}", "{2,}" stays as it is, and "{3}" has both bounds at 3.
        std::size_t i = FPos;
        auto number = [&](int& value) {
            const std::size_t first = i;
            value = 0;
            while (Has(i) && At(i) >= '0' && At(i) <= '9') {
                value = value * 10 + (At(i) - '0');
                // Checked at each digit, so value stays below 327680 and cannot overflow.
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
        text.assign(1, '{');
        text.append(std::to_string(low));
        if (comma)
            text.push_back(',');
        if (comma && high >= 0)
            text.append(std::to_string(high));
        text.push_back('}');
        // Set last, so that a false return leaves the cursor where it was.
        FPos = i;
        return true;
    }

    // Rebuilds the bracket expression as a PCRE2 class, escaping its members one by one. A
    // backslash is an ordinary member here: "[\d]" becomes "[\\d]", a backslash or a d. The output
    // bytes all get the opening bracket as their source.
    void Bracket() {
        const std::size_t start = FPos;
        std::size_t i = FPos + 1;
        std::string out = "[";
        if (At(i) == '^' && Has(i)) {
            out += '^';
            ++i;
        }
        const std::size_t contentStart = i;
        bool first = true;
        bool canStartRange = false;
        for (;;) {
            if (!Has(i))
                throw EPatternError("unmatched [, [^, [:, [., or [=", FWhole, start);
            const char c = At(i);
            // A ] in first place, also after ^, is a member and not the end: "[]a]" holds ] and a.
            if (c == ']' && !first) {
                // Catches "[:space:]" written without its outer brackets; the length test lets
                // "[:]" through as a set of one colon.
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
                // The search is cut at FEnd so that it cannot run into the next pattern. In
                // "[[:alpha:]_]" it finds the ":]" after alpha, and scanning goes on at the
                // underscore.
                const std::size_t close =
                    FWhole.substr(0, FEnd).find(std::string{kind, ']'}, i + 2);
                if (close == std::string_view::npos)
                    throw EPatternError("unmatched [, [^, [:, [., or [=", FWhole, start);
                const std::string_view name = FWhole.substr(i + 2, close - (i + 2));
                if (kind == ':') {
                    if (!IsClassName(name))
                        throw EPatternError("invalid character class name", FWhole, i);
                    // PCRE2's Unicode mode widens [:digit:] beyond 0-9; POSIX does not.
                    out += name == "digit" ? std::string("0-9") : "[:" + std::string(name) + ":]";
                    // A class has no single value to begin a range with, so a - after it is taken
                    // as a member.
                    canStartRange = false;
                } else {
                    // Names of more than one character, such as "[.ch.]", are refused; "[=a=]" and
                    // "[.a.]" both stand for a alone.
                    if (name.empty() || CharLength(name, 0) != name.size())
                        throw EPatternError("invalid collation character", FWhole, i);
                    out += EscapeCharacter(name);
                    canStartRange = true;
                }
                i = close + 2;
                continue;
            }
            // In "[a-c-e]" the first - makes the range a-c and the second is a member, giving
            // "[a-c\-e]". A - just before the closing ] is a member too.
            if (c == '-' && canStartRange && Has(i + 1) && At(i + 1) != ']') {
                out += '-';
                ++i;
                canStartRange = false;
                // The range's end follows; it cannot start another range.
                const std::size_t length = CharLength(FWhole.substr(0, FEnd), i);
                out += EscapeCharacter(FWhole.substr(i, length));
                i += length;
                continue;
            }
            const std::size_t length = CharLength(FWhole.substr(0, FEnd), i);
            out += EscapeCharacter(FWhole.substr(i, length));
            i += length;
            canStartRange = true;
        }
        out += ']';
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
            // Counts the groups opened so far, so a reference ahead of its group is refused.
            if (group > FGroupsOpened)
                throw EPatternError("invalid back reference", FWhole, at);
            // The braces end the number: "\12" after one group becomes "\g{1}2". FGroupBase moves
            // it past the groups of earlier patterns.
            OtherAtom("\\g{" + std::to_string(FGroupBase + group) + "}", at);
            return;
        }
        switch (c) {
        case 'w':
        case 'W':
        case 's':
        case 'S':
            OtherAtom(std::string{'\\', c}, at);
            return;
        case 'b':
        case 'B':
            Assertion(std::string{'\\', c}, at);
            return;
        // A boundary alone fits both ends of a word; the lookahead keeps the start, and the
        // lookbehind of the next case keeps the end.
        case '<':
            Assertion("\\b(?=\\w)", at);
            return;
        case '>':
            Assertion("\\b(?<=\\w)", at);
            return;
        case '`':
            Assertion("^", at);
            return;
        case '\'':
            Assertion("$", at);
            return;
        default:
            // Any other escaped character stands for itself ("\d" is "d", "\." is ".").
            LiteralAt(at + 1, CharLength(FWhole.substr(0, FEnd), at + 1));
        }
    }

    void RepeatOrLiteral(std::string_view text) {
        if (FAtomStart == NoAtom) {
            LiteralAt(FPos, 1); // nothing to repeat: the character stands for itself
            return;
        }
        // Quantifier takes FPos as the source offset, so the step past the sign comes after it.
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
            Assertion(std::string(1, c), FPos++);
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
            // Interval reads from just after the brace. "a{2}" is a repetition; "{2}" at the start
            // and "a{x" give a literal brace, after which LiteralAt sets FPos anew.
            if (FAtomStart != NoAtom && Interval(text, brace)) {
                const std::size_t after = FPos;
                Quantifier(text, brace);
                FPos = after;
            } else {
                LiteralAt(brace, 1); // not an interval: a plain brace, as GNU grep takes it
            }
            return;
        }
        default:
            LiteralAt(FPos, CharLength(FWhole.substr(0, FEnd), FPos));
        }
    }

    // The roles are swapped against StepExtended: \( \) \{ \| \+ \? are operators, while the same
    // characters without a backslash reach the default case and are literal.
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
                // Unlike a bare brace in extended syntax, a malformed interval is an error here
                // and not a literal.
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
            // An anchor at the start of the pattern, after \( or after \|; in "a^b" it is literal.
            if (atStart)
                Assertion("^", FPos++);
            else
                LiteralAt(FPos, 1);
            return;
        case '$': {
            // An anchor at the end of the piece or before \) or \|; "a$b" keeps its $ as a
            // character.
            const bool atEnd = FPos + 1 == FEnd || (At(FPos + 1) == '\\' &&
                                                    (At(FPos + 2) == ')' || At(FPos + 2) == '|'));
            if (atEnd)
                Assertion("$", FPos++);
            else
                LiteralAt(FPos, 1);
            return;
        }
        default:
            LiteralAt(FPos, CharLength(FWhole.substr(0, FEnd), FPos));
        }
    }

    // A view of all the pieces, which must outlive the translator. FBegin and FEnd bound this
    // piece, but offsets stay relative to the whole, so errors and sources name places in the full
    // pattern.
    std::string_view FWhole;
    std::size_t FBegin;
    std::size_t FEnd;
    TPatternSyntax FSyntax;
    int FGroupBase;

    std::size_t FPos = 0;
    std::string FOut;
    std::vector<std::size_t> FSources;
    std::vector<TOpenGroup> FOpenGroups;
    int FGroupsOpened = 0;
    // Offset in FOut of what a repetition would apply to, or NoAtom.
    std::size_t FAtomStart = NoAtom;
    bool FAtomQuantified = false;
    bool FExpressionStart = true;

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

TTranslatedPattern TranslatePattern(std::string_view pattern, TPatternSyntax syntax) {
    // Holds at least one piece, even for an empty pattern; a trailing LF adds an empty piece,
    // which matches any line.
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
        TTranslator translator(pattern, 0, pattern.size(), syntax, 0);
        translator.Run();
        return translator.Result();
    }
    // Several patterns: a line matches when any of them does. Group numbers go on from one
    // pattern to the next, so each back-reference keeps its own group.
    TTranslatedPattern joined;
    int groups = 0;
    for (const auto& [begin, end] : pieces) {
        TTranslator translator(pattern, begin, end, syntax, groups);
        translator.Run();
        // Extended "(a)\1" and "(b)\1" on two lines become "(?:(a)\g{1})|(?:(b)\g{2})": the second
        // starts with a base of 1.
        groups += translator.GroupsOpened();
        const TTranslatedPattern piece = translator.Result();
        const std::string open = joined.Regex.empty() ? "(?:" : "|(?:";
        joined.Regex += open;
        // The added brackets need sources too, or the positions after them would shift: the
        // opening maps to the start of the piece, the closing to its end.
        joined.SourcePositions.insert(joined.SourcePositions.end(), open.size(), begin);
        joined.Regex += piece.Regex;
        joined.SourcePositions.insert(joined.SourcePositions.end(), piece.SourcePositions.begin(),
                                      piece.SourcePositions.end());
        joined.Regex += ')';
        joined.SourcePositions.push_back(end);
    }
    // Literal, IsLiteral and RequiredLiteral are not filled in for a joined pattern.
    return joined;
}
