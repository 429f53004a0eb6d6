#include "text/ULineLevel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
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

// Whether the word has a spelling's length: words with a spelling's first two letters but
// not its length are passed over before they are compared with each spelling.
bool MayBeSpelling(std::size_t length) {
    switch (length) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case LongestSpelling:
        return true;
    default:
        return false;
    }
}

// A spelling as a number: its letters in capitals, the first in the lowest byte.
constexpr std::uint64_t Packed(std::string_view word) {
    std::uint64_t packed = 0;
    for (std::size_t i = word.size(); i-- > 0;)
        packed = packed << 8 | static_cast<unsigned char>(word[i]);
    return packed;
}

struct TPackedSpelling {
    std::uint64_t First = 0; // the first eight letters
    std::uint64_t Rest = 0;  // those after them
    std::size_t Length = 0;
    TLineLevel Level = TLineLevel::None;
};

// The spellings packed, in order of length (and as listed within one length).
constexpr std::array<TPackedSpelling, std::size(Spellings)> PackSpellings() {
    std::array<TPackedSpelling, std::size(Spellings)> packed{};
    std::size_t at = 0;
    for (std::size_t length = 0; length <= LongestSpelling; ++length) {
        for (const TSpelling& spelling : Spellings) {
            const std::string_view word = spelling.Word;
            if (word.size() == length)
                packed[at++] = {Packed(word.substr(0, 8)),
                                Packed(word.substr(std::min<std::size_t>(8, word.size()))),
                                word.size(), spelling.Level};
        }
    }
    return packed;
}

constexpr auto PackedSpellings = PackSpellings();

// Slots of the table the spellings are looked up in by a hash of their first eight letters.
constexpr std::size_t SpellingSlotBits = 6;

constexpr std::size_t SpellingSlot(std::uint64_t first, std::uint64_t multiplier) {
    return static_cast<std::size_t>((first * multiplier) >> (64 - SpellingSlotBits));
}

// A multiplier that gives each spelling a slot of its own (the first eight letters of no two
// spellings are the same), the first found from a fixed start.
constexpr std::uint64_t FindSpellingMultiplier() {
    for (std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;; multiplier += 2) {
        std::array<bool, std::size_t{1} << SpellingSlotBits> taken{};
        bool apart = true;
        for (const TPackedSpelling& spelling : PackedSpellings) {
            const std::size_t slot = SpellingSlot(spelling.First, multiplier);
            apart = apart && !taken[slot];
            taken[slot] = true;
        }
        if (apart)
            return multiplier;
    }
}

constexpr std::uint64_t SpellingMultiplier = FindSpellingMultiplier();

struct TSpellingTable {
    std::array<TPackedSpelling, std::size_t{1} << SpellingSlotBits> Slots{};
};

// Empty slots have length 0, which no word looked up has.
constexpr TSpellingTable MakeSpellingTable() {
    TSpellingTable table;
    for (const TPackedSpelling& spelling : PackedSpellings)
        table.Slots[SpellingSlot(spelling.First, SpellingMultiplier)] = spelling;
    return table;
}

constexpr TSpellingTable SpellingTable = MakeSpellingTable();

// The spelling whose capitals are a word's letters (a run of ASCII letters of that length
// (at most LongestSpelling), any case), compared eight at a time with their case bits
// cleared: `cased` holds the first eight as written (no more than the word, the first in the
// lowest byte), `rest` those after them. One slot of the table is compared, which spares the
// branches of a search that depend on the word.
const TPackedSpelling* SpellingOf(std::size_t length, std::uint64_t cased, std::uint64_t rest) {
    constexpr std::uint64_t NoCase = 0xDFDFDFDFDFDFDFDFULL;
    const std::uint64_t first = cased & NoCase;
    const TPackedSpelling& slot = SpellingTable.Slots[SpellingSlot(first, SpellingMultiplier)];
    return slot.First == first && slot.Rest == (rest & NoCase) && slot.Length == length ? &slot
                                                                                        : nullptr;
}

