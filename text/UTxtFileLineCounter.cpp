#include "text/UTxtFileLineCounter.h"

#include "text/UFileAccess.h"
#include "text/ULineEnds.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace {

// Counts of at least this many bytes read their two halves at the same time (16 MiB).
constexpr std::int64_t TwoReadersMinimum = 16777216;

// The nearest integer, a tie going to the even one, whatever the floating-point mode.
double RoundHalfToEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return below + 1;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

// Counts the line terminators of the file's bytes in [from, to) (unit boundaries), one page
// at a time, in order; the unit after a page is read with it when it lies before textEnd, so a
// CR at a page's end is judged by what follows it. Raises EFileReadError when a read fails or
// finds the file shorter.
std::uint64_t CountRange(const TReadOnlyFile& file, TLineUnit unit, std::int64_t from,
                         std::int64_t to, std::int64_t textEnd) {
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    const auto pageSize =
        static_cast<std::size_t>(std::min(CountPageSize, std::max<std::int64_t>(to - from, 1)));
    const std::unique_ptr<char[]> page(new char[pageSize + 2]);
    std::uint64_t count = 0;
    for (std::int64_t position = from; position < to;) {
        const auto length =
            static_cast<std::size_t>(std::min(static_cast<std::int64_t>(pageSize), to - position));
        const bool lookahead = position + static_cast<std::int64_t>(length) + step <= textEnd;
        file.ReadExactly(position, page.get(), length + (lookahead ? step : 0));
        count += CountTerminators(page.get(), length, unit,
                                  lookahead && IsLineFeedUnit(page.get() + length, unit));
        position += static_cast<std::int64_t>(length);
    }
    return count;
}

// Counts the line terminators of the file's bytes in [0, limit). What a count costs is the
// copy out of the system's file cache, not the search, so a large count reads its two halves
// at the same time, the second on a helper thread that has ended when this returns; the sum is
// that of one pass. The halves meet at a multiple of CountPageSize, an even offset, so UTF-16
// units stay whole.
std::uint64_t CountPages(const TReadOnlyFile& file, TLineUnit unit, std::int64_t limit,
                         std::int64_t textEnd) {
    file.AdviseSequential();
    if (limit < TwoReadersMinimum)
        return CountRange(file, unit, 0, limit, textEnd);
    const std::int64_t middle = limit / 2 / CountPageSize * CountPageSize;
    std::uint64_t secondHalf = 0;
    std::exception_ptr secondError;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                secondHalf = CountRange(file, unit, middle, limit, textEnd);
            } catch (...) {
                secondError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: one pass does the same, more slowly.
        return CountRange(file, unit, 0, limit, textEnd);
    }
    std::uint64_t firstHalf = 0;
    std::exception_ptr firstError;
    try {
        firstHalf = CountRange(file, unit, 0, middle, textEnd);
    } catch (...) {
        firstError = std::current_exception();
    }
    helper.join();
    if (firstError)
        std::rethrow_exception(firstError);
    if (secondError)
        std::rethrow_exception(secondError);
    return firstHalf + secondHalf;
}

} // namespace

TTxtFileLineCounter::TTxtFileLineCounter(std::string fileName) : FFileName(std::move(fileName)) {}

std::unique_ptr<TCountLineResult> TTxtFileLineCounter::Count() const {
    return CountLineEnds(FFileName, LineUnitOfEncoding(DetectEncodingName(FFileName)));
}

std::unique_ptr<TCountLineResult> TTxtFileLineCounter::CountLines(const std::string& fileName) {
    const TTxtFileLineCounter counter(fileName);
    return counter.Count();
}

std::unique_ptr<TCountLineResult> TTxtFileLineCounter::CountLineEnds(const std::string& fileName,
                                                                     TLineUnit unit,
                                                                     std::int64_t sampleLimit) {
    auto result = std::make_unique<TCountLineResult>();
    const TReadOnlyFile file(fileName);
    const std::int64_t size = file.Size();
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    // An odd last byte of UTF-16 is no text.
    const std::int64_t textEnd = size / step * step;
    std::int64_t limit = textEnd;
    if (unit == TLineUnit::Byte && size > sampleLimit) {
        limit = sampleLimit;
        result->Estimated = true;
    }
    const std::uint64_t terminators = CountPages(file, unit, limit, textEnd);
    result->LineCount = static_cast<std::int64_t>(terminators);
    if (result->Estimated) {
        result->LineCount = EstimateLineCount(result->LineCount, limit, size);
        return result;
    }
    // A last line without terminator counts, unless there is no text at all (nothing, or a
    // byte-order mark only), as the reader hands it out.
    if (textEnd > BomLength(DetectBom(fileName))) {
        char last[2] = {};
        file.ReadExactly(textEnd - step, last, static_cast<std::size_t>(step));
        if (!IsLineFeedUnit(last, unit) && !IsCarriageReturnUnit(last, unit))
            ++result->LineCount;
    }
    return result;
}

std::unique_ptr<TCountLineResult> CountFileLines(const std::string& fileName) {
    return TTxtFileLineCounter::CountLines(fileName);
}

std::int64_t EstimateLineCount(std::int64_t lineEnds, std::int64_t sampledBytes,
                               std::int64_t fileSize) {
    const double lines = static_cast<double>(fileSize) / static_cast<double>(sampledBytes) *
                         static_cast<double>(lineEnds);
    const auto thousands = static_cast<std::int64_t>(RoundHalfToEven(lines / 1000.0)) * 1000;
    // Never fewer than the lines seen: each line end of the sample ends one, and the bytes
    // after the sample are in one more. Rounded to thousands only where that stays above them.
    const std::int64_t seen = lineEnds + 1;
    if (thousands >= seen)
        return thousands;
    return std::max(static_cast<std::int64_t>(RoundHalfToEven(lines)), seen);
}

TCountLineResult SampleFileLines(const std::string& fileName, std::int64_t sampleBytes) {
    return *TTxtFileLineCounter::CountLineEnds(fileName,
                                               LineUnitOfEncoding(DetectEncodingName(fileName)),
                                               std::max<std::int64_t>(sampleBytes, 1));
}
