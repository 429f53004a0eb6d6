#pragma once

#include "text/UCompressionFormat.h"
#include "text/UGzipIndex.h"

#include <cstdint>
#include <string>

/// The first decode of a bzip2, xz or zstd file: its size, damage and restart points
/// (TStreamRestartPoints), and the content of a file without restart points, kept as
/// plain files in the cache folder, so that any place of them is read as fast as a plain file's.
/// The folder holds at most SizeCap bytes of them (QUILLORY_DECODED_CACHE_BYTES overrides it):
/// the least recently used go first. A content larger than the cap is not kept: its reads
/// decode from the start again, and jumps back are slow. Sizes in bytes.
struct TDecodedCache {
    static constexpr std::int64_t DefaultSizeCap = std::int64_t{10} << 30;
    static constexpr const char* FileSuffix = ".qldecoded";

    /// The cap in force.
    static std::int64_t SizeCap();
    /// The path of the kept content of fileName ("" when there is no cache folder).
    static std::string PathFor(const std::string& fileName);

    /// What a full decode found: the content's size, damage and restart points as a seek index
    /// (one point, its start, when it has no others).
    struct TDecoded {
        TGzipIndex Index;
        bool Kept = false;            ///< the content is kept at PathFor
        bool PointsLookedFor = false; ///< kept only when no restart points were to be found
    };
    /// Decodes the whole stored file once, counting its line ends and noting its restart
    /// points; when it has none, keeps the content at PathFor(fileName) if it fits under the
    /// cap, then keeps the folder under it. Raises
    /// EReadCancelled when a control watching the reads is cancelled, EFileReadError when the
    /// stored file cannot be read.
    static TDecoded Decode(TCompressionFormat format, const TStoredRead& read,
                           std::int64_t storedSize, const std::string& fileName);
    /// Marks a kept content as used now, for the order in which they go.
    static void Touch(const std::string& path);

private:
    static TDecoded DecodeOnce(TCompressionFormat format, const TStoredRead& read,
                               std::int64_t storedSize, const std::string& fileName, bool threaded,
                               bool withPoints);
};
