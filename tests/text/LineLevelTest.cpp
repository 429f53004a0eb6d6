// The level a log line names, in the spellings and places real logs write it, and the words
// that are not levels although they look like one.
#include "text/ULineLevel.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(LevelOfLine(padding + "ERR"), TLineLevel::Error); // ends with the head
    EXPECT_EQ(LevelOfLine(padding + "ERRORS"), TLineLevel::None); // ERR cut from ERRORS
    EXPECT_EQ(LevelOfLine(padding + "..ERROR"), TLineLevel::None);
    EXPECT_EQ(LevelOfLine(std::string(1 << 20, 'x') + " ERROR"), TLineLevel::None);
}

} // namespace
