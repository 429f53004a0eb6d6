#pragma once

#include "text/UFileAccess.h"
#include "text/ULineEnds.h"
#include "text/ULineTime.h"
#include "text/UTimeInput.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

/// Finding the line of a time in a log of any size, reading little of it.
///
/// Units and bases: offsets and sizes are bytes of the file, 0-based; line numbers are
/// 1-based; times are milliseconds as TLineTimeParser gives them. Lines are those of
/// TLineIndex and TBlockTextReader (CR, LF or CR LF end a line, found as bytes, or as 16-bit
/// units at even offsets in UTF-16; a byte-order mark belongs to line 1 and is not part of its
/// text). A line's time is read from its first TimeSearchBytes of text; a line without one
/// takes the time of the nearest line above that has one.
///
/// Reads go through TReadOnlyFile, so a TReadControl watching the calling thread counts them
/// and stops them (EReadCancelled). Files that cannot be opened or read raise EFileError.

/// The time format of the file, from its first TimeSampleLines lines that start within its
/// first TimeSampleBytes bytes, and (for the syslog year) its modification time.
TLineTimeParser TimeFormatOfFile(const std::string& fileName);
/// The same of a file open, whose lines are of unit; *modified (when asked for): the
/// modification time the parser took (milliseconds since 1970; 0 when not known).
TLineTimeParser TimeFormatOfFile(const TReadOnlyFile& file, TLineUnit unit,
                                 std::int64_t* modified = nullptr);

/// The time of the file's last line that has one, read backwards from the end in pieces (at
/// most maxBytes bytes read); nothing when none is found there.
std::optional<std::int64_t> LastTimeOfFile(const std::string& fileName,
                                           const TLineTimeParser& parser,
                                           std::int64_t maxBytes = std::int64_t{4} << 20);

/// The time of the first line that has one, read from the start (at most maxBytes).
std::optional<std::int64_t> FirstTimeOfFile(const std::string& fileName,
                                            const TLineTimeParser& parser,
                                            std::int64_t maxBytes = std::int64_t{4} << 20);

/// What FindLineAtTime found.
struct TTimeSeekResult {
    /// Whether a line at or after the time exists; when not, every line is earlier (or the
    /// file has no time at all) and the other fields but the flags and BytesRead are -1.
    bool Found = false;
    /// Byte offset where that line starts (a line with a time of its own: the first line at
    /// or after the time, since lines without one take the time of a line above).
    std::int64_t Offset = -1;
    /// Its time.
    std::int64_t Time = -1;
    /// Its 1-based line number when the search counted the lines before it (a forward read
    /// from the start), else -1: the caller maps Offset to a line through its line index.
    std::int64_t Line = -1;
    /// The lines read showed times going back: the answer was then found by reading forward
    /// from the start, as the first line at or after the time.
    bool TimesGoBack = false;
    /// The answer came from a forward read of the file from its start (times going back, or a
    /// probe that found no time within ProbeBytes).
    bool ReadFromStart = false;
    /// Bytes of the file read by the search.
    std::int64_t BytesRead = 0;
};

/// The first line whose time is at or after target.
///
/// By bisection over the file's bytes: a probe at an offset skips to the next line start and
/// reads forward to the first line with a time; when the probes have narrowed the place to
/// FinalReadBytes, the lines from there are read to the answer. Besides the bisection, the
/// file's first and last times and SpreadProbes places spread over the file are probed, so that
/// a file whose times go back as a whole (logs joined end to end, a clock set back) is seen
/// so. When any of the times read go back, or a probe finds no time within ProbeBytes, the
/// file is read forward from the start instead, and the first line at or after target is the
/// answer. A back-step that lies only in lines no probe read is not seen: then the answer is a
/// line at or after target whose nearest timed line above is before it.
///
/// cancel, when given, is looked at between pieces of the forward read; once set the search
/// raises EReadCancelled.
TTimeSeekResult FindLineAtTime(const std::string& fileName, const TLineTimeParser& parser,
                               std::int64_t target, const std::atomic<bool>* cancel = nullptr);

/// Bytes read at a probe (more when its first lines are longer).
inline constexpr std::size_t ProbePieceBytes = 4096;
/// The most bytes a probe reads looking for a line with a time.
inline constexpr std::int64_t ProbeBytes = std::int64_t{256} * 1024;
/// The bisection stops when the place is narrowed to this many bytes.
inline constexpr std::int64_t FinalReadBytes = std::int64_t{64} * 1024;
/// Probes at places spread evenly over the file, to see times that go back.
inline constexpr int SpreadProbes = 16;

/// The answer as a plain reading gives it: every line read from the start, the first whose
/// time is at or after target (Line and Offset set), TimesGoBack when any line's time is
/// earlier than the one of the line above. What FindLineAtTime falls back to; tests compare
/// with it too.
TTimeSeekResult ScanForLineAtTime(const std::string& fileName, const TLineTimeParser& parser,
                                  std::int64_t target, const std::atomic<bool>* cancel = nullptr);

/// What a search for a time a user typed found.
struct TTypedTimeSeek {
    /// Empty when the search ran; else why it could not (the file names no time, or not the
    /// one a time of day or a time back from the end needs), in a sentence.
    std::string Problem;
    /// The time looked for, in the milliseconds of the file's lines.
    std::int64_t Target = 0;
    /// The file's lines name times of day (Target counts from midnight).
    bool TimesOfDay = false;
    TTimeSeekResult Result;
};

/// FindLineAtTime for a time as typed (see TTimeInput): a time of day on the date of
/// reference (the time of the line the user is at) or, without one, of the file's first
/// time; a time back from the end from the file's last time.
TTypedTimeSeek FindLineAtTypedTime(const std::string& fileName, const TTimeInput& input,
                                   std::optional<std::int64_t> reference,
                                   const std::atomic<bool>* cancel = nullptr);

class TLineIndex;

/// The 1-based number of the line that starts at offset (as FindLineAtTime gives it): through
/// the index when it covers the offset, else by counting the line starts read from the index's
/// last checkpoint before it (from the file's start without an index). index may be null or
/// of a prefix of the file (a scan under way); it must be of this file as it is. cancel as in
/// ScanForLineAtTime.
std::int64_t LineNumberAtOffset(const std::string& fileName, const TLineIndex* index,
                                std::int64_t offset, const std::atomic<bool>* cancel = nullptr);
