/*
 * Turns typed text into a TTimeInput, then turns that into a time to search for. Parsing looks at
 * the text alone, so what depends on the file, such as the date for a time of day, waits until
 * ResolveTimeInput is given it. Failure is an empty optional in both steps, and only parsing adds
 * a message.
 */
#include "text/UTimeInput.h"

#include "text/ULineTime.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Lets a failing branch set the message and return in one statement; a successful parse leaves
// *error as it was.
std::optional<TTimeInput> Failed(std::string* error, const char* message) {
    if (error)
        *error = message;
    return std::nullopt;
}

// Division truncates toward zero, so a time before 1970 needs one day less: -1 gives 0 days,
// corrected to -1, the midnight before it.
std::int64_t FloorToDay(std::int64_t milliseconds) {
    std::int64_t days = milliseconds / MillisecondsPerDay;
    if (milliseconds % MillisecondsPerDay != 0 && milliseconds < 0)
        --days;
    return days * MillisecondsPerDay;
}

// "15m", "1h30m": the parts after the minus sign.
std::optional<std::int64_t> DurationOf(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::int64_t total = 0;
    while (!text.empty()) {
        std::int64_t number = 0;
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            // Checked before each further digit, so number stays below about 10^10 and its product
            // with a day's milliseconds still fits in 64 bits.
            if (number > 1'000'000'000)
                return std::nullopt;
            number = number * 10 + (text[digits] - '0');
            ++digits;
        }
        // Each part needs both digits and a unit: "m" and "15" both fail here.
        if (digits == 0 || digits == text.size())
            return std::nullopt;
        std::int64_t unit = 0;
        switch (text[digits]) {
        case 's':
            unit = 1000;
            break;
        case 'm':
            unit = 60'000;
            break;
        case 'h':
            unit = 3'600'000;
            break;
        case 'd':
            unit = MillisecondsPerDay;
            break;
        default:
            return std::nullopt;
        }
        // Parts add up in any order and may repeat: "1h30m" gives 3,600,000 + 1,800,000 =
        // 5,400,000.
        total += number * unit;
        if (total > MillisecondsPerDay * 1'000'000'000)
            return std::nullopt;
        text.remove_prefix(digits + 1);
    }
    return total;
}

} // namespace

std::optional<TTimeInput> ParseTimeInput(std::string_view text, std::string* error) {
    text = Trimmed(text);
    if (text.empty())
        return Failed(error, "Type a time: 2026-12-17 14:32, 14:32:05 or -15m.");
    if (text.front() == '-') {
        const std::optional<std::int64_t> back = DurationOf(text.substr(1));
        if (!back)
            return Failed(error, "A time back from the end is written -30s, -15m, -2h or -1d.");
        return TTimeInput{TTimeInput::TKind::BackFromEnd, *back};
    }
    std::size_t length = 0;
    if (const std::optional<std::int64_t> dateTime = ReadIsoTime(text, &length)) {
        if (length != text.size())
            return Failed(error, "Nothing may follow the time.");
        return TTimeInput{TTimeInput::TKind::DateTime, *dateTime};
    }
    // "9:05" stands for 09:05.
    std::string clockText(text);
    if (clockText.size() >= 2 && clockText[1] == ':')
        clockText.insert(0, 1, '0');
    if (const std::optional<std::int64_t> clock = ReadClockTime(clockText, &length)) {
        // Compared with clockText, not text, since the added zero counts in length.
        if (length != clockText.size())
            return Failed(error, "A time of day is written 14:32, 14:32:05 or 14:32:05.250.");
        return TTimeInput{TTimeInput::TKind::TimeOfDay, *clock};
    }
    return Failed(error, "Not a time: type 2026-12-17 14:32, 14:32:05 or -15m.");
}

std::optional<std::int64_t> ResolveTimeInput(const TTimeInput& input, bool fileIsTimeOfDay,
                                             std::optional<std::int64_t> reference,
                                             std::optional<std::int64_t> lastTime) {
    switch (input.Kind) {
    case TTimeInput::TKind::DateTime:
        // Leaves the time since that day's midnight, never negative, even for dates before 1970.
        return fileIsTimeOfDay ? input.Milliseconds - FloorToDay(input.Milliseconds)
                               : input.Milliseconds;
    case TTimeInput::TKind::TimeOfDay:
        if (fileIsTimeOfDay)
            return input.Milliseconds;
        if (!reference)
            return std::nullopt;
        // With a reference of 122,400,000 (10:00 on 2 January 1970), 14:32 gives 86,400,000 +
        // 52,320,000 = 138,720,000.
        return FloorToDay(*reference) + input.Milliseconds;
    case TTimeInput::TKind::BackFromEnd:
        if (!lastTime)
            return std::nullopt;
        return *lastTime - input.Milliseconds;
    }
    return std::nullopt;
}
