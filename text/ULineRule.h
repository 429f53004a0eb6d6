#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The line rule: a line ends at CR, at LF or at CR LF, without its terminator; LF CR is two
/// terminators; a terminator at the very end adds no empty line; empty text has no lines.
/// Calls visit(std::string_view line) for each line, in order.
template <typename TVisit>
void ForEachLine(std::string_view text, TVisit&& visit) {
    std::size_t start = 0;
    const std::size_t size = text.size();
    while (start < size) {
        std::size_t end = start;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        visit(text.substr(start, end - start));
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

/// The lines of text by the line rule, as copies.
inline std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}
