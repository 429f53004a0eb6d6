#include "text/UFindMatch.h"

#include <algorithm>

namespace {

// Calls visit(hit) for every match of every matching line (of the lines in the set, when
// one is given), in file order, until visit returns false.
template <typename TVisit> class TEveryMatch : public TSearchSink {
public:
    TEveryMatch(const TSearchPattern& pattern, TVisit& visit, const TLineSet* lines)
        : FMatcher(pattern), FVisit(visit), FLines(lines) {}

    bool OnHit(const TSearchHit& hit, std::string_view lineText) override {
        if (FLines && !FLines->Contains(hit.LineNumber))
            return true;
        TSearchHit each = hit;
        // Offsets in lineText; a window of a long line starts at hit.TextStart of the line,
        // and the matches after the first are looked for in that window.
        const TLinePiece piece{hit.TextStart == 0, hit.WholeLine};
        for (;;) {
            if (!FVisit(each))
                return false;
            // The next match starts after this one, or one byte on after an empty one.
            const std::size_t from =
                each.Match.Start - hit.TextStart + (each.Match.Length > 0 ? each.Match.Length : 1);
            if (from > lineText.size())
                return true;
            const std::optional<TLineMatch> next = FMatcher.FindInLine(lineText, from, piece);
            if (!next)
                return true;
            each.Match = TLineMatch{next->Start + hit.TextStart, next->Length};
        }
    }

private:
    TPatternMatcher FMatcher;
    TVisit& FVisit;
    const TLineSet* FLines;
};

template <typename TVisit>
void VisitMatches(const std::string& fileName, const TSearchPattern& pattern, TVisit visit,
                  const std::atomic<bool>* cancel, const TLineSet* lines, TSearchStart start = {}) {
    TEveryMatch<TVisit> sink(pattern, visit, lines);
    SearchFile(fileName, pattern, sink, cancel, start);
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

} // namespace

TKnownLineStarts::TKnownLineStarts(std::shared_ptr<const TLineIndex> index,
                                   const std::string& fileName) {
    if (!index || index->Checkpoints().empty())
        return;
    const TFileStamp now = TFileStamp::Of(fileName);
    const TFileStamp& indexed = index->Stamp();
    if (!now.SameFile(indexed) || now.Size < index->IndexedBytes())
        return;
    FIndex = std::move(index);
}

TSearchStart TKnownLineStarts::AtOrBefore(std::int64_t line) const {
    if (!FIndex || line <= 1)
        return {};
    const auto& checkpoints = FIndex->Checkpoints();
    auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), line,
                                  [](std::int64_t wanted, const TLineIndex::TCheckpoint& point) {
                                      return wanted < point.Line;
                                  });
    const TLineIndex::TCheckpoint& at = *std::prev(after); // the first is line 1
    return {at.Line, at.Offset};
}

std::optional<TFoundMatch> FindNextMatch(const std::string& fileName, const TSearchPattern& pattern,
                                         TTextPlace from, const std::atomic<bool>* cancel,
                                         const TKnownLineStarts& starts, const TLineSet* lines) {
    const TSearchStart start = starts.AtOrBefore(from.Line);
    std::optional<TSearchHit> first;
    std::optional<TSearchHit> after;
    VisitMatches(
        fileName, pattern,
        [&](const TSearchHit& hit) {
            if (!first)
                first = hit;
            const bool later = hit.LineNumber > from.Line ||
                               (hit.LineNumber == from.Line &&
                                (hit.Match.Start > from.Byte ||
                                 (hit.Match.Start == from.Byte && hit.Match.Length > 0)));
            if (!later)
                return true;
            after = hit;
            return false;
        },
        cancel, lines, start);
    if (Cancelled(cancel))
        return std::nullopt;
    if (after)
        return TFoundMatch{*after, false};
    if (start.Line > 1) {
        // Wrapping round: the first match of the file may lie before where the search began.
        first.reset();
        VisitMatches(
            fileName, pattern,
            [&](const TSearchHit& hit) {
                first = hit;
                return false;
            },
            cancel, lines);
        if (Cancelled(cancel))
            return std::nullopt;
    }
    if (first)
        return TFoundMatch{*first, true};
    return std::nullopt;
}

std::optional<TFoundMatch> FindPreviousMatch(const std::string& fileName,
                                             const TSearchPattern& pattern, TTextPlace before,
                                             const std::atomic<bool>* cancel,
                                             const TKnownLineStarts& starts,
                                             const TLineSet* lines) {
    auto isEarlier = [&](const TSearchHit& hit) {
        return hit.LineNumber < before.Line ||
               (hit.LineNumber == before.Line && hit.Match.Start < before.Byte);
    };
    // From known line starts ever further back, each stretch ending at `before`: the work is
    // bounded by a few times the distance to the match, not by the place in the file.
    std::int64_t searchedFrom = -1;
    for (std::int64_t span = TLineIndex::CheckpointLines;; span *= 8) {
        const TSearchStart start = starts.AtOrBefore(std::max<std::int64_t>(1, before.Line - span));
        if (start.Line <= 1)
            break; // from the file's start, below
        if (start.Line == searchedFrom)
            continue; // the index knows no start further back yet
        searchedFrom = start.Line;
        std::optional<TSearchHit> last;
        VisitMatches(
            fileName, pattern,
            [&](const TSearchHit& hit) {
                if (!isEarlier(hit))
                    return false;
                last = hit;
                return true;
            },
            cancel, lines, start);
        if (Cancelled(cancel))
            return std::nullopt;
        if (last)
            return TFoundMatch{*last, false};
    }
    std::optional<TSearchHit> last;
    bool passed = false; // the matches from here on are at or after `before`
    VisitMatches(
        fileName, pattern,
        [&](const TSearchHit& hit) {
            if (isEarlier(hit)) {
                last = hit;
                return true;
            }
            if (!passed) {
                if (last) // found before the place: no need to read on
                    return false;
                passed = true;
            }
            last = hit; // none before: the last of the file, wrapping round
            return true;
        },
        cancel, lines);
    if (Cancelled(cancel) || !last)
        return std::nullopt;
    return TFoundMatch{*last, passed};
}
