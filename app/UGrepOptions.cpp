/*
 * Turns the arguments of grep into TGrepOptions, and those into the request and filter rules the
 * search runs on. ParseGrepOptions runs a TGrepParser once over the list: ReadLong and ReadCluster
 * reduce each spelling of an option to one letter, and Apply alone acts on that letter. Operands
 * are only collected during the walk, because an -e after them still decides whether the first is
 * a pattern or a file. Bad usage leaves as EGrepUsage and an unreadable pattern file as
 * EGrepPatternFile, so the caller never sees half-read options.
 */
#include "app/UGrepOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The options grep and this command share, by the letter of the short form (0: long only).
enum class TTakes { Nothing, Value };

struct TLongOption {
    std::string_view Name;
    char Letter;
    TTakes Takes;
};

// These two stand in for a letter in Apply's switch. Neither value occurs in ShortWithValue or
// ShortAlone, so a cluster of short options cannot reach them.
constexpr char LevelOption = 1;      // --level, Quillory's own
constexpr char RawEscapesOption = 2; // --raw-escapes, Quillory's own

// Each letter here needs a case in Apply: one without a case falls into its default and is
// silently ignored. Two names may share a letter, as quiet and silent do.
constexpr TLongOption LongOptions[] = {
    {"invert-match", 'v', TTakes::Nothing},
    {"regexp", 'e', TTakes::Value},
    {"file", 'f', TTakes::Value},
    {"word-regexp", 'w', TTakes::Nothing},
    {"line-regexp", 'x', TTakes::Nothing},
    {"only-matching", 'o', TTakes::Nothing},
    {"files-with-matches", 'l', TTakes::Nothing},
    {"files-without-match", 'L', TTakes::Nothing},
    {"after-context", 'A', TTakes::Value},
    {"before-context", 'B', TTakes::Value},
    {"context", 'C', TTakes::Value},
    {"quiet", 'q', TTakes::Nothing},
    {"silent", 'q', TTakes::Nothing},
    {"no-messages", 's', TTakes::Nothing},
    {"count", 'c', TTakes::Nothing},
    {"ignore-case", 'i', TTakes::Nothing},
    {"max-count", 'm', TTakes::Value},
    {"fixed-strings", 'F', TTakes::Nothing},
    {"extended-regexp", 'E', TTakes::Nothing},
    {"basic-regexp", 'G', TTakes::Nothing},
    {"line-number", 'n', TTakes::Nothing},
    {"text", 'a', TTakes::Nothing},
    {"with-filename", 'H', TTakes::Nothing},
    {"no-filename", 'h', TTakes::Nothing},
    {"level", LevelOption, TTakes::Value},
    {"raw-escapes", RawEscapesOption, TTakes::Nothing},
};

// ReadCluster looks here and not in LongOptions, so whether a letter takes a value must be the
// same in both places.
constexpr std::string_view ShortWithValue = "efABCm";
constexpr std::string_view ShortAlone = "vwxolLqsciFEGnaHh";

