#include "text/UGzipIndexFile.h"

#include "text/UKeptFile.h"

#include <algorithm>
#include <zlib.h>

namespace {

constexpr char Magic[8] = {'Q', 'L', 'S', 'E', 'E', 'K', 'G', 'Z'};
constexpr std::uint32_t MaxTextLength = 1 << 16;
// Deflate turns one byte into at most 1032 (a run of 258-byte copies of 2 bits or so each).
constexpr std::int64_t MaxDeflateRatio = 1032;
const std::uint32_t MaxWindowLength = compressBound(TGzipIndex::WindowSize);
// Far beyond any file (1 PiB), so that the bounds computed from it cannot overflow.
constexpr std::int64_t MaxStoredSize = std::int64_t{1} << 50;
// The bytes of a point in the file, its window empty.
constexpr std::size_t PointFieldsSize = 8 + 8 + 4 + 4;

// Points of any format: those of bzip2, xz and zstd may be the closest.
std::int64_t MaxPoints(std::int64_t storedSize) {
    return storedSize / TGzipIndex::StreamStoredPointSpacing + 2;
}
// Points with a window: gzip's.
std::int64_t MaxWindowedPoints(std::int64_t storedSize) {
    return storedSize / TGzipIndex::StoredPointSpacing + 2;
}

} // namespace

std::int64_t MaxGzipIndexFileSize(std::int64_t storedSize) {
    storedSize = std::clamp<std::int64_t>(storedSize, 0, MaxStoredSize);
    constexpr std::int64_t Fixed = sizeof Magic + 8 + 2 * (4 + MaxTextLength) + 12 * 8;
    // A bzip2 or xz point keeps its stream's header (4 or 12 bytes) as its window.
    constexpr std::int64_t StreamHeaderLength = 12;
    return Fixed +
           MaxWindowedPoints(storedSize) *
               static_cast<std::int64_t>(PointFieldsSize + MaxWindowLength) +
           MaxPoints(storedSize) * static_cast<std::int64_t>(PointFieldsSize + StreamHeaderLength);
}

std::string SerializeGzipIndex(const TKeptGzipIndex& kept) {
    std::string out = KeptFileStart({Magic, sizeof Magic}, TKeptGzipIndex::FormatVersion);
    PutKeptText(out, kept.FileName);
    PutKeptStamp(out, kept.Stamp);
    const TGzipIndex& index = kept.Index;
    for (const std::int64_t field : {index.StoredSize, index.DecodedSize,
                                     std::int64_t{index.Damaged}, index.LinesBeforeDamage})
        PutKeptField<std::int64_t>(out, field);
    PutKeptText(out, index.DamageReason);
    PutKeptField<std::uint64_t>(out, index.Points.size());
    for (const TGzipRestartPoint& point : index.Points) {
        PutKeptField<std::int64_t>(out, point.Out);
        PutKeptField<std::int64_t>(out, point.In);
        PutKeptField<std::uint32_t>(out, static_cast<std::uint32_t>(point.Bits));
        PutKeptText(out, point.Window);
    }
    PutKeptChecksum(out);
    return out;
}

std::optional<TKeptGzipIndex> ParseGzipIndex(std::string_view bytes) {
    std::uint32_t reserved = 0;
    std::optional<TKeptFieldReader> fields = KeptFileFields(
        bytes, {Magic, sizeof Magic}, TKeptGzipIndex::FormatVersion, MaxTextLength, &reserved);
    if (!fields || reserved != 0)
        return std::nullopt;
    TKeptFieldReader& in = *fields;
    TKeptGzipIndex kept;
    kept.FileName = in.GetText();
    kept.Stamp = GetKeptStamp(in);
    const TFileStamp& stamp = kept.Stamp;
    TGzipIndex& index = kept.Index;
    index.StoredSize = in.Get<std::int64_t>();
    index.DecodedSize = in.Get<std::int64_t>();
    const auto damaged = in.Get<std::int64_t>();
    index.Damaged = damaged == 1;
    index.LinesBeforeDamage = in.Get<std::int64_t>();
    index.DamageReason = in.GetText();
    const auto points = in.Get<std::uint64_t>();
    const std::int64_t stored = index.StoredSize;
    if (!in.Ok() || stored < 0 || stored > MaxStoredSize || stored != stamp.Size ||
        (damaged != 0 && damaged != 1) || index.DecodedSize < 0 ||
        index.DecodedSize > stored * MaxDeflateRatio || index.LinesBeforeDamage < 0 ||
        index.LinesBeforeDamage > index.DecodedSize || points == 0 ||
        points > static_cast<std::uint64_t>(MaxPoints(stored)))
        return std::nullopt;
    // Only as many as the bytes left can hold: the count itself is not trusted.
    index.Points.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(points), in.Left() / PointFieldsSize));
    for (std::uint64_t i = 0; i < points; ++i) {
        TGzipRestartPoint point;
        point.Out = in.Get<std::int64_t>();
        point.In = in.Get<std::int64_t>();
        const auto bits = in.Get<std::uint32_t>();
        point.Window = in.GetText();
        if (!in.Ok() || point.Window.size() > MaxWindowLength || bits > 7 ||
            point.In < (bits > 0 ? 1 : 0) || point.In > stored || point.Out > index.DecodedSize)
            return std::nullopt;
        point.Bits = static_cast<int>(bits);
        if (i == 0 ? point.Out != 0
                   : point.Out <= index.Points.back().Out || point.In <= index.Points.back().In)
            return std::nullopt;
        index.Points.push_back(std::move(point));
    }
    if (in.Left() != 0)
        return std::nullopt;
    return kept;
}