// Up to eight bytes of bytes[at, end) as a number, the first in the lowest byte; readable:
// the bytes from bytes on that may be read.
std::uint64_t Load8(const char* bytes, std::size_t at, std::size_t end, std::size_t readable) {
    const std::size_t count = at < end ? std::min<std::size_t>(end - at, 8) : 0;
    std::uint64_t value = 0;
    if (at + 8 <= readable) {
        std::memcpy(&value, bytes + at, 8);
        if constexpr (std::endian::native == std::endian::big)
            value = __builtin_bswap64(value);
        if (count < 8)
            value &= (std::uint64_t{1} << (8 * count)) - 1;
        return value;
    }
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Words that may name a level, marked for a line's first bytes at once: a word is looked at
// only when its first two letters begin a spelling (FA, PA, WA; CR, TR; EM, ER; AL; NO; IN; DE,
// DB; VE), which in most lines no word does. Bit i of Letters[i / 64]: byte i is an ASCII
// letter; of Pairs: bytes i and i + 1 begin a spelling, in either case; of Ends: byte i is a
// CR or an LF. Bytes from Marked on are not marked.
struct TWordMasks {
    static constexpr std::size_t Words = 5;
    // Only the first Count words are set: the marks are made for every line, and clearing
    // the others costs more than marking.
    std::array<std::uint64_t, Words> Letters;
    std::array<std::uint64_t, Words> Pairs;
    std::array<std::uint64_t, Words> Ends;
    std::size_t Count = 0;
    std::size_t Marked = 0;

    // Keeps the marks of bytes [0, size) only (size <= Marked).
    void CutAt(std::size_t size) {
        for (std::size_t w = 0; w < Count; ++w) {
            const std::size_t from = w * 64;
            const std::uint64_t kept = size >= from + 64 ? ~std::uint64_t{0}
                                       : size <= from    ? 0
                                                         : (std::uint64_t{1} << (size - from)) - 1;
            Letters[w] &= kept;
            Pairs[w] &= kept;
        }
        // The byte after the last one is not known to begin no word.
        if (size > 0)
            Pairs[(size - 1) / 64] &= ~(std::uint64_t{1} << ((size - 1) % 64));
    }
    // The first CR or LF marked, or Marked.
    std::size_t FirstEnd() const {
        for (std::size_t w = 0; w < Count; ++w)
            if (Ends[w] != 0)
                return std::min(Marked,
                                w * 64 + static_cast<std::size_t>(std::countr_zero(Ends[w])));
        return Marked;
    }
};
// The text's end is looked for a little past the level's bytes.
static_assert(LevelSearchBytes + 32 <= TWordMasks::Words * 64);

// The two-letter beginnings of the spellings, as a bit per group: a byte's first-letter bits
// and the next byte's second-letter bits share one when the pair begins a spelling.
struct TPairBits {
    std::array<std::uint8_t, 256> First{};
    std::array<std::uint8_t, 256> Second{};
};

constexpr TPairBits MakePairBits() {
    TPairBits bits;
    const struct {
        const char* Firsts;
        const char* Seconds;
    } groups[8] = {{"FPW", "A"}, {"CT", "R"}, {"E", "MR"}, {"A", "L"},
                   {"N", "O"},   {"I", "N"},  {"D", "EB"}, {"V", "E"}};
    for (std::size_t group = 0; group < 8; ++group) {
        const auto bit = static_cast<std::uint8_t>(1u << group);
        for (const char* c = groups[group].Firsts; *c != 0; ++c) {
            bits.First[static_cast<unsigned char>(*c)] |= bit;
            bits.First[static_cast<unsigned char>(*c - 'A' + 'a')] |= bit;
        }
        for (const char* c = groups[group].Seconds; *c != 0; ++c) {
            bits.Second[static_cast<unsigned char>(*c)] |= bit;
            bits.Second[static_cast<unsigned char>(*c - 'A' + 'a')] |= bit;
        }
    }
    return bits;
}

constexpr TPairBits PairBits = MakePairBits();

// Every spelling begins with a pair of the groups.
constexpr bool SpellingsBeginPairs() {
    for (const TSpelling& spelling : Spellings)
        if ((PairBits.First[static_cast<unsigned char>(spelling.Word[0])] &
             PairBits.Second[static_cast<unsigned char>(spelling.Word[1])]) == 0)
            return false;
    return true;
}
static_assert(SpellingsBeginPairs());

// Marks bytes [0, size) of bytes, of which readable >= size may be read; with findEnd, stops
// after the first CR or LF (marked as far as its piece goes).
[[gnu::always_inline]] inline TWordMasks MasksOfBytes(const char* bytes, std::size_t size,
                                                      std::size_t, bool findEnd) {
    TWordMasks masks{};
    masks.Count = TWordMasks::Words;
    size = std::min(size, TWordMasks::Words * 64);
    std::size_t at = 0;
    for (; at < size; ++at) {
        const std::uint64_t bit = std::uint64_t{1} << (at % 64);
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == '\n' || byte == '\r') {
            masks.Ends[at / 64] |= bit;
            if (findEnd) {
                ++at;
                break;
            }
        }
        if (IsLetter(bytes[at]))
            masks.Letters[at / 64] |= bit;
        const std::uint8_t next =
            at + 1 < size ? PairBits.Second[static_cast<unsigned char>(bytes[at + 1])] : 0;
        if ((PairBits.First[byte] & next) != 0)
            masks.Pairs[at / 64] |= bit;
    }
    masks.Marked = at;
    return masks;
}

