#pragma once

#include <iosfwd>
#include <string>
#include <vector>

/// `quillory merge FILE... [--no-filename | -h]`: prints the lines of the files interleaved by
/// their times (TMergeWalk: as a stable `sort -m` by time; a line without a time stays after
/// the line above it in its file; at equal times the file named first comes first), each as
/// "FILE:LINE:TEXT" + LF: FILE as named on the command line, LINE its 1-based line number in
/// that file, TEXT the line as `quillory head` prints it (UTF-8, a line over 16 MiB cut with
/// a note). With --no-filename (or -h) only TEXT + LF: when every line of every file starts
/// with an ISO time, what `LC_ALL=C sort -m -s -k1,2 FILE...` prints.
///
/// args start with "merge"; "--" ends the options. Exit status and messages as the other
/// commands (UCommandLineRun.h): a file that cannot be read is one line on err and status 1
/// (nothing is printed when a file cannot be opened, since all are opened first), a bad
/// option or no file the usage and status 2, damaged compressed data a line and status 2
/// after what came before it.
int RunMergeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The lines of the usage text about merge.
std::string MergeUsage();
