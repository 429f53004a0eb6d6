#pragma once

#include "diag/ULogLevel.h"

#include <chrono>
#include <string>

/// Receives complete logger lines (tag and text) whose level is at least the appender's minimum.
class TLogAppender {
public:
    virtual ~TLogAppender() = default;
    virtual void Append(const std::string& line) = 0;

    TLogAppender* SetLevelDebug();
    TLogAppender* SetLevelError();
    TLogLevel Level() const { return FLevel; }

protected:
    TLogLevel FLevel = TLogLevel::Debug;
};

using TLogClock = std::chrono::system_clock;

/// "yyyy-mm-dd hh.nn.ss.zzz", local time: the timestamp of a log-file line.
std::string FormatFileTimestamp(TLogClock::time_point when);
/// "yyyy-mm-dd hh:mm:ss:zzz", local time: the timestamp of an in-memory log entry.
std::string FormatMemoryTimestamp(TLogClock::time_point when);
