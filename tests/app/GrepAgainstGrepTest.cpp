// quillory grep against GNU grep -n on the same files: Debian's package lists and dpkg's
// status file, a generated log, and files with CR LF ends or in UTF-16.
#include "tests/support/UColouredLog.h"
#include "tests/support/UTestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// grep reads patterns and text in a UTF-8 locale, as the search does.
const std::string Locale = "LC_ALL=C.UTF-8 ";

// Options goes into the command line unquoted, so "-F -i" arrives as two arguments; Pattern is
// quoted for the shell and stays one.
struct TGrepCase {
    const char* Options;
    const char* Pattern;
};

// Our output for the file, and grep's for the text that `textCommand` prints of it.
void ExpectAsGrep(const TGrepCase& c, const std::string& path,
                  const std::string& textCommand = "cat") {
    SCOPED_TRACE(std::string("grep ") + c.Options + " '" + c.Pattern + "' " + path);
    const std::string pattern = ShellQuoted(c.Pattern);
    const TCommandResult ours =
        RunShellCommand(Locale + ShellQuoted(QuilloryProgram()) + " grep " + c.Options + " -- " +
                        pattern + " " + ShellQuoted(path) + " 2>/dev/null");
    const TCommandResult grep =
        RunShellCommand(textCommand + " " + ShellQuoted(path) + " | " + Locale + "grep -a -n " +
                        c.Options + " -- " + pattern + " 2>/dev/null");
    EXPECT_EQ(ours.Status, grep.Status);
    EXPECT_TRUE(ours.Out == grep.Out) << FirstDifference(ours.Out, grep.Out);
}

// Patterns in the syntax both understand: characters, classes, anchors, alternation, groups,
// repetition, and grep's own escapes.
const TGrepCase Cases[] = {
    {"-F", "libc6"},
    {"-F -i", "LIBC6 (>= 2.3"},
    {"", "^Package: lib.*-dev$"},
    {"-E", "^(Package|Source): [a-z]+[0-9]{2,}"},
    {"-E", "x{,3}y"},
    {"-i", "gnu"},
    {"-E", "\\<perl\\>"},
    {"-E", "[[:digit:]]+\\.[[:digit:]]+-[[:digit:]]"},
    {"-E", "(ab|cd)\\1"},
    {"", "foo\\|bar"},
    {"-E", "[[:space:]]$"},
    {"-E", "\xC3\xA9|\xC3\xBC|\xC3\x9F"},
    {"-c -E", "Depends:.*libc6"},
    {"-m 5", "Package"},
    {"-E", "^$"},
    {"-E -i", "\\s(error|warn)"},
    {"-c", "no such text anywhere"},
};

class GrepAgainstGrep : public testing::Test {
protected:
    void SetUp() override {
        if (QuilloryProgram().empty() || !fs::exists(QuilloryProgram()))
            GTEST_SKIP() << "QUILLORY_BUILD_DIR does not hold the program";
    }
};

} // namespace

TEST_F(GrepAgainstGrep, DebianPackageListsAndStatus) {
    TTempDir dir;
    std::vector<std::string> files = {"/var/lib/dpkg/status"};
    ASSERT_TRUE(fs::exists(files[0]));
    std::string largest;
    // With an error code, a missing lists directory gives an empty range instead of an exception,
    // and the status file alone is searched.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/var/lib/apt/lists", ignored)) {
        if (entry.path().extension() != ".lz4")
            continue;
        // stem drops the last extension only, so "x_Packages.lz4" is unpacked as "x_Packages".
        const std::string text = dir.File(entry.path().stem().string());
        if (RunShellCommand("lz4cat " + ShellQuoted(entry.path().string()) + " > " +
                            ShellQuoted(text) + " 2>/dev/null")
                .Status != 0)
            continue;
        // Only unpacked lists compete here, so the status file is never the largest and gets the
        // whole table.
        if (largest.empty() || fs::file_size(text) > fs::file_size(largest))
            largest = text;
        files.push_back(text);
    }
    for (const std::string& path : files) {
        // The whole table on the smaller files; the largest list (some 50 MiB) gets a few.
        if (path == largest)
            continue;
        for (const TGrepCase& c : Cases)
            ExpectAsGrep(c, path);
    }
    // Picked by position: a fixed string, an alternation with repetition, word boundaries and
    // empty lines. A row inserted above one of them in Cases changes the choice.
    if (!largest.empty())
        for (const TGrepCase& c : {Cases[0], Cases[3], Cases[6], Cases[14]})
            ExpectAsGrep(c, largest);
}

