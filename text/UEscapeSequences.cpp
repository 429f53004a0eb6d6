#include "text/UEscapeSequences.h"

#include "text/ULiteralSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr char Bell = '\x07';

bool IsParameterByte(unsigned char b) {
    return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediateByte(unsigned char b) {
    return b >= 0x20 && b <= 0x2F;
}
bool IsFinalByte(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}

unsigned char At(std::string_view text, std::size_t pos) {
    return static_cast<unsigned char>(text[pos]);
}

// A string (OSC, DCS, ...) runs to its terminator (ST = ESC \, or BEL for OSC) or the line end
// (before a CR or LF, so that text of many lines can be read too).
std::size_t StringEnd(std::string_view text, std::size_t from, bool bellEnds) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (text[at] == '\n' || text[at] == '\r')
            return at;
        if (bellEnds && text[at] == Bell)
            return at + 1;
        if (text[at] == EscapeByte && at + 1 < text.size() && text[at + 1] == '\\')
            return at + 2;
    }
    return text.size();
}

// The CSI sequence from just after ESC [: parameters, intermediates, a final byte. A byte that
// fits none of them ends the sequence before it.
std::size_t CsiEnd(std::string_view text, std::size_t from) {
    std::size_t at = from;
    while (at < text.size() && IsParameterByte(At(text, at)))
        ++at;
    while (at < text.size() && IsIntermediateByte(At(text, at)))
        ++at;
    if (at < text.size() && IsFinalByte(At(text, at)))
        ++at;
    return at;
}

constexpr std::array<TRgb, 16> BasicColours = {
    Rgb(0, 0, 0),       Rgb(205, 0, 0),   Rgb(0, 205, 0),   Rgb(205, 205, 0),
    Rgb(0, 0, 238),     Rgb(205, 0, 205), Rgb(0, 205, 205), Rgb(229, 229, 229),
    Rgb(127, 127, 127), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
    Rgb(92, 92, 255),   Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255),
};

// The parameters of one SGR sequence, read one at a time: numbers separated by ';' (or ':'
// within a colour), an empty one read as 0, each saturating at a bound no code reaches.
class TSgrParameters {
public:
    explicit TSgrParameters(std::string_view text) : FText(text) {}

    bool AtEnd() const { return FPos > FText.size(); }
    // The separator before the parameter Next() gives now: ':' marks a sub-parameter.
    bool NextIsSub() const { return FPos > 0 && FPos <= FText.size() && FText[FPos - 1] == ':'; }
    int Next() {
        int value = 0;
        while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
            value = std::min(value * 10 + (FText[FPos] - '0'), 100000);
            ++FPos;
        }
        // Anything else up to the separator (a private marker such as '?') is passed over.
        while (FPos < FText.size() && FText[FPos] != ';' && FText[FPos] != ':')
            ++FPos;
        ++FPos;
        return value;
    }

private:
    std::string_view FText;
    std::size_t FPos = 0;
};

struct TSgrState {
    TTextStyle Style;
    bool Inverse = false;

    TTextStyle Shown() const {
        if (!Inverse)
            return Style;
        TTextStyle swapped = Style;
        // A swap with a default colour has to name one: black text on white, as a terminal's.
        swapped.Fore = Style.Back.value_or(Rgb(255, 255, 255));
        swapped.Back = Style.Fore.value_or(Rgb(0, 0, 0));
        return swapped;
    }
};

// 38 and 48: 5;N or 2;R;G;B, with ';' or ':' (38:2::R:G:B names a colour space first).
std::optional<TRgb> ExtendedColour(TSgrParameters& params) {
    if (params.AtEnd())
        return std::nullopt;
    const bool colons = params.NextIsSub();
    const int kind = params.Next();
    if (kind == 5) {
        if (params.AtEnd())
            return std::nullopt;
        const int n = params.Next();
        return n <= 255 ? std::optional<TRgb>(PaletteColour(n)) : std::nullopt;
    }
    if (kind != 2)
        return std::nullopt;
    std::array<int, 4> parts{};
    int count = 0;
    while (count < 4 && !params.AtEnd() && (!colons || params.NextIsSub())) {
        parts[static_cast<std::size_t>(count++)] = params.Next();
        if (!colons && count == 3)
            break;
    }
    const int first = (colons && count == 4) ? 1 : 0;
    if (count - first < 3)
        return std::nullopt;
    const int r = parts[static_cast<std::size_t>(first)];
    const int g = parts[static_cast<std::size_t>(first + 1)];
    const int b = parts[static_cast<std::size_t>(first + 2)];
    if (r > 255 || g > 255 || b > 255)
        return std::nullopt;
    return Rgb(r, g, b);
}

