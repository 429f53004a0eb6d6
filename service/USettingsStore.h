#pragma once

#include <stdexcept>
#include <string>

/// The settings file could not be read or written; the message names the file and the reason.
class ESettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The section that holds every value of the program.
inline constexpr const char* ConfSection = "App";

/// A settings file larger than this (in bytes) is taken as damaged: it is not parsed and never
/// overwritten, the settings of that run live in memory only, and a warning goes to the log.
inline constexpr long long MaxSettingsFileSize = 1024 * 1024;
/// Temporary files of a write older than this (in seconds) were left by a write that was
/// killed midway; the next write removes them.
inline constexpr long long StaleTemporaryFileAge = 60;

/// The full path of the settings file: the per-user folder followed by "conf.ini".
/// Creates nothing.
std::string GetConfFileName();

/// The value of key name in section "App" (names matched without regard to letter case), or ""
/// when the file, the section or the key is missing or the value is empty. Raises
/// ESettingsError when the file exists but cannot be read or is not a regular file (it is
/// never waited on). The file is read once and kept in memory while its directory entry
/// stays the same (size, time, identity).
std::string ReadConfValue(const std::string& name);

/// Sets key name in section "App" to value and writes the file at once, creating the folder
/// first when needed (0700; a new file is 0600). A file that is a symbolic link stays one: the
/// file it leads to is the one replaced, and the temporary file lies beside it. Every other byte of
/// the file stays as it was. The file is replaced atomically (a temporary file in the same folder,
/// flushed to disk, renamed over the old one), so a failed write leaves the old file whole. Raises
/// ESettingsError naming the file when the folder or the file cannot be written, and EIniValueError
/// (UIniText.h) for a name or value that cannot stand in one INI line.
void WriteConfValue(const std::string& name, const std::string& value);

/// ReadConfValue for a key of another section of the same file: features that keep their own
/// settings (recent files, searches, the window) each have a section of their own.
std::string ReadConfValue(const std::string& section, const std::string& name);
/// WriteConfValue for a key of another section; the same guarantees.
void WriteConfValue(const std::string& section, const std::string& name, const std::string& value);
