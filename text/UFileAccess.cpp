/*
 * Opens a regular file once and serves reads by offset from one of three sources: the file
 * descriptor, a decoder, or a copy in memory. The constructor chooses the source from the size and
 * the first bytes, and sets FSize to the size of the content that callers see. ReadAt limits each
 * request to FSize and then takes the path for that source; ReadExactly adds a range check in
 * front of it. The free functions work from a path and its directory entry, and GetFileSize opens
 * the file only when its size reads 0.
 */
#include "text/UFileAccess.h"

#include "text/UCompressedFile.h"
#include "text/UDecodedReader.h"
#include "text/UReadControl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& fileName) {
    return QuotedFileName(fileName);
}

// Expects a mode that is not a regular file's, as callers test that first. The words complete a
// message ending in "it is".
const char* KindOfFile(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "of an unknown kind";
}

} // namespace

std::string KindOfOtherFile(const std::string& fileName) {
    struct stat info {};
    // stat follows links, so a link to a folder gives "a folder". A path that cannot be examined
    // gives the same empty result as a regular file.
    if (::stat(fileName.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    return KindOfFile(info.st_mode);
}

std::string QuotedFileName(const std::string& fileName) {
    return "\"" + fileName + "\"";
}

TReadOnlyFile::TReadOnlyFile(const std::string& fileName) : FFileName(fileName) {
    // O_NONBLOCK: opening a FIFO without a writer, or some devices, would wait for ever.
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0) {
        // Kept before the stat below, which may overwrite errno.
        const int error = errno;
        // A socket cannot be opened at all: say what it is rather than the system's reason.
        if (struct stat info{}; ::stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            throw EFileOpenError(Quoted(fileName) + " is not a regular file: it is " +
                                 KindOfFile(info.st_mode));
        throw EFileOpenError("Cannot open file " + Quoted(fileName) + ": " + std::strerror(error));
    }
    struct stat info {};
    // The check is made on the open handle, so it holds for the file that will be read even if the
    // path is replaced meanwhile.
    if (::fstat(FHandle, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const bool regular = S_ISREG(info.st_mode);
        ::close(FHandle);
        // The destructor does not run when a constructor throws, so each failure on the way closes
        // the handle itself.
        FHandle = -1;
        throw EFileOpenError(
            regular
                ? "Cannot open file " + Quoted(fileName) + ": " + std::strerror(error)
                : Quoted(fileName) + " is not a regular file: it is " + KindOfFile(info.st_mode));
    }
    FSize = info.st_size;
    // Keeps the size on disk, since OpenCompressed may replace FSize with the decoded size.
    FStoredSize = FSize;
    if (FSize == 0)
        ReadSizelessFile();
    else
        OpenCompressed(TFileStamp::OfStatus(info));
}

void TReadOnlyFile::OpenCompressed(const TFileStamp& stored) {
    char head[CompressionMagicLength];
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so it is repeated until the magic length or the
    // file's end is reached. A 3-byte file gives at most 3 bytes to the detection.
    while (got < sizeof head && static_cast<std::int64_t>(got) < FSize) {
        const ssize_t piece =
            ::pread(FHandle, head + got, sizeof head - got, static_cast<off_t>(got));
        if (piece < 0 && errno == EINTR)
            continue;
        if (piece <= 0)
            break;
        got += static_cast<std::size_t>(piece);
    }
    const TCompressionFormat format = DetectCompressionFormat({head, got});
    if (format == TCompressionFormat::None)
        return;
    try {
        FCompressed = TCompressedSource::Open(FHandle, FFileName, stored, format);
    } catch (...) {
        ::close(FHandle);
        FHandle = -1;
        throw;
    }
    // From here on offsets and limits count decoded bytes.
    FSize = FCompressed->DecodedSize();
}

void TReadOnlyFile::ReadSizelessFile() {
    // Files of /proc and /sys tell no size; their content is made as it is read.
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(FHandle, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(FHandle);
            FHandle = -1;
            throw EFileReadError("Cannot read file " + Quoted(FFileName) + ": " +
                                 std::strerror(error));
        }
        if (got == 0)
            break;
        // Tested before the append, so content never grows past the limit; exactly 104857600 bytes
        // are still accepted.
        if (static_cast<std::int64_t>(content.size()) + got > SizelessFileLimit) {
            ::close(FHandle);
            FHandle = -1;
            throw EFileReadError("File " + Quoted(FFileName) +
                                 " tells no size and holds more than " +
                                 std::to_string(SizelessFileLimit / (1024 * 1024)) +
                                 " MiB, more than is read of such a file");
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    FContent = std::move(content);
    FSize = static_cast<std::int64_t>(FContent.size());
    // ReadAt now copies from FContent. The handle stays open because Stamp still needs it.
    FSizeless = true;
}

TReadOnlyFile::~TReadOnlyFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// The offset must not be negative; only ReadExactly checks that. The result is short only because
// of the limit at FSize: a source that ends sooner raises an error instead.
std::size_t TReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    if (offset >= FSize)
        return 0;
    // Comparing the remainder avoids an overflow in offset + count. With FSize 100, offset 90 and
    // count 20, count becomes 10.
    if (static_cast<std::uint64_t>(FSize - offset) < count)
        count = static_cast<std::size_t>(FSize - offset);
    if (FSizeless) {
        std::memcpy(buffer, FContent.data() + offset, count);
        return count;
    }
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // May be null, in which case nothing is cancelled or counted.
    TReadControl* const control = TReadControlScope::Current();
    if (FCompressed) {
        while (done < count) {
            if (control && control->Cancelled())
                throw EReadCancelled();
            // Pieces bound the work between two looks at Cancelled. The decode-ahead flag is also
            // loaded anew for each piece.
            const std::size_t piece = std::min(count - done, TReadControl::PieceSize);
            std::size_t got = 0;
            try {
                got = FCompressed->ReadAt(offset + static_cast<std::int64_t>(done), out + done,
                                          piece, FDecodeAhead.load());
            } catch (const EFileReadError& error) {
                // A failed read names the file already; the decoders' own message does not.
                if (std::strcmp(error.what(), ChangedCompressedDataMessage) != 0)
                    throw;
                throw EFileReadError("Cannot read file " + Quoted(FFileName) + ": " + error.what());
            }
            // The request was already limited to the decoded size, so a short piece cannot be an
            // ordinary end of file.
            if (got < piece)
                throw EFileReadError("File " + Quoted(FFileName) +
                                     " changed while it was read: its decoded content ends early");
            done += got;
            if (control)
                control->AddBytesRead(static_cast<std::int64_t>(got));
        }
        return done;
    }
    // pread takes its own offset and leaves the handle's position alone, so reads on several
    // threads do not disturb each other. A short read just continues from done.
    while (done < count) {
        std::size_t piece = count - done;
        if (control) {
            if (control->Cancelled())
                throw EReadCancelled();
            piece = std::min(piece, TReadControl::PieceSize);
        }
        const ssize_t got = ::pread(FHandle, out + done, piece,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EFileReadError("Cannot read file " + Quoted(FFileName) + ": " +
                                 std::strerror(errno));
        }
        if (got == 0)
            throw EFileReadError("File " + Quoted(FFileName) +
                                 " changed while it was read: it is shorter than the " +
                                 std::to_string(FSize) + " bytes it had when it was opened");
        done += static_cast<std::size_t>(got);
        if (control)
            control->AddBytesRead(got);
    }
    return done;
}

void TReadOnlyFile::ReadExactly(std::int64_t offset, void* buffer, std::size_t count) const {
    // The offset is tested first, so the subtraction cannot go negative and wrap in the cast. With
    // FSize 100 and offset 95, a count of 5 passes and 6 throws.
    if (offset < 0 || offset > FSize || static_cast<std::uint64_t>(FSize - offset) < count)
        throw EFileReadError("Cannot read file " + Quoted(FFileName) +
                             ": read past the end of the file");
    // The count returned can be ignored: after the check above, ReadAt either fills the whole
    // buffer or throws.
    ReadAt(offset, buffer, count);
}

TFileStamp TReadOnlyFile::Stamp() const {
    return TFileStamp::OfDescriptor(FHandle);
}

void TReadOnlyFile::AdviseSequential() const {
    if (FCompressed)
        return; // the decoders read the stored file from their restart points on
    ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::int64_t GetFileSize(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return -1;
    // Asked first, so that a decoded size already known is returned without opening the file.
    if (S_ISREG(info.st_mode))
        if (const std::optional<std::int64_t> decoded =
                KnownDecodedSize(TFileStamp::OfStatus(info)))
            return *decoded;
    // Costs a full read of the content. If that fails, the 0 from the directory entry is returned
    // below.
    if (S_ISREG(info.st_mode) && info.st_size == 0) {
        try {
            return TReadOnlyFile(fileName).Size();
        } catch (const EFileError&) {
            // The entry's own size, as for any file that cannot be read.
        }
    }
    return info.st_size;
}
