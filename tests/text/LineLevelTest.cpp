// The level a log line names, in the spellings and places real logs write it, and the words
// that are not levels although they look like one.
#include "text/ULineLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(LineLevel, TheFirstLevelWordWrittenAsLevelsAreWritten) {
    const struct {
        const char* Line;
        TLineLevel Level;
    } cases[] = {
        // Words in capitals, wherever they stand.
        {"2026-12-15 13:10:00,123 ERROR [main] com.example.App - failed", TLineLevel::Error},
        {"2026-12-15T13:10:00Z WARN  cache miss", TLineLevel::Warn},
        {"WARNING:root:low disk", TLineLevel::Warn},
        {"Dec 15 13:10:00 host app[42]: CRIT temperature", TLineLevel::Fatal},
        {"FATAL: out of memory", TLineLevel::Fatal},
        {"I 13:10:00 TRACE enter", TLineLevel::Trace},
        {"13:10:00.000 DBG tick", TLineLevel::Debug},
        {"NOTICE server started", TLineLevel::Notice},
        {"#1 WARN INFO user INFO", TLineLevel::Warn}, // the first one
        {"INFO request failed with error 5", TLineLevel::Info},
        // Other cases only where a level is written.
        {"2026/12/15 13:10:00 [error] 123#0: *1 open() failed", TLineLevel::Error},
        {"<Warning> deprecated call", TLineLevel::Warn},
        {"(info) ready", TLineLevel::Info},
        {"ts=2026-12-15 level=warn msg=slow", TLineLevel::Warn},
        {"time=1 lvl=Info msg=up", TLineLevel::Info},
        {"severity=error code=5", TLineLevel::Error},
        {"loglevel=debug x", TLineLevel::Debug},
        {"{\"time\":\"13:10\",\"level\":\"debug\",\"msg\":\"tick\"}", TLineLevel::Debug},
        {"{\"level\": \"error\"}", TLineLevel::Error},
        {"[VERBOSE] loop", TLineLevel::Trace},
        // No level.
        {"    at com.example.App.main(App.java:12)", TLineLevel::None},
        {"connection error: timeout", TLineLevel::None},
        {"ERRORS were found", TLineLevel::None},
        {"Info about the weather", TLineLevel::None},
        {"xlevel=error", TLineLevel::None},
        {"", TLineLevel::None},
        {"12345 67890", TLineLevel::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelOfLine(c.Line), c.Level) << c.Line;
}

// A level is looked for at the line's start only: a word beyond the first bytes is the
// message's, and a word cut by that limit is not taken for a shorter one.
TEST(LineLevel, OnlyTheLinesFirstBytesAreLookedAt) {
    const std::string padding(LevelSearchBytes - 3, '.');
    EXPECT_EQ(LevelOfLine(padding + "ERR"), TLineLevel::Error);   // ends with the head
    EXPECT_EQ(LevelOfLine(padding + "ERRORS"), TLineLevel::None); // ERR cut from ERRORS
    EXPECT_EQ(LevelOfLine(padding + "..ERROR"), TLineLevel::None);
    EXPECT_EQ(LevelOfLine(std::string(1 << 20, 'x') + " ERROR"), TLineLevel::None);
}