#if defined(__x86_64__)
// A table's entries for the capitals of half the alphabet, A-P or Q-Z (and the five bytes after
// Z, none), repeated in both lanes.
struct alignas(32) THalfTable {
    std::array<std::uint8_t, 32> Bytes{};
};

constexpr THalfTable HalfTable(const std::array<std::uint8_t, 256>& table, std::size_t base) {
    THalfTable half;
    for (std::size_t i = 0; i < 16; ++i)
        half.Bytes[i] = half.Bytes[i + 16] = table[base + i];
    return half;
}

constexpr THalfTable FirstLow = HalfTable(PairBits.First, 'A');
constexpr THalfTable FirstHigh = HalfTable(PairBits.First, 'Q');
constexpr THalfTable SecondLow = HalfTable(PairBits.Second, 'A');
constexpr THalfTable SecondHigh = HalfTable(PairBits.Second, 'Q');

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load(const THalfTable& table) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.Bytes.data()));
}

[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Bits(__m256i hits) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)));
}

// The group bits of 32 bytes, each given as its distance from 'A' with the case bit cleared
// (a letter is 0-25): looked up in the half of the alphabet it lies in. A shuffle gives 0 for
// an index with its top bit set, which the saturating adds make of every byte outside the half.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i GroupsOf(__m256i fromA, __m256i low,
                                                                    __m256i high) {
    const __m256i over = _mm256_set1_epi8(0x70);
    const __m256i inLow = _mm256_adds_epu8(fromA, over);
    const __m256i inHigh = _mm256_adds_epu8(_mm256_sub_epi8(fromA, _mm256_set1_epi8(16)), over);
    return _mm256_or_si256(_mm256_shuffle_epi8(low, inLow), _mm256_shuffle_epi8(high, inHigh));
}

// The marks of 32 bytes (and the byte after them) as bits of the low half.
struct TMarks32 {
    std::uint64_t Letters;
    std::uint64_t Pairs;
    std::uint64_t Ends;
};

