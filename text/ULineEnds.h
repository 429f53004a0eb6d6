#pragma once

#include "text/UByteCount.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

/// The unit in which a file's line ends are found: a byte (UTF-8 and every other 8-bit text)
/// or a 16-bit code unit in either byte order (UTF-16). Line ends are the units CR (0x0D) and
/// LF (0x0A); a UTF-16 unit lies at an even offset of the file.
enum class TLineUnit { Byte, Utf16LE, Utf16BE };

/// The unit of an encoding name: "Unicode" and "Unicode Big Endian" are UTF-16, any other
/// name is bytes.
TLineUnit LineUnitOfEncoding(const std::string& encodingName);

/// Size of the unit in bytes: 1 or 2.
constexpr std::size_t LineUnitSize(TLineUnit unit) {
    return unit == TLineUnit::Byte ? 1 : 2;
}

/// Whether the unit at data (LineUnitSize bytes) is LF.
inline bool IsLineFeedUnit(const char* data, TLineUnit unit) {
    switch (unit) {
    case TLineUnit::Byte:
        return data[0] == '\n';
    case TLineUnit::Utf16LE:
        return data[0] == '\n' && data[1] == 0;
    case TLineUnit::Utf16BE:
        return data[0] == 0 && data[1] == '\n';
    }
    return false;
}

/// Whether the unit at data (LineUnitSize bytes) is CR.
inline bool IsCarriageReturnUnit(const char* data, TLineUnit unit) {
    switch (unit) {
    case TLineUnit::Byte:
        return data[0] == '\r';
    case TLineUnit::Utf16LE:
        return data[0] == '\r' && data[1] == 0;
    case TLineUnit::Utf16BE:
        return data[0] == 0 && data[1] == '\r';
    }
    return false;
}

namespace LineEndsDetail {

struct TMasks {
    std::uint64_t LineFeeds;
    std::uint64_t CarriageReturns;
};

// Bit i of each mask is set when the unit that begins at byte i of the 64 bytes at data is LF
// (CR). For UTF-16 only even bits are set.
template <TLineUnit Unit> [[gnu::always_inline]] inline TMasks Masks64(const char* data) {
#if defined(__SSE2__)
    __m128i lf;
    __m128i cr;
    if constexpr (Unit == TLineUnit::Byte) {
        lf = _mm_set1_epi8('\n');
        cr = _mm_set1_epi8('\r');
    } else if constexpr (Unit == TLineUnit::Utf16LE) {
        lf = _mm_set1_epi16(0x000A);
        cr = _mm_set1_epi16(0x000D);
    } else {
        lf = _mm_set1_epi16(0x0A00); // the bytes 00 0A read in little-endian order
        cr = _mm_set1_epi16(0x0D00);
    }
    std::uint64_t lfMask = 0;
    std::uint64_t crMask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data) + part);
        __m128i lfHits;
        __m128i crHits;
        if constexpr (Unit == TLineUnit::Byte) {
            lfHits = _mm_cmpeq_epi8(bytes, lf);
            crHits = _mm_cmpeq_epi8(bytes, cr);
        } else {
            lfHits = _mm_cmpeq_epi16(bytes, lf);
            crHits = _mm_cmpeq_epi16(bytes, cr);
        }
        lfMask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(lfHits)))
                  << (16 * part);
        crMask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(crHits)))
                  << (16 * part);
    }
    if constexpr (Unit != TLineUnit::Byte) {
        lfMask &= 0x5555555555555555ULL;
        crMask &= 0x5555555555555555ULL;
    }
    return {lfMask, crMask};
#else
    TMasks masks{0, 0};
    constexpr int step = static_cast<int>(LineUnitSize(Unit));
    for (int i = 0; i < 64; i += step) {
        if (IsLineFeedUnit(data + i, Unit))
            masks.LineFeeds |= std::uint64_t{1} << i;
        else if (IsCarriageReturnUnit(data + i, Unit))
            masks.CarriageReturns |= std::uint64_t{1} << i;
    }
    return masks;
#endif
}

// The terminator mask of 64 bytes: LF units, and CR units not followed by LF (the unit after
// the last one is LF exactly when nextIsLineFeed).
template <TLineUnit Unit>
[[gnu::always_inline]] inline std::uint64_t TerminatorMask(const TMasks& masks,
                                                           bool nextIsLineFeed) {
    constexpr unsigned step = LineUnitSize(Unit);
    const std::uint64_t followedByLineFeed =
        (masks.LineFeeds >> step) | (nextIsLineFeed ? std::uint64_t{1} << (64 - step) : 0);
    return masks.LineFeeds | (masks.CarriageReturns & ~followedByLineFeed);
}

