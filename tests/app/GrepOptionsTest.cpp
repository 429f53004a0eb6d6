// quillory grep's filtering options against GNU grep -n on the same files (dpkg's status file,
// a generated log with levels and stack traces, a small file of edge cases in LF and CR LF),
// comparing stdout, the exit status and grep's messages; and --level, Quillory's own,
// against the levels the files were written with.
#include "tests/support/UTestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// grep reads patterns and text in a UTF-8 locale, as the search does.
const std::string Locale = "LC_ALL=C.UTF-8 ";

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

TRun RunIn(const std::string& dir, const std::string& command) {
    const std::string errFile = dir + "/.stderr";
    TRun run;
    const TCommandResult result =
        RunShellCommand("cd " + ShellQuoted(dir) + " && " + command + " 2>" + ShellQuoted(errFile));
    run.Status = result.Status;
    run.Out = result.Out;
    run.Err = ReadFileBytes(errFile);
    return run;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// One run of both: Args are the options and patterns as a shell reads them; the FILE is
// appended unless File names another one.
struct TOptionCase {
    const char* Args;
    const char* File = nullptr;
};

// Ours in oursDir and grep in grepDir, each given the same FILE name: the same stdout, the
// same status, and the first line of stderr in grep's words after our program's name (the
// usage that follows a usage error is ours).
void ExpectAsGrep(const TOptionCase& c, const std::string& oursDir, const std::string& grepDir,
                  const std::string& file) {
    const std::string operand = c.File ? std::string(c.File) : ShellQuoted(file);
    SCOPED_TRACE(std::string("grep ") + c.Args + " " + operand + " (in " + oursDir + ")");
    const TRun ours =
        RunIn(oursDir, Locale + ShellQuoted(QuilloryProgram()) + " grep " + c.Args + " " + operand);
    const TRun grep = RunIn(grepDir, Locale + "grep -a -n " + c.Args + " " + operand);
    EXPECT_EQ(ours.Status, grep.Status);
    EXPECT_TRUE(ours.Out == grep.Out) << FirstDifference(ours.Out, grep.Out);
    std::string grepMessage = FirstLine(grep.Err);
    if (grepMessage.starts_with("grep: "))
        grepMessage = "quillory: " + grepMessage.substr(6);
    EXPECT_EQ(FirstLine(ours.Err), grepMessage);
}

// Pattern files both are given with -f, in the folder each runs in.
void WritePatternFiles(const std::string& dir) {
    WriteFileBytes(dir + "/two.pat", "timeout\nPriority: optional\n");
    WriteFileBytes(dir + "/empty-line.pat", "zzzz\n\nyyyy\n");
    WriteFileBytes(dir + "/none.pat", "");
    WriteFileBytes(dir + "/words.pat", "at\nalpha\nlib\n");
    // Enough plain texts for the multi-string search to pick the lines the words are tried in
    // (with -i only when no letter folds beyond ASCII: no k, s, i).
    WriteFileBytes(dir + "/many.pat",
                   "at\nlib\nalpha\nGET\ntimeout\nrequired\nmiss\nPackage\nbash\n200\n");
    WriteFileBytes(dir + "/many-fold.pat",
                   "AT\nalpha\nget\nbeta\n200\nmoon\nfoo\nwarn\ncache\nnamed\n");
    WriteFileBytes(dir + "/lines.pat",
                   "Priority: optional\nPriority: required\nSection: libs\nEssential: yes\n"
                   "Section: admin\nStatus: install ok installed\nSection: net\nx\na\n");
}

// Options on any text, each against grep: inverted and several patterns, words and whole
// lines with each syntax and case, only the matches, file names, quiet, context and the max
// count with them, and the long forms.
const TOptionCase Cases[] = {
    {"-v a"},
    {"-v -c session"},
    {"-c -v -m 5 a"},
    {"-e timeout -e 'cache miss'"},
    {"-e Package -e '' -m 3"},
    {"-f two.pat"},
    {"-f empty-line.pat -c"},
    {"-f none.pat"},
    {"-v -f none.pat -c"},
    {"-f words.pat -e beta -w"},
    {"-w -F -f many.pat"},
    {"-w -f many.pat -c"},
    {"-o -w -F -f many.pat"},
    {"-w -i -F -f many-fold.pat"},
    {"-x -F -f lines.pat"},
    {"-x -i -f lines.pat -c"},
    {"-w -F at"},
    {"-w -F -e lib -e libc6"},
    {"-w -E 'lib[a-z]+'"},
    {"-w -i ERROR"},
    {"-w 'ab*'"},
    {"-w -E '[0-9]+'"},
    {"-x -F ''"},
    {"-x -E '[A-Z][a-z]+: .*'"},
    {"-x -i -F 'PRIORITY: OPTIONAL'"},
    {"-x 'Status: install ok installed'"},
    {"-x -w -E 'alpha|[a-z ]+'"},
    {"-o -E '[0-9]+(\\.[0-9]+)*'"},
    {"-o -i 'warn\\|error\\|miss'"},
    {"-o -E 'ab|abc|a[a-z]'"},
    {"-ow -E '[a-z]+[0-9]'"},
    {"-o -w -E 'at|atx|o'"},
    {"-o -x -E '[a-z ]+'"},
    {"-o -v a"},
    {"-o -c -E '[0-9]'"},
    {"-o ''"},
    {"-l Package"},
    {"-L Package"},
    {"-l zzzz"},
    {"-L zzzz"},
    {"-c -l a"},
    {"-c -L a"},
    {"-l -L a"},
    {"-L -l a"},
    {"-q a"},
    {"-q zzzz"},
    {"-c -q a"},
    {"-l -q a"},
    {"-A 2 -m 3 Depends"},
    {"-B 3 -m 2 -e Depends -e timeout"},
    {"-C 1 -e timeout -e Essential"},
    {"-2 -v a"},
    {"-12 zzzz"},
    {"-1 -3 Conffiles"},
    {"-A1 -B0 -C3 -e Version -e timeout"},
    {"-m 2 -v -A 3 a"},
    {"-m 1 -A 5 -e Package -e session"},
    {"-A 0 -e Essential -e 'cache miss'"},
    {"-B 2 -c a"},
    {"-o -C 1 -E 'ab+|[0-9]{4}'"},
    {"-o -A 1 -v a"},
    {"-l -C 2 a"},
    {"--invert-match --count a"},
    {"--regexp=Package --regexp=Version --max-count=4"},
    {"--word-regexp --ignore-case --fixed-strings at"},
    {"--line-regexp --basic-regexp ''"},
    {"--only-matching --extended-regexp 'x{1,}|[0-9]{3}'"},
    {"--files-with-matches a"},
    {"--files-without-match zzzz"},
    {"--after-context=1 --before-context 2 -e Status -e miss"},
    {"--context=1 -e Status -e miss"},
    {"--quiet Status"},
    {"--silent zzzz"},
    {"--no-messages -c a"},
    {"--file=two.pat --count"},
    {"--inv --cou a"},
};

// What grep refuses and says, and what it does without reading: on the small file.
const TOptionCase Refusals[] = {
    {"-A x a"},
    {"-C -1 a"},
    {"--context=1x a"},
    {"-m x a"},
    {"-m -1 a"},
    {"--foo a"},
    {"-k a"},
    {"--count=3 a"},
    {"--regexp", ""},
    {"a -e"},
    {"-f missing.pat a"},
    {"-s -f missing.pat a"},
    {"a", "missing.txt"},
    {"-s a", "missing.txt"},
    {"-q a", "missing.txt"},
    {"-L a", "missing.txt"},
    {"a", "."},
    {"-s -c a", "."},
    {"-f /dev/null -c"},
    {"-L -f /dev/null"},
    {"-m 0 -c a"},
    {"-L -m 0 a"},
    {"-F -E a"},
    {"-c a", "/dev/null"},
    {"-L a", "/dev/null"},
};

// A log with levels in their usual spellings and stack traces under some ERROR and DEBUG
// lines, the same on every run; levels[k] is the level line k + 1 belongs to (its own, or
// that of the line above for a line of a trace).
std::vector<std::string> WriteLevelLog(const std::string& path, int entries) {
    struct TSpelling {
        const char* Text;
        const char* Level;
    };
    static const TSpelling Spellings[] = {
        {"INFO", "INFO"},         {"[info]", "INFO"},  {"ERROR", "ERROR"}, {"level=error", "ERROR"},
        {"WARN", "WARN"},         {"WARNING", "WARN"}, {"<warn>", "WARN"}, {"DEBUG", "DEBUG"},
        {"level=debug", "DEBUG"}, {"TRACE", "TRACE"},
    };
    static const char* const Words[] = {"request", "served", "user",    "session", "timeout",
                                        "cache",   "miss",   "GET",     "/api/v1", "status",
                                        "200",     "bytes",  "latency", "at",      "alpha"};
    std::vector<std::string> levels;
    std::string text;
    std::uint32_t seed = 4242;
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int n = 1; n <= entries; ++n) {
        const TSpelling& spelling = Spellings[next(10)];
        std::string line = "2026-12-15 13:" + std::to_string(10 + n % 50) + ":00." +
                           std::to_string(100 + n % 900) + " " + spelling.Text + " #" +
                           std::to_string(n);
        for (std::uint32_t w = 0, count = 3 + next(8); w < count; ++w)
            line += std::string(" ") + Words[next(15)];
        text += line + "\n";
        levels.emplace_back(spelling.Level);
        const std::string level = spelling.Level;
        if ((level == "ERROR" || level == "DEBUG") && next(3) == 0) {
            text += "java.lang.IllegalStateException: request " + std::to_string(n) + " timeout\n";
            levels.push_back(level);
            for (std::uint32_t f = 0, frames = 1 + next(4); f < frames; ++f) {
                text +=
                    "\tat org.example.Handler.serve(Handler.java:" + std::to_string(10 + f) + ")\n";
                levels.push_back(level);
            }
            if (next(2) == 0) {
                text += "\n"; // an empty line, part of the trace too
                levels.push_back(level);
            }
        }
    }
    WriteFileBytes(path, text);
    return levels;
}

