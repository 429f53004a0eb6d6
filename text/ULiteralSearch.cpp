/*
 * Searches for the first occurrence of a byte string by testing many offsets at once. The
 * constructor prepares the needle, and Find settles the empty, too long and plain one-byte cases
 * before it picks a kernel for the processor. The vector kernels use the needle's first and last
 * bytes as a filter, confirm candidates with EqualsAt and leave the offsets at the end to
 * FindScalar. Candidates are tried in rising order on each route, so the first match returned is
 * the lowest one.
 */
#include "text/ULiteralSearch.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLORY_HAVE_X86_SIMD 1
#endif

namespace {

// Compares fixed ranges instead of asking the locale, so bytes of UTF-8 sequences pass unchanged.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool IsAsciiLetter(char c) {
    const char lower = LowerAscii(c);
    return lower >= 'a' && lower <= 'z';
}

// Whether text[0, needle.size()) equals needle (needle lower-cased when case is ignored).
bool EqualsAt(const char* text, std::string_view needle, bool ignoreCase) {
    if (!ignoreCase)
        return std::memcmp(text, needle.data(), needle.size()) == 0;
    // Only the text is folded here: a needle with a capital left in it could never match.
    for (std::size_t i = 0; i < needle.size(); ++i)
        if (LowerAscii(text[i]) != needle[i])
            return false;
    return true;
}

std::size_t FindScalar(const char* data, std::size_t size, std::size_t from,
                       std::string_view needle, bool ignoreCase) {
    if (needle.size() > size)
        return std::string::npos;
    // Starts at from because the vector loops have already ruled out every offset below it.
    for (std::size_t i = from; i + needle.size() <= size; ++i)
        if (EqualsAt(data + i, needle, ignoreCase))
            return i;
    return std::string::npos;
}

#ifdef QUILLORY_HAVE_X86_SIMD

// The needle's first and last bytes are compared at 16 or 32 offsets at once; offsets where
// both agree are checked whole. With case ignored, a letter is compared after OR 0x20, which
// maps A-Z onto a-z and no other byte onto a letter.

std::size_t FindSse2(const char* data, std::size_t size, std::string_view needle, bool ignoreCase) {
    // Wraps for an empty needle, which Find therefore answers itself. For a one-byte needle it is
    // 0 and both loads read the same bytes.
    const std::size_t last = needle.size() - 1;
    // Folding a non-letter would lose matches: `_` is 0x5F, and a text `_` after OR 0x20 is 0x7F,
    // which no longer equals the needle's byte.
    const bool foldFirst = ignoreCase && IsAsciiLetter(needle[0]);
    const bool foldLast = ignoreCase && IsAsciiLetter(needle[last]);
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i lastByte = _mm_set1_epi8(needle[last]);
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i none = _mm_setzero_si128();
    std::size_t i = 0;
    // The second load reads up to data[i + last + 15], so last is part of the bound that keeps it
    // inside the text.
    for (; i + last + 16 <= size; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + last));
        a = _mm_or_si128(a, foldFirst ? fold : none);
        b = _mm_or_si128(b, foldLast ? fold : none);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
        // Takes the lowest set bit first, so the smallest matching offset wins; mask & (mask - 1)
        // then clears that bit.
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (EqualsAt(data + at, needle, ignoreCase))
                return at;
            mask &= mask - 1;
        }
    }
    return FindScalar(data, size, i, needle, ignoreCase);
}

// The attribute allows AVX2 instructions in this function alone, so it may be called only once
// HaveAvx2 has said yes.
__attribute__((target("avx2"))) std::size_t FindAvx2(const char* data, std::size_t size,
                                                     std::string_view needle, bool ignoreCase) {
    const std::size_t last = needle.size() - 1;
    const bool foldFirst = ignoreCase && IsAsciiLetter(needle[0]);
    const bool foldLast = ignoreCase && IsAsciiLetter(needle[last]);
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i lastByte = _mm256_set1_epi8(needle[last]);
    const __m256i foldA = _mm256_set1_epi8(foldFirst ? 0x20 : 0);
    const __m256i foldB = _mm256_set1_epi8(foldLast ? 0x20 : 0);
    std::size_t i = 0;
    // 64 offsets a round, tested at once: a round without a candidate costs one branch.
    for (; i + last + 64 <= size; i += 64) {
        const auto* at = reinterpret_cast<const __m256i*>(data + i);
        const auto* atLast = reinterpret_cast<const __m256i*>(data + i + last);
        const __m256i hits0 = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(at), foldA), first),
            _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(atLast), foldB), lastByte));
        const __m256i hits1 = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(at + 1), foldA), first),
            _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(atLast + 1), foldB), lastByte));
        // testz gives 1 when the AND of its operands is all zero; the same value passed twice
        // makes that a test for no hits.
        if (_mm256_testz_si256(_mm256_or_si256(hits0, hits1), _mm256_or_si256(hits0, hits1)))
            continue;
        // Each half goes through uint32_t first: a hit at offset 31 makes movemask negative, and
        // widening that directly would set all the upper 32 bits.
        std::uint64_t mask =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(hits0)) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits1)))
                << 32;
        while (mask != 0) {
            const std::size_t found = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (EqualsAt(data + found, needle, ignoreCase))
                return found;
            mask &= mask - 1;
        }
    }
    // Runs at most once, as fewer than 64 offsets are left.
    for (; i + last + 32 <= size; i += 32) {
        const __m256i a =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), foldA);
        const __m256i b = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + last)), foldB);
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, lastByte))));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (EqualsAt(data + at, needle, ignoreCase))
                return at;
            mask &= mask - 1;
        }
    }
    return FindScalar(data, size, i, needle, ignoreCase);
}

bool HaveAvx2() {
    // A function-local static, so the processor is asked once, even with several threads
    // searching.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

} // namespace

TLiteralFinder::TLiteralFinder(std::string_view needle, bool ignoreAsciiCase)
    : FNeedle(needle), FIgnoreCase(ignoreAsciiCase) {
    // Lowering the needle once here lets the searches fold just the text.
    if (FIgnoreCase)
        for (char& c : FNeedle)
            c = LowerAscii(c);
}

std::size_t TLiteralFinder::Find(const char* data, std::size_t size) const {
    if (FNeedle.empty())
        return 0;
    if (FNeedle.size() > size)
        return std::string::npos;
    // With case ignored, a single byte goes to the kernels below, since memchr looks for one exact
    // value.
    if (FNeedle.size() == 1 && !FIgnoreCase) {
        const void* at = std::memchr(data, FNeedle[0], size);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - data)
                  : std::string::npos;
    }
#ifdef QUILLORY_HAVE_X86_SIMD
    if (HaveAvx2())
        return FindAvx2(data, size, FNeedle, FIgnoreCase);
    return FindSse2(data, size, FNeedle, FIgnoreCase);
#else
    return FindScalar(data, size, 0, FNeedle, FIgnoreCase);
#endif
}
