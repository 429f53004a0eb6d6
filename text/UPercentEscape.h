#pragma once

#include <string>
#include <string_view>

/// Bytes (a path, which need not be UTF-8) written so that they can stand in one value of a
/// settings line: '%', CR, LF, NUL and the separators given become "%XX" (two upper-case hex
/// digits); every other byte stands for itself.
std::string PercentEscaped(std::string_view bytes, std::string_view separators);

/// The bytes back: "%XX" with two hex digits (either case) is the byte; a '%' not followed by
/// two hex digits stands for itself.
std::string PercentUnescaped(std::string_view text);
