#pragma once

#include <string>
#include <vector>

/// The viewer (the window) is a program of its own, so that a command-line run loads no GUI
/// library: `quillory` itself links only the text core and hands every run that shows the
/// window over to the viewer, which then is the same process (same id, arguments and
/// environment).
///
/// The viewer lies at ViewerPath (a build setting, "lib/quillory/quillory") below the folder
/// of `quillory` in a build folder, and below its parent once installed
/// (PREFIX/bin/quillory, PREFIX/lib/quillory/quillory).

/// Where the viewer may lie for the program at launcherPath, in the order they are tried.
std::vector<std::string> ViewerProgramCandidates(const std::string& launcherPath);

/// Replaces the process by the first viewer of ViewerProgramCandidates(launcherPath) that can
/// be started, with the arguments argv (a null-terminated list, argv[0] included, so that the
/// window system sees the program under the name it was started by). Returns only when none
/// could be started, with a message naming the places tried and the reason.
std::string StartViewer(const std::string& launcherPath, char** argv);
