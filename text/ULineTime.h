#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// The ways a log line writes its time, as recognised from a file's first lines.
///
/// Units: every time is a signed 64-bit count of milliseconds. A line that gives a zone (`Z`
/// or an offset such as `+01:00`, `-0500`) is taken to UTC; a line without one is the
/// wall-clock time as written, counted as if it were UTC: no local zone is ever applied, so a
/// time means the same on every machine. Milliseconds count from 1970-01-01 00:00:00, except
/// for TimeOfDay, whose lines name no date: there they count from midnight (0 to 86,399,999).
/// Fractions of a second beyond milliseconds are cut off, not rounded.
enum class TTimeFormat {
    None,         ///< no line of the sample names a time
    Iso8601,      ///< 2026-12-17T00:51:29.123+01:00, `T` or a space, fraction (`.` or `,`), zone
    WebServer,    ///< 17/Dec/2026:00:51:29 +0000, as web servers write it between brackets
    Syslog,       ///< Dec 17 00:51:29 (the year from the file's modification time)
    EpochMillis,  ///< 13 digits at the line's start: milliseconds since 1970
    EpochSeconds, ///< 10 digits at the line's start, an optional fraction: seconds since 1970
    TimeOfDay,    ///< 00:51:29 or 00:51:29.123 with no date
};

/// A short name of the format for messages: "ISO 8601", "web server", "syslog", "epoch
/// milliseconds", "epoch seconds", "time of day"; "none".
std::string_view TimeFormatName(TTimeFormat format);

/// Milliseconds in a day.
inline constexpr std::int64_t MillisecondsPerDay = std::int64_t{86'400'000};

/// Bytes at the start of a line in which its time is looked for (the time of the web-server
/// form stands after the client's address and name, within this). Epoch times are only taken
/// at the line's very start.
inline constexpr std::size_t TimeSearchBytes = 200;
/// The sample from which a file's format is recognised: at most this many first lines, and
/// lines starting within the first TimeSampleBytes bytes.
inline constexpr std::size_t TimeSampleLines = 300;
inline constexpr std::size_t TimeSampleBytes = std::size_t{64} * 1024;

/// Milliseconds since 1970-01-01 00:00:00 of a date and time in the proleptic Gregorian
/// calendar (month 1-12, day 1-31, 1-based), or nothing when the date does not exist
/// (2023-02-29, month 13, hour 24).
std::optional<std::int64_t> MillisecondsOfCivilTime(int year, int month, int day, int hour,
                                                    int minute, int second, int millisecond);

/// The time written as "2026-12-17 00:51:29" (with ".123" when the milliseconds are not 0);
/// for a time of day (timeOfDay true) only "00:51:29" or "00:51:29.123".
std::string FormatLineTime(std::int64_t milliseconds, bool timeOfDay);

/// An ISO 8601 date and time at the start of text, in the forms TTimeFormat::Iso8601 reads
/// (seconds optional), in milliseconds since 1970 (a zone taken to UTC); *length: the bytes
/// it takes. Nothing when text does not start with one or it does not exist.
std::optional<std::int64_t> ReadIsoTime(std::string_view text, std::size_t* length);
/// A time of day `hh:mm`, `hh:mm:ss` or `hh:mm:ss.fff` at the start of text, in milliseconds
/// since midnight; *length: the bytes it takes.
std::optional<std::int64_t> ReadClockTime(std::string_view text, std::size_t* length);

/// Reads the time of lines of one format. Lines are text (UTF-8 or any 8-bit encoding)
/// without their line end; the time is looked for in the first TimeSearchBytes bytes, the
/// first place it is written in the format wins, and a time that does not exist (2023-02-29,
/// 25:00) is no time.
class TLineTimeParser {
public:
    /// A parser of no format: no line has a time.
    TLineTimeParser() = default;
    /// fileModified: the file's modification time in milliseconds since 1970 (UTC); only
    /// Syslog uses it, for the year its lines leave out: the year of fileModified, or the year
    /// before for a line whose month comes after fileModified's month (a log of December read
    /// in January).
    explicit TLineTimeParser(TTimeFormat format, std::int64_t fileModified = 0);

