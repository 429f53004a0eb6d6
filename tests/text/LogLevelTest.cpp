// The level a log line names, in the spellings and places real logs write it, and the words
// that are not levels although they look like one.
#include "text/ULogLevel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogLevel, TheFirstLevelWordWrittenAsLevelsAreWritten) {
    const struct {
        const char* Line;
        TLogLevel Level;
    } cases[] = {
        // Words in capitals, wherever they stand.
        {"2026-12-15 13:10:00,123 ERROR [main] com.example.App - failed", TLogLevel::Error},
        {"2026-12-15T13:10:00Z WARN  cache miss", TLogLevel::Warn},
        {"WARNING:root:low disk", TLogLevel::Warn},
        {"Dec 15 13:10:00 host app[42]: CRIT temperature", TLogLevel::Fatal},
        {"FATAL: out of memory", TLogLevel::Fatal},
        {"I 13:10:00 TRACE enter", TLogLevel::Trace},
        {"13:10:00.000 DBG tick", TLogLevel::Debug},
        {"NOTICE server started", TLogLevel::Notice},
        {"#1 WARN INFO user INFO", TLogLevel::Warn}, // the first one
        {"INFO request failed with error 5", TLogLevel::Info},
        // Other cases only where a level is written.
        {"2026/12/15 13:10:00 [error] 123#0: *1 open() failed", TLogLevel::Error},
        {"<Warning> deprecated call", TLogLevel::Warn},
        {"(info) ready", TLogLevel::Info},
        {"ts=2026-12-15 level=warn msg=slow", TLogLevel::Warn},
        {"time=1 lvl=Info msg=up", TLogLevel::Info},
        {"severity=error code=5", TLogLevel::Error},
        {"loglevel=debug x", TLogLevel::Debug},
        {"{\"time\":\"13:10\",\"level\":\"debug\",\"msg\":\"tick\"}", TLogLevel::Debug},
        {"{\"level\": \"error\"}", TLogLevel::Error},
        {"[VERBOSE] loop", TLogLevel::Trace},
        // No level.
        {"    at com.example.App.main(App.java:12)", TLogLevel::None},
        {"connection error: timeout", TLogLevel::None},
        {"ERRORS were found", TLogLevel::None},
        {"Info about the weather", TLogLevel::None},
        {"xlevel=error", TLogLevel::None},
        {"", TLogLevel::None},
        {"12345 67890", TLogLevel::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelOfLine(c.Line), c.Level) << c.Line;
}

// A level is looked for at the line's start only: a word beyond the first bytes is the
// message's, and a word cut by that limit is not taken for a shorter one.
TEST(LogLevel, OnlyTheLinesFirstBytesAreLookedAt) {
    const std::string padding(LevelSearchBytes - 3, '.');
    EXPECT_EQ(LevelOfLine(padding + "ERR"), TLogLevel::Error); // ends with the head
    EXPECT_EQ(LevelOfLine(padding + "ERRORS"), TLogLevel::None); // ERR cut from ERRORS
    EXPECT_EQ(LevelOfLine(padding + "..ERROR"), TLogLevel::None);
    EXPECT_EQ(LevelOfLine(std::string(1 << 20, 'x') + " ERROR"), TLogLevel::None);
}

} // namespace
