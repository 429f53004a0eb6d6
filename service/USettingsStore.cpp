#include "service/USettingsStore.h"

#include "diag/ULog.h"
#include "diag/UUserFolder.h"
#include "service/UIniText.h"
#include "text/UFileStamp.h"

#include <cerrno>
#include <climits>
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

/// What was read of the settings file, kept while the file stays as it was, so that a start
/// reads and parses it once however many values it asks for.
struct TLoadedSettings {
    std::string FileName;
    bool Exists = false;
    TFileStamp Stamp;
    // Over MaxSettingsFileSize: not parsed and never written; the values of this run live in
    // Ini only.
    bool Damaged = false;
    TIniText Ini{std::string()};
};

TLoadedSettings& Loaded() {
    static TLoadedSettings loaded;
    return loaded;
}

[[noreturn]] void RaiseNotRegular(const std::string& fileName, const std::string& action) {
    RaiseFor(fileName, action, "it is not a regular file");
}

/// Reads the file (or takes it from memory when it has not changed since it was read).
/// Never waits on a FIFO; anything but a regular file raises ESettingsError.
TLoadedSettings& LoadSettings(const std::string& fileName) {
    TLoadedSettings& loaded = Loaded();
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            RaiseFor(fileName, "read", std::strerror(errno));
        loaded = {fileName, false, {}, false, TIniText()};
        return loaded;
    }
    if (!S_ISREG(info.st_mode))
        RaiseNotRegular(fileName, "read");
    if (loaded.FileName == fileName && loaded.Exists && loaded.Stamp == TFileStamp::OfStatus(info))
        return loaded;

    TFileHandle file(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0)
        RaiseFor(fileName, "read", std::strerror(errno));
    if (::fstat(file.Get(), &info) != 0)
        RaiseFor(fileName, "read", std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        RaiseNotRegular(fileName, "read");
    if (info.st_size > MaxSettingsFileSize) {
        TLog::Global().Warn("Settings file \"" + fileName + "\" holds " +
                            std::to_string(info.st_size) + " bytes, more than settings ever " +
                            "take: it is taken as damaged, neither read nor written; the " +
                            "settings of this run are kept in memory only");
        loaded = {fileName, true, TFileStamp::OfStatus(info), true, TIniText()};
        return loaded;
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
        if (static_cast<std::int64_t>(content.size()) > MaxSettingsFileSize)
            break; // grew while read: the next read sees the size and says so
    }
    loaded = {fileName, true, TFileStamp::OfStatus(info), false, TIniText(std::move(content))};
    return loaded;
}

/// The file a write of fileName replaces: fileName itself, or the file its symbolic links
/// lead to, so that a link (into a folder of dotfiles, say) stays a link.
std::string LinkTarget(const std::string& fileName) {
    std::string path = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            RaiseFor(fileName, "write", std::strerror(errno));
        target.resize(static_cast<std::size_t>(length));
        path = !target.empty() && target[0] == '/' ? target : ExtractFileDir(path) + "/" + target;
    }
    RaiseFor(fileName, "write", std::strerror(ELOOP));
}

/// Removes temporary files that writes of this file left behind when they were killed
/// midway ("conf.ini.XXXXXX", as mkstemp makes them), once they are old enough that no
/// running write can still own them.
void RemoveStaleTemporaryFilesOf(const std::string& fileName) {
    const std::string folder = ExtractFileDir(fileName);
    const std::string name = fileName.substr(folder.size() + 1);
    RemoveStaleTemporaryFiles(
        folder, [&name](std::string_view stem) { return stem == name; }, StaleTemporaryFileAge);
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
    // A new file is private to the user; an existing one keeps the mode it was given.
    const mode_t mode = ::stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600;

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
    return LoadSettings(GetConfFileName()).Ini.ReadValue(section, name).value_or("");
}

void WriteConfValue(const std::string& section, const std::string& name, const std::string& value) {
    const std::string fileName = GetConfFileName();
    TLoadedSettings& loaded = LoadSettings(fileName);
    TIniText ini = loaded.Ini;
    ini.WriteValue(section, name, value);
    if (loaded.Damaged) {
        loaded.Ini = std::move(ini); // nothing of the user's file is overwritten
        return;
    }
    const std::string target = LinkTarget(fileName);
    try {
        ForceDirectories(ExtractFileDir(target));
    } catch (const std::exception& error) {
        RaiseFor(fileName, "write", error.what());
    }
    if (struct stat info{}; ::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        RaiseNotRegular(fileName, "write");
    RemoveStaleTemporaryFilesOf(target);
    ReplaceFileAtomically(target, ini.Text());
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0)
        loaded = {fileName, true, TFileStamp::OfStatus(info), false, std::move(ini)};
    else
        loaded = {};
}
