#pragma once

#include <string>

/// The encodings chosen in the window for files (View > "Encoding"), kept between runs in the
/// settings file (conf.ini), section "FileEncodings", key "Files": the last MaxCount files
/// given one, newest first, each as the encoding's name, a tab and the file's full path (the
/// file system's bytes), written as Recent Files writes its list (TRecentFiles::Join).
///
/// Raises ESettingsError (USettingsStore.h) when the settings file cannot be read or written.
class TKeptEncodings {
public:
    static constexpr const char* Section = "FileEncodings";
    static constexpr const char* Key = "Files";

    /// The name kept for the file (its full path), or "" when none is.
    static std::string Of(const std::string& path);
    /// Keeps the name for the file, first in the list; "" forgets the file's entry.
    static void Keep(const std::string& path, const std::string& encodingName);
};
