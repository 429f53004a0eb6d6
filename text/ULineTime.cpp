#include "text/ULineTime.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The number of count digits at text[at], or -1 when one of them is missing.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool CharAt(std::string_view text, std::size_t at, char c) {
    return at < text.size() && text[at] == c;
}

// Days from 1970-01-01 to the date (proleptic Gregorian), by the civil-days algorithm that
// counts in eras of 400 years so negative years need no special case.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct TCivilDate {
    std::int64_t Year;
    int Month;
    int Day;
};

TCivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[static_cast<std::size_t>(month - 1)];
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 1-12 for the English month abbreviation at text[at] (case as written in logs: "Dec"), or 0.
int MonthAt(std::string_view text, std::size_t at) {
    if (at + 3 > text.size())
        return 0;
    const std::string_view word = text.substr(at, 3);
    for (std::size_t i = 0; i < MonthNames.size(); ++i)
        if (word == MonthNames[i])
            return static_cast<int>(i) + 1;
    return 0;
}

// Milliseconds of a fraction of a second written at text[at] after its '.' or ','; *end is
// put after its digits. No fraction there: 0 and *end = at.
int FractionAt(std::string_view text, std::size_t at, std::size_t* end) {
    *end = at;
    if (!(CharAt(text, at, '.') || CharAt(text, at, ',')) || at + 1 >= text.size() ||
        !IsDigit(text[at + 1]))
        return 0;
    std::size_t i = at + 1;
    int millis = 0;
    // The first three digits are milliseconds, the rest cut off.
    for (const int scale : {100, 10, 1}) {
        if (i == text.size() || !IsDigit(text[i]))
            break;
        millis += (text[i] - '0') * scale;
        ++i;
    }
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    *end = i;
    return millis;
}

// hh:mm:ss at text[at], with an optional fraction; milliseconds since midnight, *end after it.
std::optional<std::int64_t> ClockAt(std::string_view text, std::size_t at, bool secondsNeeded,
                                    std::size_t* end) {
    const int hour = Digits(text, at, 2);
    const int minute = CharAt(text, at + 2, ':') ? Digits(text, at + 3, 2) : -1;
    if (hour < 0 || minute < 0 || hour > 23 || minute > 59)
        return std::nullopt;
    int second = 0;
    int millis = 0;
    *end = at + 5;
    if (CharAt(text, at + 5, ':') && Digits(text, at + 6, 2) >= 0) {
        second = Digits(text, at + 6, 2);
        if (second > 59)
            return std::nullopt;
        millis = FractionAt(text, at + 8, end);
    } else if (secondsNeeded) {
        return std::nullopt;
    }
    return ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millis;
}

// A zone written right after a time: Z, +hh, +hhmm, +hh:mm (or -), after one blank when
// spaceBefore. Its offset east of UTC in milliseconds, *end after it; 0 and *end = at without
// one. Nothing when it is written but out of range.
std::optional<std::int64_t> ZoneAt(std::string_view text, std::size_t at, bool spaceBefore,
                                   std::size_t* end) {
    *end = at;
    std::size_t i = at;
    if (spaceBefore) {
        if (!CharAt(text, i, ' '))
            return 0;
        ++i;
    }
    if (CharAt(text, i, 'Z') && !spaceBefore) {
        *end = i + 1;
        return 0;
    }
    if (!(CharAt(text, i, '+') || CharAt(text, i, '-')))
        return 0;
    const int sign = text[i] == '-' ? -1 : 1;
    const int hours = Digits(text, i + 1, 2);
    if (hours < 0)
        return 0; // a '-' that begins the message, not a zone
    int minutes = 0;
    std::size_t after = i + 3;
    if (CharAt(text, i + 3, ':') && Digits(text, i + 4, 2) >= 0) {
        minutes = Digits(text, i + 4, 2);
        after = i + 6;
    } else if (Digits(text, i + 3, 2) >= 0) {
        minutes = Digits(text, i + 3, 2);
        after = i + 5;
    }
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    *end = after;
    return sign * (std::int64_t{hours} * 60 + minutes) * 60'000;
}

// The time of a date, a time of day and the zone's offset east of UTC, in UTC; nothing when
// the date does not exist or a part was not read.
std::optional<std::int64_t> UtcTime(int year, int month, int day, std::optional<std::int64_t> clock,
                                    std::optional<std::int64_t> zone) {
    const std::optional<std::int64_t> date = MillisecondsOfCivilTime(year, month, day, 0, 0, 0, 0);
    if (!date || !clock || !zone)
        return std::nullopt;
    return *date + *clock - *zone;
}

