#include "text/UFilterScan.h"

#include "text/UBlockTextReader.h"

#include <algorithm>
#include <array>

namespace {

// Decisions handed to the shared set at a time.
constexpr std::size_t PublishEvery = 16384;

} // namespace

std::vector<TLineLevel> LevelsNamedAtStart(const std::string& fileName, std::int64_t sampleBytes) {
    TBlockTextReader reader;
    reader.OpenBlockwise(fileName);
    reader.Rewind();
    std::array<bool, LineLevels.size()> named{};
    std::int64_t read = 0;
    while (read < sampleBytes && reader.HasNextLine()) {
        reader.NextLine();
        const std::string_view line = reader.CurrentLineView();
        read += static_cast<std::int64_t>(line.size()) + 1;
        if (const TLineLevel level = LevelOfLine(line); level != TLineLevel::None)
            named[static_cast<std::size_t>(level)] = true;
    }
    std::vector<TLineLevel> levels;
    for (const TLineLevel level : LineLevels)
        if (named[static_cast<std::size_t>(level)])
            levels.push_back(level);
    return levels;
}

TFilterScan::TFilterScan(std::string fileName, const TFilterRules& rules,
                         std::vector<std::int64_t> marked, bool countLevels)
    : FFileName(std::move(fileName)), FFilter(rules, std::move(marked), countLevels),
      FContext(std::max<std::int64_t>(0, rules.ContextLines)) {}

void TFilterScan::Run() {
    FFilter.Restart();
    RunFrom(0);
}

void TFilterScan::RunFrom(std::int64_t offset) {
    TBlockTextReader reader;
    // From the middle, only what is read: a small file is not copied whole for a few lines.
    if (offset > 0)
        reader.OpenBlockwise(FFileName);
    else
        reader.Open(FFileName);
    if (offset > 0)
        reader.SeekToLineStart(offset);
    else
        reader.Rewind();
    const std::int64_t readTo = reader.FileSize();
    std::int64_t read = LinesRead();
    while (reader.HasNextLine()) {
        reader.NextLine();
        Decide(FFilter.Passes(reader.CurrentLineView()));
        if (++read % PublishEvery == 0) {
            Publish(false);
            const std::lock_guard lock(FLock);
            FLinesRead = read;
        }
    }
    // The lines still waiting for a later one to pass stay undecided: one may come.
    Publish(true);
    const std::lock_guard lock(FLock);
    FLinesRead = read;
    FReadTo = readTo;
}

void TFilterScan::Decide(bool passes) {
    if (passes) {
        // The lines waiting before it are its context.
        for (; FUndecided > 0; --FUndecided)
            FDecided.push_back(true);
        FDecided.push_back(true);
        FAfterLeft = FContext;
        return;
    }
    if (FAfterLeft > 0) {
        --FAfterLeft;
        FDecided.push_back(true);
        return;
    }
    // May be context before a line to come; the oldest waiting line is too far from it now.
    if (FUndecided == FContext) {
        if (FContext == 0) {
            FDecided.push_back(false);
            return;
        }
        FDecided.push_back(false);
        --FUndecided;
    }
    ++FUndecided;
}

void TFilterScan::Publish(bool force) {
    if (!force && FDecided.size() < PublishEvery)
        return;
    const std::lock_guard lock(FLock);
    for (const bool shown : FDecided)
        FSet.Append(shown);
    FDecided.clear();
}

TLineSet TFilterScan::Snapshot() const {
    const std::lock_guard lock(FLock);
    return FSet.Snapshot();
}

std::int64_t TFilterScan::ReadTo() const {
    const std::lock_guard lock(FLock);
    return FReadTo;
}

std::int64_t TFilterScan::LinesRead() const {
    const std::lock_guard lock(FLock);
    return FLinesRead;
}
