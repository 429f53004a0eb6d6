#include "text/UTxtFileLineCounter.h"

#include "text/UByteCount.h"
#include "text/UFileAccess.h"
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

// Whether the last line of a fully counted file has a terminator, from the file's size and
// its last two bytes. A file one byte longer than a multiple of CountReadSize has always been
// counted with a last 00 alone taken as a terminator (its last 4 MiB read held that byte only,
// so the byte before it was not looked at); counts are kept the same.
bool EndsWithTerminator(std::int64_t size, unsigned char beforeLast, unsigned char last) {
    if (last == 0x0A)
        return true;
    if (size % CountReadSize == 1)
        return last == 0x00;
    return size >= 2 && beforeLast == 0x0A && last == 0x00;
}

// The last two bytes delivered so far by a sequence of reads.
struct TLastTwoBytes {
    unsigned char BeforeLast = 0;
    unsigned char Last = 0;

    void Take(const char* data, std::size_t size) {
        if (size >= 2)
            BeforeLast = static_cast<unsigned char>(data[size - 2]);
        else if (size == 1)
            BeforeLast = Last;
        if (size >= 1)
            Last = static_cast<unsigned char>(data[size - 1]);
    }
};

// Counts the file's bytes in [from, to) with countPage, one page at a time, in order, and
// notes the last two bytes. Raises EFileReadError when a read fails or finds the file shorter.
template <typename TCountPage>
std::uint64_t CountRange(const TReadOnlyFile& file, std::int64_t from, std::int64_t to,
                         const TCountPage& countPage, TLastTwoBytes& tail) {
    const auto pageSize =
        static_cast<std::size_t>(std::min(CountPageSize, std::max<std::int64_t>(to - from, 1)));
    const std::unique_ptr<char[]> page(new char[pageSize]);
    std::uint64_t count = 0;
    for (std::int64_t position = from; position < to;) {
        const auto length = static_cast<std::size_t>(
            std::min(static_cast<std::int64_t>(pageSize), to - position));
        file.ReadExactly(position, page.get(), length);
        count += countPage(page.get(), length);
        tail.Take(page.get(), length);
        position += static_cast<std::int64_t>(length);
    }
    return count;
}

// Counts the file's bytes in [0, limit) with countPage and notes the last two bytes. What a
// count costs is the copy out of the system's file cache, not the search, so a large count
// reads its two halves at the same time, the second on a helper thread that has ended when
// this returns; each half is read in order, and the sum is that of one pass. The halves meet
// at a multiple of CountPageSize, an even offset, so UTF-16 pairs stay whole.
template <typename TCountPage>
std::uint64_t CountPages(const TReadOnlyFile& file, std::int64_t limit,
                         const TCountPage& countPage, TLastTwoBytes& tail) {
    file.AdviseSequential();
    if (limit < TwoReadersMinimum)
        return CountRange(file, 0, limit, countPage, tail);
    const std::int64_t middle = limit / 2 / CountPageSize * CountPageSize;
    std::uint64_t secondHalf = 0;
    std::exception_ptr secondError;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                secondHalf = CountRange(file, middle, limit, countPage, tail);
            } catch (...) {
                secondError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: one pass does the same, more slowly.
        return CountRange(file, 0, limit, countPage, tail);
    }
    std::uint64_t firstHalf = 0;
    std::exception_ptr firstError;
    TLastTwoBytes firstTail;
    try {
        firstHalf = CountRange(file, 0, middle, countPage, firstTail);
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
    const std::string encoding = DetectEncodingName(FFileName);
    if (encoding == EncodingUtf16LE)
        return CountBytePairs(FFileName, 0x0A, 0x00);
    if (encoding == EncodingUtf16BE)
        return CountBytePairs(FFileName, 0x00, 0x0A);
    return CountLineFeeds(FFileName);
}

std::unique_ptr<TCountLineResult> TTxtFileLineCounter::CountLines(const std::string& fileName) {
    const TTxtFileLineCounter counter(fileName);
    return counter.Count();
}

std::unique_ptr<TCountLineResult> TTxtFileLineCounter::CountLineFeeds(const std::string& fileName) {
    auto result = std::make_unique<TCountLineResult>();
    const TReadOnlyFile file(fileName);
    const std::int64_t size = file.Size();
    std::int64_t limit = size;
    if (size > SampleLimit) {
        limit = SampleLimit;
        result->Estimated = true;
    }

    TLastTwoBytes tail;
    const std::uint64_t lineFeeds = CountPages(
        file, limit,
        [](const char* data, std::size_t length) { return CountByteMatches(data, length, 0x0A); },
        tail);

    result->LineCount = static_cast<std::int64_t>(lineFeeds);
    if (result->Estimated) {
        const double thousands = static_cast<double>(size) / static_cast<double>(SampleLimit) *
                                 static_cast<double>(lineFeeds) / 1000.0;
        result->LineCount = static_cast<std::int64_t>(RoundHalfToEven(thousands)) * 1000;
        if (result->LineCount == 0)
            result->LineCount = 1; // size > SampleLimit, so the file has text
        return result;
    }
    if (size > 0 && !EndsWithTerminator(size, tail.BeforeLast, tail.Last))
        ++result->LineCount;
    if (result->LineCount == 0 && size > 0)
        result->LineCount = 1;
    return result;
}

std::unique_ptr<TCountLineResult> TTxtFileLineCounter::CountBytePairs(const std::string& fileName,
                                                                      unsigned char first,
                                                                      unsigned char second) {
    auto result = std::make_unique<TCountLineResult>();
    const TReadOnlyFile file(fileName);
    TLastTwoBytes tail;
    // Every page but the last has an even length, so the pairs looked at are those at even
    // offsets of the file, and a single byte left at the end is not looked at.
    const std::uint64_t lineFeeds = CountPages(
        file, file.Size(),
        [first, second](const char* data, std::size_t length) {
            return CountPairMatches(data, length, first, second);
        },
        tail);
    result->LineCount = static_cast<std::int64_t>(lineFeeds);
    if (file.Size() >= 2 && !(tail.BeforeLast == first && tail.Last == second))
        ++result->LineCount; // the last line has no terminator
    return result;
}

std::unique_ptr<TCountLineResult> CountFileLines(const std::string& fileName) {
    return TTxtFileLineCounter::CountLines(fileName);
}
