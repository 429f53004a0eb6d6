// The real program against tools no one here wrote: sed, tail and wc, on a large generated log
// and on text files that Debian itself installs.
#include "tests/support/ULegacyFixtures.h"
#include "tests/support/UTestFiles.h"
#include "text/ULineRule.h"
#include "text/UTextDecoder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

TCommandResult Quillory(const std::string& arguments) {
    return RunShellCommand(ShellQuoted(QuilloryProgram()) + " " + arguments);
}

// Reading through "<" makes wc print the bare number, without a file name that stoll would have to
// skip.
std::int64_t WcLines(const std::string& path) {
    return std::stoll(RunShellCommand("wc -l < " + ShellQuoted(path)).Out);
}

// The line count wc gives, plus the last line when it has no LF.
std::int64_t ExpectedCount(const std::string& path) {
    const std::int64_t lineFeeds = WcLines(path);
    const std::string last = RunShellCommand("tail -c 1 " + ShellQuoted(path)).Out;
    // "a\nb" has one LF and ends in "b", so 2; "a\nb\n" has two and ends in LF, so 2. An empty
    // file gives no last byte and stays 0.
    return lineFeeds + (!last.empty() && last != "\n" ? 1 : 0);
}

void ExpectCountAsWc(const std::string& path) {
    const TCommandResult count = Quillory("count " + ShellQuoted(path));
    EXPECT_EQ(count.Status, 0) << path;
    // The whole output is compared, so a count marked "(estimated)" fails here.
    EXPECT_EQ(count.Out, std::to_string(ExpectedCount(path)) + "\n") << path;
}

void ExpectHeadAsSed(const std::string& path, std::int64_t from, std::int64_t lines) {
    const TCommandResult ours =
        Quillory("head " + ShellQuoted(path) + " --from " + std::to_string(from) + " --lines " +
                 std::to_string(lines));
    // The sed range includes both ends: 500 lines from 1000000 end at 1000499.
    const std::string last = std::to_string(from + lines - 1);
    // Quitting at the last line prints what 'N,N+M-1p' prints, without reading on.
    const TCommandResult sed = RunShellCommand("sed -n '" + std::to_string(from) + "," + last +
                                               "p;" + last + "q' " + ShellQuoted(path));
    EXPECT_EQ(ours.Status, 0) << path;
    // Comparing inside EXPECT_TRUE reports only the first difference; EXPECT_EQ would print both
    // texts, up to 70,000 lines each.
    EXPECT_TRUE(ours.Out == sed.Out) << path << " from " << from << " lines " << lines << ": "
                                     << FirstDifference(ours.Out, sed.Out);
}

// The window ends each line with CR LF, tail keeps LF: the lines must be the same.
void ExpectTailAsTail(const std::string& path, int lines, const char* buffer) {
    // Only the program gets the buffer size, so it must be large enough for the asked lines. Lines
    // must be above 0 too: the program takes 0 as the whole tail, tail as nothing.
    const TCommandResult ours = Quillory("tail " + ShellQuoted(path) + " --buffer " + buffer +
                                         " --lines " + std::to_string(lines));
    const TCommandResult tail =
        RunShellCommand("tail -n " + std::to_string(lines) + " " + ShellQuoted(path));
    EXPECT_EQ(ours.Status, 0) << path;
    const std::vector<std::string> ourLines = SplitLines(ours.Out);
    EXPECT_EQ(ourLines.size(), SplitLines(tail.Out).size()) << path;
    EXPECT_TRUE(ourLines == SplitLines(tail.Out))
        << path << " " << lines << " lines: " << FirstDifference(ours.Out, tail.Out);
}

// Files the line rule and the reader see as sed and tail do: UTF-8 without byte-order mark,
// without CR.
bool IsPlainUtf8Text(const std::string& path) {
    // The decoder must give back the very same bytes, so a text it has to change in any place does
    // not count as plain. Empty files are refused as well.
    const std::string bytes = ReadFileBytes(path);
    return !bytes.empty() && bytes.find('\r') == std::string::npos &&
           bytes.rfind("\xEF\xBB\xBF", 0) != 0 && DecodeText(bytes, TTextEncoding::Utf8) == bytes;
}

class CliAgainstTools : public testing::Test {
protected:
    void SetUp() override {
        if (QuilloryProgram().empty() || !fs::exists(QuilloryProgram()))
            GTEST_SKIP() << "QUILLORY_BUILD_DIR does not hold the program";
    }
};

} // namespace