// The lines of the text as grep -n prints them, those whose 1-based number is in lines.
std::string NumberedLines(const std::string& text, const std::set<std::int64_t>& lines) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    for (std::int64_t n = 1; std::getline(in, line); ++n)
        if (lines.count(n))
            out += std::to_string(n) + ":" + line + "\n";
    return out;
}

// The line numbers grep -n printed.
std::set<std::int64_t> NumbersOf(const std::string& grepOutput) {
    std::set<std::int64_t> numbers;
    std::istringstream in(grepOutput);
    std::string line;
    while (std::getline(in, line))
        numbers.insert(std::stoll(line.substr(0, line.find(':'))));
    return numbers;
}

class GrepOptions : public testing::Test {
protected:
    void SetUp() override {
        if (QuilloryProgram().empty() || !fs::exists(QuilloryProgram()))
            GTEST_SKIP() << "QUILLORY_BUILD_DIR does not hold the program";
        WritePatternFiles(FDir.Path());
    }
    TTempDir FDir;
};

} // namespace

TEST_F(GrepOptions, DpkgStatusAsGrep) {
    const std::string status = "/var/lib/dpkg/status";
    ASSERT_TRUE(fs::exists(status));
    for (const TOptionCase& c : Cases)
        ExpectAsGrep(c, FDir.Path(), FDir.Path(), status);
}

