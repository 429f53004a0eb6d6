/*
 * Tries execv on each place the viewer may lie, collecting the reason of every failure for the
 * message returned when none starts.
 */
#include "app/UViewerProgram.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#ifndef QUILLORY_VIEWER_PATH
#error "QUILLORY_VIEWER_PATH names the viewer below the program's folder"
#endif

std::vector<std::string> ViewerProgramCandidates(const std::string& launcherPath) {
    const std::size_t slash = launcherPath.rfind('/');
    // A bare name has no folder part, so the current directory stands in.
    const std::string folder =
        slash == std::string::npos ? std::string(".") : launcherPath.substr(0, slash);
    // For /opt/bin/quillory these lie below /opt/bin and, through "..", below /opt.
    return {folder + "/" + QUILLORY_VIEWER_PATH, folder + "/../" + QUILLORY_VIEWER_PATH};
}

std::string StartViewer(const std::string& launcherPath, char** argv) {
    std::string reasons;
    for (const std::string& viewer : ViewerProgramCandidates(launcherPath)) {
        ::execv(viewer.c_str(), argv);
        // Only a failed exec returns.
        reasons += (reasons.empty() ? "" : ", ") + viewer + ": " + std::strerror(errno);
    }
    return "cannot start the viewer (" + reasons + ")";
}