TEST_F(CliAgainstTools, LargeGeneratedLog) {
    // CommandLineRunTest.cpp asks for the same fixture name with the same size; change both
    // together.
    const std::string log = SharedFixture("cli-log-255MiB.txt", [](const std::string& path) {
        WriteLogLikeFile(path, 255LL * 1048576);
    });
    const std::int64_t lines = WcLines(log);
    // Without enough lines, the window at 2000000 would be empty for both sed and the program, and
    // the comparison would pass on nothing.
    ASSERT_GT(lines, 2000000);
    ExpectCountAsWc(log);
    ExpectHeadAsSed(log, 1, 100);
    ExpectHeadAsSed(log, 1000000, 500);
    ExpectHeadAsSed(log, 2000000, 70000);  // longer than one load of the loader
    ExpectHeadAsSed(log, lines - 49, 100); // the window reaches the end
    ExpectTailAsTail(log, 100, "100M");
    ExpectTailAsTail(log, 1000, "1M");
    ExpectTailAsTail(log, 5, "10M");
}

TEST_F(CliAgainstTools, DebianTextFiles) {
    // Declared ahead of both loops: the first unpacks lists into it, the second reads them.
    TTempDir dir;
    std::vector<std::string> files = {"/var/lib/dpkg/status"};
    ASSERT_TRUE(fs::exists(files[0]));
    for (const char* folder : {"/var/lib/apt/lists", "/usr/share/common-licenses"}) {
        std::error_code ignored;
        // With the error code, a folder that is missing gives no entries instead of an exception.
        for (const auto& entry : fs::directory_iterator(folder, ignored)) {
            if (!entry.is_regular_file())
                continue;
            const std::string path = entry.path().string();
            if (entry.path().extension() == ".lz4") {
                // The package lists are kept compressed; their text is what we want.
                const std::string text = dir.File(entry.path().stem().string());
                // A list that cannot be unpacked, for instance because lz4cat is not installed, is
                // left out and does not fail the test.
                if (RunShellCommand("lz4cat " + ShellQuoted(path) + " > " + ShellQuoted(text) +
                                    " 2>/dev/null")
                        .Status == 0)
                    files.push_back(text);
            } else {
                files.push_back(path);
            }
        }
    }
    int textFiles = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        ExpectCountAsWc(path);
        if (!IsPlainUtf8Text(path))
            continue;
        ++textFiles;
        const std::int64_t lines = WcLines(path);
        ExpectHeadAsSed(path, 1, 100);
        // Line numbers start at 1 and --from 0 is refused: a file with one LF gives 1 / 2 = 0,
        // raised to 1.
        ExpectHeadAsSed(path, std::max<std::int64_t>(1, lines / 2), 250);
        ExpectHeadAsSed(path, std::max<std::int64_t>(1, lines - 10), 100);
        ExpectTailAsTail(path, 100, "100M");
        ExpectTailAsTail(path, 7, "1M");
    }
    // Missing folders and failed unpacking pass silently above, so this makes sure that enough
    // files were compared.
    EXPECT_GE(textFiles, 3) << "the dpkg status and the licences at least";
}

