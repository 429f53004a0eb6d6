/*
 * Keeps the marked lines in one sorted vector without duplicates, which lets lookup, toggling and
 * stepping use binary search. Toggle and SetLines preserve that order, and Clear goes through
 * SetLines.
 */
#include "doc/UDocumentMarks.h"

#include <algorithm>

TDocumentMarks::TDocumentMarks(QObject* parent) : QObject(parent) {}

bool TDocumentMarks::Contains(std::int64_t line) const {
    return std::binary_search(FLines.begin(), FLines.end(), line);
}

bool TDocumentMarks::Toggle(std::int64_t line) {
    if (line < 1)
        return false;
    const auto at = std::lower_bound(FLines.begin(), FLines.end(), line);
    const bool marked = at == FLines.end() || *at != line;
    if (marked)
        FLines.insert(at, line);
    else
        FLines.erase(at);
    emit Changed();
    return marked;
}

void TDocumentMarks::SetLines(std::vector<std::int64_t> lines) {
    std::erase_if(lines, [](std::int64_t line) { return line < 1; });
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // Compared after sorting and dropping duplicates, so the same marks given in another order
    // emit nothing.
    if (lines == FLines)
        return;
    FLines = std::move(lines);
    emit Changed();
}

void TDocumentMarks::Clear() {
    SetLines({});
}

TDocumentMarks::TStep TDocumentMarks::Step(std::int64_t from, bool forward,
                                           const std::function<bool(std::int64_t)>& shown) const {
    auto isShown = [&shown](std::int64_t line) { return !shown || shown(line); };
    if (forward) {
        // With marks 10, 20, 30 and from 20, this points at 30. If shown rejects 30, the wrapped
        // search tries 10 and then 20 itself, so a lone mark can be reached again.
        const auto after = std::upper_bound(FLines.begin(), FLines.end(), from);
        if (const auto it = std::find_if(after, FLines.end(), isShown); it != FLines.end())
            return {*it, false};
        if (const auto it = std::find_if(FLines.begin(), after, isShown); it != after)
            return {*it, true};
        return {};
    }
    // A reverse iterator yields the element before its base: from 20 it starts at 10, and the
    // wrapped search tries 30, then 20.
    const auto before =
        std::make_reverse_iterator(std::lower_bound(FLines.begin(), FLines.end(), from));
    if (const auto it = std::find_if(before, FLines.rend(), isShown); it != FLines.rend())
        return {*it, false};
    if (const auto it = std::find_if(FLines.rbegin(), before, isShown); it != before)
        return {*it, true};
    return {};
}
