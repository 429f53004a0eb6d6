#pragma once

#include "text/UCompressionFormat.h"
#include "text/UGzipIndex.h"

#include <cstdint>
#include <vector>

/// Where the decoders of bzip2, xz and zstd files can start again, found before their full
/// decode. Offsets in bytes, 0-based; a bzip2 point's bit is counted from the most significant
/// bit of a byte, as bzip2 writes them. Points are spaced as TGzipIndex::RoomForPointAt allows
/// with StreamStoredPointSpacing;
/// none of these functions decodes content.
///
/// - xz: the blocks of the file's own index (liblzma's lzma_index): a point at each block
///   start chosen (In), its decoded offset (Out) and the header of its stream (Window), whose
///   check the block's decoder needs. Nothing when the index cannot be read (a cut file).
/// - bzip2: the blocks found by their 48-bit magic at any bit (In and Bits as for gzip: the
///   block starts Bits bits before byte In), with the header of the stream they are in
///   ("BZh" and its level, Window). Out is not known before the decode reaches them
///   (TStreamDecoder::WatchBoundaries).
/// - zstd: frames are found by the full decode itself; only whether there is more than one
///   frame is told here, so that a file of one frame keeps its content decoded instead.
struct TStreamRestartPoints {
    /// The xz points, the first at decoded offset 0; one point when the file has no others.
    static std::vector<TGzipRestartPoint> XzBlocks(const TStoredRead& read,
                                                   std::int64_t storedSize);
    /// The bzip2 block starts worth watching for (StreamStoredPointSpacing apart or more), Out 0.
    static std::vector<TGzipRestartPoint> Bzip2Blocks(const TStoredRead& read,
                                                      std::int64_t storedSize);
    /// Whether a frame of a zstd file starts StreamStoredPointSpacing bytes or more from both its
    /// ends, read from the headers of the frames (of content or skippable) before it and of
    /// their blocks.
    static bool ZstdHasLaterFrames(const TStoredRead& read, std::int64_t storedSize);
    /// Whether the full decode of format may find points beyond the first: which decides
    /// whether its content is kept decoded instead.
    static bool MayHavePoints(TCompressionFormat format, const TStoredRead& read,
                              std::int64_t storedSize, const std::vector<TGzipRestartPoint>& found);
};
