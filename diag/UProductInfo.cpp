/*
 * Joins the header's version constants afresh on each call, and returns fixed texts for the
 * platform and user.
 */
#include "diag/UProductInfo.h"

std::string GetFullVersion() {
    return std::string(VersionMajor) + "." + VersionMinor + "." + VersionRelease + "." +
           VersionBuild;
}

std::string GetProductVersion() {
    return std::string(VersionMajor) + "." + VersionMinor;
}

std::string GetOSName() {
    return "Linux64";
}

std::string GetRegisteredUserName() {
    return "";
}
