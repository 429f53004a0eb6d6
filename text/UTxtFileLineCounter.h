#pragma once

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
/// The unit of the line-feed count (4 MiB): a file one byte longer than a multiple of it
/// takes a last 00 byte alone as a line end.
inline constexpr std::int64_t CountReadSize = 4194304;
/// The largest read of the UTF-16 count (64 MiB); no read or buffer of either count is larger.
inline constexpr std::int64_t PairReadSize = 67108864;
/// Bytes per read, and the size of the one buffer, of both counts (256 KiB): a page that
/// stays in the processor's cache while it is searched, which makes the count run at the
/// speed of the copy out of the system's file cache.
inline constexpr std::int64_t CountPageSize = 262144;

/// Counts the lines of one file without decoding it: UTF-16 files ("Unicode", "Unicode Big
/// Endian" by DetectEncodingName) by their line-feed code units at even offsets, read whole;
/// every other file by its LF bytes, exactly up to SampleLimit bytes and estimated beyond
/// (rounded half to even to thousands). A last line without terminator counts.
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

    /// Line feeds of any file: LF bytes up to SampleLimit, the estimate beyond it and the
    /// rules for a last line without terminator.
    static std::unique_ptr<TCountLineResult> CountLineFeeds(const std::string& fileName);
    /// UTF-16 line feeds: the byte pairs (first, second) at even offsets of the whole file,
    /// plus one when the file's last two bytes are not that pair.
    static std::unique_ptr<TCountLineResult>
    CountBytePairs(const std::string& fileName, unsigned char first, unsigned char second);

private:
    std::string FFileName;
};

/// The text-access entry for a count: TTxtFileLineCounter::CountLines.
std::unique_ptr<TCountLineResult> CountFileLines(const std::string& fileName);
