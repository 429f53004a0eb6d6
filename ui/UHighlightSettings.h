#pragma once

#include "text/UHighlightRules.h"

#include <optional>

/// What the window keeps of its colours between runs, in section "Highlighting" of the
/// settings file: the highlight rules the user made (keys "Count" and "Rule1"… in the form of
/// RuleText; no "Count", or "Custom=0", means the default rules, which follow the desktop's
/// palette), View > "Colours in Every Mode" ("EveryMode") and View > "Show Escape Sequences"
/// ("ShowEscapes"). A value that cannot be read is left at its default; a rule that cannot be
/// read is left out.
struct THighlightSettings {
    static constexpr const char* Section = "Highlighting";
    /// Rules kept at the most.
    static constexpr int MaxRules = 200;

    std::optional<THighlightRules> Rules; ///< nullopt: the default rules
    bool EveryMode = false;
    bool ShowEscapes = false;

    bool operator==(const THighlightSettings&) const = default;

    /// Reads the section; a settings file that cannot be read gives the defaults (logged).
    static THighlightSettings Read();
    /// Writes every value; other keys and sections stay byte for byte. Raises ESettingsError
    /// as WriteConfValue does.
    void Write() const;
};
