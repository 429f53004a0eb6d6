#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Finds any of many fixed byte strings in text at once (Aho-Corasick: one pass over the
/// text, whatever the number of strings), for -F with many lines and alternations of plain
/// words. No limit but memory: some 256 bytes per distinct prefix of the strings. Offsets and
/// lengths are bytes, 0-based.
class TMultiLiteralFinder {
public:
    struct TFound {
        std::size_t Start = 0;
        std::size_t Length = 0;
    };

    /// words must not be empty nor hold an empty string. With ignoreAsciiCase, A-Z and a-z
    /// match either case; every other byte matches only itself.
    TMultiLiteralFinder(const std::vector<std::string>& words, bool ignoreAsciiCase);

    /// The match that ends first in data[0, size) (the longest of those ending there), or
    /// Start == npos. For finding the first line that holds any string.
    TFound FindFirstEnding(const char* data, std::size_t size) const;

    /// The leftmost match that starts at or after from (the longest of those starting
    /// there), as a search in one line reports it; Start == npos when none.
    TFound FindLeftmost(std::string_view text, std::size_t from) const;

private:
    std::uint32_t Next(std::uint32_t state, unsigned char byte) const {
        return FNext[state * FClassCount + FClassOf[byte]];
    }

    std::vector<std::uint8_t> FClassOf; ///< byte -> column of FNext
    std::size_t FClassCount = 0;
    std::vector<std::uint32_t> FNext;    ///< full transition table, state-major
    std::vector<std::uint32_t> FLongest; ///< longest string ending in each state; 0: none
    std::size_t FLongestWord = 0;
};