// The rules of LevelOfLine written out plainly, word after word, to hold the marked words'
// fast reading against.
TLineLevel PlainLevelOfLine(std::string_view line) {
    const struct {
        const char* Word;
        TLineLevel Level;
    } spellings[] = {
        {"FATAL", TLineLevel::Fatal},      {"CRITICAL", TLineLevel::Fatal},
        {"CRIT", TLineLevel::Fatal},       {"EMERG", TLineLevel::Fatal},
        {"ALERT", TLineLevel::Fatal},      {"PANIC", TLineLevel::Fatal},
        {"ERROR", TLineLevel::Error},      {"ERR", TLineLevel::Error},
        {"WARN", TLineLevel::Warn},        {"WARNING", TLineLevel::Warn},
        {"NOTICE", TLineLevel::Notice},    {"INFO", TLineLevel::Info},
        {"INFORMATION", TLineLevel::Info}, {"DEBUG", TLineLevel::Debug},
        {"DBG", TLineLevel::Debug},        {"TRACE", TLineLevel::Trace},
        {"VERBOSE", TLineLevel::Trace},
    };
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto upper = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    const std::size_t head = std::min(line.size(), LevelSearchBytes);
    for (std::size_t at = 0; at < head; ++at) {
        if (!letter(line[at]) || (at > 0 && letter(line[at - 1])))
            continue;
        std::size_t end = at;
        while (end < head && letter(line[end]))
            ++end;
        if (end == head && head < line.size())
            return TLineLevel::None; // cut by the head's end
        const std::string word(line.substr(at, end - at));
        for (const auto& spelling : spellings) {
            if (upper(word) != spelling.Word)
                continue;
            const bool capitals = word == spelling.Word;
            const bool brackets =
                at > 0 && end < line.size() &&
                std::string("[<({").find(line[at - 1]) == std::string("]>)}").find(line[end]) &&
                std::string("[<({").find(line[at - 1]) != std::string::npos;
            const std::string before = upper(std::string(line.substr(0, at)));
            const auto afterKey = [&] {
                for (const std::string name : {"LEVEL", "LVL", "SEVERITY"})
                    for (const std::string joint : {"=", "=\"", "\":\"", "\": \"", ":", ": "})
                        if (before.ends_with(name + joint)) {
                            const std::size_t keyStart = before.size() - (name + joint).size();
                            return keyStart == 0 || !letter(before[keyStart - 1]) ||
                                   before.substr(0, keyStart).ends_with("LOG");
                        }
                return false;
            };
            if (capitals || brackets || afterKey())
                return spelling.Level;
        }
    }
    return TLineLevel::None;
}

// Lines made of level words in every case, near-misses, brackets, keys, digits, bytes above
// ASCII and line ends, some running past the bytes looked at: the marked reading (with
// vectors and byte by byte) gives the level the rules give, and ReadLineHead finds the text's
// end and its level from bytes that run on past it.
TEST(LineLevel, MarkedWordsReadAsThePlainRules) {
    const std::vector<std::string> pieces = {
        "INFO",        "info",      "Info",     "WARN",        "warning",     "WARNING",
        "ERR",         "ERRORS",    "Error",    "error",       "DBG",         "debug",
        "TRACE",       "verbose",   "CRITICAL", "crit",        "EMERG",       "ALERT",
        "panic",       "FATAL",     "NOTICE",   "INFORMATION", "information", "INFORMATIONS",
        "INF",         "WA",        "IN",       "DE",          "cache",       "timeout",
        "[",           "]",         "<",        ">",           "(",           ")",
        "{",           "}",         "level=",   "LVL=",        "severity:",   "\"level\":\"",
        "\": \"",      "loglevel=", "xlevel=",  " ",           " ",           " ",
        "  ",          "-",         "#12",      "2026",        "\r",          "\xc3\xa9",
        "\xff",        "Z",         "T",        "a",           "x",           "INFORMATXON",
        "Informatiox", "CRITICAX",  "WARNINGS",
    };
    std::mt19937 random(24);
    int withLevel = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const std::size_t length = random() % 4 == 0 ? 200 + random() % 120 : random() % 120;
        while (line.size() < length)
            line += pieces[random() % pieces.size()];
        const TLineLevel expected = PlainLevelOfLine(line);
        withLevel += expected != TLineLevel::None;
        ASSERT_EQ(LineLevelDetail::LevelOfLine(line, false), expected) << line;
        ASSERT_EQ(LineLevelDetail::LevelOfLine(line, true), expected) << line;
        ASSERT_EQ(LevelOfLine(line), expected) << line;

        // The same bytes as a line's head, its end made of LF or CR, and bytes after it.
        std::string bytes = line;
        const std::size_t textEnd = bytes.find_first_of("\r\n");
        const std::size_t text = textEnd == std::string::npos ? bytes.size() : textEnd;
        const std::size_t size = std::min<std::size_t>(bytes.size(), random() % 2 ? 264 : 400);
        bytes += random() % 2 ? "\nINFO x\n" : "ERROR\rmore";
        for (const bool vectors : {false, true}) {
            for (const std::size_t readable : {size, bytes.size()}) {
                const TLineHead head =
                    LineLevelDetail::ReadLineHead(bytes.data(), size, readable, vectors);
                ASSERT_EQ(head.TextBytes, std::min(text, size)) << line;
                ASSERT_EQ(head.Level,
                          PlainLevelOfLine(std::string_view(bytes).substr(0, head.TextBytes)))
                    << line;
            }
        }
    }
    EXPECT_GT(withLevel, 2000); // the lines are not all without a level
}

} // namespace
