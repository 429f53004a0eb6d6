#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The files last opened, newest first: File > "Recent Files". Kept in the settings file
/// (conf.ini) in a section of their own, "RecentFiles", as one key "Files": the full paths
/// (the file system's bytes) joined by '|', with '%', '|', LF and CR in a path written as
/// "%25", "%7C", "%0A" and "%0D", so that the whole list is written at once, in one line.
///
/// Raises ESettingsError (USettingsStore.h) when the settings file cannot be read or written.
class TRecentFiles {
public:
    static constexpr std::size_t MaxCount = 10;
    static constexpr const char* Section = "RecentFiles";
    static constexpr const char* Key = "Files";

    /// The paths kept, newest first, at most MaxCount: empty entries skipped, a path kept
    /// twice only once.
    static std::vector<std::string> Load();
    /// Puts the path first, moving it there when it was kept already, and keeps the newest
    /// MaxCount.
    static void Add(const std::string& path);
    /// Forgets the path.
    static void Remove(const std::string& path);

    /// The value of the key for a list of paths, and back.
    static std::string Join(const std::vector<std::string>& paths);
    static std::vector<std::string> Split(const std::string& value);

private:
    static void Save(const std::vector<std::string>& paths);
};
