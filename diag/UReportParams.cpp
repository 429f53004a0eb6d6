/*
 * Stores the pairs in a vector and searches it from the front; as Set is its only writer, names
 * stay unique.
 */
#include "diag/UReportParams.h"

#include <algorithm>

namespace {

// Pairs is deduced as const or not, so Set can assign through the iterator while Get and Has
// cannot.
template <typename Pairs> auto FindPair(Pairs& pairs, const std::string& name) {
    return std::find_if(pairs.begin(), pairs.end(),
                        [&](const auto& pair) { return pair.first == name; });
}

} // namespace

void TReportParams::Set(const std::string& name, const std::string& value) {
    if (auto found = FindPair(FPairs, name); found != FPairs.end())
        found->second = value;
    else
        FPairs.emplace_back(name, value);
}

std::string TReportParams::Get(const std::string& name) const {
    auto found = FindPair(FPairs, name);
    return found != FPairs.end() ? found->second : std::string();
}

bool TReportParams::Has(const std::string& name) const {
    return FindPair(FPairs, name) != FPairs.end();
}
