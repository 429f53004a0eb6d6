#pragma once

#include "app/UOutputBuffer.h"
#include "text/UTextSearch.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// Writes the lines grep -n prints, in its format: a selected line as "NUMBER:TEXT", a line of
/// context as "NUMBER-TEXT", "--" between groups of lines that are not next to each other
/// (when context was asked for, even of 0 lines), and with -o each non-empty match of a line
/// in place of the line, "NUMBER:MATCH" or "NUMBER-MATCH" (a line without one is not
/// printed, but counts for the groups). With a file's name (StartFile), each line begins with
/// it: "FILE:NUMBER:TEXT", "FILE-NUMBER-TEXT"; the first group of a file is one of its own,
/// after a "--" when another file's lines came before. Line numbers are 1-based, texts UTF-8
/// without their line end. Lines come in file order. Raises EOutputError when the output
/// cannot be written.
class TGrepPrinter {
public:
    /// groups: "--" between groups (context was asked for). onlyMatching: -o, the matches of
    /// patterns (kept alive by the caller; null: no pattern, nothing to print) in each line.
    TGrepPrinter(TOutputBuffer& output, bool groups, bool onlyMatching,
                 const TSearchPattern* patterns);
    ~TGrepPrinter();

    /// The lines from now on are those of another file, from its line 1: printed after
    /// fileName (empty: without a name).
    void StartFile(std::string_view fileName);

    // Inlined whole into the caller: the plain search prints millions of lines through them.
    [[gnu::always_inline]] void Selected(std::int64_t line, std::string_view text) {
        PrintLine(line, ':', text);
    }
    /// With -o, a line of context holds matches when it is there by -v, -m or --level.
    void Context(std::int64_t line, std::string_view text) { PrintLine(line, '-', text); }
    /// A selected line given as its number only, its text read by the caller piece by piece
    /// with Piece (a line too long to hold); ended by EndLine.
    void BeginSelected(std::int64_t line) { Begin(line, ':'); }
    void Piece(std::string_view text) { FOutput.Append(text.data(), text.size()); }
    void EndLine() { FOutput.Append("\n", 1); }

private:
    // "--" when the line is not next to the last one printed, in a run with context.
    void Separate(std::int64_t line) {
        if (FGroups && (FLastLine > 0 ? line > FLastLine + 1 : FEarlierFileLines))
            FOutput.Append("--\n", 3);
        FLastLine = line;
    }
    [[gnu::always_inline]] void Begin(std::int64_t line, char mark) {
        Separate(line);
        if (!FFileName.empty()) {
            FOutput.Append(FFileName.data(), FFileName.size());
            FOutput.Append(&mark, 1);
        }
        char number[24];
        const auto [end, error] = std::to_chars(number, number + sizeof number - 1, line);
        (void)error;
        *end = mark;
        FOutput.Append(number, static_cast<std::size_t>(end + 1 - number));
    }
    [[gnu::always_inline]] void PrintLine(std::int64_t line, char mark, std::string_view text) {
        if (FOnlyMatching) {
            PrintMatches(line, mark, text);
            return;
        }
        Begin(line, mark);
        FOutput.Append(text.data(), text.size());
        FOutput.Append("\n", 1);
    }
    void PrintMatches(std::int64_t line, char mark, std::string_view text);

    TOutputBuffer& FOutput;
    const bool FGroups;
    const bool FOnlyMatching;
    std::unique_ptr<TPatternMatcher> FMatches; ///< for -o; null otherwise
    std::int64_t FLastLine = 0;                ///< the last line printed (or passed over by -o)
    bool FEarlierFileLines = false;            ///< lines of a file before this one were printed
    std::string FFileName;                     ///< printed before each line; empty: none
};
