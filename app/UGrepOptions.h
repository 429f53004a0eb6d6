#pragma once

#include "text/ULineFilter.h"
#include "text/UTextSearch.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/// A command line grep refuses: what() is grep's own message ("invalid max count",
/// "unrecognized option '--foo'"); the usage follows it.
class EGrepUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A pattern file that cannot be read: what() is grep's message ("FILE: No such file or
/// directory"), with no usage after it.
class EGrepPatternFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Which of the file's names or lines are printed instead of the matching lines.
enum class TGrepListing {
    Lines,             ///< the selected lines (or their count with -c)
    FilesWithMatches,  ///< -l: the file's name when a line is selected
    FilesWithoutMatch, ///< -L: the file's name when no line is
};

/// `quillory grep` as its command line asks for it, in grep's terms.
struct TGrepOptions {
    /// The patterns of -e, -f and the PATTERN operand in order; a line matches when any does.
    /// Empty: no pattern at all (-f of an empty file, or --level alone).
    std::vector<std::string> Patterns;
    /// No -e, -f nor PATTERN: --level alone, every line of its levels is selected. Otherwise
    /// an empty Patterns matches no line (as grep -f /dev/null).
    bool LevelsOnly = false;
    TPatternSyntax Syntax = TPatternSyntax::Basic;
    bool IgnoreCase = false;
    TMatchScope Scope = TMatchScope::Anywhere;
    bool Invert = false;         ///< -v: the lines that do not match are selected
    bool CountOnly = false;      ///< -c
    bool OnlyMatching = false;   ///< -o: each match on a line of its own
    bool Quiet = false;          ///< -q: nothing printed, the exit status tells
    bool NoFileMessages = false; ///< -s: no message about a missing or unreadable FILE
    TGrepListing Listing = TGrepListing::Lines;
    /// Selected lines printed at most (-m), from 0 on.
    std::int64_t MaxCount = std::numeric_limits<std::int64_t>::max();
    /// Lines of context after and before each selected line (-A, -B, -C, -NUM); nullopt when
    /// no context option was given (no "--" between groups then).
    std::optional<std::int64_t> After;
    std::optional<std::int64_t> Before;
    /// --level: lines of the levels not named (and the lines without a level under them) are
    /// not selected, whatever the patterns say.
    std::optional<std::array<bool, LineLevels.size()>> HiddenLevels;
    /// -H (true) and -h (false): each line printed after its file's name, or not; nullopt
    /// when neither was given (the name printed when several files are).
    std::optional<bool> WithFileName;
    /// --raw-escapes: lines are matched and printed with their terminal escape sequences as
    /// they are; by default, as a view that hides them shows them (line numbers the same).
    bool RawEscapes = false;
    /// The FILE operands in order, at least one.
    std::vector<std::string> FileNames;

    /// Whether the lines, counts and names printed begin with the file's name.
    bool PrintsFileNames() const { return WithFileName.value_or(FileNames.size() > 1); }

    /// Asks for context lines, "--" between groups, even of 0 lines.
    bool WantsContext() const { return After.has_value() || Before.has_value(); }
    /// The filter's rules for these options: one rule of all the patterns (Hide with -v, Show
    /// otherwise; none when there is no pattern) and the hidden levels.
    TFilterRules FilterRules() const;
    /// The search of all the patterns at once, as one pattern of LF-separated ones, in the
    /// lines without their escape sequences unless RawEscapes.
    TSearchRequest SearchRequest() const;
};

/// Reads the arguments of `quillory grep` (args[0] is "grep") as GNU grep reads its own: short
/// options clustered ("-inm5", "-5"), long ones with "=" or a separate value, "--" ending the
/// options, -e and -f for patterns (then every operand is a FILE, else all but the first). Raises
/// EGrepUsage for what grep refuses, EGrepPatternFile for a -f file that cannot be read.
TGrepOptions ParseGrepOptions(const std::vector<std::string>& args);
