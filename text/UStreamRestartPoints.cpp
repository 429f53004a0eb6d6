#include "text/UStreamRestartPoints.h"

#include "text/UReadControl.h"

#include <array>
#include <cstring>
#include <lzma.h>
#include <memory>
#include <string>
#define ZSTD_STATIC_LINKING_ONLY // ZSTD_getFrameHeader
#include <zstd.h>

namespace {

// liblzma's index of a file with very many tiny blocks is passed over rather than held.
constexpr std::uint64_t IndexMemoryLimit = std::uint64_t{64} << 20;

bool Cancelled() {
    const TReadControl* control = TReadControlScope::Current();
    return control && control->Cancelled();
}

// The index of every stream of an xz file, read from their footers backward as liblzma's
// file-info decoder asks for them.
lzma_index* XzFileIndex(const TStoredRead& read, std::int64_t storedSize) {
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&stream, &index, IndexMemoryLimit,
                               static_cast<std::uint64_t>(storedSize)) != LZMA_OK)
        return nullptr;
    constexpr std::size_t Piece = std::size_t{64} * 1024;
    const auto buffer = std::make_unique<std::uint8_t[]>(Piece);
    std::int64_t at = 0;
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        if (stream.avail_in == 0) {
            const std::size_t got = at < storedSize ? read(at, buffer.get(), Piece) : 0;
            at += static_cast<std::int64_t>(got);
            stream.next_in = buffer.get();
            stream.avail_in = got;
        }
        result = lzma_code(&stream, stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        if (result == LZMA_SEEK_NEEDED) {
            at = static_cast<std::int64_t>(stream.seek_pos);
            stream.avail_in = 0;
            result = LZMA_OK;
        }
    }
    lzma_end(&stream);
    if (result != LZMA_STREAM_END) {
        if (index != nullptr)
            lzma_index_end(index, nullptr);
        return nullptr;
    }
    return index;
}

constexpr std::uint64_t Bzip2BlockMagic = 0x314159265359;

} // namespace

std::vector<TGzipRestartPoint> TStreamRestartPoints::XzBlocks(const TStoredRead& read,
                                                              std::int64_t storedSize) {
    TGzipIndex chosen;
    chosen.Points.push_back({});
    lzma_index* index = XzFileIndex(read, storedSize);
    if (index == nullptr)
        return std::move(chosen.Points);
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index);
    while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_NONEMPTY_BLOCK)) {
        const auto out = static_cast<std::int64_t>(iter.block.uncompressed_file_offset);
        const auto in = static_cast<std::int64_t>(iter.block.compressed_file_offset);
        if (!chosen.RoomForPointAt(out, in, TGzipIndex::StreamStoredPointSpacing))
            continue;
        std::string header(LZMA_STREAM_HEADER_SIZE, '\0');
        if (read(static_cast<std::int64_t>(iter.stream.compressed_offset), header.data(),
                 header.size()) != header.size())
            break;
        chosen.Points.push_back({out, in, 0, std::move(header)});
    }
    lzma_index_end(index, nullptr);
    return std::move(chosen.Points);
}

