#include "text/UGzipIndexFile.h"

#include "text/UKeptFields.h"
#include "text/ULineIndexStore.h"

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

std::int64_t MaxPoints(std::int64_t storedSize) {
    return storedSize / TGzipIndex::StoredPointSpacing + 2;
}

} // namespace

std::int64_t MaxGzipIndexFileSize(std::int64_t storedSize) {
    storedSize = std::clamp<std::int64_t>(storedSize, 0, MaxStoredSize);
    constexpr std::int64_t Fixed = sizeof Magic + 8 + 2 * (4 + MaxTextLength) + 12 * 8;
    return Fixed +
           MaxPoints(storedSize) * static_cast<std::int64_t>(PointFieldsSize + MaxWindowLength);
}

std::string SerializeGzipIndex(const TKeptGzipIndex& kept) {
    std::string out(Magic, sizeof Magic);
    Put<std::uint32_t>(out, TKeptGzipIndex::FormatVersion);
    Put<std::uint32_t>(out, 0); // reserved
    PutText(out, kept.FileName);
    const TFileStamp& stamp = kept.Stamp;
    const TGzipIndex& index = kept.Index;
    for (const std::int64_t field : {stamp.Device, stamp.Inode, stamp.Size, stamp.ModifiedNs,
                                     stamp.ChangedNs, index.StoredSize, index.DecodedSize,
                                     std::int64_t{index.Damaged}, index.LinesBeforeDamage})
        Put<std::int64_t>(out, field);
    PutText(out, index.DamageReason);
    Put<std::uint64_t>(out, index.Points.size());
    for (const TGzipRestartPoint& point : index.Points) {
        Put<std::int64_t>(out, point.Out);
        Put<std::int64_t>(out, point.In);
        Put<std::uint32_t>(out, static_cast<std::uint32_t>(point.Bits));
        PutText(out, point.Window);
    }
    Put<std::uint64_t>(out, TLineIndexStore::Checksum(out));
    return out;
}

std::optional<TKeptGzipIndex> ParseGzipIndex(std::string_view bytes) {
    if (bytes.size() < sizeof Magic + 8 ||
        bytes.compare(0, sizeof Magic, {Magic, sizeof Magic}) != 0)
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    TFieldReader sum(bytes.substr(body.size()));
    if (sum.Get<std::uint64_t>() != TLineIndexStore::Checksum(body))
        return std::nullopt;
    TFieldReader in(body.substr(sizeof Magic));
    if (in.Get<std::uint32_t>() != TKeptGzipIndex::FormatVersion || in.Get<std::uint32_t>() != 0)
        return std::nullopt;
    TKeptGzipIndex kept;
    kept.FileName = in.GetText(MaxTextLength);
    TFileStamp& stamp = kept.Stamp;
    TGzipIndex& index = kept.Index;
    stamp.Device = in.Get<std::int64_t>();
    stamp.Inode = in.Get<std::int64_t>();
    stamp.Size = in.Get<std::int64_t>();
    stamp.ModifiedNs = in.Get<std::int64_t>();
    stamp.ChangedNs = in.Get<std::int64_t>();
    index.StoredSize = in.Get<std::int64_t>();
    index.DecodedSize = in.Get<std::int64_t>();
    const auto damaged = in.Get<std::int64_t>();
    index.Damaged = damaged == 1;
    index.LinesBeforeDamage = in.Get<std::int64_t>();
    index.DamageReason = in.GetText(MaxTextLength);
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
        point.Window = in.GetText(MaxWindowLength);
        if (!in.Ok() || bits > 7 || point.In < (bits > 0 ? 1 : 0) || point.In > stored ||
            point.Out > index.DecodedSize)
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
