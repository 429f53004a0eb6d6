#pragma once

#include <cstddef>
#include <cstdint>

/// One decoder of a compressed file's content that keeps its place between reads: a file's
/// source keeps a few of them and gives each read the one that goes on from where it is.
/// Offsets and sizes in bytes of the content, 0-based. Not thread-safe.
class TDecodedReader {
public:
    virtual ~TDecodedReader() = default;
    /// Whether a read at offset goes on from where this reader is, without a restart.
    virtual bool ContinuesTo(std::int64_t offset) const = 0;
    /// Reads count bytes at offset into buffer, fewer only at the content's end; returns how
    /// many. Raises EFileReadError when the stored bytes no longer decode as they did.
    virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count) = 0;
};
