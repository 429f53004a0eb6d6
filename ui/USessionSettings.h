#pragma once

#include "ui/UViewRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The files open at exit, in section "Session" of the settings file, brought back at the next
/// start when File > "Reopen Files at Start" is on (off by default) or by File > "Reopen Last
/// Files" at any time. Each tab keeps its path (its bytes as the system gave them: they need
/// not be UTF-8), its load mode, the file line at the top of its view (1-based), whether its
/// filter was shown and whether it was followed. Its filter rules and marks are kept with the
/// file's view state, by the file's identity, as for any file. A merged view keeps the files
/// it was made of (as given: each with its rotated parts) and the row at its top.
///
/// A value that cannot be read is left at its default; a tab without a path is skipped.
struct TSessionSettings {
    static constexpr const char* Section = "Session";

    struct TTab {
        std::string Path;
        TLoadMode Mode = TLoadMode::BeginToEnd;
        std::int64_t TopLine = 1;
        bool FilterShown = false;
        bool Following = false;
        /// A merged view: its files as given (Path is then empty); TopLine is a row.
        std::vector<std::string> MergedPaths;
        bool operator==(const TTab&) const = default;
    };

    std::vector<TTab> Tabs;
    /// 0-based index of the tab shown; within Tabs when any.
    std::size_t ActiveTab = 0;
    bool ReopenAtStart = false;

    bool operator==(const TSessionSettings&) const = default;

    /// Reads the section; a settings file that cannot be read gives an empty session (logged).
    static TSessionSettings Read();
    /// Writes the tabs and the choice to reopen them, replacing the tabs written before.
    /// Raises ESettingsError as WriteConfValue does.
    void Write() const;
    /// Writes only the choice to reopen at start.
    static void WriteReopenAtStart(bool on);
};
