#pragma once

#include <iosfwd>
#include <string>
#include <vector>

/// Exit statuses of `quillory grep`, as grep has them.
inline constexpr int GrepMatched = 0;
inline constexpr int GrepNoMatch = 1;
inline constexpr int GrepTrouble = 2; ///< bad pattern, bad usage, unreadable file

/// `quillory grep [-F] [-E] [-i] [-c] [-n] [-a] [-m NUM] PATTERN FILE`: prints each matching line as
/// "NUMBER:TEXT" + LF (the text as it is in the file, UTF-16 decoded to UTF-8), or with -c
/// the number of matching lines; -m stops after NUM matching lines. PATTERN is a basic
/// regular expression as GNU grep reads it, an extended one with -E, a plain text with -F.
/// args start with "grep". A problem is one line on err. Returns the exit status.
int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The lines of the usage text about grep.
std::string GrepUsage();
