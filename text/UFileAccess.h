#pragma once

#include "text/UFileStamp.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class TCompressedSource;

/// A file error; the message names the file and the reason.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The file cannot be opened: missing, a folder, no permission, ...
class EFileOpenError : public EFileError {
public:
    using EFileError::EFileError;
};

/// A read failed, or the file shrank below the size taken when it was opened.
class EFileReadError : public EFileError {
public:
    using EFileError::EFileError;
};

/// A regular file opened read-only. Linux has no way to deny writers, so the size is taken
/// at open and reads never go past it; a read that finds the file shorter than that raises
/// EFileReadError saying the file changed. Offsets and sizes are in bytes, 0-based.
///
/// The open never blocks: anything that is not a regular file (a folder, a FIFO, a socket, a
/// device) is refused with EFileOpenError saying "... is not a regular file". A regular file
/// whose size reads 0 (as those of /proc do) is read to its end at open, up to
/// SizelessFileLimit bytes, and its size is what was read; a longer one raises EFileReadError.
///
/// A file that begins with the magic bytes of gzip, bzip2, xz or zstd is read as its decoded
/// bytes
/// (TCompressedSource): Size, the reads and Stamp().Size are those of the content, so every
/// reader sees the text the file holds; StoredSize is the size on disk. The first open of such a
/// file in a run decodes it whole, unless its seek index was kept.
class TReadOnlyFile {
public:
    /// The most bytes read at open from a regular file whose size reads 0.
    static constexpr std::int64_t SizelessFileLimit = std::int64_t{100} * 1024 * 1024;

    /// Opens the file; raises EFileOpenError (missing file, not a regular file, no
    /// permission).
    explicit TReadOnlyFile(const std::string& fileName);
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    const std::string& FileName() const { return FFileName; }
    /// The size in bytes when the file was opened: of the decoded content for a compressed
    /// file.
    std::int64_t Size() const { return FSize; }
    /// The bytes the file takes on disk when it was opened.
    std::int64_t StoredSize() const { return FStoredSize; }
    /// The decoded bytes of a compressed file; null for any other.
    const TCompressedSource* Compressed() const { return FCompressed.get(); }

    /// Reads exactly count bytes at offset into buffer. offset + count must not exceed Size().
    /// Raises EFileReadError when the read fails or the file has become shorter.
    void ReadExactly(std::int64_t offset, void* buffer, std::size_t count) const;

    /// Reads up to count bytes at offset, stopping at Size(); returns the number read.
    /// Raises EFileReadError when the read fails or the file has become shorter.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;

    /// The stamp of the file this handle reads (fstat), whatever the path names by now; all -1
    /// when it cannot be taken. Its Size is Size() for a compressed file that has not changed.
    TFileStamp Stamp() const;

    /// Tells the system the file will be read from start to end.
    void AdviseSequential() const;
    /// Tells a compressed file whether the reads through this handle want restart intervals
    /// decoded ahead (TDecodeAhead; they do unless told): not while a scan of the whole file
    /// in pieces reads on several threads, each going on from where it last read with a
    /// decoder that keeps up on its own.
    void AdviseDecodeAhead(bool wanted) const { FDecodeAhead = wanted; }

private:
    void ReadSizelessFile();
    void OpenCompressed(const TFileStamp& stored);

    std::string FFileName;
    int FHandle = -1;
    std::int64_t FSize = 0;
    std::int64_t FStoredSize = 0;
    std::shared_ptr<const TCompressedSource> FCompressed;
    // The content of a file whose size read 0, read at open; empty otherwise.
    std::string FContent;
    bool FSizeless = false;
    mutable std::atomic<bool> FDecodeAhead{true};
};

/// The file's size in bytes from its directory entry, or -1 when there is no such file. For a
/// regular file whose size reads 0 it is the size of its content (see TReadOnlyFile) when that
/// can be read, and so it is for a compressed file this run has read.
std::int64_t GetFileSize(const std::string& fileName);

/// What the path names when it is there but no regular file (following links): "a FIFO", "a
/// folder", "a socket", "a character device", "a block device"; "" for a regular file or
/// nothing at all.
std::string KindOfOtherFile(const std::string& fileName);

/// The text "\"fileName\"" used in messages about a file.
std::string QuotedFileName(const std::string& fileName);