// Hands the terminators of the 64-byte block at data + pos (of data[0, size)) to visit.
template <TLineUnit Unit, typename TVisit>
[[gnu::always_inline]] inline void VisitBlock(const TMasks& masks, const char* data,
                                              std::size_t pos, std::size_t size,
                                              bool followedByLineFeed, TVisit& visit) {
    if ((masks.LineFeeds | masks.CarriageReturns) == 0)
        return;
    const bool nextIsLineFeed =
        pos + 64 < size ? IsLineFeedUnit(data + pos + 64, Unit) : followedByLineFeed;
    const std::uint64_t mask = TerminatorMask<Unit>(masks, nextIsLineFeed);
    if (mask != 0)
        visit(mask, pos);
}

// The rest of data[0, size) from pos on (less than 64 bytes), padded with zero units; the unit
// after it is LF when the text goes on with one.
template <TLineUnit Unit, typename TVisit>
[[gnu::always_inline]] inline void VisitRest(const char* data, std::size_t pos, std::size_t size,
                                             bool followedByLineFeed, TVisit& visit) {
    if (pos >= size)
        return;
    constexpr std::size_t step = LineUnitSize(Unit);
    alignas(16) char padded[64] = {};
    const std::size_t rest = size - pos;
    std::memcpy(padded, data + pos, rest);
    if (followedByLineFeed)
        std::memcpy(padded + rest, Unit == TLineUnit::Utf16BE ? "\0\n" : "\n\0", step);
    const TMasks masks = Masks64<Unit>(padded);
    // The units past the rest are padding, left out of the mask.
    const std::uint64_t mask =
        TerminatorMask<Unit>(masks, false) & ((std::uint64_t{1} << rest) - 1);
    if (mask != 0)
        visit(mask, pos);
}

template <TLineUnit Unit, typename TVisit>
[[gnu::always_inline]] inline void ForEachTerminatorMaskOf(const char* data, std::size_t size,
                                                           bool followedByLineFeed, TVisit& visit) {
    std::size_t pos = 0;
    for (; pos + 64 <= size; pos += 64)
        VisitBlock<Unit>(Masks64<Unit>(data + pos), data, pos, size, followedByLineFeed, visit);
    VisitRest<Unit>(data, pos, size, followedByLineFeed, visit);
}

#if defined(__x86_64__)
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline std::uint64_t Bits32(__m256i hits) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)));
}

// The same with 32-byte vectors, for processors that have them.
template <TLineUnit Unit>
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline TMasks Masks64Avx2(const char* data) {
    __m256i lf;
    __m256i cr;
    if constexpr (Unit == TLineUnit::Byte) {
        lf = _mm256_set1_epi8('\n');
        cr = _mm256_set1_epi8('\r');
    } else if constexpr (Unit == TLineUnit::Utf16LE) {
        lf = _mm256_set1_epi16(0x000A);
        cr = _mm256_set1_epi16(0x000D);
    } else {
        lf = _mm256_set1_epi16(0x0A00);
        cr = _mm256_set1_epi16(0x0D00);
    }
    const auto* at = reinterpret_cast<const __m256i*>(data);
    const __m256i low = _mm256_loadu_si256(at);
    const __m256i high = _mm256_loadu_si256(at + 1);
    std::uint64_t lfMask;
    std::uint64_t crMask;
    if constexpr (Unit == TLineUnit::Byte) {
        lfMask = Bits32(_mm256_cmpeq_epi8(low, lf)) | Bits32(_mm256_cmpeq_epi8(high, lf)) << 32;
        crMask = Bits32(_mm256_cmpeq_epi8(low, cr)) | Bits32(_mm256_cmpeq_epi8(high, cr)) << 32;
    } else {
        lfMask =
            (Bits32(_mm256_cmpeq_epi16(low, lf)) | Bits32(_mm256_cmpeq_epi16(high, lf)) << 32) &
            0x5555555555555555ULL;
        crMask =
            (Bits32(_mm256_cmpeq_epi16(low, cr)) | Bits32(_mm256_cmpeq_epi16(high, cr)) << 32) &
            0x5555555555555555ULL;
    }
    return {lfMask, crMask};
}

// The high bits of the 64 bytes at block or-ed into high.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline __m256i OrHighBits(__m256i high,
                                                                             const char* block) {
    const auto* at = reinterpret_cast<const __m256i*>(block);
    return _mm256_or_si256(high,
                           _mm256_or_si256(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1)));
}

// Whether high, or data[from, size), has a byte of 0x80 or above.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline bool
AnyHighByte(__m256i high, const char* data, std::size_t from, std::size_t size) {
    bool found = _mm256_movemask_epi8(high) != 0;
    for (; from < size && !found; ++from)
        found = static_cast<unsigned char>(data[from]) >= 0x80;
    return found;
}

