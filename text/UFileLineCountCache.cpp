#include "text/UFileLineCountCache.h"

#include "text/UEncodingChoice.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

struct TCountTables {
    /// The result of the last count of each file name.
    std::unordered_map<std::string, const TCountLineResult*> Results;
    /// The stamp taken just before that count.
    std::unordered_map<std::string, TFileStamp> Stamps;
    /// The encoding chosen for the file then: another choice counts other line ends (UTF-16's).
    std::unordered_map<std::string, std::optional<std::string>> Choices;
    /// Every result ever handed out: replaced results stay readable.
    std::vector<std::unique_ptr<TCountLineResult>> Owned;
    /// Held while the tables are looked at or changed, never during a count.
    std::mutex Lock;
};

TCountTables& Tables() {
    static TCountTables tables;
    return tables;
}

} // namespace

const TCountLineResult& TFileLineCountCache::GetLineCount(const std::string& fileName) {
    TCountTables& tables = Tables();
    // Taken before the count, so a change made while counting is seen at the next call.
    const TFileStamp stamp = TFileStamp::Of(fileName);
    const std::optional<std::string> choice = ChosenEncoding(fileName);
    {
        const std::lock_guard<std::mutex> lock(tables.Lock);
        const auto found = tables.Results.find(fileName);
        if (found != tables.Results.end() && tables.Stamps.at(fileName) == stamp &&
            tables.Choices.at(fileName) == choice)
            return *found->second;
    }

    std::unique_ptr<TCountLineResult> counted = CountFileLines(fileName);
    // Nothing changes before the count succeeded.
    const std::lock_guard<std::mutex> lock(tables.Lock);
    tables.Owned.reserve(tables.Owned.size() + 1);
    const TCountLineResult* result = counted.get();
    tables.Owned.push_back(std::move(counted));
    tables.Results[fileName] = result;
    tables.Stamps[fileName] = stamp;
    tables.Choices[fileName] = choice;
    return *result;
}