// The clock and zone of an ISO time after its date (date: its midnight, in milliseconds since
// 1970) at text[at], the hour's first byte; *end after the zone.
std::optional<std::int64_t> IsoClockAt(std::string_view text, std::size_t at, std::int64_t date,
                                       std::size_t* end) {
    std::size_t clockEnd = 0;
    const std::optional<std::int64_t> clock = ClockAt(text, at, false, &clockEnd);
    if (!clock || (clockEnd < text.size() && IsDigit(text[clockEnd])))
        return std::nullopt;
    const std::optional<std::int64_t> zone = ZoneAt(text, clockEnd, false, end);
    if (!zone)
        return std::nullopt;
    return date + *clock - *zone;
}

// 2026-12-17[T ]00:51[:29[.123]][zone] at text[at]; *date: the date's midnight.
std::optional<std::int64_t> IsoAt(std::string_view text, std::size_t at, std::size_t* length,
                                  std::int64_t* date = nullptr) {
    if (!CharAt(text, at + 4, '-') || !CharAt(text, at + 7, '-'))
        return std::nullopt;
    const int year = Digits(text, at, 4);
    const int month = Digits(text, at + 5, 2);
    const int day = Digits(text, at + 8, 2);
    if (year < 0 || month < 0 || day < 0 ||
        !(CharAt(text, at + 10, 'T') || CharAt(text, at + 10, ' ')))
        return std::nullopt;
    const std::optional<std::int64_t> midnight =
        MillisecondsOfCivilTime(year, month, day, 0, 0, 0, 0);
    if (!midnight)
        return std::nullopt;
    std::size_t zoneEnd = 0;
    const std::optional<std::int64_t> time = IsoClockAt(text, at + 11, *midnight, &zoneEnd);
    if (time) {
        *length = zoneEnd - at;
        if (date != nullptr)
            *date = *midnight;
    }
    return time;
}

// 17/Dec/2026:00:51:29 +0000 at text[at].
std::optional<std::int64_t> WebServerAt(std::string_view text, std::size_t at) {
    const int day = Digits(text, at, 2);
    const int month = CharAt(text, at + 2, '/') ? MonthAt(text, at + 3) : 0;
    if (day < 0 || month == 0 || !CharAt(text, at + 6, '/') || !CharAt(text, at + 11, ':'))
        return std::nullopt;
    const int year = Digits(text, at + 7, 4);
    std::size_t end = 0;
    const std::optional<std::int64_t> clock = ClockAt(text, at + 12, true, &end);
    if (year < 0 || !clock)
        return std::nullopt;
    std::size_t zoneEnd = 0;
    return UtcTime(year, month, day, clock, ZoneAt(text, end, true, &zoneEnd));
}

// Dec 17 00:51:29 (or "Dec  7") at text[at], in the year given by the file's time.
std::optional<std::int64_t> SyslogAt(std::string_view text, std::size_t at, int modifiedYear,
                                     int modifiedMonth) {
    const int month = MonthAt(text, at);
    if (month == 0 || !CharAt(text, at + 3, ' '))
        return std::nullopt;
    int day = -1;
    if (CharAt(text, at + 4, ' '))
        day = Digits(text, at + 5, 1);
    else
        day = Digits(text, at + 4, 2);
    if (day < 0 || !CharAt(text, at + 6, ' '))
        return std::nullopt;
    std::size_t end = 0;
    const std::optional<std::int64_t> clock = ClockAt(text, at + 7, true, &end);
    if (!clock || (end < text.size() && (IsDigit(text[end]) || text[end] == ':')))
        return std::nullopt;
    const int year = month > modifiedMonth ? modifiedYear - 1 : modifiedYear;
    return UtcTime(year, month, day, clock, 0);
}

// 10 digits (with a fraction) or 13 digits at the line's start, ended by a non-digit.
std::optional<std::int64_t> EpochAtStart(std::string_view text, bool millis) {
    std::size_t digits = 0;
    while (digits < text.size() && digits < 14 && IsDigit(text[digits]))
        ++digits;
    if (digits != (millis ? 13u : 10u))
        return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i)
        value = value * 10 + (text[i] - '0');
    if (millis)
        return value;
    std::size_t end = 0;
    const int fraction = CharAt(text, digits, '.') ? FractionAt(text, digits, &end) : 0;
    return value * 1000 + fraction;
}

// hh:mm:ss[.fff] at text[at], not inside a longer run of digits and colons.
std::optional<std::int64_t> TimeOfDayAt(std::string_view text, std::size_t at) {
    std::size_t end = 0;
    const std::optional<std::int64_t> clock = ClockAt(text, at, true, &end);
    if (!clock || (end < text.size() && (IsDigit(text[end]) || text[end] == ':')))
        return std::nullopt;
    return clock;
}

} // namespace

std::optional<std::int64_t> ReadIsoTime(std::string_view text, std::size_t* length) {
    return IsoAt(text, 0, length);
}

