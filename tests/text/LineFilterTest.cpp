// A file's filter rules line by line: Show and Hide rules against GNU grep's answers on real
// files, levels hidden with the lines that belong to them, rules switched off.
#include "text/ULineFilter.h"

#include "tests/support/UTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TLines = std::set<std::int64_t>;

// The 1-based numbers of the lines that pass the rules, the file read line by line (LF ends).
TLines Passing(const std::string& path, const TFilterRules& rules) {
    TLineFilter filter(rules);
    std::istringstream text(ReadFileBytes(path));
    TLines lines;
    std::string line;
    for (std::int64_t number = 1; std::getline(text, line); ++number)
        if (filter.Passes(line))
            lines.insert(number);
    return lines;
}

// The lines GNU grep finds for one pattern, by its -n output written to a file.
TLines GrepLines(const std::string& path, const TSearchRequest& pattern, const TTempDir& dir) {
    const std::string out = dir.File("grep.out");
    const std::string options = std::string(pattern.Syntax == TPatternSyntax::Fixed ? "-F" : "-E") +
                                (pattern.IgnoreCase ? " -i" : "");
    RunShellCommand("LC_ALL=C.UTF-8 grep -a -n " + options + " -e " + ShellQuoted(pattern.Pattern) +
                    " " + ShellQuoted(path) + " | cut -d: -f1 > " + ShellQuoted(out));
    TLines lines;
    std::istringstream numbers(ReadFileBytes(out));
    for (std::int64_t number; numbers >> number;)
        lines.insert(number);
    return lines;
}

TLines AllLines(const std::string& path) {
    const std::string text = ReadFileBytes(path);
    TLines lines;
    const auto count = std::count(text.begin(), text.end(), '\n');
    for (std::int64_t n = 1; n <= count; ++n)
        lines.insert(n);
    return lines;
}

// What the rules leave by grep's answers: the lines of any Show rule (all without one), less
// the lines of any Hide rule.
TLines GrepPassing(const std::string& path, const TFilterRules& rules, const TTempDir& dir) {
    TLines shown;
    bool anyShow = false;
    TLines hidden;
    for (const TFilterRule& rule : rules.Rules) {
        if (!rule.Enabled)
            continue;
        const TLines found = GrepLines(path, rule.Pattern, dir);
        if (rule.Kind == TFilterKind::Show) {
            anyShow = true;
            shown.insert(found.begin(), found.end());
        } else {
            hidden.insert(found.begin(), found.end());
        }
    }
    if (!anyShow)
        shown = AllLines(path);
    TLines passing;
    std::set_difference(shown.begin(), shown.end(), hidden.begin(), hidden.end(),
                        std::inserter(passing, passing.end()));
    return passing;
}

TFilterRule Rule(TFilterKind kind, std::string pattern,
                 TPatternSyntax syntax = TPatternSyntax::Fixed, bool ignoreCase = false,
                 bool enabled = true) {
    return {{std::move(pattern), syntax, ignoreCase}, kind, enabled};
}

TEST(LineFilter, RuleSetsLeaveTheLinesGrepFinds) {
    const TTempDir dir;
    std::vector<std::string> files = {dir.File("app.log")};
    {
        std::string log;
        for (int n = 1; n <= 3000; ++n)
            log += "2026-12-15 13:" + std::to_string(n % 60) + " " +
                   (n % 7 == 0 ? "ERROR" : n % 5 == 0 ? "WARN" : n % 3 == 0 ? "DEBUG" : "INFO") +
                   " request id=" + std::to_string(n % 97) + (n % 11 == 0 ? " heartbeat" : "") +
                   "\n";
        WriteFileBytes(files[0], log);
    }
    if (std::filesystem::exists("/var/lib/dpkg/status"))
        files.push_back("/var/lib/dpkg/status");
    const struct {
        const char* Name;
        std::vector<TFilterRule> Rules;
    } cases[] = {
        {"one Show rule", {Rule(TFilterKind::Show, "ERROR")}},
        {"three Show rules", {Rule(TFilterKind::Show, "ERROR"), Rule(TFilterKind::Show, "WARN"),
                              Rule(TFilterKind::Show, "Package: lib")}},
        {"one Hide rule", {Rule(TFilterKind::Hide, "heartbeat")}},
        {"Show and Hide", {Rule(TFilterKind::Show, "id=1", TPatternSyntax::Extended),
                           Rule(TFilterKind::Hide, "DEBUG|Priority", TPatternSyntax::Extended)}},
        {"case-blind", {Rule(TFilterKind::Show, "error", TPatternSyntax::Fixed, true)}},
        {"an anchored expression", {Rule(TFilterKind::Show, "^(Package|Version): ", TPatternSyntax::Extended),
                                    Rule(TFilterKind::Hide, "[0-9]$", TPatternSyntax::Extended)}},
        {"a rule switched off", {Rule(TFilterKind::Show, "ERROR"),
                                 Rule(TFilterKind::Hide, "id=", TPatternSyntax::Fixed, false, false)}},
        {"no rule that counts", {Rule(TFilterKind::Hide, "INFO", TPatternSyntax::Fixed, false, false)}},
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            TFilterRules rules;
            rules.Rules = c.Rules;
            const TLines expected = GrepPassing(file, rules, dir);
            EXPECT_EQ(Passing(file, rules), expected);
        }
    }
}

// Hiding a level hides its lines and the lines without a level under them (a stack trace),
// until a line names another level.
TEST(LineFilter, AHiddenLevelTakesItsContinuationLinesWithIt) {
    const TTempDir dir;
    const std::string path = dir.File("trace.log");
    WriteFileBytes(path,
                   "10:00 INFO start\n"               // 1
                   "10:01 DEBUG state dump\n"         // 2
                   "  key=value\n"                    // 3
                   "  key2=value\n"                   // 4
                   "10:02 ERROR failed\n"             // 5
                   "java.lang.IllegalStateException\n" // 6
                   "    at App.main(App.java:3)\n"    // 7
                   "10:03 DEBUG tick\n"               // 8
                   "10:04 INFO done\n");              // 9
    TFilterRules rules;
    rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Debug)] = true;
    EXPECT_EQ(Passing(path, rules), (TLines{1, 5, 6, 7, 9}));
    rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Error)] = true;
    EXPECT_EQ(Passing(path, rules), (TLines{1, 9}));
    // With a Show rule too: a continuation line passes by its own text.
    rules.HiddenLevels = {};
    rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Info)] = true;
    rules.Rules = {Rule(TFilterKind::Show, "at ")};
    EXPECT_EQ(Passing(path, rules), (TLines{7}));
}

} // namespace
