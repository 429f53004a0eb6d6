#include "text/ULineLevel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether a letter in capitals begins a spelling.
bool BeginsSpelling(char upper) {
    switch (upper) {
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
    return BeginsSpelling(Upper(word[0]));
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

// The spelling the word (ASCII letters) is in capitals, or null: only those of its first
// letter and length are compared.
const TSpelling* SpellingOf(std::string_view word) {
    const char first = Upper(word[0]);
    for (const TSpelling& spelling : Spellings)
        if (spelling.Word[0] == first && spelling.Word.size() == word.size() &&
            SameLetters(word, spelling.Word))
            return &spelling;
    return nullptr;
}

// Bit i of Letters[i / 64]: byte i of the head is an ASCII letter; of Firsts: a letter that
// begins a spelling, in either case.
struct TWordMasks {
    std::array<std::uint64_t, 4> Letters{};
    std::array<std::uint64_t, 4> Firsts{};
};
static_assert(LevelSearchBytes <= 4 * 64);

TWordMasks MasksOf(std::string_view head) {
    TWordMasks masks;
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte without its case bit is a capital letter when it lies
    // in A-Z (compared as signed bytes moved down by 0x80).
    const __m128i noCase = _mm_set1_epi8(static_cast<char>(0xDF));
    const __m128i a = _mm_set1_epi8('A');
    const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i below = _mm_set1_epi8(static_cast<char>(-128 + 26));
    for (; at + 16 <= head.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.data() + at));
        const __m128i upper = _mm_and_si128(bytes, noCase);
        const __m128i letter = _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(upper, a), sign), below);
        __m128i first = _mm_setzero_si128();
        for (const char c : {'A', 'C', 'D', 'E', 'F', 'I', 'N', 'P', 'T', 'V', 'W'})
            first = _mm_or_si128(first, _mm_cmpeq_epi8(upper, _mm_set1_epi8(c)));
        const auto shift = at % 64;
        masks.Letters[at / 64] |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(letter)))
            << shift;
        masks.Firsts[at / 64] |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(first)))
            << shift;
    }
#endif
    for (; at < head.size(); ++at) {
        const std::uint64_t bit = std::uint64_t{1} << (at % 64);
        if (IsLetter(head[at]))
            masks.Letters[at / 64] |= bit;
        if (BeginsSpelling(head[at] & static_cast<char>(0xDF)))
            masks.Firsts[at / 64] |= bit;
    }
    return masks;
}

// Where the word starting at offset at ends: the first byte after it that is no letter, or
// size.
std::size_t WordEnd(const TWordMasks& masks, std::size_t at, std::size_t size) {
    for (std::size_t w = at / 64; w < masks.Letters.size(); ++w) {
        std::uint64_t gaps = ~masks.Letters[w];
        if (w == at / 64)
            gaps &= ~std::uint64_t{0} << (at % 64);
        if (gaps != 0)
            return std::min(size, w * 64 + static_cast<std::size_t>(std::countr_zero(gaps)));
    }
    return size;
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
    const TWordMasks masks = MasksOf(head);
    // Words are looked at in order from where they start; those whose first letter begins no
    // spelling are passed over unread.
    for (std::size_t w = 0; w < masks.Letters.size(); ++w) {
        const std::uint64_t letters = masks.Letters[w];
        const std::uint64_t carried = w > 0 ? masks.Letters[w - 1] >> 63 : 0;
        std::uint64_t starts = letters & ~((letters << 1) | carried) & masks.Firsts[w];
        for (; starts != 0; starts &= starts - 1) {
            const std::size_t at = w * 64 + static_cast<std::size_t>(std::countr_zero(starts));
            const std::size_t end = WordEnd(masks, at, head.size());
            // A word cut by the end of the head is not looked at: its rest is unknown.
            if (end == head.size() && head.size() < line.size())
                return TLineLevel::None;
            const std::string_view word = head.substr(at, end - at);
            if (!MayBeSpelling(word))
                continue;
            const TSpelling* spelling = SpellingOf(word);
            if (spelling != nullptr && (AllCapitals(word) || InBrackets(line, at, end) ||
                                        AfterLevelKey(line.substr(0, at))))
                return spelling->Level;
        }
    }
    return TLineLevel::None;
}
