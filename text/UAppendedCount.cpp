#include "text/UAppendedCount.h"

#include "text/UByteCount.h"
#include "text/UFileAccess.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::optional<TCountLineResult> ScaledEstimate(const TCountLineResult& before, std::int64_t oldSize,
                                               std::int64_t newSize) {
    const double thousands = static_cast<double>(before.LineCount) / 1000.0 *
                             static_cast<double>(newSize) / static_cast<double>(oldSize);
    TCountLineResult result;
    result.Estimated = true;
    result.LineCount = static_cast<std::int64_t>(std::nearbyint(thousands)) * 1000;
    if (result.LineCount == 0)
        result.LineCount = 1; // beyond SampleLimit, so the file has text
    return result;
}

} // namespace

std::optional<TCountLineResult> CountAfterAppend(const std::string& fileName,
                                                 const TCountLineResult& before,
                                                 std::int64_t oldSize, std::int64_t newSize) {
    if (oldSize < 0 || newSize < oldSize)
        return std::nullopt;
    if (before.Estimated)
        return oldSize > SampleLimit && newSize > SampleLimit
                   ? ScaledEstimate(before, oldSize, newSize)
                   : std::nullopt;
    if (newSize > SampleLimit)
        return std::nullopt; // the count becomes an estimate: counted once more
    const std::string encoding = DetectEncodingName(fileName);
    if (encoding == EncodingUtf16LE || encoding == EncodingUtf16BE)
        return std::nullopt;

    const TReadOnlyFile file(fileName);
    if (file.Size() < newSize)
        return std::nullopt; // shorter than stated: no longer the file that grew
    // The byte before the appended ones is read with them: it must end the old last line.
    const std::int64_t from = oldSize > 0 ? oldSize - 1 : 0;
    constexpr std::size_t PageSize = 262144;
    std::vector<char> page(PageSize);
    std::uint64_t lineFeeds = 0;
    char last = '\n';
    bool first = true;
    for (std::int64_t at = from; at < newSize;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(PageSize, newSize - at));
        file.ReadExactly(at, page.data(), want);
        const char* data = page.data();
        std::size_t size = want;
        if (first && oldSize > 0) {
            if (page[0] != '\n')
                return std::nullopt; // the old last line had no terminator
            ++data;
            --size;
        }
        first = false;
        lineFeeds += CountByteMatches(data, size, 0x0A);
        if (size > 0)
            last = data[size - 1];
        at += static_cast<std::int64_t>(want);
    }
    if (last != '\n')
        return std::nullopt; // a line still being written: its count has rules of its own
    TCountLineResult result;
    result.LineCount = before.LineCount + static_cast<std::int64_t>(lineFeeds);
    return result;
}
