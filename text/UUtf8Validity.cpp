#include "text/UUtf8Validity.h"

#include "text/UFileAccess.h"
#include "text/UTextDecoder.h"

#include <algorithm>

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

constexpr std::uint64_t HighBits = 0x8080808080808080ULL;

// Where the run of ASCII that starts at pos ends: the start of the first block of 8 bytes
// that holds a high byte, or one past it; size when all is ASCII.
std::size_t SkipAsciiPortable(const char* data, std::size_t pos, std::size_t size) {
    for (; pos + 32 <= size; pos += 32) {
        std::uint64_t words[4];
        std::memcpy(words, data + pos, 32);
        if ((words[0] | words[1] | words[2] | words[3]) & HighBits)
            break;
    }
    for (; pos + 8 <= size; pos += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + pos, 8);
        if (word & HighBits)
            return pos;
    }
    while (pos < size && static_cast<unsigned char>(data[pos]) < 0x80)
        ++pos;
    return pos;
}

#if defined(__x86_64__)
// The same 128 bytes at a time: a page of ASCII costs four loads and a test per 128 bytes.
[[gnu::target("avx2")]] std::size_t SkipAsciiAvx2(const char* data, std::size_t pos,
                                                  std::size_t size) {
    for (; pos + 128 <= size; pos += 128) {
        const auto* at = reinterpret_cast<const __m256i*>(data + pos);
        const __m256i any = _mm256_or_si256(
            _mm256_or_si256(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1)),
            _mm256_or_si256(_mm256_loadu_si256(at + 2), _mm256_loadu_si256(at + 3)));
        if (_mm256_movemask_epi8(any) != 0)
            break;
    }
    for (; pos + 32 <= size; pos += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos));
        if (_mm256_movemask_epi8(bytes) != 0)
            return pos;
    }
    return SkipAsciiPortable(data, pos, size);
}

const auto SkipAscii = __builtin_cpu_supports("avx2") ? SkipAsciiAvx2 : SkipAsciiPortable;
#else
const auto SkipAscii = SkipAsciiPortable;
#endif

} // namespace

void TUtf8Validity::Note(std::int64_t place) {
    if (FPlaces.empty() || place >= FPlaces.back() + PlaceSpacing)
        FPlaces.push_back(place);
    FFull = FPlaces.size() >= MaxPlaces;
}

void TUtf8Validity::Check(const char* data, std::size_t size, std::int64_t offset) {
    std::size_t pos = 0;
    if (FInHead) {
        while (pos < size && FHead.size() < 3 && IsContinuation(data[pos]))
            FHead += data[pos++];
        if (pos == size && FHead.size() < 3)
            return;
        FInHead = false;
    }
    if (!FOpen.empty() && size > 0) {
        // The character the last page's end cut, finished by this page's first bytes.
        const auto length =
            static_cast<std::size_t>(Utf8SequenceLength(static_cast<unsigned char>(FOpen[0])));
        const std::size_t taken = std::min(length - FOpen.size(), size);
        FOpen.append(data, taken);
        const auto valid = static_cast<std::size_t>(ValidUtf8Prefix(FOpen.data(), FOpen.size()));
        if (valid < FOpen.size()) {
            Note(FOpenOffset);
            pos = 0; // the bytes taken are looked at again on their own
        } else if (FOpen.size() < length) {
            return; // still cut: a page of fewer bytes than the character has
        } else {
            pos = taken;
        }
        FOpen.clear();
        FOpenOffset = -1;
    }
    while (pos < size && !FFull) {
        pos = SkipAscii(data, pos, size);
        if (pos >= size)
            break;
        pos += ValidUtf8Length(data + pos, size - pos);
        if (pos >= size)
            break;
        const std::size_t rest = size - pos;
        if (rest < 4 && static_cast<std::size_t>(ValidUtf8Prefix(data + pos, rest)) == rest) {
            FOpen.assign(data + pos, rest);
            FOpenOffset = offset + static_cast<std::int64_t>(pos);
            break;
        }
        Note(offset + static_cast<std::int64_t>(pos));
        ++pos;
    }
}

void TUtf8Validity::CheckPage(const char* data, std::size_t size, std::int64_t offset,
                              bool highBytes) {
    if (highBytes || size == 0) {
        Check(data, size, offset);
        return;
    }
    // ASCII: it begins no character, and cuts the one the last page's end began.
    FInHead = false;
    if (!FOpen.empty()) {
        Note(FOpenOffset);
        FOpen.clear();
        FOpenOffset = -1;
    }
}

void TUtf8Join::Note(std::int64_t place) {
    if (FPlaces.size() < TUtf8Validity::MaxPlaces &&
        (FPlaces.empty() || place >= FPlaces.back() + TUtf8Validity::PlaceSpacing))
        FPlaces.push_back(place);
}

void TUtf8Join::Join(const TUtf8Validity& segment, std::int64_t segmentStart) {
    const std::string& head = segment.Head();
    if (!FOpen.empty()) {
        // The character the last segment's end began, finished by this one's first bytes.
        const auto length =
            static_cast<std::size_t>(Utf8SequenceLength(static_cast<unsigned char>(FOpen[0])));
        const std::string whole = FOpen + head.substr(0, length - FOpen.size());
        const bool valid =
            static_cast<std::size_t>(ValidUtf8Prefix(whole.data(), whole.size())) == whole.size();
        if (whole.size() < length && valid && segment.OnlyHead()) {
            FOpen = whole; // a segment of fewer bytes than the character: it may go on after
            return;
        }
        if (whole.size() < length ||
            static_cast<std::size_t>(ValidUtf8Prefix(whole.data(), whole.size())) < length)
            Note(FOpenOffset);
        else if (head.size() > length - FOpen.size())
            Note(segmentStart + static_cast<std::int64_t>(length - FOpen.size()));
    } else if (!head.empty()) {
        Note(segmentStart);
    }
    for (const std::int64_t place : segment.Places())
        Note(place);
    FOpen = segment.OpenTail();
    FOpenOffset = segment.OpenTailOffset();
}

std::string NonUtf8Sample(const TReadOnlyFile& file, const std::vector<std::int64_t>& places) {
    constexpr std::int64_t Before = 32;
    std::string sample;
    std::string piece;
    for (const std::int64_t place : places) {
        const std::int64_t from = std::max<std::int64_t>(0, place - Before);
        piece.resize(static_cast<std::size_t>(place - from + TUtf8Validity::PlaceSpacing));
        piece.resize(file.ReadAt(from, piece.data(), piece.size()));
        std::size_t start = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(place - from) && i < piece.size(); ++i)
            if (static_cast<unsigned char>(piece[i]) <= 0x20)
                start = i + 1;
        if (!sample.empty())
            sample += '\n';
        sample.append(piece, start);
    }
    return sample;
}
