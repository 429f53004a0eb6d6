/*
 * Turns Qt path text back into the bytes that file calls need, and bytes into text for display.
 * Recovery lists a folder and compares its entries in their shown form, since that conversion
 * loses bytes and cannot be reversed directly.
 */
#include "ui/ULocalPath.h"

#include "text/UFileStamp.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat does not follow a final link, so a dangling link still exists here.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string LocalPathBytes(const QString& path) {
    const std::string utf8 = QFile::encodeName(path).toStdString();
    if (Exists(utf8) || !path.contains(QChar::ReplacementCharacter))
        return utf8;
    const QFileInfo info(path);
    // Parent folders may hold bad bytes too, so they are resolved first.
    const std::string folder = LocalPathBytes(info.path());
    const QString name = info.fileName();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return utf8;
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (ShownPath(entry->d_name) == name) {
            found = entry->d_name;
            ++matches;
        }
    }
    ::closedir(dir);
    // Names ending in bytes FF and FE both show U+FFFD; picking either would be a guess.
    if (matches != 1)
        return utf8;
    return (folder == "/" ? std::string() : folder) + "/" + found;
}

std::string AbsoluteLocalPath(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::string folder(4096, '\0');
    if (!::getcwd(folder.data(), folder.size()))
        return path;
    // Cuts the unused NULs, which would otherwise sit inside the joined path.
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    return (folder == "/" ? std::string() : folder) + "/" + path;
}

QString ShownPath(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

bool SameLocalFile(const std::string& a, const std::string& b) {
    return a == b || TFileStamp::Of(a).SameFile(TFileStamp::Of(b));
}
