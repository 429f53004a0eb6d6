// `quillory merge`: its lines beside `sort -m -s -k1,2` of the same files, FILE:LINE:TEXT with
// the names as given and the text as head prints it, and its exit statuses.
#include "app/UCommandLineRun.h"
#include "tests/app/UCliRun.h"
#include "tests/support/UTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A log whose every line starts with an ISO time (space form), the seconds rising by 0 or 1,
// so that several files share times.
void WriteTimedLog(const std::string& path, int lines, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    int second = static_cast<int>(random() % 3);
    for (int line = 1; line <= lines; ++line) {
        second += static_cast<int>(random() % 2);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-06-01 %02d:%02d:%02d.%03d", second / 3600,
                      second / 60 % 60, second % 60, static_cast<int>(random() % 2) * 500);
        text += std::string(stamp) + " seed " + std::to_string(seed) + " line " +
                std::to_string(line) + "\n";
    }
    WriteFileBytes(path, text);
}

TEST(MergeCommand, PrintsTheLinesAsSortMergesThem) {
    TTempDir dir;
    std::vector<std::string> files;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        files.push_back(dir.File("log" + std::to_string(seed)));
        WriteTimedLog(files.back(), 3000, seed);
    }
    std::string command = "LC_ALL=C sort -m -s -k1,2";
    for (const std::string& file : files)
        command += " " + file;
    command += " > " + dir.File("sorted");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string sorted = ReadFileBytes(dir.File("sorted"));
    for (const char* option : {"--no-filename", "-h"}) {
        std::vector<std::string> args = {"merge", option};
        args.insert(args.end(), files.begin(), files.end());
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, sorted) << FirstDifference(run.Out, sorted);
    }
}

// Names as given, each line's number in its own file, lines without a time after the line
// above them, and the text decoded as head prints it (a UTF-16 file, a CR LF file).
TEST(MergeCommand, PrintsFileLineAndText) {
    TTempDir dir;
    const std::string plain = dir.File("a.log");
    WriteFileBytes(plain, "2026-06-01 10:00:00 a one\n  at frame\n2026-06-01 10:00:02 a two\n");
    const std::string wide = dir.Path() + "//b.log";
    const std::u16string text = u"\uFEFF2026-06-01 10:00:01 b \u00e9t\u00e9\r\n"
                                u"2026-06-01 10:00:02 b two\r\n";
    WriteFileBytes(wide, std::string(reinterpret_cast<const char*>(text.data()),
                                     text.size() * sizeof(char16_t)));
    const std::string crlf = dir.File("c.log");
    WriteFileBytes(crlf, "2026-06-01 09:59:59 c\r\n");
    const TRun run = RunCli({"merge", plain, wide, crlf});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, crlf + ":1:2026-06-01 09:59:59 c\n" +          //
                           plain + ":1:2026-06-01 10:00:00 a one\n" + //
                           plain + ":2:  at frame\n" +                //
                           wide + ":1:" + RunCli({"head", wide, "--lines", "1"}).Out + plain +
                           ":3:2026-06-01 10:00:02 a two\n" + //
                           wide + ":2:2026-06-01 10:00:02 b two\n");
    // A file named like an option after "--"; an empty file merges to nothing.
    const std::string dashed = dir.File("-d.log");
    WriteFileBytes(dashed, "");
    const TRun afterDashes = RunCli({"merge", "-h", "--", dashed, crlf});
    EXPECT_EQ(afterDashes.Status, 0) << afterDashes.Err;
    EXPECT_EQ(afterDashes.Out, "2026-06-01 09:59:59 c\n");
}

TEST(MergeCommand, FailsAsTheOtherCommandsDo) {
    TTempDir dir;
    const std::string log = dir.File("a.log");
    WriteFileBytes(log, "2026-06-01 10:00:00 a\n");
    std::filesystem::create_directory(dir.File("folder"));
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        std::string ErrStart; // the first line of err
    };
    const TCase cases[] = {
        {"a missing file",
         {"merge", log, dir.File("missing.log")},
         1,
         "quillory: Cannot open file \"" + dir.File("missing.log") + "\""},
        {"a folder",
         {"merge", dir.File("folder"), log},
         1,
         "quillory: \"" + dir.File("folder") + "\" is not a regular file"},
        {"no file", {"merge", "--no-filename"}, 2, "quillory: merge needs a FILE"},
        {"an unknown option",
         {"merge", "-x", log},
         2,
         "quillory: \"-x\" is not an option of merge"},
        {"too many files", std::vector<std::string>(66, log), 2,
         "quillory: merge reads at most 64 files"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        std::vector<std::string> args = test.Args;
        args[0] = "merge";
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Status, test.Status);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')).substr(0, test.ErrStart.size()),
                  test.ErrStart)
            << run.Err;
        if (test.Status == 1)
            EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
        else
            EXPECT_NE(run.Err.find("quillory merge FILE..."), std::string::npos) << "the usage";
    }
}

} // namespace
