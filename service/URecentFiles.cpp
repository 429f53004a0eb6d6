#include "service/URecentFiles.h"

#include "service/USettingsStore.h"

#include <algorithm>

namespace {

constexpr char Separator = '|';

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string TRecentFiles::Join(const std::vector<std::string>& paths) {
    std::string value;
    for (const std::string& path : paths) {
        if (!value.empty())
            value += Separator;
        for (const char c : path) {
            if (c == '%')
                value += "%25";
            else if (c == Separator)
                value += "%7C";
            else if (c == '\n')
                value += "%0A"; // the value stands in one line of the file
            else if (c == '\r')
                value += "%0D";
            else
                value += c;
        }
    }
    return value;
}

std::vector<std::string> TRecentFiles::Split(const std::string& value) {
    std::vector<std::string> paths;
    std::string path;
    auto take = [&] {
        if (!path.empty() && paths.size() < MaxCount &&
            std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
        path.clear();
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == Separator) {
            take();
        } else if (c == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
                   HexDigit(value[i + 2]) >= 0) {
            path += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            path += c; // a '%' not followed by two hex digits stands for itself
        }
    }
    take();
    return paths;
}

std::vector<std::string> TRecentFiles::Load() {
    return Split(ReadConfValue(Section, Key));
}

void TRecentFiles::Add(const std::string& path) {
    if (path.empty())
        return;
    std::vector<std::string> paths = Load();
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
    if (ReadConfValue(Section, Key) != value)
        WriteConfValue(Section, Key, value);
}
