#include "text/ULineSetWriter.h"

#include "text/ULineEnds.h"
#include "text/UReadControl.h"
#include "text/UTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

namespace {

#ifndef QUILLORY_FUZZ_SMALL_SIZES
constexpr std::size_t BlockBytes = TReadControl::PieceSize;
#else
// Fuzzing only: blocks so small that inputs of a few hundred bytes cross many of them.
constexpr std::size_t BlockBytes = 64;
#endif

[[noreturn]] void RaiseWriteError(const std::string& target, const std::string& reason) {
    throw EFileWriteError("Cannot write " + QuotedFileName(target) + ": " + reason);
}

std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// The file being written beside the target, removed unless it was renamed into place.
class TPartFile {
public:
    explicit TPartFile(const std::string& target) : FTarget(target) {
        // An existing target keeps its mode; a new one gets the user's (0666 less the umask).
        struct stat old {};
        const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && FHandle < 0; ++attempt) {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(seed()));
            FPath = target + suffix;
            FHandle = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FHandle < 0 && errno != EEXIST)
                break;
        }
        if (FHandle < 0)
            RaiseWriteError(target, std::string("cannot create a file in ") +
                                        QuotedFileName(FolderOf(target)) + ": " +
                                        std::strerror(errno));
        if (replaces && ::fchmod(FHandle, old.st_mode & 07777) != 0) {
            // Thrown from here, the destructor does not run: the file goes first.
            const int error = errno;
            ::close(FHandle);
            ::unlink(FPath.c_str());
            errno = error;
            Fail();
        }
    }
    ~TPartFile() {
        if (FHandle >= 0)
            ::close(FHandle);
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    void Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t done = ::write(FHandle, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                Fail();
            data += done;
            size -= static_cast<std::size_t>(done);
        }
    }
    // Synced before the rename, so that what takes target's name is whole even after a crash;
    // a write the system could not do shows here at the latest.
    void Commit() {
        if (::fsync(FHandle) != 0)
            Fail();
        const int handle = FHandle;
        FHandle = -1;
        if (::close(handle) != 0)
            Fail();
        if (::rename(FPath.c_str(), FTarget.c_str()) != 0)
            Fail();
        FPath.clear();
        const int folder = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

private:
    [[noreturn]] void Fail() { RaiseWriteError(FTarget, std::strerror(errno)); }

    std::string FTarget;
    std::string FPath;
    int FHandle = -1;
};

// Collects the runs of chosen bytes into writes of about a block.
class TOutput {
public:
    explicit TOutput(TPartFile& file) : FFile(file), FBuffer(new char[BlockBytes]) {}

    void Put(const char* data, std::size_t size) {
        FBytes += static_cast<std::int64_t>(size);
        if (FFilled + size > BlockBytes)
            Flush();
        if (size >= BlockBytes) {
            FFile.Write(data, size);
            return;
        }
        std::memcpy(FBuffer.get() + FFilled, data, size);
        FFilled += size;
    }
    void Flush() {
        FFile.Write(FBuffer.get(), FFilled);
        FFilled = 0;
    }
    std::int64_t Bytes() const { return FBytes; }

private:
    TPartFile& FFile;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FFilled = 0;
    std::int64_t FBytes = 0;
};

} // namespace

namespace {

void RefuseWritingOver(const TFileStamp& source, const std::string& target) {
    if (TFileStamp::Of(target).SameFile(source))
        throw EOverwriteRefused("Not saved: " + QuotedFileName(target) +
                                " is the file being read; choose another name");
}

} // namespace

void RefuseWritingOver(const std::string& source, const std::string& target) {
    RefuseWritingOver(TFileStamp::Of(source), target);
}

TLinesWritten WriteChosenLines(const std::string& source, const TLineChoice& lines,
                               const std::string& target) {
    const TReadOnlyFile file(source);
    // The file read, whatever its path names by now.
    RefuseWritingOver(file.Stamp(), target);
    file.AdviseSequential();
    const TLineUnit unit = LineUnitOfEncoding(DetectEncodingName(source));
    const std::size_t unitSize = LineUnitSize(unit);

    TPartFile part(target);
    TOutput output(part);
    TLinesWritten written;
    std::unique_ptr<char[]> block(new char[BlockBytes]);
    std::int64_t line = 1;
    bool chosen = lines.Contains(line);
    // Where the current line starts in the file (bytes).
    std::int64_t lineStart = 0;
    const std::int64_t textEnd = file.Size() - file.Size() % static_cast<std::int64_t>(unitSize);
    for (std::int64_t offset = 0; offset < file.Size();) {
        const std::size_t size = file.ReadAt(offset, block.get(), BlockBytes);
        if (size == 0)
            break;
        const char* data = block.get();
        // Text is whole units: an odd last byte of UTF-16 is no text, as the reader and the
        // line index take it, and is left out.
        const std::size_t units = size - size % unitSize;
        if (offset == 0 &&
            textEnd <=
                BomLength(BomOfHead(std::string_view(data, std::min<std::size_t>(size, 4))))) {
            chosen = false; // a byte-order mark alone is no line
            break;
        }
        bool followedByLineFeed = false;
        if (offset + static_cast<std::int64_t>(size) < file.Size() && units == size) {
            char next[2] = {};
            if (file.ReadAt(offset + static_cast<std::int64_t>(size), next, unitSize) == unitSize)
                followedByLineFeed = IsLineFeedUnit(next, unit);
        }
        // Runs of chosen lines go out whole: [runStart, line start) once a line is left out.
        std::size_t runStart = 0;
        ForEachTerminatorMask(
            data, units, unit, followedByLineFeed, [&](std::uint64_t mask, std::size_t at) {
                for (; mask != 0; mask &= mask - 1) {
                    const std::size_t next =
                        at + static_cast<std::size_t>(std::countr_zero(mask)) + unitSize;
                    lineStart = offset + static_cast<std::int64_t>(next);
                    if (chosen)
                        ++written.Lines;
                    const bool nextChosen = lines.Contains(++line);
                    if (chosen && !nextChosen)
                        output.Put(data + runStart, next - runStart);
                    else if (!chosen && nextChosen)
                        runStart = next;
                    chosen = nextChosen;
                }
            });
        if (chosen)
            output.Put(data + runStart, units - runStart);
        offset += static_cast<std::int64_t>(size);
    }
    // A last line without a line end is ended by an LF, as grep ends it: every line written
    // ends, and lines appended to the file written later start lines of their own.
    if (chosen && lineStart < textEnd) {
        ++written.Lines;
        output.Put(unit == TLineUnit::Utf16BE ? "\0\n" : "\n\0", unitSize);
    }
    output.Flush();
    part.Commit();
    written.Bytes = output.Bytes();
    return written;
}