// With NoteHighBytes, also whether data[0, size) holds a byte of 0x80 or above: the blocks
// loaded for their line ends are or-ed together, which costs ASCII text next to nothing.
template <TLineUnit Unit, bool NoteHighBytes = false, typename TVisit>
[[gnu::target("avx2,popcnt")]] bool ForEachTerminatorMaskAvx2(const char* data, std::size_t size,
                                                              bool followedByLineFeed,
                                                              TVisit& visit) {
    std::size_t pos = 0;
    __m256i high = _mm256_setzero_si256();
    if constexpr (Unit == TLineUnit::Byte) {
        // Blocks without CR, as most text is: their terminators are their LF bytes, and no
        // block needs a look at the byte after it. The first block with a CR and those after it
        // take the way below, so the CRs are looked for in the same pass.
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i cr = _mm256_set1_epi8('\r');
        for (; pos + 64 <= size; pos += 64) {
            const auto* at = reinterpret_cast<const __m256i*>(data + pos);
            const __m256i low = _mm256_loadu_si256(at);
            const __m256i upper = _mm256_loadu_si256(at + 1);
            const __m256i crs =
                _mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(upper, cr));
            if (!_mm256_testz_si256(crs, crs))
                break;
            const std::uint64_t mask =
                Bits32(_mm256_cmpeq_epi8(low, lf)) | Bits32(_mm256_cmpeq_epi8(upper, lf)) << 32;
            if constexpr (NoteHighBytes)
                high = _mm256_or_si256(high, _mm256_or_si256(low, upper));
            if (mask != 0)
                visit(mask, pos);
        }
    }
    for (; pos + 64 <= size; pos += 64) {
        if constexpr (NoteHighBytes)
            high = OrHighBits(high, data + pos);
        VisitBlock<Unit>(Masks64Avx2<Unit>(data + pos), data, pos, size, followedByLineFeed, visit);
    }
    VisitRest<Unit>(data, pos, size, followedByLineFeed, visit);
    return NoteHighBytes && AnyHighByte(high, data, pos, size);
}

// The counts of terminators run inside these functions too: with POPCNT, which every processor
// with AVX2 has, a count is one instruction instead of a library call per block.
inline bool HasAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return have;
}
#endif

template <TLineUnit Unit, typename TVisit>
inline void ForEachTerminatorMaskFor(const char* data, std::size_t size, bool followedByLineFeed,
                                     TVisit& visit) {
#if defined(__x86_64__)
    if (HasAvx2()) {
        ForEachTerminatorMaskAvx2<Unit>(data, size, followedByLineFeed, visit);
        return;
    }
#endif
    ForEachTerminatorMaskOf<Unit>(data, size, followedByLineFeed, visit);
}

} // namespace LineEndsDetail

/// Finds the line terminators of text bytes by the reader's line rule: a line ends at CR, at
/// LF or at CR LF. Each terminator is marked at its last unit: the LF of CR LF, a lone LF, or
/// a CR not followed by LF; the line after it starts one unit further on.
///
/// data[0, size) starts at a unit boundary of the file and size is a multiple of the unit
/// size. followedByLineFeed tells whether the unit right after the text is LF (false at the
/// end of the file), which decides whether a CR at the very end is a terminator.
///
/// Calls visit(std::uint64_t mask, std::size_t blockStart) for each 64-byte block that holds a
/// terminator, in order: bit i of mask is set when the terminator's last unit begins at byte
/// blockStart + i of data (0-based, bytes).
template <typename TVisit>
void ForEachTerminatorMask(const char* data, std::size_t size, TLineUnit unit,
                           bool followedByLineFeed, TVisit&& visit) {
    using namespace LineEndsDetail;
    switch (unit) {
    case TLineUnit::Byte:
        ForEachTerminatorMaskFor<TLineUnit::Byte>(data, size, followedByLineFeed, visit);
        break;
    case TLineUnit::Utf16LE:
        ForEachTerminatorMaskFor<TLineUnit::Utf16LE>(data, size, followedByLineFeed, visit);
        break;
    case TLineUnit::Utf16BE:
        ForEachTerminatorMaskFor<TLineUnit::Utf16BE>(data, size, followedByLineFeed, visit);
        break;
    }
}

/// ForEachTerminatorMask of bytes (TLineUnit::Byte) that also tells whether data[0, size)
/// holds a byte of 0x80 or above (text that is not ASCII), at almost no cost with AVX2.
template <typename TVisit>
bool ForEachTerminatorMaskNotingHighBytes(const char* data, std::size_t size,
                                          bool followedByLineFeed, TVisit&& visit) {
    using namespace LineEndsDetail;
#if defined(__x86_64__)
    if (HasAvx2())
        return ForEachTerminatorMaskAvx2<TLineUnit::Byte, true>(data, size, followedByLineFeed,
                                                                visit);
#endif
    ForEachTerminatorMaskOf<TLineUnit::Byte>(data, size, followedByLineFeed, visit);
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return true;
    return false;
}

/// Number of line terminators in data[0, size), by the rules of ForEachTerminatorMask.
inline std::uint64_t CountTerminators(const char* data, std::size_t size, TLineUnit unit,
                                      bool followedByLineFeed) {
    // Counted in vector lanes, without a mask per 64 bytes.
    if (unit == TLineUnit::Byte)
        return CountByteLineEnds(data, size, followedByLineFeed);
    return CountUnitLineEnds(data, size, unit == TLineUnit::Utf16BE, followedByLineFeed);
}
