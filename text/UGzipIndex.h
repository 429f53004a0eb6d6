#pragma once

#include "text/UDecodedReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Reads count bytes of the stored (compressed) file at offset (bytes, 0-based) into buffer;
/// returns how many it read, fewer only at the file's end. Raises EFileReadError on failure.
using TStoredRead =
    std::function<std::size_t(std::int64_t offset, void* buffer, std::size_t count)>;

/// A place the decoder of a gzip file can start again without decoding what comes before: as
/// zlib's classic random-access example keeps it, the decoder's position in the stored bytes
/// (at a deflate block boundary, to the bit) and the 32 KiB of decoded bytes before it, which
/// the next blocks may copy from.
/// Reads of stored bytes held in memory (a fuzz input, a file read whole by a benchmark); the
/// bytes must outlive the reads.
TStoredRead StoredReadOfBytes(const std::string& bytes);

class TGzipMemberDecoder;

struct TGzipRestartPoint {
    /// Offset in the decoded bytes (0-based) the decoder produces next from here.
    std::int64_t Out = 0;
    /// Offset in the stored bytes (0-based) of the first whole byte the decoder reads.
    std::int64_t In = 0;
    /// Bits (0-7) of the byte before In that are still to be read, its high bits.
    int Bits = 0;
    /// The decoded bytes before Out (at most WindowSize, none at a member's start), compressed
    /// with zlib (compress2), so that the index stays small.
    std::string Window;
};

/// The seek index of a gzip file (one member or several: bgzip, pigz and `cat a.gz b.gz`
/// output alike): its decoded size and restart points every few MiB of output, made by one
/// full decode, which also checks each member's CRC-32 and size. Sizes and offsets in bytes.
///
/// A stream that is cut, corrupt or followed by bytes that are no gzip member is damaged: the
/// decoded bytes before the place the decoder stopped are the file's content (DecodedSize), as
/// zcat prints them, and DamageReason says why.
struct TGzipIndex {
    /// Decoded bytes of history a restart point keeps.
    static constexpr std::size_t WindowSize = 32768;
#ifndef QUILLORY_FUZZ_SMALL_SIZES
    /// Restart points are at least this many decoded bytes apart...
    static constexpr std::int64_t PointSpacing = std::int64_t{4} << 20;
    /// ... and at least this many stored bytes, which keeps the index well under 1% of the
    /// stored size however well the text compresses.
    static constexpr std::int64_t StoredPointSpacing = std::int64_t{1} << 20;
    /// bzip2, xz and zstd points keep no window: they may be closer in the stored bytes, so
    /// that text that compresses well still restarts every few MiB.
    static constexpr std::int64_t StreamStoredPointSpacing = std::int64_t{256} << 10;
#else
    // Fuzzing only: points a few bytes apart, so that small inputs have many.
    static constexpr std::int64_t PointSpacing = 64;
    static constexpr std::int64_t StoredPointSpacing = 8;
    static constexpr std::int64_t StreamStoredPointSpacing = 8;
#endif

    std::int64_t StoredSize = 0;
    std::int64_t DecodedSize = 0;
    /// Rising in Out and In; the first is at decoded offset 0.
    std::vector<TGzipRestartPoint> Points;
    bool Damaged = false;
    /// Line ends (LF, CR LF, lone CR) in the decoded bytes before the damage.
    std::int64_t LinesBeforeDamage = 0;
    std::string DamageReason;

    /// Whether a point at decoded offset out and stored offset in lies PointSpacing and
    /// storedSpacing past the last point (there is one).
    bool RoomForPointAt(std::int64_t out, std::int64_t in,
                        std::int64_t storedSpacing = StoredPointSpacing) const {
        return out - Points.back().Out >= PointSpacing && in - Points.back().In >= storedSpacing;
    }
    /// The last point at or before decoded offset (0-based); the first point for offsets before it.
    const TGzipRestartPoint& PointBefore(std::int64_t offset) const;
};

/// Decodes the whole stored file once and returns its index. A read watched by a control
/// (TReadControlScope) that is cancelled raises EReadCancelled. Raises EFileReadError when
/// the stored file cannot be read.
TGzipIndex BuildGzipIndex(const TStoredRead& read, std::int64_t storedSize);

/// Decodes a gzip file's bytes from a restart point on, without checks of CRC (the full decode
/// that made the index did them), through ISA-L's inflate, or zlib's where ISA-L gives less
/// (before damaged data). A read goes on from where the last ended, or restarts at the restart
/// point before it when one lies between.
class TGzipIntervalReader final : public TDecodedReader {
public:
    TGzipIntervalReader(TStoredRead read, std::shared_ptr<const TGzipIndex> index);
    ~TGzipIntervalReader() override;

    std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count) override;

private:
    std::int64_t Restart(std::int64_t offset) override;
    std::size_t DecodeMore(char* out, std::size_t count) override;
    bool RestartsBefore(std::int64_t position, std::int64_t offset) const override;

    TStoredRead FRead;
    std::shared_ptr<const TGzipIndex> FIndex;
    std::unique_ptr<class TGzipMemberDecoder> FDecoder;
    bool FExact = false; // zlib decodes, since ISA-L could not give the bytes asked for
};
