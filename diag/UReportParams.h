#pragma once

#include <string>
#include <utility>
#include <vector>

/// The exception report's fields: an ordered list of name=value pairs, in the order in which
/// they go on the wire. Names are matched exactly (letter case counts).
class TReportParams {
public:
    using TPair = std::pair<std::string, std::string>;

    /// Replaces the value of a present name in place; appends a new name at the end.
    /// An empty value keeps the pair, with an empty value.
    void Set(const std::string& name, const std::string& value);
    /// The value of name, or "" when absent.
    std::string Get(const std::string& name) const;
    bool Has(const std::string& name) const;
    const std::vector<TPair>& Pairs() const { return FPairs; }

private:
    std::vector<TPair> FPairs;
};
