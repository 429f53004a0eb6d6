/*
 * Keeps the list of recent files as a single settings value. Add and Remove load the current list,
 * edit it and save it whole, so no copy is held between calls. Join escapes each path before
 * placing raw separators, which lets Split cut first and unescape afterwards.
 */
#include "service/URecentFiles.h"

#include "service/USettingsStore.h"
#include "text/UPercentEscape.h"

#include <algorithm>

namespace {

constexpr char Separator = '|';

} // namespace

std::string TRecentFiles::Join(const std::vector<std::string>& paths) {
    std::string value;
    for (const std::string& path : paths) {
        if (!value.empty())
            value += Separator;
        value += PercentEscaped(path, std::string_view(&Separator, 1));
    }
    return value;
}

std::vector<std::string> TRecentFiles::Split(const std::string& value) {
    std::vector<std::string> paths;
    // An escaped separator is no separator: the value splits where one stands raw.
    std::size_t start = 0;
    // For "a|b" the pieces start at 0 and 2, then start becomes 4, past the size of 3, and the
    // loop ends.
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(Separator, start), value.size());
        std::string path = PercentUnescaped(std::string_view(value).substr(start, end - start));
        if (!path.empty() && paths.size() < MaxCount &&
            std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
        start = end + 1;
    }
    return paths;
}

std::vector<std::string> TRecentFiles::Load() {
    return Split(ReadConfValue(Section, Key));
}

void TRecentFiles::Add(const std::string& path) {
    if (path.empty())
        return;
    std::vector<std::string> paths = Load();
    // Erasing before inserting avoids a duplicate: adding C to A, B, C gives C, A, B.
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (paths.size() > MaxCount)
        paths.resize(MaxCount);
    Save(paths);
}

void TRecentFiles::Remove(const std::string& path) {
    std::vector<std::string> paths = Load();
    if (std::erase(paths, path) > 0)
        Save(paths);
}

void TRecentFiles::Save(const std::vector<std::string>& paths) {
    const std::string value = Join(paths);
    // Reopening the newest file usually leaves the value unchanged, and the settings file is then
    // not rewritten.
    if (ReadConfValue(Section, Key) != value)
        WriteConfValue(Section, Key, value);
}
