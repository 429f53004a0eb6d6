/*
 * Finds the rotated parts of a log by listing its folder, and puts them in merge order.
 * RotatedPartNumber decides from the name alone whether an entry is a part; RotatedPartsOf gathers
 * the accepted regular files in a map sorted by falling number and adds the log itself last.
 */
#include "text/URotatedParts.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

namespace {

// The suffixes a rotation's compressor gives a part.
constexpr std::string_view CompressedSuffixes[] = {".gz", ".bz2", ".xz", ".zst"};

// Whole numbers up to this many digits (no part number comes near it; more would overflow).
constexpr std::size_t MaxNumberDigits = 9;

} // namespace

long long RotatedPartNumber(const std::string& base, const std::string& fileName) {
    if (base.empty() || fileName.size() < base.size() + 2 ||
        fileName.compare(0, base.size(), base) != 0 || fileName[base.size()] != '.')
        return -1;
    std::string_view rest = std::string_view(fileName).substr(base.size() + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    // Refusing a leading zero rules out part 0 and gives each number one spelling, which the
    // length test for a plain part relies on.
    if (digits == 0 || digits > MaxNumberDigits || rest[0] == '0')
        return -1;
    const std::string_view suffix = rest.substr(digits);
    if (!suffix.empty() && std::find(std::begin(CompressedSuffixes), std::end(CompressedSuffixes),
                                     suffix) == std::end(CompressedSuffixes))
        return -1;
    return std::stoll(std::string(rest.substr(0, digits)));
}

std::vector<std::string> RotatedPartsOf(const std::string& logPath) {
    namespace fs = std::filesystem;
    const fs::path log(logPath);
    const std::string base = log.filename().string();
    const fs::path folder = log.has_parent_path() ? log.parent_path() : fs::path(".");
    // By number; a plain part wins over a compressed one of the same number.
    std::map<long long, std::pair<bool, std::string>, std::greater<>> parts;
    // With an error code, a folder that cannot be opened or read further ends the loop instead of
    // throwing.
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const long long number = RotatedPartNumber(base, name);
        std::error_code typeError;
        if (number < 0 || !entry->is_regular_file(typeError))
            continue;
        // Plain means that nothing follows the digits: app.log.12 has 7 + 1 + 2 = 10 characters,
        // app.log.12.gz has 13.
        const bool plain = name.size() == base.size() + 1 + std::to_string(number).size();
        const std::string path = log.has_parent_path() ? (folder / name).string() : name;
        auto [at, added] = parts.try_emplace(number, plain, path);
        // Entries come in no set order, so a plain part may turn up after its compressed twin and
        // must replace it.
        if (!added && plain && !at->second.first)
            at->second = {plain, path};
    }
    std::vector<std::string> ordered;
    for (const auto& [number, part] : parts)
        ordered.push_back(part.second);
    std::error_code missing;
    // With no parts found the log is returned even if it does not exist, so the result is never
    // empty.
    if (ordered.empty() || fs::exists(log, missing))
        ordered.push_back(logPath);
    return ordered;
}
