#include "service/UKeptEncodings.h"

#include "service/URecentFiles.h"
#include "service/USettingsStore.h"

#include <vector>

namespace {

constexpr char NameEnd = '\t'; // no encoding's name holds one

std::string PathOf(const std::string& entry) {
    const std::size_t end = entry.find(NameEnd);
    return end == std::string::npos ? std::string() : entry.substr(end + 1);
}

} // namespace

std::string TKeptEncodings::Of(const std::string& path) {
    for (const std::string& entry : TRecentFiles::Split(ReadConfValue(Section, Key)))
        if (PathOf(entry) == path)
            return entry.substr(0, entry.find(NameEnd));
    return "";
}

void TKeptEncodings::Keep(const std::string& path, const std::string& encodingName) {
    std::vector<std::string> entries;
    if (!encodingName.empty())
        entries.push_back(encodingName + NameEnd + path);
    for (std::string& entry : TRecentFiles::Split(ReadConfValue(Section, Key)))
        if (PathOf(entry) != path && entries.size() < TRecentFiles::MaxCount)
            entries.push_back(std::move(entry));
    WriteConfValue(Section, Key, TRecentFiles::Join(entries));
}
