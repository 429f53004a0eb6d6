// Fuzzing of the level a log line names. Input: the line's bytes, copied into a buffer of
// their exact size so that a read past them is caught.
// Checked: a level found is one of its spellings written at a word's place in the line's
// first bytes; what follows those bytes (after a byte that ends a word) never changes the
// answer; the vector and the byte-by-byte reading agree, also as a line's head.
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
        const bool named =
            head.find(name.substr(0, 3)) != std::string::npos ||
            (level == TLineLevel::Fatal &&
             (head.find("CRIT") != std::string::npos || head.find("EMERG") != std::string::npos ||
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
    // The words marked by vectors and byte by byte give one level; read as a line's first
    // bytes, its text ends at the first CR or LF and has that text's level.
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    if (LineLevelDetail::LevelOfLine(line, false) != level ||
        (avx2 && LineLevelDetail::LevelOfLine(line, true) != level))
        std::abort();
    const std::size_t end = std::min(line.find_first_of("\r\n"), size);
    const TLineLevel textLevel = LevelOfLine(line.substr(0, end));
    for (const bool vectors : {false, true}) {
        if (vectors && !avx2)
            continue;
        const TLineHead head = LineLevelDetail::ReadLineHead(line.data(), size, size, vectors);
        if (head.TextBytes != end || head.Level != textLevel)
            std::abort();
    }
    return 0;
}