// A whole number as grep reads one for -m and the context options: digits, a sign for -m;
// too large a number means "no limit" there, as grep's saturating read gives.
std::optional<std::int64_t> ReadNumber(const std::string& text, bool signAllowed) {
    std::size_t at = 0;
    bool negative = false;
    if (signAllowed && at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // Empty text and a sign alone are not numbers.
    if (at == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        const int digit = text[at] - '0';
        // The limit is tested before multiplying, so the sum cannot overflow. With
        // 922337203685477580 read so far, a 7 gives exactly the maximum, while an 8 exceeds the
        // limit and saturates. Once there, the value stays at the maximum, but a later non-digit
        // still makes the text invalid.
        value = value > (std::numeric_limits<std::int64_t>::max() - digit) / 10
                    ? std::numeric_limits<std::int64_t>::max()
                    : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t ContextLength(const std::string& text) {
    // No sign is allowed here, so "-A -1" fails with "-1: invalid context length argument".
    const std::optional<std::int64_t> value = ReadNumber(text, false);
    if (!value)
        throw EGrepUsage(text + ": invalid context length argument");
    return *value;
}

std::array<bool, LineLevels.size()> HiddenLevelsOutside(const std::string& names) {
    std::array<bool, LineLevels.size()> hidden{};
    // All levels start hidden and each name given clears its own: "error,WARN" leaves every level
    // but those two hidden.
    hidden.fill(true);
    std::stringstream list(names);
    std::string name;
    // An empty item, as in "ERROR,,WARN", is refused below; a single comma at the end adds no
    // item.
    while (std::getline(list, name, ',')) {
        std::string upper = name;
        // The lambda takes unsigned char because std::toupper is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // Any spelling a line may carry names its level ("WARNING", "err").
        const bool oneWord =
            !upper.empty() &&
            upper.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
        // LevelOfLine is made for whole lines, so only a name of nothing but letters is passed to
        // it; "ERROR 5" is refused without asking.
        const TLineLevel level = oneWord ? LevelOfLine(upper) : TLineLevel::None;
        if (level == TLineLevel::None)
            throw EGrepUsage("invalid level '" + name +
                             "': --level takes FATAL, ERROR, WARN, NOTICE, INFO, DEBUG, TRACE");
        hidden[static_cast<std::size_t>(level)] = false;
    }
    return hidden;
}

// The patterns of a -f file: one a line, the last line end adding none.
void ReadPatternFile(const std::string& fileName, std::vector<std::string>& patterns) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        // errno is copied first, because building the message may change it.
        const int error = errno;
        throw EGrepPatternFile(fileName + ": " + std::strerror(error));
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (file.bad()) {
        const int error = errno;
        throw EGrepPatternFile(fileName + ": " + std::strerror(error));
    }
    std::size_t start = 0;
    // Empty lines count as patterns: "a\n\nb\n" gives "a", "" and "b". An empty file gives none.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        patterns.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Good for one Parse: the options build up in FOptions, while what depends on the whole command
// line waits in the other fields until the walk is over.
class TGrepParser {
public:
    explicit TGrepParser(const std::vector<std::string>& args) : FArgs(args) {}

    TGrepOptions Parse() {
        std::vector<std::string> operands;
        bool optionsEnded = false;
        // Element 0 is the word "grep". FAt is a field because NextValue moves it past a value,
        // which this loop must then not read as an argument.
        for (FAt = 1; FAt < FArgs.size(); ++FAt) {
            const std::string& arg = FArgs[FAt];
            // A lone "-" and an empty argument are operands. Options may also follow operands,
            // until "--" ends them.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
                operands.push_back(arg);
            else if (arg == "--")
                optionsEnded = true;
            else if (arg[1] == '-')
                ReadLong(arg.substr(2));
            else
                ReadCluster(arg);
        }
        if (!FPatternGiven) {
            // --level alone takes its one operand as the FILE.
            const bool fileOnly = FOptions.HiddenLevels && operands.size() == 1;
            if (operands.empty())
                throw EGrepUsage("grep needs a PATTERN and a FILE");
            // With --level=ERROR, "app.log" alone is the FILE, but in "timeout app.log" the first
            // operand is the PATTERN. LevelsOnly tells RunGrepCommand that having no pattern is
            // intended.
            FOptions.LevelsOnly = fileOnly;
            if (!fileOnly) {
                FOptions.Patterns.push_back(operands.front());
                operands.erase(operands.begin());
            }
        }
        if (operands.empty())
            throw EGrepUsage("grep needs a PATTERN and a FILE");
        FOptions.FileNames = std::move(operands);
        // The shared context fills only the sides that -A and -B left unset, so their order does
        // not matter: "-A 1 -C 5" and "-C 5 -A 1" both give 1 line after and 5 before. An explicit
        // 0 counts as set.
        if (!FOptions.After)
            FOptions.After = FDefaultContext;
        if (!FOptions.Before)
            FOptions.Before = FDefaultContext;
        return FOptions;
    }

private:
    // A value given after the option's own argument.
    std::string NextValue(const std::string& missing) {
        if (FAt + 1 >= FArgs.size())
            throw EGrepUsage(missing);
        // The next argument is taken whatever it looks like, so "-e -v" searches for "-v".
        return FArgs[++FAt];
    }

    void ReadLong(const std::string& text) {
        const std::size_t equals = text.find('=');
        const std::string name = text.substr(0, equals);
        std::vector<const TLongOption*> found;
        for (const TLongOption& option : LongOptions) {
            // An exact name ends the search, or "--file" would be ambiguous with the two names
            // that begin with "files-".
            if (option.Name == name) {
                found = {&option};
                break;
            }
            // Any unique beginning of a name will do: "--con" means context, but "--co" also fits
            // count and is refused. A name with the letter of the first one found adds no
            // ambiguity, since both do the same.
            if (option.Name.starts_with(name) &&
                (found.empty() || found.front()->Letter != option.Letter))
                found.push_back(&option);
        }
        if (found.empty())
            throw EGrepUsage("unrecognized option '--" + name + "'");
        if (found.size() > 1) {
            std::string possibilities;
            for (const TLongOption* option : found)
                possibilities += " '--" + std::string(option->Name) + "'";
            throw EGrepUsage("option '--" + name +
                             "' is ambiguous; possibilities:" + possibilities);
        }
        const TLongOption& option = *found.front();
        const std::string full = "--" + std::string(option.Name);
        if (option.Takes == TTakes::Nothing) {
            if (equals != std::string::npos)
                throw EGrepUsage("option '" + full + "' doesn't allow an argument");
            Apply(option.Letter, {});
            return;
        }
        // The value starts after the first "=", so "--regexp=a=b" gives "a=b" and "--regexp=" an
        // empty pattern. NextValue runs only without "=", as it uses up an argument.
        Apply(option.Letter, equals != std::string::npos
                                 ? text.substr(equals + 1)
                                 : NextValue("option '" + full + "' requires an argument"));
    }

    void ReadCluster(const std::string& arg) {
        bool lastWasDigit = false;
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const char letter = arg[k];
            if (letter >= '0' && letter <= '9') {
                // -NUM: the digits of one cluster make one number; a later -NUM replaces it.
                FDigits = lastWasDigit ? FDigits + letter : std::string(1, letter);
                // Set again at each digit: "-12" makes it 1, then 12. Keeping the digits as text
                // leaves overflow to ReadNumber.
                FDefaultContext = ContextLength(FDigits);
                lastWasDigit = true;
                continue;
            }
            lastWasDigit = false;
            if (ShortWithValue.find(letter) != std::string_view::npos) {
                const std::string missing =
                    std::string("option requires an argument -- '") + letter + "'";
                // The rest of the cluster is the value, even if it looks like options: "-ie5"
                // ignores case and searches for "5". Only when nothing is left does the next
                // argument serve.
                Apply(letter, k + 1 < arg.size() ? arg.substr(k + 1) : NextValue(missing));
                return;
            }
            if (ShortAlone.find(letter) == std::string_view::npos)
                throw EGrepUsage(std::string("invalid option -- '") + letter + "'");
            Apply(letter, {});
        }
    }

    void ChooseSyntax(TPatternSyntax syntax) {
        // FSyntaxChosen keeps the default syntax from counting as a choice. "-E -E" passes, "-F
        // -E" is a conflict.
        if (FSyntaxChosen && FOptions.Syntax != syntax)
            throw EGrepUsage("conflicting matchers specified");
        FOptions.Syntax = syntax;
        FSyntaxChosen = true;
    }

    // value is empty for options that take none. Patterns add up over repeated options; most other
    // settings are simply overwritten by the later one.
    void Apply(char letter, const std::string& value) {
        switch (letter) {
        case 'v':
            FOptions.Invert = true;
            break;
        case 'e':
            FOptions.Patterns.push_back(value);
            FPatternGiven = true;
            break;
        case 'f':
            ReadPatternFile(value, FOptions.Patterns);
            // Set even when the file held no pattern, so that no operand is taken as the pattern
            // in its place.
            FPatternGiven = true;
            break;
        case 'w':
            // Without this test "-x -w" would end as Words, though "-w -x" ends as Lines.
            if (FOptions.Scope != TMatchScope::Lines)
                FOptions.Scope = TMatchScope::Words;
            break;
        case 'x':
            FOptions.Scope = TMatchScope::Lines; // it wins over -w, as in grep
            break;
        case 'o':
            FOptions.OnlyMatching = true;
            break;
        case 'l':
            // -l and -L write the same field, so the later one counts.
            FOptions.Listing = TGrepListing::FilesWithMatches;
            break;
        case 'L':
            FOptions.Listing = TGrepListing::FilesWithoutMatch;
            break;
        case 'A':
            FOptions.After = ContextLength(value);
            break;
        case 'B':
            FOptions.Before = ContextLength(value);
            break;
        case 'C':
            // Shared with -NUM, so the later one counts: "-C 3 -5" gives 5.
            FDefaultContext = ContextLength(value);
            break;
        case 'q':
            FOptions.Quiet = true;
            break;
        case 's':
            FOptions.NoFileMessages = true;
            break;
        case 'c':
            FOptions.CountOnly = true;
            break;
        case 'i':
            FOptions.IgnoreCase = true;
            break;
        case 'm': {
            // A zero is kept as it is, and RunGrepCommand then selects nothing without reading a
            // file.
            const std::optional<std::int64_t> count = ReadNumber(value, true);
            if (!count)
                throw EGrepUsage("invalid max count");
            // A negative count is no limit, as grep 3.8 takes it.
            FOptions.MaxCount = *count < 0 ? std::numeric_limits<std::int64_t>::max() : *count;
            break;
        }
        case 'F':
            ChooseSyntax(TPatternSyntax::Fixed);
            break;
        case 'E':
            ChooseSyntax(TPatternSyntax::Extended);
            break;
        case 'G':
            ChooseSyntax(TPatternSyntax::Basic);
            break;
        case 'H':
            FOptions.WithFileName = true;
            break;
        case 'h':
            FOptions.WithFileName = false;
            break;
        case RawEscapesOption:
            FOptions.RawEscapes = true;
            break;
        case LevelOption:
            // A second --level replaces the first set instead of adding to it.
            FOptions.HiddenLevels = HiddenLevelsOutside(value);
            break;
        default: // -n and -a: what this grep always does (line numbers, every file as text)
            break;
        }
    }

    // Only a reference: the arguments must outlive the parser.
    const std::vector<std::string>& FArgs;
    std::size_t FAt = 1;
    TGrepOptions FOptions;
    bool FSyntaxChosen = false;
    // Not the same as having patterns, since an empty -f file gives none.
    bool FPatternGiven = false;
    std::optional<std::int64_t> FDefaultContext;
    std::string FDigits;
};

} // namespace

TFilterRules TGrepOptions::FilterRules() const {
    TFilterRules rules;
    // All patterns go into one rule, which -v turns from Show to Hide. Without patterns there is
    // no rule and only the levels decide.
    if (!Patterns.empty())
        rules.Rules.push_back(
            TFilterRule{SearchRequest(), Invert ? TFilterKind::Hide : TFilterKind::Show, true});
    if (HiddenLevels)
        rules.HiddenLevels = *HiddenLevels;
    return rules;
}

TSearchRequest TGrepOptions::SearchRequest() const {
    std::string joined;
    // Patterns are joined by line feeds: "a" and "b" become "a\nb". A single empty pattern gives
    // the same text as no pattern at all, so callers test Patterns.empty() first.
    for (std::size_t k = 0; k < Patterns.size(); ++k)
        joined += (k ? "\n" : "") + Patterns[k];
    // The last value is the reverse of RawEscapes and has to agree with ScanLines, which strips
    // the escape sequences from a line unless RawEscapes is set.
    return TSearchRequest{joined, Syntax, IgnoreCase, Scope, !RawEscapes};
}

TGrepOptions ParseGrepOptions(const std::vector<std::string>& args) {
    return TGrepParser(args).Parse();
}
