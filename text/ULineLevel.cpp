#include "text/ULineLevel.h"

#include <algorithm>
#include <string>

namespace {

struct TSpelling {
    std::string_view Word; // in capitals
    TLineLevel Level;
};

constexpr TSpelling Spellings[] = {
    {"FATAL", TLineLevel::Fatal},      {"CRITICAL", TLineLevel::Fatal},
    {"CRIT", TLineLevel::Fatal},       {"EMERG", TLineLevel::Fatal},
    {"ALERT", TLineLevel::Fatal},      {"PANIC", TLineLevel::Fatal},
    {"ERROR", TLineLevel::Error},      {"ERR", TLineLevel::Error},
    {"WARN", TLineLevel::Warn},        {"WARNING", TLineLevel::Warn},
    {"NOTICE", TLineLevel::Notice},    {"INFO", TLineLevel::Info},
    {"INFORMATION", TLineLevel::Info}, {"DEBUG", TLineLevel::Debug},
    {"DBG", TLineLevel::Debug},        {"TRACE", TLineLevel::Trace},
    {"VERBOSE", TLineLevel::Trace},
};

// The longest spelling, in bytes.
constexpr std::size_t LongestSpelling = 11;

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the word has a spelling's length and first letter: most words of a line have not,
// and are passed over before they are compared with each spelling.
bool MayBeSpelling(std::string_view word) {
    switch (word.size()) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case LongestSpelling:
        break;
    default:
        return false;
    }
    switch (Upper(word[0])) {
    case 'A':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'I':
    case 'N':
    case 'P':
    case 'T':
    case 'V':
    case 'W':
        return true;
    default:
        return false;
    }
}

// The word (ASCII letters) in capitals is the spelling.
bool SameLetters(std::string_view word, std::string_view spelling) {
    if (word.size() != spelling.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Upper(word[i]) != spelling[i])
            return false;
    return true;
}

bool AllCapitals(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The key before a value, case-blind: "level=", "lvl=", "severity=", "loglevel=", and JSON's
// "level":" with the key in quotes.
bool AfterLevelKey(std::string_view before) {
    std::string tail(before.substr(before.size() > 16 ? before.size() - 16 : 0));
    std::transform(tail.begin(), tail.end(), tail.begin(), Upper);
    for (const std::string_view key : {"LEVEL", "LVL", "SEVERITY"}) {
        for (const std::string_view joint : {"=", "=\"", "\":\"", "\": \"", ":", ": "}) {
            const std::string written = std::string(key) + std::string(joint);
            if (tail.ends_with(written)) {
                // The key is a word of its own ("loglevel=" too, "xlevel=" not).
                const std::size_t keyStart = tail.size() - written.size();
                return keyStart == 0 || !IsLetter(tail[keyStart - 1]) ||
                       std::string_view(tail).substr(0, keyStart).ends_with("LOG");
            }
        }
    }
    return false;
}

bool InBrackets(std::string_view line, std::size_t start, std::size_t end) {
    if (start == 0 || end >= line.size())
        return false;
    const char open = line[start - 1];
    const char close = line[end];
    return (open == '[' && close == ']') || (open == '<' && close == '>') ||
           (open == '(' && close == ')') || (open == '{' && close == '}');
}

} // namespace

std::string_view LineLevelName(TLineLevel level) {
    switch (level) {
    case TLineLevel::Fatal:
        return "FATAL";
    case TLineLevel::Error:
        return "ERROR";
    case TLineLevel::Warn:
        return "WARN";
    case TLineLevel::Notice:
        return "NOTICE";
    case TLineLevel::Info:
        return "INFO";
    case TLineLevel::Debug:
        return "DEBUG";
    case TLineLevel::Trace:
        return "TRACE";
    case TLineLevel::None:
        break;
    }
    return {};
}

TLineLevel LevelOfLine(std::string_view line) {
    const std::string_view head = line.substr(0, std::min(line.size(), LevelSearchBytes));
    for (std::size_t at = 0; at < head.size();) {
        if (!IsLetter(head[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < head.size() && IsLetter(head[end]))
            ++end;
        // A word cut by the end of the head is not looked at: its rest is unknown.
        if (end == head.size() && head.size() < line.size())
            break;
        const std::string_view word = head.substr(at, end - at);
        if (MayBeSpelling(word)) {
            for (const TSpelling& spelling : Spellings) {
                if (!SameLetters(word, spelling.Word))
                    continue;
                if (AllCapitals(word) || InBrackets(line, at, end) ||
                    AfterLevelKey(line.substr(0, at)))
                    return spelling.Level;
                break;
            }
        }
        at = end;
    }
    return TLineLevel::None;
}
