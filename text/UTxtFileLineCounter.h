#pragma once

#include "text/ULineEnds.h"

#include <cstdint>
#include <memory>
#include <string>

/// The line count of a file: exact, or estimated from its first SampleLimit bytes.
struct TCountLineResult {
    std::int64_t LineCount = 0; ///< number of lines, exact or estimated
    bool Estimated = false;     ///< true when LineCount is an estimate
};

/// Files larger than this many bytes are estimated from their first 256 MiB.
inline constexpr std::int64_t SampleLimit = 268435456;
/// The largest read of the UTF-16 count (64 MiB); no read or buffer of either count is larger.
inline constexpr std::int64_t PairReadSize = 67108864;
/// Bytes per read, and the size of the one buffer, of both counts (256 KiB): a page that
/// stays in the processor's cache while it is searched, which makes the count run at the
/// speed of the copy out of the system's file cache.
inline constexpr std::int64_t CountPageSize = 262144;

/// Counts the lines of one file without decoding it, by the reader's line rule: CR, LF and
/// CR LF each end a line, found as bytes, or in UTF-16 files ("Unicode", "Unicode Big Endian"
/// by DetectEncodingName) as 16-bit units at even offsets. UTF-16 files are counted whole;
/// every other file exactly up to SampleLimit bytes and estimated beyond from the line ends in
/// its first SampleLimit bytes (EstimateLineCount: never fewer than the lines seen). An exact count
/// is the number of lines TBlockTextReader hands out: a last line without terminator counts,
/// a byte-order mark alone is no line, nor is the odd last byte of a UTF-16 file.
/// Failures are never counts: a file that cannot be opened raises EFileOpenError, a read that
/// fails or finds the file shorter than when it was opened raises EFileReadError; both name
/// the file.
class TTxtFileLineCounter {
public:
    /// Create: remembers the file to count.
    explicit TTxtFileLineCounter(std::string fileName);

    /// Counts the file; the caller owns the result.
    std::unique_ptr<TCountLineResult> Count() const;

    /// Creates a counter for the file, counts it and hands over the result.
    static std::unique_ptr<TCountLineResult> CountLines(const std::string& fileName);

    /// Counts the file's lines with line ends of the given unit (see the class); an 8-bit
    /// file larger than sampleLimit bytes is estimated from its first sampleLimit bytes.
    static std::unique_ptr<TCountLineResult> CountLineEnds(const std::string& fileName,
                                                           TLineUnit unit,
                                                           std::int64_t sampleLimit = SampleLimit);

private:
    std::string FFileName;
};

/// The text-access entry for a count: TTxtFileLineCounter::CountLines.
std::unique_ptr<TCountLineResult> CountFileLines(const std::string& fileName);

/// The lines of a file of fileSize bytes (more than sampledBytes) estimated from the line ends
/// found in its first sampledBytes bytes: rounded half to even to thousands, and never fewer
/// than the lines seen (lineEnds + 1); where thousands would be fewer, rounded half to even
/// to a whole line.
std::int64_t EstimateLineCount(std::int64_t lineEnds, std::int64_t sampledBytes,
                               std::int64_t fileSize);

/// A quick count: exact for a file of at most sampleBytes bytes (and for UTF-16), else
/// estimated from its first sampleBytes bytes as CountLines estimates from SampleLimit.
TCountLineResult SampleFileLines(const std::string& fileName, std::int64_t sampleBytes);
