// Files that are not plain regular files: every way the text core opens a file refuses a
// FIFO, a socket, a device or a folder at once (never waiting for a writer), and reads a
// regular file whose size reads 0 (as in /proc) to its end.
#include "tests/support/UReaderLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UFileAccess.h"
#include "text/UTextFile.h"
#include "text/UTxtFileLineCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

/// Runs the call on a thread of its own; a call that is still running after some seconds
/// fails the test (the thread is left blocked) instead of hanging the program.
template <typename TCall> void RunWithoutHanging(const std::string& what, TCall call) {
    auto done = std::make_shared<std::promise<std::exception_ptr>>();
    std::future<std::exception_ptr> result = done->get_future();
    std::thread([done, call] {
        try {
            call();
            done->set_value(nullptr);
        } catch (...) {
            done->set_value(std::current_exception());
        }
    }).detach();
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << what << " blocked";
        return;
    }
    const std::exception_ptr error = result.get();
    if (!error) {
        ADD_FAILURE() << what << " raised nothing";
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const EFileOpenError& open) {
        EXPECT_NE(std::string(open.what()).find("is not a regular file"), std::string::npos)
            << what << ": " << open.what();
    } catch (const std::exception& other) {
        ADD_FAILURE() << what << ": not an open error: " << other.what();
    }
}

/// A listening Unix socket at path, closed with the object.
class TUnixSocket {
public:
    explicit TUnixSocket(const std::string& path) {
        FFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(FFd, 1), 0);
    }
    ~TUnixSocket() { ::close(FFd); }

private:
    int FFd = -1;
};

std::string ContentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace

TEST(SpecialFiles, AreRefusedByEveryReaderWithoutWaiting) {
    TTempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = dir.File("socket");
    TUnixSocket listening(socket);
    const std::string kinds[][2] = {{fifo, "a FIFO"},
                                    {socket, "a socket"},
                                    {"/dev/zero", "a character device"},
                                    {"/dev/urandom", "a character device"},
                                    {dir.Path(), "a folder"}};
    const std::pair<const char*, std::function<void(const std::string&)>> readers[] = {
        {"TReadOnlyFile", [](const std::string& p) { TReadOnlyFile file(p); }},
        {"DetectEncodingName", [](const std::string& p) { DetectEncodingName(p); }},
        {"TBlockTextReader::Open", [](const std::string& p) { TBlockTextReader().Open(p); }},
        {"CountFileLines", [](const std::string& p) { CountFileLines(p); }},
        {"ReadFileTail", [](const std::string& p) { ReadFileTail(p, 1048576); }},
        {"ReadTailWindow", [](const std::string& p) { ReadTailWindow(p, 1048576, 100); }},
    };
    for (const auto& [path, kind] : kinds) {
        for (const auto& [name, read] : readers)
            RunWithoutHanging(std::string(name) + " of " + path,
                              [read = read, path = path] { read(path); });
        try {
            TReadOnlyFile file(path);
            ADD_FAILURE() << path;
        } catch (const EFileOpenError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "\"" + path + "\" is not a regular file: it is " + kind);
        }
    }
}

// /proc files say their size is 0 but have a content: it is read to its end, and every reader
// sees the same bytes.
TEST(SpecialFiles, RegularFileWhoseSizeReadsZeroIsReadToItsEnd) {
    // maps, cpuinfo ("cpu MHz") and status (memory figures) may change between two reads;
    // limits and filesystems stay the same while the test runs.
    const struct {
        std::string Path;
        bool Stable;
    } cases[] = {{"/proc/self/maps", false},
                 {"/proc/cpuinfo", false},
                 {"/proc/self/status", false},
                 {"/proc/self/limits", true},
                 {"/proc/filesystems", true}};
    for (const auto& c : cases) {
        const std::string& path = c.Path;
        SCOPED_TRACE(path);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        ASSERT_TRUE(S_ISREG(info.st_mode));
        ASSERT_EQ(info.st_size, 0);

        const TReadOnlyFile file(path);
        ASSERT_GT(file.Size(), 0);
        std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
        file.ReadExactly(0, bytes.data(), bytes.size());
        EXPECT_EQ(bytes.back(), '\n');
        EXPECT_GT(GetFileSize(path), 0);

        // Each reader is compared with its own facts where the text may change between reads:
        // lines end where the text says.
        const std::unique_ptr<TCountLineResult> count = CountFileLines(path);
        EXPECT_GT(count->LineCount, 1);
        EXPECT_FALSE(count->Estimated);
        const std::int64_t lines = ReaderLineCount(path);
        EXPECT_GT(lines, 1);
        const std::string tail = ReadFileTail(path, 1048576);
        EXPECT_FALSE(tail.empty());
        if (c.Stable) {
            EXPECT_EQ(bytes, ContentOf(path));
            EXPECT_EQ(tail, bytes);
            EXPECT_EQ(count->LineCount, lines);
        }
    }
}