void ApplySgr(std::string_view parameters, TSgrState& state) {
    TSgrParameters params(parameters);
    while (!params.AtEnd()) {
        const int code = params.Next();
        TTextStyle& s = state.Style;
        if (code == 0) {
            state = {};
        } else if (code == 1) {
            s.Bold = true;
        } else if (code == 2) {
            s.Dim = true;
        } else if (code == 4) {
            s.Underline = true;
        } else if (code == 7) {
            state.Inverse = true;
        } else if (code == 22) {
            s.Bold = s.Dim = false;
        } else if (code == 24) {
            s.Underline = false;
        } else if (code == 27) {
            state.Inverse = false;
        } else if (code >= 30 && code <= 37) {
            s.Fore = BasicColours[static_cast<std::size_t>(code - 30)];
        } else if (code == 38) {
            if (const auto colour = ExtendedColour(params))
                s.Fore = colour;
        } else if (code == 39) {
            s.Fore.reset();
        } else if (code >= 40 && code <= 47) {
            s.Back = BasicColours[static_cast<std::size_t>(code - 40)];
        } else if (code == 48) {
            if (const auto colour = ExtendedColour(params))
                s.Back = colour;
        } else if (code == 49) {
            s.Back.reset();
        } else if (code >= 90 && code <= 97) {
            s.Fore = BasicColours[static_cast<std::size_t>(code - 90 + 8)];
        } else if (code >= 100 && code <= 107) {
            s.Back = BasicColours[static_cast<std::size_t>(code - 100 + 8)];
        }
    }
}

} // namespace

std::size_t EscapeSequenceLength(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != EscapeByte || pos + 1 >= text.size())
        return 0;
    const unsigned char kind = At(text, pos + 1);
    switch (kind) {
    case '[':
        return CsiEnd(text, pos + 2) - pos;
    case ']':
        return StringEnd(text, pos + 2, true) - pos;
    case 'P':
    case 'X':
    case '^':
    case '_':
        return StringEnd(text, pos + 2, false) - pos;
    default:
        break;
    }
    std::size_t at = pos + 1;
    while (at < text.size() && IsIntermediateByte(At(text, at)))
        ++at;
    if (at < text.size() && At(text, at) >= 0x30 && At(text, at) <= 0x7E)
        return at + 1 - pos;
    // ESC before a byte that starts no sequence: nothing is hidden.
    return at > pos + 1 ? at - pos : 0;
}

bool HoldsEscape(std::string_view text) {
    return std::memchr(text.data(), EscapeByte, text.size()) != nullptr;
}

std::string StripEscapeSequences(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t hidden = EscapeSequenceLength(text, pos);
        if (hidden > 0) {
            pos += hidden;
            continue;
        }
        const std::size_t next = text.find(EscapeByte, pos + 1);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        shown.append(text.substr(pos, end - pos));
        pos = end;
    }
    return shown;
}

std::string_view ShownText(std::string_view line, std::string& room) {
    if (!HoldsEscape(line))
        return line;
    room.resize(line.size());
    room.resize(CopyLinesWithoutEscapes(line, room.data()));
    return room;
}

std::size_t CopyLinesWithoutEscapes(std::string_view text, char* out) {
    const char* from = text.data();
    const char* const end = from + text.size();
    char* to = out;
    // A CR shown just before hidden bytes and an LF just after them are two line ends, not
    // one CR LF: the CR is written as an LF, so that the text keeps the lines of the bytes
    // (an LF written for the CR would join a line end after it again).
    auto afterHidden = [&](const char* next) {
        if (next < end && *next == '\n' && to > out && to[-1] == '\r')
            to[-1] = '\n';
        return next;
    };
    while (from < end) {
        const char* escape = nullptr;
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the next ESC: the pieces between sequences are short,
        // too short for a call of memchr and memcpy each. out is never ahead of text, so a
        // store of sixteen bytes stays within the room for text.size() bytes.
        const __m128i escapes = _mm_set1_epi8(EscapeByte);
        while (end - from >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
            const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escapes));
            if (found != 0) {
                const int at = __builtin_ctz(static_cast<unsigned>(found));
                from += at;
                to += at;
                escape = from;
                break;
            }
            from += 16;
            to += 16;
        }
