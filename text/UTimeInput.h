#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A time as a user types it to go to it.
///
/// Forms (blanks around are ignored):
/// - a date and time: `2026-12-17 14:32`, `2026-12-17T14:32:05`, `2026-12-17 14:32:05.250`
///   (`T` or a space; seconds and a fraction optional; a zone `Z`, `+01:00` or `-0500` taken
///   to UTC as in lines);
/// - a time of day: `14:32`, `14:32:05`, `14:32:05.250`: on the date of a reference line;
/// - a time back from the file's last time: `-15m`, `-2h`, `-30s`, `-1d`, or several such
///   parts, `-1h30m`.
///
/// Units: milliseconds, as TLineTimeParser counts them (from 1970, wall-clock as UTC; from
/// midnight for a time of day).
struct TTimeInput {
    enum class TKind { DateTime, TimeOfDay, BackFromEnd };
    TKind Kind = TKind::DateTime;
    /// DateTime: milliseconds since 1970; TimeOfDay: since midnight; BackFromEnd: how far back
    /// (0 or more).
    std::int64_t Milliseconds = 0;
};

/// The time typed, or nothing with *error (if given) saying what is wrong in a short sentence.
std::optional<TTimeInput> ParseTimeInput(std::string_view text, std::string* error = nullptr);

/// The time to look for, in the milliseconds of the file's lines. fileIsTimeOfDay: the file's
/// lines name no date, so a date typed is dropped and a time of day is taken as it is.
/// reference: the time of the line whose date a time of day takes (the caret's line, or the
/// file's first); lastTime: the file's last time, from which BackFromEnd counts. Nothing when
/// the time needed for it is not known.
std::optional<std::int64_t> ResolveTimeInput(const TTimeInput& input, bool fileIsTimeOfDay,
                                             std::optional<std::int64_t> reference,
                                             std::optional<std::int64_t> lastTime);
