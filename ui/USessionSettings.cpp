/*
 * Turns the list of open tabs into one line of text in the settings store and back. Reading splits
 * that text first into tabs, then into five fields, then, for a merged view, into paths; writing
 * joins them in the same order. Paths are percent-escaped against the separators before joining
 * and unescaped only after splitting, so a separator inside a path cannot break the format.
 * Writing first reads what is stored and touches only the values that differ.
 */
#include "ui/USessionSettings.h"

#include "diag/ULog.h"
#include "service/USettingsStore.h"
#include "text/UPercentEscape.h"

#include <charconv>
#include <exception>
#include <string_view>

namespace {

// Keys of section "Session". Every tab stands in the one value of KeyTabs, so that an exit
// writes the file once or twice, not once per tab.
constexpr const char* KeyTabs = "Tabs";
// Stored 1-based, while ActiveTab counts from 0.
constexpr const char* KeyActiveTab = "ActiveTab";
constexpr const char* KeyReopenAtStart = "ReopenAtStart";

constexpr char TabSeparator = ';';
constexpr char FieldSeparator = '|';
constexpr char PathSeparator = ',';
// The characters escaped in a path: they must include each of the three separators above, or such
// a path would be split on reading.
constexpr std::string_view Separators = ";|,";
// The load-type field of a merged view's tab.
constexpr std::string_view MergedMode = "Merged";

// Keeps empty parts, so fields hold their positions: "a||b" gives "a", "", "b", and an empty text
// gives one empty part. The parts are views into text, which must outlive them.
std::vector<std::string_view> SplitText(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Accepts only a text that is a number from end to end: "12x", an empty text and a value beyond 64
// bits all give nullopt.
std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The index into LoadModeNames is the enum value, which TabsText relies on as well: the names must
// stay in the order of TLoadMode.
std::optional<TLoadMode> ModeNamed(std::string_view name) {
    for (int i = 0; i < 3; ++i)
        if (name == LoadModeNames[i])
            return static_cast<TLoadMode>(i);
    return std::nullopt;
}

// Takes one tab such as "Merged|12|0|0|a.log,b.log": mode, top line, filter shown, followed, path.
// A wrong field count or no path drops the tab, while an unknown mode or a bad line number only
// falls back to its default.
std::optional<TSessionSettings::TTab> ParseTab(std::string_view text) {
    const std::vector<std::string_view> fields = SplitText(text, FieldSeparator);
    if (fields.size() != 5 || fields[4].empty())
        return std::nullopt;
    TSessionSettings::TTab tab;
    // Tested before ModeNamed, which would not know this word and would let the tab pass as a
    // plain file.
    if (fields[0] == MergedMode) {
        for (const std::string_view path : SplitText(fields[4], PathSeparator))
            if (!path.empty())
                tab.MergedPaths.push_back(PercentUnescaped(path));
        if (tab.MergedPaths.empty())
            return std::nullopt;
        tab.TopLine = std::max<std::int64_t>(1, Number(fields[1]).value_or(1));
        return tab;
    }
    tab.Mode = ModeNamed(fields[0]).value_or(TLoadMode::BeginToEnd);
    tab.TopLine = std::max<std::int64_t>(1, Number(fields[1]).value_or(1));
    tab.FilterShown = fields[2] == "1";
    tab.Following = fields[3] == "1";
    tab.Path = PercentUnescaped(fields[4]);
    return tab;
}

std::string TabsText(const std::vector<TSessionSettings::TTab>& tabs) {
    std::string text;
    for (const TSessionSettings::TTab& tab : tabs) {
        if (tab.Path.empty() && tab.MergedPaths.empty())
            continue;
        if (!text.empty())
            text += TabSeparator;
        if (!tab.MergedPaths.empty()) {
            text += MergedMode;
            text += FieldSeparator;
            text += std::to_string(std::max<std::int64_t>(1, tab.TopLine));
            // Fills the filter and follow fields, so that a merged tab also has the five fields
            // ParseTab demands; it does not read these two for a merged view.
            text += "|0|0|";
            for (std::size_t i = 0; i < tab.MergedPaths.size(); ++i) {
                if (i > 0)
                    text += PathSeparator;
                text += PercentEscaped(tab.MergedPaths[i], Separators);
            }
            continue;
        }
        text += LoadModeNames[static_cast<int>(tab.Mode)];
        text += FieldSeparator;
        text += std::to_string(std::max<std::int64_t>(1, tab.TopLine));
        text += FieldSeparator;
        text += tab.FilterShown ? '1' : '0';
        text += FieldSeparator;
        text += tab.Following ? '1' : '0';
        text += FieldSeparator;
        text += PercentEscaped(tab.Path, Separators);
    }
    return text;
}

} // namespace

TSessionSettings TSessionSettings::Read() {
    TSessionSettings session;
    try {
        const std::string tabs = ReadConfValue(Section, KeyTabs);
        if (!tabs.empty())
            for (const std::string_view text : SplitText(tabs, TabSeparator))
                if (std::optional<TTab> tab = ParseTab(text))
                    session.Tabs.push_back(std::move(*tab));
        const std::optional<std::int64_t> active = Number(ReadConfValue(Section, KeyActiveTab));
        // Needs the tabs parsed above, as the range depends on how many were accepted: with three
        // tabs, "3" gives index 2, while "0" and "4" leave the default 0.
        if (active && *active >= 1 && static_cast<std::size_t>(*active) <= session.Tabs.size())
            session.ActiveTab = static_cast<std::size_t>(*active - 1);
        session.ReopenAtStart = ReadConfValue(Section, KeyReopenAtStart) == "1";
    } catch (const std::exception& error) {
        TLog::Global().Error(std::string("Session not read: ") + error.what());
        // Drops the tabs already parsed too, so a failure midway never gives half a session.
        return {};
    }
    return session;
}

void TSessionSettings::Write() const {
    const TSessionSettings stored = Read();
    if (stored.Tabs != Tabs)
        WriteConfValue(Section, KeyTabs, TabsText(Tabs));
    // With no tabs an index points at nothing, so the stored one is left alone.
    if (!Tabs.empty() && stored.ActiveTab != ActiveTab)
        WriteConfValue(Section, KeyActiveTab, std::to_string(ActiveTab + 1));
    if (stored.ReopenAtStart != ReopenAtStart)
        WriteReopenAtStart(ReopenAtStart);
}

void TSessionSettings::WriteReopenAtStart(bool on) {
    WriteConfValue(Section, KeyReopenAtStart, on ? "1" : "0");
}
