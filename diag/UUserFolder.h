#pragma once

#include <string>

/// The per-user folder that holds the settings, the log file and the screenshot:
/// $XDG_CONFIG_HOME (else ~/.config) followed by "/Quillory/". Always ends in '/'.
/// Creates nothing.
std::string GetUserConfigDir();

/// Creates the folder and any missing parents. Raises std::runtime_error naming the folder
/// when one cannot be created. An empty path does nothing.
void ForceDirectories(const std::string& dir);

/// The part of a path before its last '/', or "" when there is none.
std::string ExtractFileDir(const std::string& path);
