#pragma once

#include "text/UTimeInput.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// `quillory head FILE --from-time TIME --lines N`: the lines from the first one at or after a
/// time, found as Go to Time finds it (a time of day on the date of the file's first time).
///
/// Hands lineCount lines (UTF-8, without their ends, cut as TBlockTextReader cuts them) from
/// that line on to printLine; none when every line is earlier. Returns a note for the user, or
/// "" when there is none to give: that the file's times go back (the first line at or after the
/// time was taken), or that no line is that late. Raises EFileError when the file cannot be
/// read, and std::runtime_error saying so when it names no time to go by.
std::string HeadFromTime(const std::string& fileName, const TTimeInput& time,
                         std::int64_t lineCount,
                         const std::function<void(std::string_view line)>& printLine);
