#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// A fresh folder under the system's temporary folder, removed with everything in it
/// when the object goes away.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    /// Path() + "/" + name.
    std::string File(std::string_view name) const;

private:
    std::string FPath;
};

/// Writes the bytes to the file, replacing it.
void WriteFileBytes(const std::string& path, std::string_view bytes);
/// Bytes this process has read through read(2) and its kin so far (/proc/self/io, "rchar");
/// -1 when it cannot be told.
std::int64_t BytesReadByThisProcess();
/// The same of another process (/proc/PID/io).
std::int64_t BytesReadByProcess(int pid);
/// The whole content of a file.
std::string ReadFileBytes(const std::string& path);
/// Makes a sparse file of the given size in bytes: zero bytes wherever nothing is written.
void MakeSparseFile(const std::string& path, std::int64_t size);
/// Writes bytes at an offset of an existing file, without truncating it.
void WriteBytesAt(const std::string& path, std::int64_t offset, std::string_view bytes);
/// Appends bytes to a file, creating it when missing.
void AppendFileBytes(const std::string& path, std::string_view bytes);
/// Waits until a write now would give a file a later change time (ctime) than path has: the
/// system's clock for those times moves in ticks of a few milliseconds, and a change within
/// the tick of the one before would leave the time as it was.
void WaitForNextChangeTime(const std::string& path);
/// Writes bytes at an offset of an existing file and puts its modification time back, as
/// some tools do (its change time moves on all the same).
void WriteBytesKeepingTheTime(const std::string& path, std::int64_t offset, std::string_view bytes);

/// A large fixture shared by the tests of one build: made by maker(path) the first time it is
/// asked for, kept in the build's fixture folder and reused after that, also by other test
/// programs of the same run. Returns its path.
std::string SharedFixture(const std::string& name,
                          const std::function<void(const std::string& path)>& maker);

/// Lines prefix + N, each ended by LF, for N from first to last.
std::string LinesNumbered(int first, int last, const std::string& prefix = "line ");

/// A log-like text of about size bytes: numbered lines of varied length ending in LF, each
/// after a time: stamp(0-based line) when given, else "2026-12-15 13:MM:00.000" with the
/// minutes going round from 10 to 59. Returns the number of lines written.
std::int64_t WriteLogLikeFile(const std::string& path, std::int64_t size,
                              const std::function<std::string(std::int64_t line)>& stamp = {});

/// Where two outputs first differ (their sizes, the offset and a few bytes of each), for a
/// readable failure on outputs of many MiB.
std::string FirstDifference(const std::string& ours, const std::string& theirs);

/// The program build/quillory of the build under test (QUILLORY_BUILD_DIR + "/quillory");
/// empty when the variable is not set.
std::string QuilloryProgram();

/// The text as one word of a POSIX shell command line, in single quotes.
std::string ShellQuoted(const std::string& text);

/// What a shell command printed on its standard output, and its exit status (-1 when it did
/// not exit normally).
struct TCommandResult {
    int Status = -1;
    std::string Out;
};
/// Runs the command through /bin/sh and waits for it.
TCommandResult RunShellCommand(const std::string& command);

/// Sets an environment variable for the life of the object, restoring the old value after.
class TScopedEnv {
public:
    TScopedEnv(std::string name, const std::string& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::string FOld;
    bool FHadOld = false;
};
