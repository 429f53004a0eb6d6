#pragma once

#include <string>

/// Fixed facts of this build of the product.
inline constexpr const char* ProductName = "Quillory";
inline constexpr const char* VersionMajor = "1";
inline constexpr const char* VersionMinor = "1";
inline constexpr const char* VersionRelease = "2";
inline constexpr const char* VersionBuild = "220509";

/// "1.1.2.220509": all four version parts joined by points.
std::string GetFullVersion();
/// "1.1": major, point, minor — the version the update check compares.
std::string GetProductVersion();
/// The name of this operating-system build: "Linux64".
std::string GetOSName();
/// The user name of this copy; this product has no registration, so it is empty.
std::string GetRegisteredUserName();
