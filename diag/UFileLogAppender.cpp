/*
 * Writes log lines to a per-user text file, opening, checking, writing and closing it anew for
 * each line, so no descriptor is held between calls. Append builds the complete record first, then
 * refuses any target that is not a regular file, and reports failures by raising.
 */
#include "diag/UFileLogAppender.h"

#include "diag/UUserFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TFileLogAppender::TFileLogAppender(std::string fileName) : FFileName(std::move(fileName)) {}

namespace {

[[noreturn]] void RaiseWriteError(const std::string& fileName, int error) {
    throw std::runtime_error("Cannot write log file \"" + fileName + "\": " + std::strerror(error));
}

[[noreturn]] void RaiseNotRegular(const std::string& fileName) {
    throw std::runtime_error("Cannot write log file \"" + fileName +
                             "\": it is not a regular file");
}

} // namespace

void TFileLogAppender::Append(const std::string& line) {
    if (FFileName.empty())
        return;
    ForceDirectories(ExtractFileDir(FFileName));
    std::string record = "[";
    record += FormatFileTimestamp(TLogClock::now());
    record += "] ";
    record += line;
    record += "\r\n";
    // Private to the user; O_NONBLOCK: a FIFO in the log's place must not hold the program.
    const int fd =
        ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved at once, because the file check below may make system calls that overwrite errno.
        const int error = errno;
        if (!IsRegularOrMissing(FFileName))
            RaiseNotRegular(FFileName);
        RaiseWriteError(FFileName, error);
    }
    // Opening a FIFO without a reader already fails above, but one with a reader opens, as some
    // devices do. Checking the descriptor tests the very file that was opened.
    if (struct stat info{}; ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        RaiseNotRegular(FFileName);
    }
    // One write per line: O_APPEND keeps lines whole even when two copies of the program log.
    const ssize_t written = ::write(fd, record.data(), record.size());
    // close() may change errno, so it is kept first. A short write sets no errno and is reported
    // as ENOSPC, a full disk.
    const int writeError = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(record.size()))
        RaiseWriteError(FFileName, written < 0 ? writeError : ENOSPC);
}

std::string GetExceptionLogFileName() {
    return GetUserConfigDir() + "exception.log";
}