TEST_F(GrepAgainstGrep, GeneratedLog) {
    const std::string log = SharedFixture("grep-log-24MiB.txt", [](const std::string& path) {
        WriteLogLikeFile(path, std::int64_t{24} << 20);
    });
    const TGrepCase logCases[] = {
        {"-F", "#4242 "},
        {"-F", "timeout"},
        {"-i", "warn.*latency"},
        {"-E", "[0-9]{3} bytes"},
        {"-c -iE", "timeout|cache miss"},
        {"-m 1000 -E", "(GET|status) 200"},
    };
    for (const TGrepCase& c : logCases)
        ExpectAsGrep(c, log);
}

TEST_F(GrepAgainstGrep, CrLfAndUtf16FilesGiveTheirLinesDecoded) {
    TTempDir dir;
    std::string text;
    for (int n = 1; n <= 3000; ++n)
        text +=
            "r\xC3\xA9sum\xC3\xA9 " + std::to_string(n) + (n % 7 ? " ok" : " F\xC3\x84IL") + "\n";
    // CR LF ends: the lines are those of the text without its CRs.
    std::string crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFileBytes(dir.File("crlf.txt"), crlf);
    // The plain search and, for -v and context, the filter's line by line reading.
    const TGrepCase textCases[] = {{"-i", "f\xC3\xA4il$"},
                                   {"-E", "[0-9]+ ok$"},
                                   {"-c", "^r"},
                                   {"-v -E", "[0-9]+ ok$"},
                                   {"-C 1 -m 3 -w", "F\xC3\x84IL"}};
    for (const TGrepCase& c : textCases)
        ExpectAsGrep(c, dir.File("crlf.txt"), "tr -d '\\r' <");

    const std::string utf16 = dir.File("utf16.txt");
    WriteFileBytes(dir.File("plain.txt"), text);
    ASSERT_EQ(RunShellCommand("iconv -f UTF-8 -t UTF-16 < " + ShellQuoted(dir.File("plain.txt")) +
                              " > " + ShellQuoted(utf16))
                  .Status,
              0);
    for (const TGrepCase& c : textCases)
        ExpectAsGrep(c, utf16, "iconv -f UTF-16 -t UTF-8 <");
}

// Lines longer than a window of the search (8 MiB of the file), in UTF-8 and in UTF-16: the
// lines printed whole, as grep prints them.
TEST_F(GrepAgainstGrep, LongLinesArePrintedWhole) {
    TTempDir dir;
    std::string text = "first\n";
    std::string line = "head ";
    while (line.size() < (std::size_t{10} << 20))
        line += "r\xC3\xA9sum\xC3\xA9 ";
    text += line + "NEEDLE at its end\nsecond NEEDLE\n" + line + "\n";
    const std::string plain = dir.File("long.txt");
    WriteFileBytes(plain, text);
    const TGrepCase cases[] = {{"-F", "NEEDLE"}, {"-E", "^head"}, {"-c -E", "[0-9]$|head"}};
    for (const TGrepCase& c : cases)
        ExpectAsGrep(c, plain);
    const std::string utf16 = dir.File("long16.txt");
    ASSERT_EQ(RunShellCommand("iconv -f UTF-8 -t UTF-16 < " + ShellQuoted(plain) + " > " +
                              ShellQuoted(utf16))
                  .Status,
              0);
    for (const TGrepCase& c : cases)
        ExpectAsGrep(c, utf16, "iconv -f UTF-16 -t UTF-8 <");
}