std::optional<std::int64_t> ReadClockTime(std::string_view text, std::size_t* length) {
    std::size_t end = 0;
    const std::optional<std::int64_t> clock = ClockAt(text, 0, false, &end);
    if (clock)
        *length = end;
    return clock;
}

std::string_view TimeFormatName(TTimeFormat format) {
    switch (format) {
    case TTimeFormat::None:
        return "none";
    case TTimeFormat::Iso8601:
        return "ISO 8601";
    case TTimeFormat::WebServer:
        return "web server";
    case TTimeFormat::Syslog:
        return "syslog";
    case TTimeFormat::EpochMillis:
        return "epoch milliseconds";
    case TTimeFormat::EpochSeconds:
        return "epoch seconds";
    case TTimeFormat::TimeOfDay:
        return "time of day";
    }
    return "none";
}

std::optional<std::int64_t> MillisecondsOfCivilTime(int year, int month, int day, int hour,
                                                    int minute, int second, int millisecond) {
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return std::nullopt;
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * MillisecondsPerDay + ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000 +
           millisecond;
}

std::string FormatLineTime(std::int64_t milliseconds, bool timeOfDay) {
    const std::int64_t days = FloorDiv(milliseconds, MillisecondsPerDay);
    const std::int64_t inDay = milliseconds - days * MillisecondsPerDay;
    const auto hour = static_cast<int>(inDay / 3'600'000);
    const auto minute = static_cast<int>(inDay / 60'000 % 60);
    const auto second = static_cast<int>(inDay / 1000 % 60);
    const auto millis = static_cast<int>(inDay % 1000);
    char text[64];
    int length = 0;
    if (timeOfDay) {
        length = std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    } else {
        const TCivilDate date = CivilFromDays(days);
        length = std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                               static_cast<long long>(date.Year), date.Month, date.Day, hour,
                               minute, second);
    }
    if (millis != 0)
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                ".%03d", millis);
    return std::string(text, static_cast<std::size_t>(length));
}

TLineTimeParser::TLineTimeParser(TTimeFormat format, std::int64_t fileModified) : FFormat(format) {
    const TCivilDate date = CivilFromDays(FloorDiv(fileModified, MillisecondsPerDay));
    FModifiedYear = static_cast<int>(std::clamp<std::int64_t>(date.Year, -9999, 9999));
    FModifiedMonth = date.Month;
}

std::optional<std::int64_t> TLineTimeParser::TimeOfLine(std::string_view line) const {
    return TimeOfLine(line, nullptr);
}

std::optional<std::int64_t> TLineTimeParser::TimeOfLine(std::string_view line,
                                                        TIsoPlace* place) const {
    switch (FFormat) {
    case TTimeFormat::None:
        return std::nullopt;
    case TTimeFormat::EpochMillis:
        return EpochAtStart(line, true);
    case TTimeFormat::EpochSeconds:
        return EpochAtStart(line, false);
    default:
        break;
    }
    const std::size_t last = std::min(line.size(), TimeSearchBytes);
    std::size_t length = 0;
    for (std::size_t at = 0; at < last; ++at) {
        std::optional<std::int64_t> time;
        switch (FFormat) {
        case TTimeFormat::Iso8601:
            if (IsDigit(line[at]) && (at == 0 || !IsDigit(line[at - 1]))) {
                std::int64_t date = 0;
                time = IsoAt(line, at, &length, &date);
                if (time && place != nullptr)
                    *place = {at, date};
            }
            break;
        case TTimeFormat::WebServer:
            if (IsDigit(line[at]) && (at == 0 || !IsDigit(line[at - 1])))
                time = WebServerAt(line, at);
            break;
        case TTimeFormat::Syslog:
            if (IsAsciiLetter(line[at]) && (at == 0 || !IsAsciiLetter(line[at - 1])))
                time = SyslogAt(line, at, FModifiedYear, FModifiedMonth);
            break;
        case TTimeFormat::TimeOfDay:
            if (IsDigit(line[at]) && (at == 0 || !(IsDigit(line[at - 1]) || line[at - 1] == ':')))
                time = TimeOfDayAt(line, at);
            break;
        default:
            break;
        }
        if (time)
            return time;
    }
    return std::nullopt;
}

