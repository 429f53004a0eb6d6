#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Number of characters of a UTF-8 text (bytes that do not continue a sequence).
std::size_t Utf8CharacterCount(std::string_view text);

/// A UTF-8 line for a view that shows at most maxCharacters characters of a line: a longer
/// line becomes its head followed by " … [N more characters not shown]", at most
/// maxCharacters characters in all; a line that fits is returned as it is. Cutting a line
/// that was already cut changes nothing. maxCharacters is at least 64.
std::string CutLongLine(std::string_view line, std::size_t maxCharacters);

/// True when the UTF-8 line ends in the marker that CutLongLine puts after the head of a line
/// it cut (" … [N more characters not shown]").
bool IsCutLine(std::string_view line);
