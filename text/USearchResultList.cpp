/*
 * Keeps search hits up to a bound while counting all matching lines; every method here takes the
 * same mutex, so readers on other threads see whole updates.
 */
#include "text/USearchResultList.h"

bool TSearchResultList::Add(const TSearchHit& hit) {
    const std::lock_guard lock(FMutex);
    ++FTotal;
    if (FHits.size() >= FMaxListed)
        return false;
    FHits.push_back(hit);
    return true;
}

void TSearchResultList::CountUnlisted(std::int64_t lines) {
    const std::lock_guard lock(FMutex);
    FTotal += lines;
}

std::size_t TSearchResultList::ListedCount() const {
    const std::lock_guard lock(FMutex);
    return FHits.size();
}

std::int64_t TSearchResultList::TotalCount() const {
    const std::lock_guard lock(FMutex);
    return FTotal;
}

// Returns a copy, since an Add after the lock is released may reallocate FHits.
TSearchHit TSearchResultList::Hit(std::size_t index) const {
    const std::lock_guard lock(FMutex);
    return FHits.at(index);
}
