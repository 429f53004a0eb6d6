#pragma once

#include <iosfwd>
#include <string>
#include <vector>

/// Exit statuses of `quillory grep`, as grep has them.
inline constexpr int GrepMatched = 0;
inline constexpr int GrepNoMatch = 1;
inline constexpr int GrepTrouble = 2; ///< bad pattern, bad usage, unreadable file

/// `quillory grep [OPTION]... PATTERN FILE...`, with grep's options (ParseGrepOptions): prints
/// each selected line as "NUMBER:TEXT" + LF (the text as it is in the file, UTF-16 decoded to
/// UTF-8, without its terminal escape sequences unless --raw-escapes), "FILE:NUMBER:TEXT" with
/// several files or -H, with what -c, -o, -l, -L, -q and the context options make of it, as GNU
/// grep -n prints them, file after file, and the same exit status: a file that cannot be read is
/// said on err and the others are still read. A plain search (no -v, --level nor context) runs over
/// whole blocks of the file (SearchFile); the others pass every line through the filter's rules
/// (TLineFilter), in file order. args start with "grep". A problem is one line on err, in grep's
/// words after "quillory: ". Returns the exit status.
int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The lines of the usage text about grep.
std::string GrepUsage();