std::vector<TGzipRestartPoint> TStreamRestartPoints::Bzip2Blocks(const TStoredRead& read,
                                                                 std::int64_t storedSize) {
    // The magic starting at bit s (0-7) of a byte fills the whole byte after it with
    // (magic >> (32 + s)) & 0xFF: a table of those bytes finds the places worth a full look.
    std::array<std::uint8_t, 256> shiftsOf{};
    for (int shift = 0; shift < 8; ++shift)
        shiftsOf[(Bzip2BlockMagic >> (32 + shift)) & 0xFF] |= static_cast<std::uint8_t>(1 << shift);
    std::vector<TGzipRestartPoint> found;
    std::string header; // "BZh" and the level of the stream the scan is in
    constexpr std::size_t Piece = std::size_t{4} << 20;
    constexpr std::size_t Overlap = 8; // a magic at a piece's end is found in the next
    const auto buffer = std::make_unique<std::uint8_t[]>(Piece + Overlap);
    for (std::int64_t start = 0; start < storedSize; start += Piece) {
        if (Cancelled())
            throw EReadCancelled();
        const std::size_t got = read(start, buffer.get(), Piece + Overlap);
        const std::uint8_t* bytes = buffer.get();
        const std::size_t end = std::min(got, Piece);
        for (std::size_t i = 0; i + 8 <= got && i < end; ++i) {
            const std::uint8_t shifts = shiftsOf[bytes[i + 1]];
            if (shifts == 0)
                continue;
            std::uint64_t word = 0;
            for (int k = 0; k < 8; ++k)
                word = word << 8 | bytes[i + k];
            for (int shift = 0; shift < 8; ++shift) {
                if ((shifts >> shift & 1) == 0 ||
                    ((word >> (16 - shift)) & 0xFFFFFFFFFFFF) != Bzip2BlockMagic)
                    continue;
                const std::int64_t bit = (start + static_cast<std::int64_t>(i)) * 8 + shift;
                // A stream's first block follows its header at a whole byte.
                if (shift == 0 && bit >= 32) {
                    char before[4];
                    if (read(bit / 8 - 4, before, 4) == 4 && std::memcmp(before, "BZh", 3) == 0 &&
                        before[3] >= '1' && before[3] <= '9')
                        header.assign(before, 4);
                }
                if (header.empty())
                    continue;
                const std::int64_t in = (bit + 7) / 8;
                if (in - (found.empty() ? 0 : found.back().In) <
                    TGzipIndex::StreamStoredPointSpacing)
                    continue;
                found.push_back({0, in, static_cast<int>(in * 8 - bit), header});
            }
        }
    }
    return found;
}

namespace {

// The stored offset where the zstd frame (of content or skippable) at offset at ends, read
// from its header and its blocks' headers; -1 when they are not those of a frame.
std::int64_t ZstdFrameEnd(const TStoredRead& read, std::int64_t storedSize, std::int64_t at) {
    std::uint8_t head[ZSTD_FRAMEHEADERSIZE_MAX];
    const std::size_t got = read(at, head, sizeof head);
    ZSTD_frameHeader frame{};
    if (ZSTD_getFrameHeader(&frame, head, got) != 0)
        return -1;
    // The header size of a skippable frame is not given: its magic and size take 8 bytes.
    if (frame.frameType == ZSTD_skippableFrame)
        return at + ZSTD_SKIPPABLEHEADERSIZE + static_cast<std::int64_t>(frame.frameContentSize);
    at += frame.headerSize;
    // Each block's three bytes of header give its size: raw and compressed blocks hold that
    // many bytes, a run one.
    for (bool last = false; !last;) {
        std::uint8_t block[3];
        if (at + 3 > storedSize || read(at, block, 3) != 3)
            return -1;
        const std::uint32_t field = block[0] | block[1] << 8 | block[2] << 16;
        last = (field & 1) != 0;
        const std::uint32_t type = field >> 1 & 3;
        if (type == 3)
            return -1;
        at += 3 + (type == 1 ? 1 : field >> 3);
    }
    return at + (frame.checksumFlag ? 4 : 0);
}

} // namespace

bool TStreamRestartPoints::ZstdHasLaterFrames(const TStoredRead& read, std::int64_t storedSize) {
    std::int64_t at = 0;
    while (at >= 0 && at < TGzipIndex::StreamStoredPointSpacing && at < storedSize)
        at = ZstdFrameEnd(read, storedSize, at);
    return at >= TGzipIndex::StreamStoredPointSpacing &&
           at + TGzipIndex::StreamStoredPointSpacing <= storedSize;
}

bool TStreamRestartPoints::MayHavePoints(TCompressionFormat format, const TStoredRead& read,
                                         std::int64_t storedSize,
                                         const std::vector<TGzipRestartPoint>& found) {
    if (format == TCompressionFormat::Zstd)
        return ZstdHasLaterFrames(read, storedSize);
    if (format == TCompressionFormat::Xz)
        return found.size() > 1;
    return !found.empty();
}
