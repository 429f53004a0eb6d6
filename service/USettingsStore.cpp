#include "service/USettingsStore.h"

#include "diag/UUserFolder.h"
#include "service/UIniText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void RaiseFor(const std::string& fileName, const std::string& action,
                           const std::string& reason) {
    throw ESettingsError("Cannot " + action + " settings file \"" + fileName + "\": " + reason);
}

/// Closes the descriptor on every way out.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : FFd(fd) {}
    ~TFileHandle() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FFd; }
    /// Closes now; false (with errno set) when the close reports an error.
    bool Close() {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

/// The whole file, or nothing when it (or its folder) does not exist.
std::optional<std::string> ReadExistingFile(const std::string& fileName) {
    TFileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        RaiseFor(fileName, "read", std::strerror(errno));
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            RaiseFor(fileName, "read", std::strerror(errno));
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::strerror(errno));
        }
        done += static_cast<std::size_t>(count);
    }
}

/// Makes a finished rename survive a crash; file systems that cannot sync a folder are left be.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Writes the new content beside the old file and renames it over, so that readers (and a crash
/// at any moment) see either the old file whole or the new one whole.
void ReplaceFileAtomically(const std::string& fileName, const std::string& content) {
    struct stat old {};
    const mode_t mode = ::stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;

    std::string tempName = fileName + ".XXXXXX";
    TFileHandle temp(::mkstemp(tempName.data()));
    if (temp.Get() < 0)
        RaiseFor(fileName, "write",
                 std::string("cannot create a temporary file: ") + std::strerror(errno));
    const auto check = [](bool succeeded) {
        if (!succeeded)
            throw std::runtime_error(std::strerror(errno));
    };
    try {
        check(::fchmod(temp.Get(), mode) == 0);
        WriteAll(temp.Get(), content);
        check(::fsync(temp.Get()) == 0);
        check(temp.Close());
        check(::rename(tempName.c_str(), fileName.c_str()) == 0);
    } catch (const std::exception& error) {
        ::unlink(tempName.c_str());
        RaiseFor(fileName, "write", error.what());
    }
    SyncFolder(ExtractFileDir(fileName));
}

} // namespace

std::string GetConfFileName() {
    return GetUserConfigDir() + "conf.ini";
}

std::string ReadConfValue(const std::string& name) {
    return ReadConfValue(ConfSection, name);
}

void WriteConfValue(const std::string& name, const std::string& value) {
    WriteConfValue(ConfSection, name, value);
}

std::string ReadConfValue(const std::string& section, const std::string& name) {
    const std::string fileName = GetConfFileName();
    const std::optional<std::string> content = ReadExistingFile(fileName);
    if (!content)
        return "";
    return TIniText(*content).ReadValue(section, name).value_or("");
}

void WriteConfValue(const std::string& section, const std::string& name, const std::string& value) {
    const std::string fileName = GetConfFileName();
    TIniText ini(ReadExistingFile(fileName).value_or(""));
    ini.WriteValue(section, name, value);
    try {
        ForceDirectories(ExtractFileDir(fileName));
    } catch (const std::exception& error) {
        RaiseFor(fileName, "write", error.what());
    }
    ReplaceFileAtomically(fileName, ini.Text());
}
