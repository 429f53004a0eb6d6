/*
 * Keeps search hits for other threads to read, runs work on a thread of its own, and finds the
 * match next to a place in a file. Both finders go through the file's matches in order with
 * VisitMatches, whose sink splits a matching line into its single matches; their visitor returns
 * false to end the search early. When no match lies on the wanted side, the result wraps round and
 * its flag is true.
 */
#include "text/USearchJob.h"

bool TSearchResultList::Add(const TSearchHit& hit) {
    const std::lock_guard lock(FMutex);
    ++FTotal;
    if (FHits.size() >= FMaxListed)
        return false;
    FHits.push_back(hit);
    return true;
}

std::size_t TSearchResultList::ListedCount() const {
    const std::lock_guard lock(FMutex);
    return FHits.size();
}

std::int64_t TSearchResultList::TotalCount() const {
    const std::lock_guard lock(FMutex);
    return FTotal;
}

TSearchHit TSearchResultList::Hit(std::size_t index) const {
    const std::lock_guard lock(FMutex);
    return FHits.at(index);
}

// The thread may run work before the constructor returns, so FCancel must be constructed before
// FThread.
TSearchJob::TSearchJob(TWork work) : FThread([this, work = std::move(work)] { work(FCancel); }) {}

// Cancel comes before Wait, else the destructor would block until the work ended by itself.
TSearchJob::~TSearchJob() {
    Cancel();
    Wait();
}

void TSearchJob::Wait() {
    if (FThread.joinable())
        FThread.join();
}

namespace {

// Calls visit(hit) for every match of every matching line, in file order, until visit
// returns false.
template <typename TVisit> class TEveryMatch : public TSearchSink {
public:
    TEveryMatch(const TSearchPattern& pattern, TVisit& visit) : FMatcher(pattern), FVisit(visit) {}

    bool OnHit(const TSearchHit& hit, std::string_view lineText) override {
        TSearchHit each = hit;
        for (;;) {
            if (!FVisit(each))
                return false;
            // The next match starts after this one, or one byte on after an empty one.
            const std::size_t from =
                each.Match.Start + (each.Match.Length > 0 ? each.Match.Length : 1);
            // A start equal to the length is still tried, as an empty match may lie at the line's
            // end; after that one, from exceeds the length and the loop ends.
            if (from > lineText.size())
                return true;
            const std::optional<TLineMatch> next = FMatcher.FindInLine(lineText, from);
            if (!next)
                return true;
            each.Match = *next;
        }
    }

private:
    TPatternMatcher FMatcher;
    TVisit& FVisit;
};

template <typename TVisit>
void VisitMatches(const std::string& fileName, const TSearchPattern& pattern, TVisit visit,
                  const std::atomic<bool>* cancel) {
    TEveryMatch<TVisit> sink(pattern, visit);
    SearchFile(fileName, pattern, sink, cancel);
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

} // namespace

std::optional<TFoundMatch> FindNextMatch(const std::string& fileName, const TSearchPattern& pattern,
                                         TTextPlace from, const std::atomic<bool>* cancel) {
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
        cancel);
    // A cancelled scan may have stopped short of a later match, so first cannot be given as a wrap
    // round.
    if (Cancelled(cancel))
        return std::nullopt;
    if (after)
        return TFoundMatch{*after, false};
    if (first)
        return TFoundMatch{*first, true};
    return std::nullopt;
}

std::optional<TFoundMatch> FindPreviousMatch(const std::string& fileName,
                                             const TSearchPattern& pattern, TTextPlace before,
                                             const std::atomic<bool>* cancel) {
    std::optional<TSearchHit> last;
    bool passed = false; // the matches from here on are at or after `before`
    VisitMatches(
        fileName, pattern,
        [&](const TSearchHit& hit) {
            const bool earlier = hit.LineNumber < before.Line ||
                                 (hit.LineNumber == before.Line && hit.Match.Start < before.Byte);
            if (earlier) {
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
        cancel);
    if (Cancelled(cancel) || !last)
        return std::nullopt;
    return TFoundMatch{*last, passed};
}
