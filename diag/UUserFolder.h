#pragma once

#include <string>

/// The per-user folder that holds the settings, the log file and the screenshot:
/// $XDG_CONFIG_HOME (else ~/.config) followed by "/Quillory/". Always ends in '/'.
/// Creates nothing.
std::string GetUserConfigDir();

/// Creates the folder and any missing parents, each private to the user (0700). Raises
/// std::runtime_error naming the folder when one cannot be created. An empty path does nothing.
void ForceDirectories(const std::string& dir);

/// Whether the path names a regular file (following symbolic links) or nothing at all, so that
/// writing it cannot wait on a FIFO or replace a folder or a device.
bool IsRegularOrMissing(const std::string& path);

/// The part of a path before its last '/', or "" when there is none.
std::string ExtractFileDir(const std::string& path);
