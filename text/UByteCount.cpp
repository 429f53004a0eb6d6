#include "text/UByteCount.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLORY_HAVE_AVX2_PATH 1
#endif

namespace {

std::uint64_t CountByteScalar(const unsigned char* data, std::size_t size, unsigned char byte) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < size; ++i)
        count += data[i] == byte;
    return count;
}

std::uint64_t CountPairsScalar(const unsigned char* data, std::size_t size, unsigned char first,
                               unsigned char second) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        count += data[i] == first && data[i + 1] == second;
    return count;
}

std::uint64_t CountLineEndsScalar(const unsigned char* data, std::size_t size,
                                  bool followedByLineFeed) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            ++count;
        else if (data[i] == '\r')
            count += i + 1 < size ? data[i + 1] != '\n' : !followedByLineFeed;
    }
    return count;
}

// The same for UTF-16 code units at even offsets, in either byte order; an odd last byte is
// not looked at.
std::uint64_t CountUnitLineEndsScalar(const unsigned char* data, std::size_t size, bool bigEndian,
                                      bool followedByLineFeed) {
    const auto unitIs = [&](std::size_t i, unsigned char code) {
        return bigEndian ? data[i] == 0 && data[i + 1] == code
                         : data[i] == code && data[i + 1] == 0;
    };
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        if (unitIs(i, '\n'))
            ++count;
        else if (unitIs(i, '\r'))
            count += i + 3 < size ? !unitIs(i + 2, '\n') : !followedByLineFeed;
    }
    return count;
}

#ifdef QUILLORY_HAVE_AVX2_PATH

// The sum of the four 64-bit lanes of 8-bit lane sums.
__attribute__((target("avx2"))) std::uint64_t WidenedSum(__m256i lanes) {
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
}

// Matches are summed in 8-bit lanes (a compare gives -1 per match, subtracted), which hold
// up to 255 rounds before they are widened into 64-bit sums.
__attribute__((target("avx2"))) std::uint64_t CountByteAvx2(const unsigned char* data,
                                                            std::size_t size, unsigned char byte) {
    const __m256i needle = _mm256_set1_epi8(static_cast<char>(byte));
    const __m256i zero = _mm256_setzero_si256();
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (size - i >= 32) {
        const std::size_t rounds = std::min<std::size_t>((size - i) / 32, 255);
        __m256i lanes = zero;
        for (std::size_t r = 0; r < rounds; ++r, i += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(bytes, needle));
        }
        count += WidenedSum(lanes);
    }
    return count + CountByteScalar(data + i, size - i, byte);
}

// The LF bytes of data[0, size) counted 128 bytes a round in four sums, while CR bytes are
// only looked for: false when one is there, as text without CR needs no look at the byte
// after each. The four sums hold 255 rounds as in CountByteAvx2.
__attribute__((target("avx2"))) bool
CountLineFeedsWithoutReturnAvx2(const unsigned char* data, std::size_t size, std::uint64_t& count) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    std::uint64_t lineFeeds = 0;
    __m256i returns = zero;
    std::size_t i = 0;
    while (size - i >= 128) {
        const std::size_t rounds = std::min<std::size_t>((size - i) / 128, 255);
        __m256i lanes[4] = {zero, zero, zero, zero};
        for (std::size_t r = 0; r < rounds; ++r, i += 128) {
            for (int part = 0; part < 4; ++part) {
                const __m256i bytes =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i) + part);
                lanes[part] = _mm256_sub_epi8(lanes[part], _mm256_cmpeq_epi8(bytes, lf));
                returns = _mm256_or_si256(returns, _mm256_cmpeq_epi8(bytes, cr));
            }
        }
        if (!_mm256_testz_si256(returns, returns))
            return false;
        const __m256i sums = _mm256_add_epi64(
            _mm256_add_epi64(_mm256_sad_epu8(lanes[0], zero), _mm256_sad_epu8(lanes[1], zero)),
            _mm256_add_epi64(_mm256_sad_epu8(lanes[2], zero), _mm256_sad_epu8(lanes[3], zero)));
        lineFeeds += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                     static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                     static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                     static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    for (; i < size; ++i) {
        if (data[i] == '\r')
            return false;
        lineFeeds += data[i] == '\n';
    }
    count = lineFeeds;
    return true;
}

// Each of 32 bytes is compared with LF, and with CR while the byte after it (one load further
// on) is compared with LF: a lane gains 1 for LF or for a CR no LF follows, so the sums hold
// 255 rounds as for single bytes. The last 32 bytes and less are counted one by one, where the
// byte after the data decides about a last CR.
__attribute__((target("avx2"))) std::uint64_t
CountLineEndsAvx2(const unsigned char* data, std::size_t size, bool followedByLineFeed) {
    // Most text has no CR: then its line ends are its LF bytes, counted in one compare a byte.
    std::uint64_t lineFeeds = 0;
    if (CountLineFeedsWithoutReturnAvx2(data, size, lineFeeds))
        return lineFeeds;
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (size - i > 32) {
        const std::size_t rounds = std::min<std::size_t>((size - i - 1) / 32, 255);
        __m256i lanes = _mm256_setzero_si256();
        for (std::size_t r = 0; r < rounds; ++r, i += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
            const __m256i lineFeeds = _mm256_cmpeq_epi8(bytes, lf);
            const __m256i loneReturns =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(bytes, cr));
            lanes = _mm256_sub_epi8(lanes, _mm256_or_si256(lineFeeds, loneReturns));
        }
        count += WidenedSum(lanes);
    }
    return count + CountLineEndsScalar(data + i, size - i, followedByLineFeed);
}

