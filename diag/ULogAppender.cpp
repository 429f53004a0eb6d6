/*
 * Supplies what the appenders share: level tags, the setters for the minimum level and the
 * timestamps. Both public timestamp functions go through one formatter and differ only in their
 * separators.
 */
#include "diag/ULogAppender.h"

#include <ctime>
#include <cstdio>

std::string_view LogLevelTag(TLogLevel level) {
    switch (level) {
    case TLogLevel::Info:
        return "[info]\t";
    case TLogLevel::Warn:
        return "[warn]\t";
    case TLogLevel::Error:
        return "[error]\t";
    case TLogLevel::Fatal:
        return "[fatal]\t";
    default:
        return "[debug]\t";
    }
}

// Returns the appender itself, so that the call can be chained.
TLogAppender* TLogAppender::SetLevelDebug() {
    FLevel = TLogLevel::Debug;
    return this;
}

TLogAppender* TLogAppender::SetLevelError() {
    FLevel = TLogLevel::Error;
    return this;
}

namespace {

std::string FormatTimestamp(TLogClock::time_point when, char timeSeparator, char msSeparator) {
    const std::time_t seconds = TLogClock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch = when.time_since_epoch();
    // Milliseconds within the second: a count of 1700000000123 leaves 123. Before 1970 the
    // remainder is negative, and adding 1000 when printing brings it back into 0..999, so -250
    // prints as 750.
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d%c%02d%c%02d%c%03lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  timeSeparator, local.tm_min, timeSeparator, local.tm_sec, msSeparator,
                  ms < 0 ? ms + 1000 : ms);
    return text;
}

} // namespace

std::string FormatFileTimestamp(TLogClock::time_point when) {
    return FormatTimestamp(when, '.', '.');
}

std::string FormatMemoryTimestamp(TLogClock::time_point when) {
    return FormatTimestamp(when, ':', ':');
}
