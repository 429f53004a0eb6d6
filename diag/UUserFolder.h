#pragma once

#include <functional>
#include <string>
#include <string_view>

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

/// The stem of a temporary file's name as mkstemp makes it from stem + ".XXXXXX" (the name
/// less its last seven characters), or "" when the name is not of that form.
std::string_view TemporaryFileStem(std::string_view name);

/// Removes the temporary files that writes killed midway left in folder: regular files whose
/// name is a TemporaryFileStem that ours accepts, last modified more than ageSeconds ago, so
/// that no running write still owns them. Failures are ignored.
void RemoveStaleTemporaryFiles(const std::string& folder,
                               const std::function<bool(std::string_view stem)>& ours,
                               long long ageSeconds);
