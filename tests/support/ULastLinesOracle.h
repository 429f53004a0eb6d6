#pragma once

#include "text/ULineRule.h"

#include <string>
#include <vector>

/// The forward reading of the tail rule: split the whole text by the line rule, then keep the
/// last count lines, each followed by CR LF (the text unchanged when it has no more lines or
/// count is 0 or below). The backward scan of LastLines must agree with it on every text.
inline std::string LastLinesBySplittingForward(const std::string& text, int count) {
    const std::vector<std::string> lines = SplitLines(text);
    if (count <= 0 || static_cast<std::size_t>(count) >= lines.size())
        return text;
    std::string result;
    for (std::size_t i = lines.size() - static_cast<std::size_t>(count); i < lines.size(); ++i)
        result += lines[i] + "\r\n";
    return result;
}
