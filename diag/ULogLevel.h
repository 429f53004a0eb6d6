#pragma once

#include <string_view>

/// Severity of a log line. Ordered: an appender takes a line whose level is at least its own.
/// Values outside 0..4 may reach the logger; they format with the debug tag and compare by number.
enum class TLogLevel : unsigned { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

/// The tag a level puts in front of a text, each ending in one TAB ("[debug]\t" ... "[fatal]\t").
std::string_view LogLevelTag(TLogLevel level);