TLineTimeParser TLineTimeParser::Recognise(std::span<const std::string_view> firstLines,
                                           std::int64_t fileModified) {
    // Most precise first: a line counts for the first of these that reads a time in it.
    static constexpr std::array<TTimeFormat, 6> Order = {
        TTimeFormat::Iso8601,     TTimeFormat::WebServer,    TTimeFormat::Syslog,
        TTimeFormat::EpochMillis, TTimeFormat::EpochSeconds, TTimeFormat::TimeOfDay};
    std::array<TLineTimeParser, Order.size()> parsers;
    for (std::size_t i = 0; i < Order.size(); ++i)
        parsers[i] = TLineTimeParser(Order[i], fileModified);
    std::array<std::size_t, Order.size()> counts{};
    const std::size_t lines = std::min(firstLines.size(), TimeSampleLines);
    for (std::size_t line = 0; line < lines; ++line) {
        for (std::size_t i = 0; i < Order.size(); ++i) {
            if (parsers[i].TimeOfLine(firstLines[line])) {
                ++counts[i];
                break;
            }
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < Order.size(); ++i)
        if (counts[i] > counts[best])
            best = i;
    if (counts[best] == 0)
        return TLineTimeParser();
    return parsers[best];
}

namespace {

// Whether the first size bytes of a and b are the same (size > 0); two loads of eight bytes
// for the dates most lines begin with.
bool SameStart(const char* a, const char* b, std::size_t size) {
    if (size < 8 || size > 16)
        return std::memcmp(a, b, size) == 0;
    std::uint64_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + size - 8, 8);
    std::memcpy(&b2, b + size - 8, 8);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

// Nothing, for the plain clock reader: no time can be that.
constexpr std::int64_t NoPlainClock = std::numeric_limits<std::int64_t>::min();

// IsoClockAt for a clock written in full ("hh:mm:ss", a fraction or not) and no zone or 'Z',
// as most lines write it; NoPlainClock for any other (IsoClockAt reads those).
std::int64_t PlainIsoClockAt(std::string_view text, std::size_t at, std::int64_t date) {
    if (at + 8 > text.size())
        return NoPlainClock;
    // "hh:mm:ss" read as one number, the first byte in the lowest: each byte xor that of
    // "00:00:00" is a digit's value (0-9) exactly where a digit stands, and 0 at the colons.
    std::uint64_t clock = 0;
    std::memcpy(&clock, text.data() + at, 8);
    if constexpr (std::endian::native == std::endian::big)
        clock = __builtin_bswap64(clock);
    constexpr std::uint64_t Zeros = 0x3030'3A30'303A'3030ULL;
    constexpr std::uint64_t TopBits = 0x8080'8080'8080'8080ULL;
    const std::uint64_t values = clock ^ Zeros;
    // A byte of 10 or more gets its top bit from the add, one of 0x80 or more has it already.
    if (((values | (values + 0x7676'7676'7676'7676ULL)) & TopBits) != 0 ||
        (values & 0x0000'FF00'00FF'0000ULL) != 0)
        return NoPlainClock;
    const auto digit = [values](int at) { return static_cast<unsigned>(values >> (8 * at) & 0xF); };
    const unsigned hour = digit(0) * 10 + digit(1), minute = digit(3) * 10 + digit(4);
    const unsigned second = digit(6) * 10 + digit(7);
    if (hour > 23 || minute > 59 || second > 59)
        return NoPlainClock;
    std::size_t end = at + 8;
    int millis = 0;
    const char* b = text.data();
    if (end + 4 <= text.size() && (b[end] == '.' || b[end] == ',') && IsDigit(b[end + 1]) &&
        IsDigit(b[end + 2]) && IsDigit(b[end + 3])) {
        // Milliseconds in three digits, as most logs write them (more digits: cut off below).
        millis = (b[end + 1] - '0') * 100 + (b[end + 2] - '0') * 10 + (b[end + 3] - '0');
        end += 4;
        while (end < text.size() && IsDigit(b[end]))
            ++end;
    } else {
        millis = FractionAt(text, end, &end);
    }
    // Digits that run on are no clock; an offset is read by ZoneAt ('Z' is UTC, as no zone).
    if (end < text.size() && (IsDigit(text[end]) || text[end] == '+' || text[end] == '-'))
        return NoPlainClock;
    return date + ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millis;
}

} // namespace

std::int64_t TLineTimeReader::TimeOrNone(std::string_view line) {
    if (FDateEnd != 0 && line.size() >= FDateEnd &&
        SameStart(line.data(), FDateLine.data(), FDateEnd)) {
        // The bytes up to the date's end are those of the line before, which holds no digit
        // before the date: no time starts before it, and the date is the same.
        if (const std::int64_t time = PlainIsoClockAt(line, FDateEnd, FDate); time != NoPlainClock)
            return time;
        std::size_t end = 0;
        if (const std::optional<std::int64_t> time = IsoClockAt(line, FDateEnd, FDate, &end))
            return *time;
    }
    TLineTimeParser::TIsoPlace place;
    const std::optional<std::int64_t> time = FParser.TimeOfLine(line, &place);
    FDateEnd = 0;
    if (time && place.At != TLineTimeParser::TIsoPlace::Nowhere &&
        std::none_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(place.At), IsDigit)) {
        FDateEnd = place.At + IsoDateBytes;
        std::memcpy(FDateLine.data(), line.data(), FDateEnd);
        FDate = place.Date;
    }
    return time ? *time : NoTime;
}
