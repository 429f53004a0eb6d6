#pragma once

#include "text/UTextSearch.h"

#include <cstdint>
#include <mutex>
#include <vector>

/// The hits of a search as they come, shared between the searching thread and readers: at
/// most a bound of them are kept, while the count goes on.
class TSearchResultList {
public:
    /// Hits kept at most; the count of matching lines goes on beyond it.
    static constexpr std::size_t MaxListedHits = 1000000;

    explicit TSearchResultList(std::size_t maxListed = MaxListedHits) : FMaxListed(maxListed) {}

    /// Adds a hit (on the searching thread). Returns false when it was only counted.
    bool Add(const TSearchHit& hit);
    /// Counts matching lines that are not listed (a list made of several others, whose hits
    /// it could not place).
    void CountUnlisted(std::int64_t lines);
    /// Hits kept so far.
    std::size_t ListedCount() const;
    /// Matching lines found so far, kept or not.
    std::int64_t TotalCount() const;
    /// The index-th hit kept (0-based, in file order); index < ListedCount().
    TSearchHit Hit(std::size_t index) const;
    /// More hits were found than are kept.
    bool Overflowed() const { return TotalCount() > static_cast<std::int64_t>(FMaxListed); }

private:
    mutable std::mutex FMutex;
    std::vector<TSearchHit> FHits;
    std::int64_t FTotal = 0;
    std::size_t FMaxListed;
};
