// Fuzzing of bzip2, xz and zstd data as a file may hold it: cut, corrupt, several streams,
// any bytes. Input: one byte that picks the format (its value modulo 3: bzip2, xz, zstd), then
// the stored bytes (the seed corpus holds output of bzip2, xz and zstd).
// Checked: the decode through the reference library ends (no crash or hang) at the end or at
// damage with a reason, and reads through the stream reader at a few places, forward and
// back, give the bytes of the decode from the start, also when they restart at the blocks and
// frames the decode found (xz's only in whole data, as the first decode keeps them).
#include "tests/fuzz/UFuzzFile.h"
#include "text/UStreamDecoder.h"
#include "text/UStreamRestartPoints.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    constexpr TCompressionFormat Formats[] = {TCompressionFormat::Bzip2, TCompressionFormat::Xz,
                                              TCompressionFormat::Zstd};
    const TCompressionFormat format = Formats[data[0] % 3];
    const std::string stored(reinterpret_cast<const char*>(data) + 1, size - 1);
    const TStoredRead read = StoredReadOfBytes(stored);
    const auto storedSize = static_cast<std::int64_t>(stored.size());

    // At most 16 MiB of content: a bomb is passed over rather than held whole.
    constexpr std::size_t Most = std::size_t{16} << 20;
    std::string whole(Most, '\0');
    auto index = std::make_shared<TGzipIndex>();
    index->StoredSize = storedSize;
    index->Points.push_back({});
    std::vector<TGzipRestartPoint> found;
    if (format == TCompressionFormat::Xz)
        found = TStreamRestartPoints::XzBlocks(read, storedSize);
    else if (format == TCompressionFormat::Bzip2)
        found = TStreamRestartPoints::Bzip2Blocks(read, storedSize);
    const auto decoder = TStreamDecoder::For(format, read, storedSize);
    if (format != TCompressionFormat::Xz)
        decoder->WatchBoundaries(found, [&index](const TGzipRestartPoint& point) {
            if (index->RoomForPointAt(point.Out, point.In, TGzipIndex::StreamStoredPointSpacing))
                index->Points.push_back(point);
        });
    whole.resize(decoder->Decode(whole.data(), whole.size()));
    if (whole.size() == Most)
        return 0;
    Check(decoder->Status() != TStreamDecoder::TStatus::Ok);
    Check((decoder->Status() == TStreamDecoder::TStatus::Damaged) == !decoder->Reason().empty());

    if (format == TCompressionFormat::Xz && decoder->Status() == TStreamDecoder::TStatus::End)
        index->Points = found;
    index->DecodedSize = static_cast<std::int64_t>(whole.size());
    while (index->Points.size() > 1 && index->Points.back().Out >= index->DecodedSize)
        index->Points.pop_back();
    TStreamReader reader(format, read, index);
    const std::size_t length = std::min<std::size_t>(200, whole.size());
    std::string part(length, '\0');
    // Forward, back to the start, then forward again: every read within the content.
    const std::size_t last = whole.size() - length;
    for (const std::size_t offset : {last / 2, std::size_t{0}, last, last / 3}) {
        Check(reader.ReadAt(static_cast<std::int64_t>(offset), part.data(), length) == length);
        Check(std::memcmp(part.data(), whole.data() + offset, length) == 0);
    }
    return 0;
}