TEST_F(GrepOptions, LogWithLevelsAndStackTracesAsGrep) {
    const std::string log = FDir.File("levels.log");
    WriteLevelLog(log, 20000);
    for (const TOptionCase& c : Cases)
        ExpectAsGrep(c, FDir.Path(), FDir.Path(), log);
}

// Empty lines, a first line that is empty, no line end after the last line, text that is not
// ASCII, words next to "_" and "-"; in LF and, read by us, in CR LF (grep reads the LF twin:
// the lines are the same).
TEST_F(GrepOptions, EdgeCasesAsGrepInLfAndCrLf) {
    const std::string text = "\nalpha beta\n\nbeta_gamma alpha\n  \nx\nAlpha-Beta\na\n"
                             "r\xC3\xA9sum\xC3\xA9 caf\xC3\xA9 at\n\nab abc abcd\nat last";
    const std::string lf = FDir.File("lf");
    const std::string crlf = FDir.File("crlf");
    fs::create_directory(lf);
    fs::create_directory(crlf);
    WritePatternFiles(lf);
    WritePatternFiles(crlf);
    WriteFileBytes(lf + "/edge.txt", text);
    std::string crlfText;
    for (const char c : text)
        crlfText += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFileBytes(crlf + "/edge.txt", crlfText);
    const TOptionCase edgeCases[] = {
        {"-x ''"},
        {"-w ''"},
        {"-v ''"},
        {"-c ''"},
        {"-o -e '' -e alpha"},
        {"-w -o -E 'a[a-z]*'"},
        {"-x -F a"},
        {"-ix alpha-beta"},
        {"-w beta"},
        {"-w -i -F ALPHA"},
        {"-w caf\xC3\xA9"},
        {"-o -w -i 'R\xC3\x89SUM\xC3\x89'"},
        {"-C 1 '^$'"},
        {"-v -A 1 a"},
        {"-o -E 'ab|abc|abcd'"},
        {"-x -E 'at last|a'"},
        {"-L -x zzz"},
        {"-c -w -v at"},
    };
    for (const TOptionCase& c : edgeCases) {
        ExpectAsGrep(c, lf, lf, "edge.txt");
        ExpectAsGrep(c, crlf, lf, "edge.txt");
    }
    for (const TOptionCase& c : Cases)
        ExpectAsGrep(c, lf, lf, "edge.txt");
    for (const TOptionCase& c : Refusals)
        ExpectAsGrep(c, lf, lf, "edge.txt");
}

