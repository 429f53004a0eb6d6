#include "text/UFileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& fileName) {
    return "\"" + fileName + "\"";
}

} // namespace

TReadOnlyFile::TReadOnlyFile(const std::string& fileName) : FFileName(fileName) {
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0)
        throw EFileOpenError("Cannot open file " + Quoted(fileName) + ": " +
                             std::strerror(errno));
    struct stat info {};
    if (::fstat(FHandle, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(FHandle);
        FHandle = -1;
        throw EFileOpenError("Cannot open file " + Quoted(fileName) + ": " +
                             std::strerror(error));
    }
    FSize = info.st_size;
}

TReadOnlyFile::~TReadOnlyFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

std::size_t TReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    if (offset >= FSize)
        return 0;
    if (static_cast<std::uint64_t>(FSize - offset) < count)
        count = static_cast<std::size_t>(FSize - offset);
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(FHandle, out + done, count - done,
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
    }
    return done;
}

void TReadOnlyFile::ReadExactly(std::int64_t offset, void* buffer, std::size_t count) const {
    if (offset < 0 || offset > FSize || static_cast<std::uint64_t>(FSize - offset) < count)
        throw EFileReadError("Cannot read file " + Quoted(FFileName) +
                             ": read past the end of the file");
    ReadAt(offset, buffer, count);
}

void TReadOnlyFile::AdviseSequential() const {
    ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::int64_t GetFileSize(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return -1;
    return info.st_size;
}
