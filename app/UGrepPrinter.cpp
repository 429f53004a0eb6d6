#include "app/UGrepPrinter.h"

TGrepPrinter::TGrepPrinter(TOutputBuffer& output, bool groups, bool onlyMatching,
                           const TSearchPattern* patterns)
    : FOutput(output), FGroups(groups), FOnlyMatching(onlyMatching) {
    if (onlyMatching && patterns)
        FMatches = std::make_unique<TPatternMatcher>(*patterns);
}

TGrepPrinter::~TGrepPrinter() = default;

void TGrepPrinter::StartFile(std::string_view fileName) {
    FEarlierFileLines = FEarlierFileLines || FLastLine > 0;
    FLastLine = 0;
    FFileName = fileName;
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