// --level on a small log whose lines say plainly what they expect: a line without a level
// goes with the one above it (a trace under its ERROR, the note under a WARN), lines before the
// first level pass, and patterns and -v narrow what the levels leave.
TEST_F(GrepOptions, LevelKeepsTheLinesOfItsLevelsAndTheirContinuations) {
    const std::string log = FDir.File("small.log");
    WriteFileBytes(log, "header before any level\n"                  // 1: no level yet
                        "2026-01-01 10:00:00 INFO started\n"         // 2
                        "2026-01-01 10:00:01 ERROR open failed\n"    // 3
                        "java.io.IOException: no such file\n"        // 4: ERROR's
                        "\tat Main.open(Main.java:10)\n"             // 5: ERROR's
                        "2026-01-01 10:00:02 [debug] tick\n"         // 6
                        "\tdetail of the tick\n"                     // 7: DEBUG's
                        "2026-01-01 10:00:03 level=warn disk slow\n" // 8
                        "note under the warning\n"                   // 9: WARN's
                        "2026-01-01 10:00:04 <Warning> retry\n"      // 10
                        "2026-01-01 10:00:05 INFO error count 0\n"   // 11: INFO, not ERROR
                        "2026-01-01 10:00:06 FATAL gave up");        // 12, no line end
    struct TCase {
        std::string Args;
        int Status;
        std::string Out;
    };
    const TCase cases[] = {
        {"--level=ERROR,WARN", 0,
         "1:header before any level\n"
         "3:2026-01-01 10:00:01 ERROR open failed\n"
         "4:java.io.IOException: no such file\n"
         "5:\tat Main.open(Main.java:10)\n"
         "8:2026-01-01 10:00:03 level=warn disk slow\n"
         "9:note under the warning\n"
         "10:2026-01-01 10:00:04 <Warning> retry\n"},
        {"--level=warning,err -e Main -e retry", 0,
         "5:\tat Main.open(Main.java:10)\n"
         "10:2026-01-01 10:00:04 <Warning> retry\n"},
        {"--level=DEBUG,FATAL -v tick", 0,
         "1:header before any level\n"
         "12:2026-01-01 10:00:06 FATAL gave up\n"},
        {"--level=INFO -c", 0, "3\n"},
        {"--level=INFO -i ERROR", 0, "11:2026-01-01 10:00:05 INFO error count 0\n"},
        {"--level=TRACE zzzz", 1, ""},
        {"--level=ERROR -A 1 -m 1 open", 0,
         "3:2026-01-01 10:00:01 ERROR open failed\n"
         "4-java.io.IOException: no such file\n"},
        {"--level=WARN -o -E 'w[a-z]+'", 0, "8:warn\n9:warning\n"},
        {"--level=ERROR -l file", 0, log + "\n"},
        {"--level=NOTICE -L at", 1, log + "\n"},
        {"--level=BOGUS", 2, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args);
        const TRun run = RunIn(FDir.Path(), Locale + ShellQuoted(QuilloryProgram()) + " grep " +
                                                c.Args + " " + ShellQuoted(log));
        EXPECT_EQ(run.Status, c.Status) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
        if (c.Status == 2)
            EXPECT_EQ(FirstLine(run.Err),
                      "quillory: invalid level 'BOGUS': --level takes FATAL, ERROR, WARN, NOTICE, "
                      "INFO, DEBUG, TRACE");
    }
}

