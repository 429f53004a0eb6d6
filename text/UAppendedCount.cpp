#include "text/UAppendedCount.h"

#include "text/UFileAccess.h"
#include "text/ULineEnds.h"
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
    // nearbyint rounds half to even, as the counter does.
    result.LineCount = static_cast<std::int64_t>(std::nearbyint(thousands)) * 1000;
    if (result.LineCount == 0)
        result.LineCount = 1; // beyond SampleLimit, so the file has text
    return result;
}

} // namespace

std::optional<TCountLineResult>
CountAfterAppend(const std::string& fileName, const TCountLineResult& before, std::int64_t oldSize,
                 std::int64_t newSize, std::string_view oldLastUnit,
                 const std::string& encodingName, std::string* appended) {
    if (appended)
        appended->clear();
    if (oldSize <= 0 || newSize < oldSize)
        return std::nullopt;
    if (before.Estimated)
        return oldSize > SampleLimit && newSize > SampleLimit
                   ? ScaledEstimate(before, oldSize, newSize)
                   : std::nullopt;
    const TLineUnit unit =
        LineUnitOfEncoding(encodingName.empty() ? DetectEncodingName(fileName) : encodingName);
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    if (oldSize % step != 0 || newSize % step != 0 || oldSize < step)
        return std::nullopt;
    if (!oldLastUnit.empty() && std::ssize(oldLastUnit) != step)
        return std::nullopt;

    const TReadOnlyFile file(fileName);
    if (file.Size() < newSize)
        return std::nullopt; // shorter than stated: no longer the file that grew
    char unitBytes[2] = {};
    file.ReadExactly(oldSize - step, unitBytes, static_cast<std::size_t>(step));
    const std::string_view lastUnitNow(unitBytes, static_cast<std::size_t>(step));
    // The byte that ended the old text is another now: the file was rewritten, not grown.
    if (oldLastUnit.empty() ? !IsLineFeedUnit(unitBytes, unit) : lastUnitNow != oldLastUnit)
        return std::nullopt;
    if (newSize == oldSize)
        return before;
    // An old last line without terminator was counted as a line: the appended bytes go on
    // with it. After a CR, an LF first is the second half of its CR LF.
    const bool oldLineOpen =
        !IsLineFeedUnit(unitBytes, unit) && !IsCarriageReturnUnit(unitBytes, unit);
    const bool afterCarriageReturn = IsCarriageReturnUnit(unitBytes, unit);
    if (oldLineOpen && before.LineCount < 1)
        return std::nullopt; // the old text was a byte-order mark at most: no line to go on

    // Pages of whole units, each read with the unit after it, which tells whether a CR at the
    // page's end is the first half of a CR LF.
    constexpr std::int64_t PageSize = 262144;
    std::vector<char> page(static_cast<std::size_t>(PageSize + step));
    std::uint64_t terminators = 0;
    for (std::int64_t at = oldSize; at < newSize; at += PageSize) {
        const std::int64_t end = std::min(at + PageSize, newSize);
        const std::int64_t readEnd = std::min(end + step, newSize);
        file.ReadExactly(at, page.data(), static_cast<std::size_t>(readEnd - at));
        const bool followedByLineFeed =
            readEnd > end && IsLineFeedUnit(page.data() + (end - at), unit);
        std::int64_t from = 0;
        if (at == oldSize && afterCarriageReturn && IsLineFeedUnit(page.data(), unit))
            from = step;
        terminators +=
            CountTerminators(page.data() + from, static_cast<std::size_t>(end - at - from), unit,
                             followedByLineFeed);
        if (appended && newSize - oldSize <= AppendedBytesKept)
            appended->append(page.data(), static_cast<std::size_t>(end - at));
    }
    file.ReadExactly(newSize - step, unitBytes, static_cast<std::size_t>(step));
    const bool lastLineOpen =
        !IsLineFeedUnit(unitBytes, unit) && !IsCarriageReturnUnit(unitBytes, unit);
    TCountLineResult result;
    result.LineCount = before.LineCount - (oldLineOpen ? 1 : 0) +
                       static_cast<std::int64_t>(terminators) + (lastLineOpen ? 1 : 0);
    return result;
}

std::string LastUnitOf(const std::string& fileName, std::int64_t size,
                       const std::string& encodingName) {
    const TLineUnit unit =
        LineUnitOfEncoding(encodingName.empty() ? DetectEncodingName(fileName) : encodingName);
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    if (size < step || size % step != 0)
        return {};
    std::string bytes(static_cast<std::size_t>(step), '\0');
    TReadOnlyFile(fileName).ReadExactly(size - step, bytes.data(), bytes.size());
    return bytes;
}
