#pragma once

#include <cstddef>
#include <cstdint>

/// How many bytes of data[0, size) equal byte. Vectorised where the processor allows.
std::uint64_t CountByteMatches(const char* data, std::size_t size, unsigned char byte);

/// How many of the byte pairs at offsets 0-1, 2-3, 4-5, ... of data[0, size) equal
/// (first, second); an odd final byte is not looked at. Vectorised where the processor allows.
std::uint64_t CountPairMatches(const char* data, std::size_t size, unsigned char first,
                               unsigned char second);

/// How many line terminators data[0, size) holds when its lines end at CR, LF or CR LF, as
/// bytes: every LF, and every CR that no LF follows. The byte after data[size - 1] is LF
/// exactly when followedByLineFeed (false at the end of a file). Vectorised where the
/// processor allows.
std::uint64_t CountByteLineEnds(const char* data, std::size_t size, bool followedByLineFeed);

/// The same for UTF-16 code units at offsets 0, 2, 4, ... of data[0, size), little-endian or
/// big-endian: every LF unit, and every CR unit that no LF unit follows (the unit after the
/// data is LF exactly when followedByLineFeed); an odd final byte is not looked at.
/// Vectorised where the processor allows.
std::uint64_t CountUnitLineEnds(const char* data, std::size_t size, bool bigEndian,
                                bool followedByLineFeed);
/// Counts the line ends of a text handed over in consecutive pieces, as CountByteLineEnds
/// counts them in the whole: a CR LF split between two pieces is one line end.
class TLineEndTally {
public:
    void Add(const char* data, std::size_t size);
    /// The line ends of all the pieces added so far, taken as the whole text.
    std::uint64_t Total() const {
        return FCount + (FHasLast && (FLast == '\n' || FLast == '\r') ? 1 : 0);
    }

private:
    std::uint64_t FCount = 0;
    // The last byte added is counted with the next piece, which tells whether an LF follows.
    char FLast = 0;
    bool FHasLast = false;
};
