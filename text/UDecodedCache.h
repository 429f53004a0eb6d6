#pragma once

#include "text/UCompressionFormat.h"
#include "text/UGzipIndex.h"

#include <cstdint>
#include <string>

/// The first decode of a bzip2, xz or zstd file: its size, damage and restart points
/// (TStreamRestartPoints), and the content of a file without restart points, kept as
/// plain files in the cache folder, so that any place of them is read as fast as a plain file's.
/// The folder holds at most SizeCap bytes of them (the user's setting, SetSizeCap;
/// QUILLORY_DECODED_CACHE_BYTES overrides both): the least recently used go first. A content larger
/// than the cap is not kept: its reads decode from the start again, and jumps back are slow. Sizes
/// in bytes.
struct TDecodedCache {
    static constexpr std::int64_t DefaultSizeCap = std::int64_t{10} << 30;
    static constexpr const char* FileSuffix = ".qldecoded";

    /// The cap in force: QUILLORY_DECODED_CACHE_BYTES when set, else what SetSizeCap set,
    /// else DefaultSizeCap.
    static std::int64_t SizeCap();
    /// Sets the cap of this process (negative counts as 0), from the user's setting.
    static void SetSizeCap(std::int64_t bytes);
    /// Bytes of kept contents in the cache folder now.
    static std::int64_t UsedBytes();
    /// Removes kept contents, the least recently used first, until the folder holds no more
    /// than the cap in force (after it was lowered). An open file's content stays readable
    /// to it until it closes.
    static void KeepUnderSizeCap();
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
