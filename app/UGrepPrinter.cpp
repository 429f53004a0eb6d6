#include "app/UGrepPrinter.h"

#include <charconv>

TGrepPrinter::TGrepPrinter(TOutputBuffer& output, bool groups, bool onlyMatching,
                           const TSearchPattern* patterns)
    : FOutput(output), FGroups(groups), FOnlyMatching(onlyMatching) {
    if (onlyMatching && patterns)
        FMatches = std::make_unique<TPatternMatcher>(*patterns);
}

TGrepPrinter::~TGrepPrinter() = default;

void TGrepPrinter::Separate(std::int64_t line) {
    if (FGroups && FLastLine > 0 && line > FLastLine + 1)
        FOutput.Append("--\n", 3);
    FLastLine = line;
}

void TGrepPrinter::Begin(std::int64_t line, char mark) {
    Separate(line);
    char number[24];
    const auto [end, error] = std::to_chars(number, number + sizeof number - 1, line);
    (void)error;
    *end = mark;
    FOutput.Append(number, static_cast<std::size_t>(end + 1 - number));
}

void TGrepPrinter::Selected(std::int64_t line, std::string_view text) {
    PrintLine(line, ':', text);
}

void TGrepPrinter::BeginSelected(std::int64_t line) {
    Begin(line, ':');
}

void TGrepPrinter::Context(std::int64_t line, std::string_view text) {
    // With -o, a line of context holds matches when it is there by -v, -m or --level.
    PrintLine(line, '-', text);
}

void TGrepPrinter::PrintLine(std::int64_t line, char mark, std::string_view text) {
    if (FOnlyMatching) {
        PrintMatches(line, mark, text);
        return;
    }
    Begin(line, mark);
    FOutput.Append(text.data(), text.size());
    FOutput.Append("\n", 1);
}

void TGrepPrinter::PrintMatches(std::int64_t line, char mark, std::string_view text) {
    std::size_t from = 0;
    while (FMatches && from <= text.size()) {
        const std::optional<TLineMatch> match = FMatches->FindLongestInLine(text, from);
        if (!match)
            break;
        if (match->Length == 0) {
            // An empty match is not printed; the next try starts at the next character.
            from = match->Start + 1;
            while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
                ++from;
            continue;
        }
        Begin(line, mark);
        FOutput.Append(text.data() + match->Start, match->Length);
        FOutput.Append("\n", 1);
        from = match->Start + match->Length;
    }
    // A line without a match to print still joins the groups as a printed one would.
    if (FLastLine < line)
        Separate(line);
}