[[gnu::target("avx2"), gnu::always_inline]] inline TMarks32 Marks32(const char* piece) {
    const __m256i noCase = _mm256_set1_epi8(static_cast<char>(0xDF));
    const __m256i a = _mm256_set1_epi8('A');
    // Added to a letter's distance from 'A' (0-25) it keeps the top bit clear, to any other
    // byte's it sets it.
    const __m256i notLetter = _mm256_set1_epi8(0x80 - 26);
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece));
    const __m256i fromA = _mm256_sub_epi8(_mm256_and_si256(raw, noCase), a);
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece + 1));
    const __m256i nextFromA = _mm256_sub_epi8(_mm256_and_si256(next, noCase), a);
    const __m256i pair = _mm256_and_si256(GroupsOf(fromA, Load(FirstLow), Load(FirstHigh)),
                                          GroupsOf(nextFromA, Load(SecondLow), Load(SecondHigh)));
    const __m256i end = _mm256_or_si256(_mm256_cmpeq_epi8(raw, _mm256_set1_epi8('\n')),
                                        _mm256_cmpeq_epi8(raw, _mm256_set1_epi8('\r')));
    return {~Bits(_mm256_adds_epu8(fromA, notLetter)) & 0xFFFFFFFFu,
            ~Bits(_mm256_cmpeq_epi8(pair, _mm256_setzero_si256())) & 0xFFFFFFFFu, Bits(end)};
}

[[gnu::target("avx2"), gnu::always_inline]] inline TWordMasks
MasksOfBytesAvx2(const char* bytes, std::size_t size, std::size_t readable, bool findEnd) {
    TWordMasks masks;
    size = std::min(size, TWordMasks::Words * 64);
    std::size_t at = 0;
    for (; at < size; at += 64) {
        const char* block = bytes + at;
        // A block (and the byte after it) that runs past the bytes that may be read is taken
        // from a copy padded with zeros (no letter, no line end).
        alignas(32) char padded[96];
        if (at + 65 > readable) {
            std::memset(padded, 0, sizeof padded);
            std::memcpy(padded, block, std::min<std::size_t>(readable - at, 65));
            block = padded;
        }
        const TMarks32 low = Marks32(block);
        const TMarks32 high = Marks32(block + 32);
        const std::size_t w = at / 64;
        masks.Letters[w] = low.Letters | high.Letters << 32;
        masks.Pairs[w] = low.Pairs | high.Pairs << 32;
        masks.Ends[w] = low.Ends | high.Ends << 32;
        if (findEnd && masks.Ends[w] != 0) {
            at += 64;
            break;
        }
    }
    masks.Count = at / 64;
    masks.Marked = std::min(at, size);
    return masks;
}