#endif
        if (!escape) {
            escape = static_cast<const char*>(std::memchr(from, EscapeByte, end - from));
            const char* const copyEnd = escape ? escape : end;
            std::memcpy(to, from, static_cast<std::size_t>(copyEnd - from));
            to += copyEnd - from;
            if (!escape)
                break;
        }
        std::size_t hidden = 0;
#if defined(__SSE2__)
        if (end - escape >= 18 && escape[1] == '[') {
            // A CSI's parameters (0x30-0x3F) told sixteen at a time: most are a few digits and
            // ';' before their final byte. A longer run, or an intermediate byte, is read below.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(escape + 2));
            const __m128i parameters = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x2F)),
                                                     _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x40)));
            const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(parameters)) & 0xFFFF;
            if (others != 0) {
                const int count = __builtin_ctz(others);
                const auto next = static_cast<unsigned char>(escape[2 + count]);
                if (IsFinalByte(next))
                    hidden = static_cast<std::size_t>(count) + 3;
                else if (!IsIntermediateByte(next))
                    hidden = static_cast<std::size_t>(count) + 2; // ended by a byte not of it
            }
        }
        if (hidden > 0) {
            from = afterHidden(escape + hidden);
            continue;
        }
#endif
        if (escape + 1 < end && escape[1] == '[') {
            // CSI, by far the most common, read here; no line end stands in one.
            const char* at = escape + 2;
            while (at < end && IsParameterByte(static_cast<unsigned char>(*at)))
                ++at;
            while (at < end && IsIntermediateByte(static_cast<unsigned char>(*at)))
                ++at;
            if (at < end && IsFinalByte(static_cast<unsigned char>(*at)))
                ++at;
            hidden = static_cast<std::size_t>(at - escape);
        } else {
            hidden = EscapeSequenceLength(text, static_cast<std::size_t>(escape - text.data()));
        }
        if (hidden == 0) {
            *to++ = EscapeByte;
            hidden = 1;
        }
        from = afterHidden(escape + hidden);
    }
    return static_cast<std::size_t>(to - out);
}

std::size_t ShownOffsetOf(std::string_view line, std::size_t byte) {
    std::size_t shown = 0;
    for (std::size_t pos = 0; pos < std::min(byte, line.size());) {
        const std::size_t hidden = EscapeSequenceLength(line, pos);
        if (hidden > 0) {
            pos += hidden;
            continue;
        }
        ++shown;
        ++pos;
    }
    return shown;
}

std::vector<std::size_t> ShownOffsets(std::string_view line) {
    std::vector<std::size_t> offsets(line.size() + 1);
    std::size_t shown = 0;
    for (std::size_t pos = 0; pos < line.size();) {
        // The bytes of a sequence count as the character shown after them.
        const std::size_t hidden = EscapeSequenceLength(line, pos);
        const std::size_t step = std::min(hidden > 0 ? hidden : 1, line.size() - pos);
        std::fill_n(offsets.begin() + static_cast<std::ptrdiff_t>(pos), step, shown);
        shown += hidden == 0;
        pos += step;
    }
    offsets.back() = shown;
    return offsets;
}

std::size_t LineOffsetOf(std::string_view line, std::size_t shown) {
    return TShownToLine(line)(shown);
}

std::size_t TShownToLine::operator()(std::size_t shown) {
    for (;;) {
        while (const std::size_t hidden = EscapeSequenceLength(FLine, FPos))
            FPos += hidden;
        if (FCount >= shown || FPos >= FLine.size())
            return std::min(FPos, FLine.size());
        ++FCount;
        ++FPos;
    }
}