TEST_F(GrepAgainstGrep, ExitStatusesAndMessages) {
    TTempDir dir;
    const std::string file = dir.File("a.txt");
    WriteFileBytes(file, "alpha\nbeta\n");
    const std::string program = Locale + ShellQuoted(QuilloryProgram()) + " grep ";
    struct TCase {
        std::string Arguments;
        int Status;
        std::string Message; ///< part of what stderr says; empty: nothing
    };
    const TCase cases[] = {
        {"beta " + ShellQuoted(file), 0, ""},
        {"gamma " + ShellQuoted(file), 1, ""},
        {"-m 0 alpha " + ShellQuoted(file), 1, ""},
        {"-E 'a(b' " + ShellQuoted(file), 2, "unmatched ( or \\( at character 2 of the pattern"},
        {"alpha " + ShellQuoted(dir.File("missing.txt")), 2, "missing.txt"},
        {"alpha", 2, "grep needs a PATTERN and a FILE"},
        {"-F -E alpha " + ShellQuoted(file), 2, "conflicting matchers specified"},
        {"-k alpha " + ShellQuoted(file), 2, "invalid option -- 'k'"},
        {"--alpha " + ShellQuoted(file), 2, "unrecognized option '--alpha'"},
        {"-m x alpha " + ShellQuoted(file), 2, "invalid max count"},
        {"-m -1 alpha " + ShellQuoted(file), 0, ""}, // no limit, as grep 3.8 reads it
        {"-n -a beta " + ShellQuoted(file), 0, ""},
        {"alpha /dev/null", 1, ""},
        {"-E '*alpha' " + ShellQuoted(file), 0, "warning: * at start of expression"},
        {"-E '(a\\1)' " + ShellQuoted(file), 2, "invalid back reference"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const TCommandResult result = RunShellCommand(program + c.Arguments + " 2>&1 >/dev/null");
        EXPECT_EQ(result.Status, c.Status);
        if (c.Message.empty())
            EXPECT_EQ(result.Out, "");
        else
            EXPECT_NE(result.Out.find(c.Message), std::string::npos) << result.Out;
    }
}

// Corners of the dialect, each on lines made for it, against grep: repetitions of anchors and
// at the start, back-references to open groups, case folding in classes and of the dotless i,
// classes as the C library draws them, bytes that are not UTF-8, many stars.
TEST_F(GrepAgainstGrep, DialectCorners) {
    TTempDir dir;
    const std::string file = dir.File("corners.txt");
    WriteFileBytes(file, "abc\nx*abc\nb\na\nba\nab\nx\nq\naa\nab a\n"
                         "y\nY\nerror: x\nWARN: y\n\xC4\xB1\nI\ni\n\xC4\xB0\n"
                         "\xE2\x82\xAC\n\xC2\xA9\n\xE2\x86\x92\n\xC2\xA0\n\xE2\x80\x83\n\t\n"
                         "x\xFFy\nA\xFF\xFF"
                         "B\n\xFF\n"
                         "aaab\n");
    const std::string stars(300, '*');
    const TGrepCase cases[] = {
        {"-E", "*abc"},        {"-E", "a|*b"},   {"-E", "(*a)"},        {"-E", "^*"},
        {"-E", "{1}a"},        {"-E", "^*a"},    {"-E", "a\\>?"},       {"-E", "x^*"},
        {"-E", "^{,2}"},       {"-E", "${2,}"},  {"-E", "^+a"},         {"-E", "a$?"},
        {"-E", "a**b"},        {"-E", "a+*b"},   {"-i", "[[:upper:]]"}, {"-i", "^[[:upper:]]\\+:"},
        {"-i", "[[:lower:]]"}, {"-i", "I"},      {"-i", "\xC4\xB1"},    {"-i -F", "i"},
        {"", "[[:punct:]]"},   {"-E", "\\s"},    {"", "[[:space:]]"},   {"-E", "x\xFFy"},
        {"-i -E", "a\xFF+b"},  {"-E", "^\xFF$"},
    };
    for (const TGrepCase& c : cases)
        ExpectAsGrep(c, file);
    const std::string manyStars = "a" + stars + "b";
    ExpectAsGrep({"-E", manyStars.c_str()}, file);
}

// Patterns that make a backtracking matcher run without end on some lines of a log, and
// patterns too large for one PCRE2 program, against grep.
TEST_F(GrepAgainstGrep, PathologicalAndLargePatterns) {
    const std::string log = SharedFixture("grep-log-24MiB.txt", [](const std::string& path) {
        WriteLogLikeFile(path, std::int64_t{24} << 20);
    });
    TTempDir dir;
    const std::string head = dir.File("head.txt");
    ASSERT_EQ(
        RunShellCommand("head -n 20000 " + ShellQuoted(log) + " > " + ShellQuoted(head)).Status, 0);
    const TGrepCase cases[] = {
        {"-E", "([^ ]+ )*[0-9]+$"}, {"", "^[^|]*$"},
        {"-E", "^(.+ )+id=3$"},     {"-E", "([[:alpha:]]+ ?)*id=12345$"},
        {"-c -E", "(\\w|\\W)+$"},   {"-E", "[^a]+*[.]"},
        {"-c -E", "^(\\w+\\s?)*$"}, {"-c -E", "^(a?){25}a{25}$"},
    };
    for (const TGrepCase& c : cases)
        ExpectAsGrep(c, head);

    // 3,000 plain texts, as -F lines and as one -E alternation of 5,000 words; 300 groups.
    std::string fixed;
    std::string sessions; // letters that fold with non-ASCII ones (s, i) under -i
    std::string alternation;
    for (int n = 0; n < 5000; ++n) {
        if (n < 3000) {
            fixed += (n ? "\n" : "") + std::string("#") + std::to_string(n * 37 + 11) + " ";
            sessions += (n ? "\n" : "") + std::string("#") + std::to_string(n * 3 + 1) + " SESSION";
        }
        alternation += (n ? "|" : "") + std::string("#") + std::to_string(n * 53 + 7) + " ";
    }
    const std::string nested = std::string(300, '(') + "GET" + std::string(300, ')');
    const TGrepCase large[] = {
        {"-F", fixed.c_str()},
        {"-F -i", sessions.c_str()},
        {"-c -E", alternation.c_str()},
        {"-E", nested.c_str()},
    };
    for (const TGrepCase& c : large)
        ExpectAsGrep(c, head);
}

// Several FILEs at once, among them an empty one, a missing one and a folder: the lines with
// their file's name, the counts and names of -c, -l, -L, the "--" between groups across files,
// the messages and the exit status, each as grep gives them. grep writes to files of its own.
TEST_F(GrepAgainstGrep, SeveralFiles) {
    TTempDir dir;
    WriteLogLikeFile(dir.File("app.log"), 200 << 10);
    std::string words;
    for (int n = 1; n <= 400; ++n)
        words += (n % 9 ? "plain line " : "timeout at line ") + std::to_string(n) + "\n";
    WriteFileBytes(dir.File("words.txt"), words);
    WriteFileBytes(dir.File("last.txt"), "timeout first\nsecond\nthird timeout"); // no last LF
    WriteFileBytes(dir.File("empty.txt"), "");
    fs::create_directory(dir.File("folder"));
    const std::string cd = "cd " + ShellQuoted(dir.Path()) + " && ";

    struct TFilesCase {
        const char* Options;
        const char* Pattern;
        const char* Files;
    };
    const char* const all = "app.log words.txt empty.txt missing.txt folder last.txt";
    const TFilesCase cases[] = {
        {"-F", "timeout", all},
        {"-h -F", "timeout", all},
        {"-H -E", "line [0-9]+7$", "words.txt"},
        {"-h -E", "line [0-9]+7$", "words.txt last.txt"},
        {"-c -F", "timeout", all},
        {"-c -h -F", "timeout", all},
        {"-l -F", "timeout", all},
        {"-L -F", "timeout", all},
        {"-L -F", "no such text", "words.txt empty.txt"},
        {"-o -i -E", "time[a-z]+", all},
        {"-C 1 -F", "timeout", "words.txt last.txt words.txt"},
        {"-A 0 -F", "timeout", "last.txt words.txt"},
        {"-o -B 2 -F", "timeout", "words.txt last.txt"},
        {"-v -C 2 -m 3 -F", "plain", "words.txt last.txt"},
        {"-v -c -F", "plain", all},
        {"-m 2 -w", "timeout", all},
        {"-q -F", "timeout", "missing.txt words.txt"},
        {"-q -F", "no such text", "words.txt missing.txt"},
        {"-s -F", "timeout", "missing.txt last.txt folder"},
        {"-s -c -F", "no such text", "missing.txt empty.txt"},
    };
    for (const TFilesCase& c : cases) {
        const std::string arguments =
            std::string(c.Options) + " -- " + ShellQuoted(c.Pattern) + " " + c.Files;
        SCOPED_TRACE("grep " + arguments);
        const TCommandResult ours =
            RunShellCommand(cd + Locale + ShellQuoted(QuilloryProgram()) + " grep " + arguments +
                            " 2>ours.err > ours.out; echo $?");
        const TCommandResult grep = RunShellCommand(cd + Locale + "grep -a -n " + arguments +
                                                    " 2>grep.err > grep.out; echo $?");
        EXPECT_EQ(ours.Out, grep.Out) << "exit status";
        const std::string ourLines = ReadFileBytes(dir.File("ours.out"));
        const std::string grepLines = ReadFileBytes(dir.File("grep.out"));
        EXPECT_TRUE(ourLines == grepLines) << FirstDifference(ourLines, grepLines);
        const TCommandResult grepMessages =
            RunShellCommand(cd + "sed 's/^grep: /quillory: /' grep.err");
        EXPECT_EQ(ReadFileBytes(dir.File("ours.err")), grepMessages.Out);
    }

    // A compressed file is read as its text; -h leaves out the names, which differ.
    ASSERT_EQ(RunShellCommand(cd + "gzip -k app.log").Status, 0);
    for (const char* options : {"-h -F", "-h -c -F", "-h -C 1 -F"}) {
        SCOPED_TRACE(options);
        const TCommandResult ours =
            RunShellCommand(cd + Locale + ShellQuoted(QuilloryProgram()) + " grep " + options +
                            " ' 13:2' app.log.gz words.txt > ours.out; echo $?");
        const TCommandResult grep =
            RunShellCommand(cd + Locale + "grep -a -n " + options +
                            " ' 13:2' app.log words.txt > grep.out; echo $?");
        EXPECT_EQ(ours.Out, grep.Out);
        const std::string ourLines = ReadFileBytes(dir.File("ours.out"));
        EXPECT_TRUE(ourLines == ReadFileBytes(dir.File("grep.out")))
            << FirstDifference(ourLines, ReadFileBytes(dir.File("grep.out")));
        EXPECT_FALSE(ourLines.empty());
    }
}

// A coloured log is searched and printed as the viewer shows it: what grep prints of the same
// log written without its escape sequences, line numbers and all, also where a sequence is cut
// by the end of a block of the search (1 MiB) or of the line reader (4 MiB); --raw-escapes
// gives what grep prints of the coloured bytes.
TEST_F(GrepAgainstGrep, ColouredLogAsItsTextShown) {
    TTempDir dir;
    const std::int64_t MiB = 1 << 20;
    const TColouredLog log = MakeColouredLog(40000, {MiB, 4 * MiB, 5 * MiB + 1});
    ASSERT_EQ(log.Coloured[static_cast<std::size_t>(4 * MiB) - 3], '\x1b');
    WriteFileBytes(dir.File("plain.log"), log.Plain);
    WriteFileBytes(dir.File("coloured.log"), log.Coloured);
    const std::string cd = "cd " + ShellQuoted(dir.Path()) + " && ";
    const TGrepCase cases[] = {
        {"-F", "WARN disk full"},            // across colours
        {"-E", ":[0-9]+:00 (ERROR|FATAL) "}, // a sequence inside the match
        {"-E", "^x+WARN disk full$"},        // the lines written across the cuts
        {"-c -F", "INFO request"},           // many lines
        {"-o -E", "(WARN|ERROR) [a-z]+"},    // the matches shown
        {"-v -c -F", "request"},             // line by line
        {"-C 1 -m 50 -F", "Service.handle"}, // context, line by line
        {"--level=error,fatal -c -E", "."},  // levels named in colour
        {"-i -w -E", "fatal request [0-9]*7"},
    };
    for (const TGrepCase& c : cases) {
        const std::string arguments = std::string(c.Options) + " -- " + ShellQuoted(c.Pattern);
        SCOPED_TRACE(arguments);
        const TCommandResult ours =
            RunShellCommand(cd + Locale + ShellQuoted(QuilloryProgram()) + " grep " + arguments +
                            " coloured.log > ours.out; echo $?");
        // grep has no --level: there the plain log through quillory grep is what it gives.
        const std::string other = std::string(c.Options).starts_with("--level")
                                      ? ShellQuoted(QuilloryProgram()) + " grep "
                                      : "grep -a -n ";
        const TCommandResult grep =
            RunShellCommand(cd + Locale + other + arguments + " plain.log > grep.out; echo $?");
        EXPECT_EQ(ours.Out, grep.Out) << "exit status";
        const std::string ourLines = ReadFileBytes(dir.File("ours.out"));
        const std::string grepLines = ReadFileBytes(dir.File("grep.out"));
        EXPECT_TRUE(ourLines == grepLines) << FirstDifference(ourLines, grepLines);
        EXPECT_NE(grepLines, "0\n");
        EXPECT_FALSE(grepLines.empty());
    }
    for (const char* options : {"--raw-escapes -F", "--raw-escapes -v -F"}) {
        SCOPED_TRACE(options);
        const TCommandResult ours =
            RunShellCommand(cd + Locale + ShellQuoted(QuilloryProgram()) + " grep " + options +
                            " 'WARN' coloured.log > ours.out; echo $?");
        const std::string grepOptions = std::string(options).substr(sizeof "--raw-escapes");
        const TCommandResult grep = RunShellCommand(cd + Locale + "grep -a -n " + grepOptions +
                                                    " 'WARN' coloured.log > grep.out; echo $?");
        EXPECT_EQ(ours.Out, grep.Out);
        const std::string ourLines = ReadFileBytes(dir.File("ours.out"));
        EXPECT_TRUE(ourLines == ReadFileBytes(dir.File("grep.out")))
            << FirstDifference(ourLines, ReadFileBytes(dir.File("grep.out")));
        EXPECT_NE(ourLines.find('\x1b'), std::string::npos);
    }
}
