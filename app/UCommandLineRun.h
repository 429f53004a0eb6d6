#pragma once

#include <exception>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

/// Exit statuses of the command-line run.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFileError = 1;  ///< the file could not be read; one line on err
inline constexpr int ExitUsageError = 2; ///< unknown command or bad option; usage on err
/// The compressed data of the file is damaged: what came before the damage was printed, then
/// one line on err, as zcat ends.
inline constexpr int ExitDamagedData = 2;

/// The command-line run, `quillory COMMAND FILE [options]` (no window):
///   --version                                   "Quillory 1.1.2.220509"
///   --help                                      the usage
///   count FILE                                  the line count, " (estimated)" when estimated
///   info FILE                                   the status bar's file text, then the encoding
///   head FILE [--from N] [--lines M]            the "Begin To End" window, each line + LF
///   tail FILE [--buffer 1M|10M|100M] [--lines M]  the "End To Begin" window text as the view
///                                               receives it
/// args are the arguments after the program's name. Results go to out as raw bytes in large
/// writes; a failure is one line on err naming the file and the reason. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The viewer's own command lines: `quillory FILE...`, where the first FILE is neither a
/// command (count, info, head, tail, ...) nor an option (it does not begin with "-"; a file
/// named like a command is given as ./count) and no later one is an option, and `quillory
/// --open [FILE...]`, which the desktop entry gives file managers; either may end with
/// `--merge` after its files, which shows them merged by their times. The window starts (no
/// command-line run) and opens each FILE in a tab of its own. nullopt for every other command
/// line, which the command-line run rejects as a usage error. args are the arguments after
/// the program's name.
struct TViewerRequest {
    std::vector<std::string> FilesToOpen; ///< empty: the window starts without a file
    bool Merge = false;                   ///< the files are shown merged by their times
};
std::optional<TViewerRequest> ParseViewerRequest(const std::vector<std::string>& args);

/// True when the arguments (after the program's name) start the viewer: none at all, or a
/// request of ParseViewerRequest. Any other arguments make a command-line run.
bool StartsViewer(const std::vector<std::string>& args);

/// RunCommandLine on stdout and stderr, with numbers written in the user's locale (as the
/// window writes them). Returns its exit status.
int RunCommandLineInUserLocale(const std::vector<std::string>& args);

/// What the program's top level does with an exception that escaped a command-line run: logs
/// its message at debug level (the in-memory debug log) and writes it to stderr after appName
/// and ": ". Returns the exit status of the run, ExitFileError.
int CommandLineRunFailed(const std::string& appName, const std::exception& error);

/// The usage text printed by --help and after a usage error.
std::string CommandLineUsage();
