#pragma once

#include <array>
#include <cstddef>
#include <string_view>

/// The level a log line carries, most severe first. None: the line names no level (a stack
/// trace, a continuation line, or no log at all).
enum class TLineLevel { Fatal, Error, Warn, Notice, Info, Debug, Trace, None };

/// The levels a line can carry, in order (None left out).
inline constexpr std::array<TLineLevel, 7> LineLevels = {
    TLineLevel::Fatal, TLineLevel::Error, TLineLevel::Warn,  TLineLevel::Notice,
    TLineLevel::Info,  TLineLevel::Debug, TLineLevel::Trace,
};

/// The level's name as shown: "FATAL", "ERROR", "WARN", "NOTICE", "INFO", "DEBUG", "TRACE";
/// empty for None.
std::string_view LineLevelName(TLineLevel level);

/// Bytes at the start of a line in which its level is looked for: a level names itself before
/// the message, and a message's own words further on ("failed with error 5") are not its level.
inline constexpr std::size_t LevelSearchBytes = 256;

/// The level of a log line (bytes of its text, UTF-8 or any 8-bit encoding, no line end): the
/// first word among its first LevelSearchBytes bytes that names a level in one of the usual
/// spellings. Words are runs of ASCII letters. A word in capitals counts wherever it stands
/// ("ERROR", "WARNING", "CRIT"); a capitalised or lower-case one only where a level is
/// written: in brackets ("[error]", "<Warning>", "(info)") or as the value of a level key
/// ("level=warn", "lvl=Info", "severity=error", JSON's "level":"debug"). Spellings: FATAL,
/// CRITICAL, CRIT, EMERG, ALERT, PANIC are Fatal; ERROR, ERR; WARN, WARNING; NOTICE; INFO,
/// INFORMATION; DEBUG, DBG; TRACE, VERBOSE.
TLineLevel LevelOfLine(std::string_view line);

/// The text of a line and its level, from the line's first bytes.
struct TLineHead {
    std::size_t TextBytes = 0; ///< bytes of its text: up to its first CR or LF
    TLineLevel Level = TLineLevel::None;
};
/// The text and level of the line whose bytes start at bytes: its text ends at the first CR or
/// LF among the first size bytes (at size without one), its level is LevelOfLine of that text.
/// readable >= size: bytes that may be read from bytes on (a few past size spare a copy).
TLineHead ReadLineHead(const char* bytes, std::size_t size, std::size_t readable);

namespace LineLevelDetail {
/// LevelOfLine and ReadLineHead with the words marked by vector instructions (AVX2; only where
/// the processor has them) or byte by byte: both give the same.
TLineLevel LevelOfLine(std::string_view line, bool vectors);
TLineHead ReadLineHead(const char* bytes, std::size_t size, std::size_t readable, bool vectors);
} // namespace LineLevelDetail