// --level on the generated log against the levels it was written with, alone and with
// patterns (the lines of those levels that grep -n selects with the same patterns).
TEST_F(GrepOptions, LevelOnAGeneratedLogKeepsTheLinesWrittenAtItsLevels) {
    const std::string log = FDir.File("levels.log");
    const std::vector<std::string> levels = WriteLevelLog(log, 20000);
    const std::string text = ReadFileBytes(log);
    auto linesOf = [&](std::set<std::string> wanted) {
        std::set<std::int64_t> lines;
        for (std::size_t k = 0; k < levels.size(); ++k)
            if (wanted.count(levels[k]))
                lines.insert(static_cast<std::int64_t>(k) + 1);
        return lines;
    };
    struct TCase {
        const char* Levels;
        std::set<std::string> Wanted;
        const char* Grep; ///< grep's options and patterns; empty: no pattern
    };
    const TCase cases[] = {
        {"ERROR,WARN", {"ERROR", "WARN"}, ""},
        {"DEBUG", {"DEBUG"}, ""},
        {"error,trace", {"ERROR", "TRACE"}, "-e timeout -e IllegalState"},
        {"WARN,DEBUG,INFO", {"WARN", "DEBUG", "INFO"}, "-v -w at"},
        {"ERROR", {"ERROR"}, "-x ''"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Levels) + " " + c.Grep);
        std::set<std::int64_t> expected = linesOf(c.Wanted);
        if (*c.Grep) {
            const TRun grep =
                RunIn(FDir.Path(), Locale + "grep -a -n " + c.Grep + " " + ShellQuoted(log));
            const std::set<std::int64_t> matched = NumbersOf(grep.Out);
            std::set<std::int64_t> both;
            for (const std::int64_t line : expected)
                if (matched.count(line))
                    both.insert(line);
            expected = both;
        }
        ASSERT_FALSE(expected.empty());
        const TRun ours = RunIn(FDir.Path(), Locale + ShellQuoted(QuilloryProgram()) +
                                                 " grep --level=" + c.Levels + " " + c.Grep + " " +
                                                 ShellQuoted(log));
        EXPECT_EQ(ours.Status, 0) << ours.Err;
        const std::string want = NumberedLines(text, expected);
        EXPECT_TRUE(ours.Out == want) << FirstDifference(ours.Out, want);
    }
}
