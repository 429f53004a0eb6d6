#include "service/UVersionNumber.h"

#include <vector>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The groups of a version, each without its leading zeros ("" for zero), so that numbers of
/// any length compare without overflow: a longer group is larger, equal lengths compare as text.
std::vector<std::string_view> Groups(std::string_view version) {
    std::vector<std::string_view> groups;
    std::size_t start = 0;
    for (;;) {
        const std::size_t point = version.find('.', start);
        std::string_view group = version.substr(start, point - start);
        while (!group.empty() && group.front() == '0')
            group.remove_prefix(1);
        groups.push_back(group);
        if (point == std::string_view::npos)
            return groups;
        start = point + 1;
    }
}

int CompareGroups(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool IsVersionText(std::string_view text) {
    bool groupHasDigit = false;
    for (const char c : text) {
        if (IsDigit(c)) {
            groupHasDigit = true;
        } else if (c == '.' && groupHasDigit) {
            groupHasDigit = false;
        } else {
            return false;
        }
    }
    return groupHasDigit;
}

bool IsNewerVersion(std::string_view candidate, std::string_view current) {
    if (!IsVersionText(candidate) || !IsVersionText(current))
        return false;
    const std::vector<std::string_view> newer = Groups(candidate);
    const std::vector<std::string_view> older = Groups(current);
    // Missing groups count as zero, so "1.1.0" is no newer than "1.1".
    for (std::size_t i = 0; i < newer.size() || i < older.size(); ++i) {
        const std::string_view a = i < newer.size() ? newer[i] : std::string_view();
        const std::string_view b = i < older.size() ? older[i] : std::string_view();
        if (const int order = CompareGroups(a, b); order != 0)
            return order > 0;
    }
    return false;
}
