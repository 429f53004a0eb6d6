#include "diag/UFileLogAppender.h"

#include "diag/UUserFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

TFileLogAppender::TFileLogAppender(std::string fileName) : FFileName(std::move(fileName)) {}

namespace {

[[noreturn]] void RaiseWriteError(const std::string& fileName, int error) {
    throw std::runtime_error("Cannot write log file \"" + fileName + "\": " +
                             std::strerror(error));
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
    const int fd = ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        RaiseWriteError(FFileName, errno);
    // One write per line: O_APPEND keeps lines whole even when two copies of the program log.
    const ssize_t written = ::write(fd, record.data(), record.size());
    const int writeError = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(record.size()))
        RaiseWriteError(FFileName, written < 0 ? writeError : ENOSPC);
}

std::string GetExceptionLogFileName() {
    return GetUserConfigDir() + "exception.log";
}