void StyleEscapes(std::string_view line, TLineStyle& style) {
    TSgrState state;
    std::size_t runStart = 0;
    std::size_t pos = line.find(EscapeByte);
    while (pos != std::string_view::npos) {
        const std::size_t length = EscapeSequenceLength(line, pos);
        if (length == 0) {
            pos = line.find(EscapeByte, pos + 1);
            continue;
        }
        const std::string_view sequence = line.substr(pos, length);
        if (length >= 3 && sequence[1] == '[' && sequence.back() == 'm') {
            style.Add(runStart, pos, state.Shown());
            ApplySgr(sequence.substr(2, length - 3), state);
            runStart = pos + length;
        }
        pos = line.find(EscapeByte, pos + length);
    }
    style.Add(runStart, line.size(), state.Shown());
}

TRgb PaletteColour(int n) {
    if (n < 0 || n > 255)
        return BasicColours[0];
    if (n < 16)
        return BasicColours[static_cast<std::size_t>(n)];
    if (n < 232) {
        constexpr std::array<int, 6> Levels = {0, 95, 135, 175, 215, 255};
        const int cube = n - 16;
        return Rgb(Levels[static_cast<std::size_t>(cube / 36)],
                   Levels[static_cast<std::size_t>(cube / 6 % 6)],
                   Levels[static_cast<std::size_t>(cube % 6)]);
    }
    const int grey = 8 + (n - 232) * 10;
    return Rgb(grey, grey, grey);
}

namespace {

// The search for the lines whose text shown may hold a needle, in one text of many lines.
class TMayHoldScan {
public:
    TMayHoldScan(std::string_view text, const TLiteralFinder& needle)
        : FText(text), FNeedle(needle), FWord(needle.Needle()) {
#if defined(__SSE2__)
        // The needle's first two bytes as written there and, when case is ignored, in the
        // other case.
        for (std::size_t k = 0; k < 2 && k < FWord.size(); ++k) {
            const auto byte = static_cast<unsigned char>(FWord[k]);
            const bool letter = needle.IgnoresAsciiCase() && byte >= 'a' && byte <= 'z';
            (k == 0 ? FFirst : FSecond)[0] = _mm_set1_epi8(static_cast<char>(byte));
            (k == 0 ? FFirst : FSecond)[1] =
                _mm_set1_epi8(static_cast<char>(letter ? byte - 'a' + 'A' : byte));
        }
#endif
        FHit = Found(FNeedle.Find(FText.data(), FText.size()), 0);
        FSplit = NextSplit(0);
    }

    // The first offset at or after from where a line that may hold the needle is told: a
    // match of the needle, or an ESC after a part of it; the text's size when there is none.
    std::size_t NextFrom(std::size_t from) {
        if (FHit < from)
            FHit = Found(FNeedle.Find(FText.data() + from, FText.size() - from), from);
        if (FSplit < from)
            FSplit = NextSplit(from);
        return std::min(FHit, FSplit);
    }

private:
    static std::size_t Found(std::size_t found, std::size_t from) {
        return found == std::string::npos ? std::string::npos : from + found;
    }

    // The next place at or after from where bytes that begin the needle (not all of it) stand
    // just before an ESC; told by the needle's first byte followed by its second or an ESC.
    std::size_t NextSplit(std::size_t from) const {
        const char* const data = FText.data();
        const std::size_t size = FText.size();
        if (FWord.size() < 2)
            return std::string::npos; // one byte cannot be split
        std::size_t at = from;
#if defined(__SSE2__)
        // Sixteen places at a time: in most pieces of text no pair is there.
        const __m128i escapes = _mm_set1_epi8(EscapeByte);
        for (; at + 17 <= size; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
            const __m128i firsts =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, FFirst[0]), _mm_cmpeq_epi8(bytes, FFirst[1]));
            const __m128i seconds = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(next, FSecond[0]), _mm_cmpeq_epi8(next, FSecond[1])),
                _mm_cmpeq_epi8(next, escapes));
            for (auto pairs =
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(firsts, seconds)));
                 pairs != 0; pairs &= pairs - 1) {
                const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(pairs));
                if (SplitAt(start))
                    return start;
            }
        }