    /// The parser of the format most lines of the sample write (a line that matches several
    /// formats, as an ISO line matches TimeOfDay too, counts for the most precise one); None
    /// when no line has a time. Only the first TimeSampleLines lines are looked at.
    static TLineTimeParser Recognise(std::span<const std::string_view> firstLines,
                                     std::int64_t fileModified);

    TTimeFormat Format() const { return FFormat; }
    /// Whether times count from midnight (TimeOfDay) rather than from 1970.
    bool IsTimeOfDay() const { return FFormat == TTimeFormat::TimeOfDay; }

    /// The time the line names, in milliseconds (see TTimeFormat for what they count), or
    /// nothing when it names none in this format.
    std::optional<std::int64_t> TimeOfLine(std::string_view line) const;

    /// Where an ISO time was read: its first byte (Nowhere for a line of another format) and
    /// its date's midnight in milliseconds since 1970.
    struct TIsoPlace {
        static constexpr std::size_t Nowhere = ~std::size_t{0};
        std::size_t At = Nowhere;
        std::int64_t Date = 0;
    };
    /// TimeOfLine, saying besides where the line's ISO time was found.
    std::optional<std::int64_t> TimeOfLine(std::string_view line, TIsoPlace* place) const;

private:
    TTimeFormat FFormat = TTimeFormat::None;
    int FModifiedYear = 1970;
    int FModifiedMonth = 1;
};

/// Reads the times of lines as TLineTimeParser::TimeOfLine does, one line after the other in
/// file order, faster where a line writes its ISO time at the place the line before wrote it
/// and begins with the same bytes up to the date's end (the lines of a day, in most logs): the
/// date is then not read again, only the clock and zone after it.
class TLineTimeReader {
public:
    explicit TLineTimeReader(TLineTimeParser parser) : FParser(parser) {}

    /// The time the line names, as FParser.TimeOfLine(line) gives it.
    std::optional<std::int64_t> TimeOfLine(std::string_view line) {
        const std::int64_t time = TimeOrNone(line);
        if (time == NoTime)
            return std::nullopt;
        return time;
    }

private:
    /// Stands for no time: no line names it (times lie within some 10^15 ms of 1970).
    static constexpr std::int64_t NoTime = std::numeric_limits<std::int64_t>::min();
    /// TimeOfLine as a plain number, which comes back in a register: an optional came through
    /// memory, written in parts and read back whole, which stalled every line.
    std::int64_t TimeOrNone(std::string_view line);

    /// Bytes of an ISO date with the separator after it ("2026-12-17T").
    static constexpr std::size_t IsoDateBytes = 11;

    TLineTimeParser FParser;
    // The line before up to the end of its date (FDateEnd bytes; 0: no date to go on from),
    // kept only when no digit stands before its date.
    std::array<char, TimeSearchBytes + IsoDateBytes> FDateLine{};
    std::size_t FDateEnd = 0;
    std::int64_t FDate = 0;
};

/// Walks lines in file order and gives each one a time: its own, or for a line without one
/// (a stack trace, a continuation) the time of the nearest line above that has one. Lines
/// before the first time have none.
class TLineTimeWalker {
public:
    explicit TLineTimeWalker(TLineTimeParser parser) : FParser(parser) {}

    /// The time of the next line (milliseconds, as TLineTimeParser gives them).
    std::optional<std::int64_t> Next(std::string_view line) {
        if (const std::optional<std::int64_t> own = FParser.TimeOfLine(line)) {
            FLast = own;
            FLastWasOwn = true;
        } else {
            FLastWasOwn = false;
        }
        return FLast;
    }
    /// Whether the line given to the last Next wrote its own time.
    bool LastWasOwn() const { return FLastWasOwn; }

private:
    TLineTimeParser FParser;
    std::optional<std::int64_t> FLast;
    bool FLastWasOwn = false;
};
