/*
 * Gives tests their files, environment and child processes, and turns failed file operations into
 * std::runtime_error so that a test stops at the cause. Temporary folders and environment changes
 * are bound to objects whose destructors undo them, while shared fixtures stay on disk for later
 * callers. Fixture makers receive a path to fill, and a lock file per fixture name serialises them
 * across processes. The command and process readers report trouble through a status or value of -1
 * instead of throwing.
 */
#include "tests/support/UTestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TTempDir::TTempDir() {
    // mkdtemp replaces the six X characters in this buffer with the name it chose, so the string
    // has to be writable and is copied to FPath only after the call has succeeded.
    std::string pattern = (fs::temp_directory_path() / "quillory-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    FPath = pattern;
}

TTempDir::~TTempDir() {
    // Errors go into this code instead of being thrown, because an exception leaving a destructor
    // would end the test program.
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so they can go.
    for (auto it = fs::recursive_directory_iterator(FPath, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FPath, ignored);
}

std::string TTempDir::File(std::string_view name) const {
    return FPath + "/" + std::string(name);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MakeSparseFile(const std::string& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Growing an empty file with ftruncate makes it read as zeros without writing any data, so
    // very large sizes cost little time or disk space.
    if (fd < 0 || ::ftruncate(fd, size) != 0)
        throw std::runtime_error("cannot make sparse file " + path);
    ::close(fd);
}

void WaitForNextChangeTime(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        throw std::runtime_error("cannot stat " + path);
    // The probe lies beside the file, so both normally get their times from the same file system.
    // Its name is taken: an existing file with the suffix .tick would be overwritten and then
    // deleted.
    const std::string probe = path + ".tick";
    for (;;) {
        WriteFileBytes(probe, "x");
        struct stat now {};
        if (::stat(probe.c_str(), &now) != 0)
            throw std::runtime_error("cannot stat " + probe);
        // Seconds decide first and nanoseconds break a tie: 6 s 100 ns is later than 5 s 900 ns
        // although its nanosecond part is smaller. An equal time does not end the wait.
        if (now.st_ctim.tv_sec > target.st_ctim.tv_sec ||
            (now.st_ctim.tv_sec == target.st_ctim.tv_sec &&
             now.st_ctim.tv_nsec > target.st_ctim.tv_nsec))
            break;
        ::usleep(1000);
    }
    ::unlink(probe.c_str());
}

void WriteBytesKeepingTheTime(const std::string& path, std::int64_t offset,
                              std::string_view bytes) {
    // The times are taken before the write, which would itself move the modification time.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path);
    WriteBytesAt(path, offset, bytes);
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the times of " + path);
}

void WriteBytesAt(const std::string& path, std::int64_t offset, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0 ||
        ::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write into " + path);
    ::close(fd);
}

void AppendFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot append to " + path);
}

std::string SharedFixture(const std::string& name,
                          const std::function<void(const std::string& path)>& maker) {
    // A variable that is set but empty counts as unset, so the fixtures then go to the temporary
    // folder.
    const char* dirSetting = std::getenv("QUILLORY_FIXTURE_DIR");
    const fs::path dir = dirSetting && *dirSetting
                             ? fs::path(dirSetting)
                             : fs::temp_directory_path() / "quillory-fixtures";
    fs::create_directories(dir);
    const fs::path target = dir / name;
    // One maker at a time across test programs that ctest runs in parallel.
    const int lockFd = ::open((dir / (name + ".lock")).c_str(), O_RDWR | O_CREAT, 0644);
    // Waits until any other holder is done. The existence check comes after the lock, so a process
    // that waited finds the finished fixture and does not make it again.
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock fixture " + name);
    if (!fs::exists(target)) {
        // The maker fills a file of another name, and the rename within the same folder puts it in
        // place in one step. A maker that fails midway therefore leaves no target behind, and an
        // existing target is taken as complete. It is matched by name alone: a changed maker needs
        // a new name or an emptied folder.
        const fs::path partial = dir / (name + ".partial");
        maker(partial.string());
        fs::rename(partial, target);
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return target.string();
}

std::int64_t WriteLogLikeFile(const std::string& path, std::int64_t size,
                              const std::function<std::string(std::int64_t line)>& stamp) {
    static const char* const Words[] = {"INFO",    "request", "served", "user",  "session",
                                        "timeout", "WARN",    "cache",  "miss",  "GET",
                                        "/api/v1", "status",  "200",    "bytes", "latency"};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string line;
    std::int64_t written = 0;
    std::int64_t lines = 0;
    // The fixed seed makes the words the same on every run, so equal arguments give equal bytes as
    // long as stamp is repeatable.
    std::uint32_t seed = 12345;
    std::string chunk;
    chunk.reserve(1 << 20);
    // Lines are never cut, so the file may pass size by less than one line. A size of 0 or below
    // gives an empty file and returns 0.
    while (written < size) {
        if (stamp) {
            line = stamp(lines);
        } else {
            line = "2026-12-15 13:";
            line += std::to_string(10 + lines % 50);
            line += ":00.000";
        }
        line += " #";
        line += std::to_string(lines + 1);
        // The unsigned product wraps modulo 2^32 by design. The upper half is used below because
        // the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        // Gives 4 to 17 words. On the first line the seed becomes 3554416254, its upper half is
        // 54236, and 54236 % 14 is 0, so that line has 4 words.
        const int words = 4 + static_cast<int>((seed >> 16) % 14);
        for (int w = 0; w < words; ++w) {
            seed = seed * 1103515245u + 12345u;
            line += ' ';
            line += Words[(seed >> 16) % 15];
        }
        line += '\n';
        chunk += line;
        written += static_cast<std::int64_t>(line.size());
        ++lines;
        if (chunk.size() >= (1u << 20)) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return lines;
}

TScopedEnv::TScopedEnv(std::string name, const std::string& value) : FName(std::move(name)) {
    // The old value is copied because setenv may invalidate the pointer from getenv. The flag
    // tells a variable that was empty from one that was not set.
    if (const char* old = std::getenv(FName.c_str())) {
        FHadOld = true;
        FOld = old;
    }
    ::setenv(FName.c_str(), value.c_str(), 1);
}

TScopedEnv::~TScopedEnv() {
    if (FHadOld)
        ::setenv(FName.c_str(), FOld.c_str(), 1);
    else
        ::unsetenv(FName.c_str());
}

std::string QuilloryProgram() {
    const char* dir = std::getenv("QUILLORY_BUILD_DIR");
    return dir ? std::string(dir) + "/quillory" : std::string();
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

TCommandResult RunShellCommand(const std::string& command) {
    TCommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[1 << 16];
    std::size_t got = 0;
    // The output is drained to its end before pclose, since a command still writing would
    // otherwise meet a closed pipe.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Out.append(buffer, got);
    const int status = ::pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string FirstDifference(const std::string& ours, const std::string& theirs) {
    std::size_t at = 0;
    // Stops at the end of the shorter text, so when one is a prefix of the other the offset is the
    // shorter size and that side is shown as "".
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
        ++at;
    auto shown = [&](const std::string& text) {
        std::string out = "\"";
        for (const char c : text.substr(std::min(at, text.size()), 60)) {
            // Unsigned, so that bytes from 0x80 up do not become negative indexes into the digits:
            // 0xE9 is shown as \xe9 and a line feed as \x0a.
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
                out += c;
            } else {
                static const char* const digits = "0123456789abcdef";
                out += "\\x";
                out += digits[byte >> 4];
                out += digits[byte & 15];
            }
        }
        return out + "\"";
    };
    return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size()) +
           ", first difference at byte " + std::to_string(at) + ": " + shown(ours) + " vs " +
           shown(theirs);
}

std::int64_t BytesReadByThisProcess() {
    return BytesReadByProcess(0);
}

std::int64_t BytesReadByProcess(int pid) {
    std::ifstream io(pid == 0 ? std::string("/proc/self/io")
                              : "/proc/" + std::to_string(pid) + "/io");
    std::string name;
    std::int64_t value = 0;
    // Each line is a name with its colon and a number, which the two extractions take as a pair. A
    // file that cannot be opened fails the first one and leads to -1.
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}

// Both ends are included, and first above last gives an empty text.
std::string LinesNumbered(int first, int last, const std::string& prefix) {
    std::string text;
    for (int i = first; i <= last; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}
