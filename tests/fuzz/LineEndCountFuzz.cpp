// Fuzzing of the count of line ends in bytes (CR, LF, CR LF), as the line counter runs it on
// each page of a file. Input: one byte whose lowest bit tells whether an LF follows the data,
// then the data. The data is copied into a buffer of its exact size, so that a vector load
// past its end is caught.
// Checked: the count equals that of the line-end masks the line index is built from, and that
// of a plain loop over the bytes; the count of UTF-16 units, in both byte orders, that of the
// masks.
#include "tests/fuzz/UFuzzFile.h"
#include "text/UByteCount.h"
#include "text/ULineEnds.h"

#include <bit>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const bool followedByLineFeed = (input.Take(1) & 1) != 0;
    const std::string_view rest = input.Rest();
    const std::unique_ptr<char[]> bytes(new char[rest.size()]);
    std::memcpy(bytes.get(), rest.data(), rest.size());

    const std::uint64_t counted = CountByteLineEnds(bytes.get(), rest.size(), followedByLineFeed);

    std::uint64_t masked = 0;
    ForEachTerminatorMask(bytes.get(), rest.size(), TLineUnit::Byte, followedByLineFeed,
                          [&](std::uint64_t mask, std::size_t) { masked += std::popcount(mask); });
    Check(counted == masked);

    std::uint64_t plain = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const bool lineFeedAfter = i + 1 < rest.size() ? rest[i + 1] == '\n' : followedByLineFeed;
        plain += rest[i] == '\n' || (rest[i] == '\r' && !lineFeedAfter);
    }
    Check(counted == plain);

    // The same data as UTF-16 in either byte order (an odd last byte is no unit).
    const std::size_t even = rest.size() / 2 * 2;
    for (const TLineUnit unit : {TLineUnit::Utf16LE, TLineUnit::Utf16BE}) {
        std::uint64_t units = 0;
        ForEachTerminatorMask(
            bytes.get(), even, unit, followedByLineFeed,
            [&](std::uint64_t mask, std::size_t) { units += std::popcount(mask); });
        Check(CountUnitLineEnds(bytes.get(), rest.size(), unit == TLineUnit::Utf16BE,
                                followedByLineFeed) == units);
    }
    return 0;
}