// The sum of 16-bit lane counts, widened by madd (exact while each lane is below 32,768).
__attribute__((target("avx2"))) std::uint64_t WidenedSum16(__m256i lanes) {
    alignas(32) std::int32_t sums[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums),
                       _mm256_madd_epi16(lanes, _mm256_set1_epi16(1)));
    std::uint64_t count = 0;
    for (const std::int32_t sum : sums)
        count += static_cast<std::uint64_t>(sum);
    return count;
}

// Pairs are compared as 16-bit lanes; the lanes hold up to 32,767 rounds, so that the signed
// widening by madd stays exact.
__attribute__((target("avx2"))) std::uint64_t CountPairsAvx2(const unsigned char* data,
                                                             std::size_t size, unsigned char first,
                                                             unsigned char second) {
    // A little-endian load puts the byte at the even offset in the low half of each lane.
    const __m256i needle = _mm256_set1_epi16(static_cast<short>(first | (second << 8)));
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (size - i >= 32) {
        const std::size_t rounds = std::min<std::size_t>((size - i) / 32, 32767);
        __m256i lanes = _mm256_setzero_si256();
        for (std::size_t r = 0; r < rounds; ++r, i += 32) {
            const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            lanes = _mm256_sub_epi16(lanes, _mm256_cmpeq_epi16(pairs, needle));
        }
        count += WidenedSum16(lanes);
    }
    return count + CountPairsScalar(data + i, size - i, first, second);
}

// As CountLineEndsAvx2, a 16-bit lane for each unit: the unit after each (one unit further
// on) is compared with LF; 16-bit lanes hold 32,767 rounds.
__attribute__((target("avx2"))) std::uint64_t CountUnitLineEndsAvx2(const unsigned char* data,
                                                                    std::size_t size,
                                                                    bool bigEndian,
                                                                    bool followedByLineFeed) {
    // A little-endian load puts the byte at the even offset in the low half of each lane.
    const __m256i lf = _mm256_set1_epi16(static_cast<short>(bigEndian ? 0x0A00 : 0x000A));
    const __m256i cr = _mm256_set1_epi16(static_cast<short>(bigEndian ? 0x0D00 : 0x000D));
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (size - i >= 34) {
        const std::size_t rounds = std::min<std::size_t>((size - i - 2) / 32, 32767);
        __m256i lanes = _mm256_setzero_si256();
        for (std::size_t r = 0; r < rounds; ++r, i += 32) {
            const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 2));
            const __m256i lineFeeds = _mm256_cmpeq_epi16(units, lf);
            const __m256i loneReturns =
                _mm256_andnot_si256(_mm256_cmpeq_epi16(next, lf), _mm256_cmpeq_epi16(units, cr));
            lanes = _mm256_sub_epi16(lanes, _mm256_or_si256(lineFeeds, loneReturns));
        }
        count += WidenedSum16(lanes);
    }
    return count + CountUnitLineEndsScalar(data + i, size - i, bigEndian, followedByLineFeed);
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

} // namespace

std::uint64_t CountByteMatches(const char* data, std::size_t size, unsigned char byte) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
#ifdef QUILLORY_HAVE_AVX2_PATH
    if (HaveAvx2())
        return CountByteAvx2(bytes, size, byte);
#endif
    return CountByteScalar(bytes, size, byte);
}

std::uint64_t CountPairMatches(const char* data, std::size_t size, unsigned char first,
                               unsigned char second) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
#ifdef QUILLORY_HAVE_AVX2_PATH
    if (HaveAvx2())
        return CountPairsAvx2(bytes, size, first, second);
#endif
    return CountPairsScalar(bytes, size, first, second);
}

std::uint64_t CountByteLineEnds(const char* data, std::size_t size, bool followedByLineFeed) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
#ifdef QUILLORY_HAVE_AVX2_PATH
    if (HaveAvx2())
        return CountLineEndsAvx2(bytes, size, followedByLineFeed);
#endif
    return CountLineEndsScalar(bytes, size, followedByLineFeed);
}

std::uint64_t CountUnitLineEnds(const char* data, std::size_t size, bool bigEndian,
                                bool followedByLineFeed) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
#ifdef QUILLORY_HAVE_AVX2_PATH
    if (HaveAvx2())
        return CountUnitLineEndsAvx2(bytes, size, bigEndian, followedByLineFeed);
#endif
    return CountUnitLineEndsScalar(bytes, size, bigEndian, followedByLineFeed);
}

void TLineEndTally::Add(const char* data, std::size_t size) {
    if (size == 0)
        return;
    if (FHasLast && (FLast == '\n' || (FLast == '\r' && data[0] != '\n')))
        ++FCount;
    FCount += CountByteLineEnds(data, size - 1, data[size - 1] == '\n');
    FLast = data[size - 1];
    FHasLast = true;
}
