#pragma once

// Real text in many languages (tests/fixtures/encodings) and files converted from it by the
// iconv program, as a user's tools would have written them.

#include "tests/support/UTestFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

/// A fixture of tests/fixtures/encodings, what iconv converts it to, and the name the program
/// reads it as.
struct TLegacyFixture {
    const char* Fixture;
    const char* IconvName;
    const char* Name;
};
inline constexpr TLegacyFixture LegacyFixtures[] = {
    {"fr.txt", "WINDOWS-1252", "Windows-1252"},
    {"cs.txt", "ISO-8859-2", "ISO-8859-2"},
    {"ru.txt", "KOI8-R", "KOI8-R"},
    {"ja.txt", "SHIFT_JIS", "Shift_JIS"},
    {"zh.txt", "GB18030", "GB18030"},
    {"ko.txt", "EUC-KR", "EUC-KR"},
};

/// The UTF-8 text of a fixture of tests/fixtures/encodings.
inline std::string EncodingFixtureText(const char* name) {
    return ReadFileBytes(std::string(std::getenv("QUILLORY_SOURCE_DIR")) +
                         "/tests/fixtures/encodings/" + name);
}

/// The text converted by `iconv -f UTF-8 -t to` (a file of dir is its input).
inline std::string ConvertedByIconv(const TTempDir& dir, const std::string& text, const char* to) {
    const std::string from = dir.File("utf8-source");
    WriteFileBytes(from, text);
    const TCommandResult result =
        RunShellCommand("iconv -f UTF-8 -t " + std::string(to) + " " + ShellQuoted(from));
    EXPECT_EQ(result.Status, 0) << to;
    return result.Out;
}