#endif
        for (; at < size; ++at)
            if (Folded(data[at]) == FWord[0] && SplitAt(at))
                return at;
        return std::string::npos;
    }

    char Folded(char byte) const {
        return FNeedle.IgnoresAsciiCase() && byte >= 'A' && byte <= 'Z'
                   ? static_cast<char>(byte - 'A' + 'a')
                   : byte;
    }

    // Whether the needle's first bytes, then an ESC before its last byte, start at offset
    // start (whose byte is the needle's first).
    bool SplitAt(std::size_t start) const {
        for (std::size_t k = 1; k < FWord.size() && start + k < FText.size(); ++k) {
            const char byte = FText[start + k];
            if (byte == EscapeByte)
                return true;
            if (Folded(byte) != FWord[k])
                return false;
        }
        return false;
    }

    std::string_view FText;
    const TLiteralFinder& FNeedle;
    std::string_view FWord;
#if defined(__SSE2__)
    __m128i FFirst[2]{};  // the needle's first byte in each lane, in either case
    __m128i FSecond[2]{}; // its second
#endif
    // The next match and split found, std::string::npos past the last one; below the offset
    // asked: to be looked for again.
    std::size_t FHit = 0;
    std::size_t FSplit = 0;
};

// The start of the line that holds offset at, no earlier than from (a line start).
std::size_t LineStartBefore(std::string_view text, std::size_t from, std::size_t at) {
    const void* lineFeed = ::memrchr(text.data() + from, '\n', at - from);
    const std::size_t after =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1
                 : from;
    const void* carriageReturn = ::memrchr(text.data() + after, '\r', at - after);
    return carriageReturn
               ? static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - text.data()) +
                     1
               : after;
}

// The end of the text of the line that holds offset at: its first CR or LF, or the text's end.
std::size_t LineEndFrom(std::string_view text, std::size_t at) {
    const void* lineFeed = std::memchr(text.data() + at, '\n', text.size() - at);
    const std::size_t lineFeedAt =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data())
                 : text.size();
    const void* carriageReturn = std::memchr(text.data() + at, '\r', lineFeedAt - at);
    return carriageReturn
               ? static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - text.data())
               : lineFeedAt;
}
// The line ends of text[from, to) (whole lines: a CR LF is never cut) as one LF each, to out;
// the bytes written.
std::size_t LineEndsOnly(std::string_view text, std::size_t from, std::size_t to, char* out) {
    const char* const bytes = text.data();
    std::size_t ends = 0;
    std::size_t at = from;
#if defined(__SSE2__)
    // The LFs counted sixteen bytes at a time, up to a CR (rare).
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    // Counts in byte lanes (an LF compares as -1), added up before they can overflow.
    __m128i counts = _mm_setzero_si128();
    int inLanes = 0;
    const auto addUp = [&] {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        counts = _mm_setzero_si128();
        inLanes = 0;
    };
    for (; at + 16 <= to; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriageReturn)) != 0)
            break; // this chunk on is counted below, byte by byte
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(chunk, lineFeed));
        if (++inLanes == 255)
            addUp();
    }
    addUp();
#endif
    for (; at < to; ++at)
        ends += bytes[at] == '\n' || (bytes[at] == '\r' && (at + 1 == to || bytes[at + 1] != '\n'))
                    ? 1
                    : 0;
    std::memset(out, '\n', ends);
    return ends;
}

} // namespace

std::size_t CopyLinesThatMayHold(std::string_view text, const TLiteralFinder& needle, char* out) {
    TMayHoldScan scan(text, needle);
    char* to = out;
    std::size_t pos = 0; // the start of the first line not written yet
    while (pos < text.size()) {
        const std::size_t told = scan.NextFrom(pos);
        if (told >= text.size()) {
            to += LineEndsOnly(text, pos, text.size(), to);
            break;
        }
        const std::size_t start = LineStartBefore(text, pos, told);
        to += LineEndsOnly(text, pos, start, to);
        const std::size_t end = LineEndFrom(text, told);
        to += CopyLinesWithoutEscapes(text.substr(start, end - start), to);
        if (end == text.size())
            break;
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        *to++ = '\n';
    }
    return static_cast<std::size_t>(to - out);
}
