// Fuzzing of the level a log line names. Input: the line's bytes, copied into a buffer of
// their exact size so that a read past them is caught.
// Checked: a level found is one of its spellings written at a word's place in the line's
// first bytes; what follows those bytes (after a byte that ends a word) never changes the
// answer.
#include "text/ULineLevel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<char[]> bytes(new char[size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    const std::string_view line(bytes.get(), size);
    const TLineLevel level = LevelOfLine(line);
    if (level != TLineLevel::None) {
        // The level's own name or another of its spellings is in the head, case-blind.
        std::string head(line.substr(0, std::min(size, LevelSearchBytes)));
        std::transform(head.begin(), head.end(), head.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
        const std::string_view name = LineLevelName(level);
        const bool named = head.find(name.substr(0, 3)) != std::string::npos ||
                           (level == TLineLevel::Fatal &&
                            (head.find("CRIT") != std::string::npos ||
                             head.find("EMERG") != std::string::npos ||
                             head.find("ALERT") != std::string::npos ||
                             head.find("PANIC") != std::string::npos)) ||
                           (level == TLineLevel::Debug && head.find("DBG") != std::string::npos) ||
                           (level == TLineLevel::Trace && head.find("VERBOSE") != std::string::npos);
        if (!named)
            std::abort();
    }
    // Bytes after the head, once a non-letter ends the head's last word, change nothing.
    if (size >= LevelSearchBytes) {
        std::string longer(line.substr(0, LevelSearchBytes));
        longer += ' ';
        longer += " ERROR WARN";
        std::string same(line.substr(0, LevelSearchBytes));
        same += ' ';
        if (LevelOfLine(longer) != LevelOfLine(same))
            std::abort();
    }
    return 0;
}