TEST_F(CliAgainstTools, ExitStatusesAndMessagesOfTheProgram) {
    TTempDir dir;
    const std::string missing = dir.File("missing.log");
    const TCommandResult failed =
        RunShellCommand(ShellQuoted(QuilloryProgram()) + " head " + ShellQuoted(missing) + " 2>&1");
    EXPECT_EQ(failed.Status, 1);
    EXPECT_EQ(failed.Out,
              "quillory: Cannot open file \"" + missing + "\": No such file or directory\n");

    const TCommandResult usage =
        RunShellCommand(ShellQuoted(QuilloryProgram()) + " tail x --buffer 5M 2>&1 >/dev/null");
    EXPECT_EQ(usage.Status, 2);
    EXPECT_NE(usage.Out.find("Usage: quillory"), std::string::npos);

    const TCommandResult version = Quillory("--version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "Quillory 1.1.2.220509\n");

    // Output that cannot be written is a failure, said on stderr.
    const std::string small = dir.File("small.txt");
    WriteFileBytes(small, "a\nb\n");
    for (const std::string& arguments :
         {std::string("--version"), std::string("--help"), "count " + ShellQuoted(small),
          "head " + ShellQuoted(small)}) {
        const TCommandResult full = Quillory(arguments + " 2>&1 >/dev/full");
        EXPECT_EQ(full.Status, 1) << arguments;
        EXPECT_EQ(full.Out, "quillory: cannot write the output: No space left on device\n")
            << arguments;
    }
}

// Numbers follow the user's locale, as in the window's status bar.
TEST_F(CliAgainstTools, SizesInTheUsersLocale) {
    if (RunShellCommand("locale -a | grep -qi '^de_DE.utf-\\?8$'").Status != 0)
        GTEST_SKIP() << "no German locale (scripts/install-deps.sh makes it)";
    TTempDir dir;
    const std::string file = dir.File("f.txt");
    WriteFileBytes(file, std::string(1535, 'x') + "\n");
    const std::string info = " info " + ShellQuoted(file);
    EXPECT_EQ(RunShellCommand("LC_ALL=de_DE.UTF-8 " + ShellQuoted(QuilloryProgram()) + info).Out,
              "File: " + file + ", Size: 1,500 KB, Total Lines: 1\nUTF-8\n");
    EXPECT_EQ(RunShellCommand("LC_ALL=C " + ShellQuoted(QuilloryProgram()) + info).Out,
              "File: " + file + ", Size: 1.500 KB, Total Lines: 1\nUTF-8\n");
}

// Files in legacy encodings made by iconv from real text: head, tail, grep and count read the
// decoded text, as iconv's output piped to sed, tail and grep does; --encoding decodes a file
// as told, and an unknown name is a usage error.
TEST_F(CliAgainstTools, LegacyEncodingsAsIconvDecodesThem) {
    const std::string fixtures =
        std::string(std::getenv("QUILLORY_SOURCE_DIR")) + "/tests/fixtures/encodings/";
    TTempDir dir;
    for (const auto& [fixture, encoding, name] : LegacyFixtures) {
        SCOPED_TRACE(encoding);
        const std::string path = dir.File(std::string(fixture) + ".legacy");
        const std::string from = "-f " + std::string(encoding) + " -t UTF-8 " + ShellQuoted(path);
        ASSERT_EQ(RunShellCommand("iconv -f UTF-8 -t " + std::string(encoding) + " " +
                                  ShellQuoted(fixtures + fixture) + " > " + ShellQuoted(path))
                      .Status,
                  0);
        const std::string text = RunShellCommand("iconv " + from).Out;
        EXPECT_EQ(Quillory("head " + ShellQuoted(path) + " --lines 1000").Out, text);
        EXPECT_EQ(SplitLines(Quillory("tail " + ShellQuoted(path) + " --lines 4").Out),
                  SplitLines(RunShellCommand("iconv " + from + " | tail -n 4").Out));
        EXPECT_EQ(Quillory("tail " + ShellQuoted(path) + " --lines 0").Out, text); // whole tail
        ExpectCountAsWc(path);
        // A word of the decoded text's fifth line, found where grep finds it in iconv's output.
        const std::string fifth = SplitLines(text).at(4);
        const std::string word = fifth.substr(0, fifth.find(' ', fifth.size() / 2));
        const TCommandResult ours =
            Quillory("grep -F -- " + ShellQuoted(word) + " " + ShellQuoted(path));
        const TCommandResult theirs =
            RunShellCommand("iconv " + from + " | grep -n -F -- " + ShellQuoted(word));
        EXPECT_EQ(ours.Status, 0);
        EXPECT_EQ(ours.Out, theirs.Out);
    }

    // Told the encoding: the Cyrillic file read as Windows-1251 is other text than as KOI8-R,
    // and exactly what iconv makes of it.
    const std::string russian = dir.File("ru.txt.legacy");
    EXPECT_EQ(Quillory("head --encoding cp1251 " + ShellQuoted(russian) + " --lines 1000").Out,
              RunShellCommand("iconv -f CP1251 -t UTF-8 " + ShellQuoted(russian)).Out);
    EXPECT_EQ(
        Quillory("grep --encoding=KOI8-R -c . " + ShellQuoted(russian)).Out,
        RunShellCommand("iconv -f KOI8-R -t UTF-8 " + ShellQuoted(russian) + " | grep -c .").Out);
    const std::string info = Quillory("info " + ShellQuoted(russian)).Out;
    EXPECT_TRUE(info.ends_with("\nKOI8-R\n")) << info;

    const TCommandResult unknown = Quillory("grep --encoding ebcdic x " + ShellQuoted(russian));
    EXPECT_EQ(unknown.Status, 2);
    const TCommandResult unknownMessage =
        RunShellCommand(ShellQuoted(QuilloryProgram()) + " head --encoding ebcdic " +
                        ShellQuoted(russian) + " 2>&1");
    EXPECT_EQ(unknownMessage.Status, 2);
    EXPECT_NE(unknownMessage.Out.find("quillory: unknown encoding \"ebcdic\"; known: UTF-8"),
              std::string::npos)
        << unknownMessage.Out;
}

// Files whose first 4 KiB (or 4 MiB) are ASCII and whose text after them is in a legacy
// encoding: grep reads them in the encoding the line index finds, as the window shows them,
// printing what grep finds in iconv's output; the index it keeps tells head, tail and info
// after it. The same text in UTF-8 stays UTF-8.
TEST_F(CliAgainstTools, LegacyTextPastTheFirstBytesAsTheWindowReadsIt) {
    TTempDir dir;
    const std::string quillory =
        "XDG_CACHE_HOME=" + ShellQuoted(dir.File("cache")) + " " + ShellQuoted(QuilloryProgram());
    // Log lines of ASCII, lineCount of them, or up to exactly size bytes.
    const auto logLines = [](int lineCount, std::size_t size) {
        std::string lines;
        for (int i = 1; i <= lineCount && lines.size() + 100 < size; ++i)
            lines += "2026-01-02 10:00:00 INFO request " + std::to_string(i) + " served\n";
        if (size != std::string::npos)
            lines += std::string(size - lines.size() - 1, '.') + "\n";
        return lines;
    };
    constexpr std::size_t Block = std::size_t{4} << 20; // the reader's
    for (const auto& [fixture, encoding, name] : LegacyFixtures) {
        const std::string utf8Text = EncodingFixtureText(fixture);
        const std::string converted = ConvertedByIconv(dir, utf8Text, encoding);
        const auto firstHigh = static_cast<std::size_t>(
            std::find_if(converted.begin(), converted.end(),
                         [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }) -
            converted.begin());
        ASSERT_LT(firstHigh, converted.size());
        const std::pair<const char*, std::string> pads[] = {
            {"after 100 lines", logLines(100, std::string::npos)},
            {"after the first 4 MiB", logLines(100000, std::string::npos)},
            {"cut by the reader's block end", logLines(1000000, Block - 1 - firstHigh)},
        };
        for (const auto& [where, pad] : pads) {
            SCOPED_TRACE(std::string(encoding) + ", " + where);
            const std::string path = dir.File(std::string(fixture) + ".log");
            WriteFileBytes(path, pad + converted);
            const std::string from =
                "-f " + std::string(encoding) + " -t UTF-8 " + ShellQuoted(path);
            const std::string text = RunShellCommand("iconv " + from).Out;
            ASSERT_EQ(text, pad + utf8Text);
            const std::string last = SplitLines(text).back();
            const std::string word = last.substr(0, last.find(' ', last.size() / 2));
            const TCommandResult ours = RunShellCommand(
                quillory + " grep -n -F -- " + ShellQuoted(word) + " " + ShellQuoted(path));
            EXPECT_EQ(ours.Status, 0);
            EXPECT_EQ(
                ours.Out,
                RunShellCommand("iconv " + from + " | grep -n -F -- " + ShellQuoted(word)).Out);
            const std::string head =
                RunShellCommand(quillory + " head " + ShellQuoted(path) + " --lines 200000").Out;
            EXPECT_TRUE(head == text) << FirstDifference(head, text);
            EXPECT_EQ(
                SplitLines(
                    RunShellCommand(quillory + " tail " + ShellQuoted(path) + " --lines 3").Out),
                SplitLines(RunShellCommand("iconv " + from + " | tail -n 3").Out));
            const std::string info = RunShellCommand(quillory + " info " + ShellQuoted(path)).Out;
            EXPECT_TRUE(info.ends_with("\n" + std::string(name) + "\n")) << info;

            const std::string utf8 = dir.File(std::string(fixture) + ".utf8.log");
            WriteFileBytes(utf8, pad + utf8Text);
            EXPECT_EQ(RunShellCommand(quillory + " grep -c -F -- " + ShellQuoted(word) + " " +
                                      ShellQuoted(utf8))
                          .Out,
                      "1\n");
            EXPECT_TRUE(RunShellCommand(quillory + " info " + ShellQuoted(utf8))
                            .Out.ends_with("\nUTF-8\n"));
        }
    }
}
