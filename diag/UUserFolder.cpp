/*
 * Builds the per-user folder's path from the environment and provides helpers for making folders
 * and tidying up files. GetUserConfigDir only composes a string; ForceDirectories does the
 * creating, using ExtractFileDir to climb to a parent that exists. RemoveStaleTemporaryFiles
 * relies on TemporaryFileStem to pick its candidates.
 */
#include "diag/UUserFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unset or empty HOME falls back to the password database, then to /tmp.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string GetUserConfigDir() {
    std::string base;
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = HomeDir() + "/.config";
    // Avoids a doubled slash: "/a/b//" becomes "/a/b/Quillory/".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Quillory/";
}

void ForceDirectories(const std::string& dir) {
    if (dir.empty() || IsDirectory(dir))
        return;
    // Parents come first, since mkdir makes one level only. The recursion ends at an existing
    // folder, at "/" (its own parent) or at a bare relative name, whose parent is "".
    const std::string parent = ExtractFileDir(dir);
    if (!parent.empty() && parent != dir)
        ForceDirectories(parent);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create folder \"" + dir + "\": " + std::strerror(errno));
    // EEXIST also arises when another process made the folder meanwhile, which is fine, or when a
    // file has that name, which this check rejects.
    if (!IsDirectory(dir))
        throw std::runtime_error("Cannot create folder \"" + dir + "\": not a folder");
}

std::string ExtractFileDir(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

bool IsRegularOrMissing(const std::string& path) {
    struct stat info {};
    // Other failures, such as a folder that may not be searched, give false. A symbolic link to
    // nothing counts as missing.
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

std::string_view TemporaryFileStem(std::string_view name) {
    constexpr std::size_t Ending = 7; // "." and the six characters mkstemp puts for "XXXXXX"
    // "settings.ini.a1B2c3" gives "settings.ini". A name of seven characters or fewer would leave
    // no stem.
    if (name.size() <= Ending || name[name.size() - Ending] != '.')
        return {};
    return name.substr(0, name.size() - Ending);
}

void RemoveStaleTemporaryFiles(const std::string& folder,
                               const std::function<bool(std::string_view stem)>& ours,
                               long long ageSeconds) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view stem = TemporaryFileStem(entry->d_name);
        if (stem.empty() || !ours(stem))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        // lstat does not follow symbolic links, so a link is left in place whatever it points to.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            now - info.st_mtime > ageSeconds)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}