bool HasAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// Where the word starting at offset at ends: the first byte after it that is no letter, or
// size.
std::size_t WordEnd(const TWordMasks& masks, std::size_t at, std::size_t size) {
    for (std::size_t w = at / 64; w < masks.Count; ++w) {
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

namespace {

// The level of the line whose text is line (readable: the bytes from line.data() on that may
// be read), with masks of (at least) its first LevelSearchBytes bytes.
[[gnu::always_inline]] inline TLineLevel
LevelOfMarkedLine(std::string_view line, std::size_t readable, TWordMasks& masks) {
    const std::size_t head = std::min(line.size(), LevelSearchBytes);
    masks.CutAt(head);
    // Words are looked at in order from where they start; those whose first two letters
    // begin no spelling are passed over unread.
    for (std::size_t w = 0; w * 64 < head; ++w) {
        const std::uint64_t letters = masks.Letters[w];
        const std::uint64_t carried = w > 0 ? masks.Letters[w - 1] >> 63 : 0;
        std::uint64_t starts = letters & ~((letters << 1) | carried) & masks.Pairs[w];
        for (; starts != 0; starts &= starts - 1) {
            const std::size_t at = w * 64 + static_cast<std::size_t>(std::countr_zero(starts));
            const std::size_t end = WordEnd(masks, at, head);
            // A word cut by the end of the head is not looked at: its rest is unknown (and no
            // word follows it).
            if (end == head && head < line.size())
                return TLineLevel::None;
            const std::size_t length = end - at;
            if (!MayBeSpelling(length))
                continue;
            const std::uint64_t cased = Load8(line.data(), at, end, readable);
            const TPackedSpelling* spelling =
                SpellingOf(length, cased, Load8(line.data(), at + 8, end, readable));
            if (spelling == nullptr)
                continue;
            // Capitals lack the case bit 0x20 (letters past the first eight are looked at
            // apart).
            const bool capitals = (cased & 0x2020202020202020ULL) == 0 &&
                                  (length <= 8 || AllCapitals(line.substr(at + 8, length - 8)));
            if (capitals || InBrackets(line, at, end) || AfterLevelKey(line.substr(0, at)))
                return spelling->Level;
        }
    }
    return TLineLevel::None;
}

[[gnu::always_inline]] inline TLineHead ReadMarkedHead(const char* bytes, std::size_t size,
                                                       std::size_t readable, TWordMasks& masks) {
    std::size_t text = masks.FirstEnd();
    if (text == masks.Marked && text < size) {
        // No line end among the bytes marked: the rest is looked through as well.
        const char* rest = bytes + text;
        const std::size_t left = size - text;
        const void* lineFeed = std::memchr(rest, '\n', left);
        const std::size_t toLineFeed =
            lineFeed != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - rest)
                : left;
        const void* carriageReturn = std::memchr(rest, '\r', toLineFeed);
        text += carriageReturn != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - rest)
                    : toLineFeed;
    }
    return {text, LevelOfMarkedLine(std::string_view(bytes, text), readable, masks)};
}

#if defined(__x86_64__)
// A line's whole reading compiled for AVX2, so that its masks stay in registers.
[[gnu::target("avx2")]] TLineLevel LevelOfLineAvx2(std::string_view line) {
    const std::size_t marked = std::min(line.size(), LevelSearchBytes);
    TWordMasks masks = MasksOfBytesAvx2(line.data(), marked, marked, false);
    return LevelOfMarkedLine(line, line.size(), masks);
}

[[gnu::target("avx2")]] TLineHead ReadLineHeadAvx2(const char* bytes, std::size_t size,
                                                   std::size_t readable) {
    TWordMasks masks = MasksOfBytesAvx2(bytes, size, readable, true);
    return ReadMarkedHead(bytes, size, readable, masks);
}
#endif

bool Vectors() {
#if defined(__x86_64__)
    return HasAvx2();
#else
    return false;
#endif
}

} // namespace

namespace LineLevelDetail {

TLineLevel LevelOfLine(std::string_view line, bool vectors) {
#if defined(__x86_64__)
    if (vectors && HasAvx2())
        return LevelOfLineAvx2(line);
#else
    (void)vectors;
#endif
    const std::size_t marked = std::min(line.size(), LevelSearchBytes);
    TWordMasks masks = MasksOfBytes(line.data(), marked, marked, false);
    return LevelOfMarkedLine(line, line.size(), masks);
}

TLineHead ReadLineHead(const char* bytes, std::size_t size, std::size_t readable, bool vectors) {
#if defined(__x86_64__)
    if (vectors && HasAvx2())
        return ReadLineHeadAvx2(bytes, size, readable);
#else
    (void)vectors;
#endif
    TWordMasks masks = MasksOfBytes(bytes, size, readable, true);
    return ReadMarkedHead(bytes, size, readable, masks);
}

} // namespace LineLevelDetail

TLineLevel LevelOfLine(std::string_view line) {
    return LineLevelDetail::LevelOfLine(line, Vectors());
}

TLineHead ReadLineHead(const char* bytes, std::size_t size, std::size_t readable) {
    return LineLevelDetail::ReadLineHead(bytes, size, readable, Vectors());
}
