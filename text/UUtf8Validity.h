#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TReadOnlyFile;

/// Whether a file's bytes are UTF-8, checked as the line index scan reads them: each segment of
/// the scan feeds its pages in order to a TUtf8Validity of its own, and the segments are joined
/// in file order by a TUtf8Join, which also judges the characters that a segment's end cuts.
///
/// Runs of ASCII are skipped 32 bytes (with AVX2; else 16 or 8) at a time; only bytes from the
/// first high byte of a run on are validated character by character. A character that a
/// page's end cuts is carried into the next page of the segment.
///
/// Units: offsets are 0-based byte offsets of the file.

/// The places found in the bytes of one segment.
class TUtf8Validity {
public:
    /// Places kept, at most, and the bytes from one kept place to the next, at least: the
    /// places give the encoding detector a sample of the text around them.
    static constexpr std::size_t MaxPlaces = 16;
    static constexpr std::int64_t PlaceSpacing = 256;

    /// The next bytes of the segment, which go on from the last ones given (the first at the
    /// segment's start); offset is where data lies in the file.
    void Check(const char* data, std::size_t size, std::int64_t offset);
    /// The same for bytes whose high bytes were looked for already (highBytes: whether they
    /// hold one): bytes of ASCII only are not read again.
    void CheckPage(const char* data, std::size_t size, std::int64_t offset, bool highBytes);

    /// Offsets of the first bytes found not to be UTF-8 (the first byte of a bad sequence),
    /// rising, PlaceSpacing apart at least; a character cut by the segment's start or end is
    /// not among them (TUtf8Join judges it).
    const std::vector<std::int64_t>& Places() const { return FPlaces; }
    /// The continuation bytes the segment starts with (at most 3): the end of a character that
    /// the segment before began, or bytes that are not UTF-8.
    const std::string& Head() const { return FHead; }
    /// Whether every byte given was one of Head() (a segment of fewer bytes than a character).
    bool OnlyHead() const { return FInHead; }
    /// A character begun at the segment's end and not finished in it (at most 3 bytes), and
    /// where it begins (-1 when none).
    const std::string& OpenTail() const { return FOpen; }
    std::int64_t OpenTailOffset() const { return FOpenOffset; }

private:
    void Note(std::int64_t place);

    std::vector<std::int64_t> FPlaces;
    std::string FHead;
    std::string FOpen;
    std::int64_t FOpenOffset = -1;
    // The bytes seen so far are all continuation bytes kept in FHead.
    bool FInHead = true;
    // MaxPlaces found: the rest of the segment is not looked at.
    bool FFull = false;
};

/// The segments of a file joined in order.
class TUtf8Join {
public:
    /// The segment that starts at segmentStart, right after the last one joined.
    void Join(const TUtf8Validity& segment, std::int64_t segmentStart);
    /// The first offsets found not to be UTF-8 (up to TUtf8Validity::MaxPlaces), rising;
    /// empty while all bytes joined are UTF-8 (a character still open at the end counts as
    /// whole: the file may be being written).
    const std::vector<std::int64_t>& Places() const { return FPlaces; }

private:
    void Note(std::int64_t place);

    std::vector<std::int64_t> FPlaces;
    std::string FOpen;
    std::int64_t FOpenOffset = -1;
};

/// The file's bytes around places (TUtf8Join::Places), as the encoding detector gets them:
/// PlaceSpacing bytes from each, begun at the start of its word (after the last space or
/// control byte of the few before it, so that a character of two bytes is not cut), the
/// pieces joined by LF. Raises EFileReadError.
std::string NonUtf8Sample(const TReadOnlyFile& file, const std::vector<std::int64_t>& places);
