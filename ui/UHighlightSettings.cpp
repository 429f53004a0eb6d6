/*
 * Carries the highlight settings to and from one section of the settings file, a rule to a key.
 * "Custom" is the switch between the two forms of Rules: unless it is "1", Read leaves them null
 * and looks at no rule keys.
 */
#include "ui/UHighlightSettings.h"

#include "diag/ULog.h"
#include "service/USettingsStore.h"

#include <exception>
#include <string>

namespace {

constexpr const char* KeyCustom = "Custom";
constexpr const char* KeyCount = "Count";
constexpr const char* KeyEveryMode = "EveryMode";
constexpr const char* KeyShowEscapes = "ShowEscapes";

std::string RuleKey(int index) {
    return "Rule" + std::to_string(index + 1);
}

std::string Read(const std::string& key) {
    return ReadConfValue(THighlightSettings::Section, key);
}

} // namespace

THighlightSettings THighlightSettings::Read() {
    THighlightSettings settings;
    try {
        // ::Read is the helper above; a plain Read would name this member function.
        settings.EveryMode = ::Read(KeyEveryMode) == "1";
        settings.ShowEscapes = ::Read(KeyShowEscapes) == "1";
        if (::Read(KeyCustom) != "1")
            return settings;
        int count = 0;
        try {
            count = std::stoi(::Read(KeyCount));
        } catch (const std::exception&) {
            return settings; // no count that we wrote: the defaults
        }
        THighlightRules rules;
        // A count of 0 gives an empty list, which is not the same as null: no rules rather than
        // the defaults.
        for (int i = 0; i < std::min(count, MaxRules); ++i)
            if (const auto rule = ParseRuleText(::Read(RuleKey(i))))
                rules.push_back(*rule);
        settings.Rules = std::move(rules);
    } catch (const std::exception& error) {
        TLog::Global().Error(std::string("Highlight settings not read: ") + error.what());
        return {};
    }
    return settings;
}

void THighlightSettings::Write() const {
    auto write = [](const std::string& key, const std::string& value) {
        if (::Read(key) != value)
            WriteConfValue(Section, key, value);
    };
    write(KeyEveryMode, EveryMode ? "1" : "0");
    write(KeyShowEscapes, ShowEscapes ? "1" : "0");
    write(KeyCustom, Rules ? "1" : "0");
    if (!Rules)
        return;
    // Keys past the count stay in the file unread: going from five rules to three leaves "Rule4"
    // and "Rule5".
    const int count = std::min(static_cast<int>(Rules->size()), MaxRules);
    write(KeyCount, std::to_string(count));
    for (int i = 0; i < count; ++i)
        write(RuleKey(i), RuleText((*Rules)[static_cast<std::size_t>(i)]));
}
