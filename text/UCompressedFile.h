#pragma once

#include "text/UCompressionFormat.h"
#include "text/UFileStamp.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct TGzipIndex;
class TDecodeAhead;
class TDecodedReader;

/// The decoded bytes of a compressed file, read at any offset: what TReadOnlyFile hands every
/// reader as the content of a compressed file. Offsets and sizes are bytes, 0-based; "stored"
/// bytes are the file's own (compressed) bytes, "decoded" bytes its content.
///
/// The first open of a file in a run finds its seek index kept from an earlier run (beside its
/// line index in the cache folder, used only while the stored file has the same name and
/// stamp), or makes it by decoding the whole file once and keeps it. One source serves every
/// open of the same stored file in the run (same stamp); a file that changed is another
/// file and is indexed anew. Reads may come from any thread: each is served by a decoder of a
/// small pool, the one that ended where the read starts when there is one, so that reading on
/// costs no restart; any other read decodes at most one restart interval before its bytes.
/// Besides, the intervals a read goes on into (after it when it reads forward, before it when
/// backward) are decoded ahead on workers and held a while in memory (TDecodeAhead, tens of
/// MiB at the most), and so is the interval of a jump: scrolling, a search or a count reading
/// on finds its bytes decoded.
///
/// bzip2, xz and zstd files restart at the blocks or frames their formats carry
/// (TStreamRestartPoints), kept in the same seek index; a file without them (one xz block, one
/// zstd frame) has its content decoded once into the cache folder (TDecodedCache) and read
/// from there, or, when it does not fit, decoded from the start again by each read that goes
/// back.
///
/// Damaged data (cut, corrupt, followed by bytes of no member) ends the content where the
/// decoder stopped; DamageNote tells where.
class TCompressedSource {
public:
    /// The source of the stored file open as handle (the source reads through a handle of
    /// its own), whose stamp is stored. Raises EFileReadError when it cannot be read and
    /// EReadCancelled when a full decode watched by a control is cancelled.
    static std::shared_ptr<const TCompressedSource> Open(int handle, const std::string& fileName,
                                                         const TFileStamp& stored,
                                                         TCompressionFormat format);
    ~TCompressedSource();
    TCompressedSource(const TCompressedSource&) = delete;
    TCompressedSource& operator=(const TCompressedSource&) = delete;

    TCompressionFormat Format() const { return FFormat; }
    std::int64_t StoredSize() const;
    std::int64_t DecodedSize() const;
    /// Whether the data is damaged: the content is the bytes before the damage.
    bool Damaged() const;
    /// "the gzip data is damaged after line N (byte M)": N lines ended before the damage (LF,
    /// CR LF or CR), M bytes of content decoded; "" when the data is whole.
    std::string DamageNote() const;
    /// Restart points of the seek index.
    std::size_t RestartPointCount() const;

    /// Reads up to count decoded bytes at offset into buffer, fewer only at DecodedSize;
    /// returns how many. Raises EFileReadError when the stored bytes no longer decode as they
    /// did (the file changed under it). Without decodeAhead the read asks for no interval to be
    /// decoded ahead (it still takes the bytes of those there are).
    std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count,
                       bool decodeAhead = true) const;

    /// The last place at or before offset (bytes of content, 0-based) where a read decodes
    /// nothing before its bytes: a restart point, or offset itself when the content is kept
    /// decoded. Checks of a few bytes spread over the content read there.
    std::int64_t CheapReadPlaceBefore(std::int64_t offset) const;
    /// Bytes of decoded intervals held in memory now (TDecodeAhead).
    std::size_t AheadHeldBytes() const;

    /// The path of the kept seek index of fileName in the cache folder.
    static std::string KeptIndexPath(const std::string& fileName);

private:
    // Decoders a bzip2, xz or zstd source keeps at the most.
    static constexpr std::size_t StreamDecoderCount = 4;
    struct TPool;
    TCompressedSource(int handle, int cacheHandle, std::string fileName, TCompressionFormat format,
                      std::shared_ptr<const TGzipIndex> index);

    std::unique_ptr<TDecodedReader> NewReader() const;
    // Whether a decoder of the pool that is free now goes on to offset without a restart.
    bool PoolContinuesTo(std::int64_t offset) const;
    // Reads through a decoder of the pool: the one that goes on to offset, or another one.
    std::size_t ReadThroughPool(std::int64_t offset, char* buffer, std::size_t count) const;

    int FHandle = -1;
    // The content kept decoded in the cache folder (TDecodedCache), or -1.
    int FCacheHandle = -1;
    std::string FFileName;
    TCompressionFormat FFormat;
    std::shared_ptr<const TGzipIndex> FIndex;
    std::unique_ptr<TPool> FPool;
    std::unique_ptr<TDecodeAhead> FAhead; // intervals decoded ahead; none without points
};

/// What the window and `info` tell of a compressed file.
struct TCompressedFacts {
    TCompressionFormat Format = TCompressionFormat::None;
    std::int64_t StoredSize = 0;  ///< bytes on disk
    std::int64_t DecodedSize = 0; ///< bytes of content
    std::string DamageNote;       ///< TCompressedSource::DamageNote
};
/// The facts of the compressed file a path names, when this run has opened it as it is now;
/// nothing for any other file. Never decodes anything.
std::optional<TCompressedFacts> KnownCompressedFile(const std::string& fileName);

/// The decoded size of the compressed file whose stored stamp this is, when this run has
/// opened it; nothing otherwise. Stamps of a compressed file give its decoded size, as
/// TReadOnlyFile::Size does, so that stamps and sizes compare alike for every file.
std::optional<std::int64_t> KnownDecodedSize(const TFileStamp& stored);
