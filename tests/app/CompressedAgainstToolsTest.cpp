// The real program on compressed files against the reference tools on the same files: zcat
// piped into wc, sed, tail and grep. The files are made by the real compressors from a
// generated log and from text Debian installs.
#include "tests/support/UTestFiles.h"
#include "text/UTextFile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string Program() {
    const char* dir = std::getenv("QUILLORY_BUILD_DIR");
    return dir ? std::string(dir) + "/quillory" : std::string();
}

// Output and status of the program; stderr goes to the file named.
TCommandResult Quillory(const std::string& arguments, const std::string& errFile = "/dev/null") {
    return RunShellCommand(ShellQuoted(Program()) + " " + arguments + " 2>" + ShellQuoted(errFile));
}

// A compressed file and the tool that prints its content.
struct TCompressedFile {
    std::string Path;
    std::string Cat;    // zcat, xzcat, zstdcat, bzcat
    std::string Format; // as info names it
};

std::string Decoded(const TCompressedFile& file, const std::string& pipe) {
    return RunShellCommand(file.Cat + " " + ShellQuoted(file.Path) + " 2>/dev/null | " + pipe).Out;
}

// CR LF ends as the tail window writes them, made LF.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

class CompressedAgainstTools : public testing::Test {
protected:
    void SetUp() override {
        if (Program().empty() || !fs::exists(Program()))
            GTEST_SKIP() << "QUILLORY_BUILD_DIR does not hold the program";
    }
    TTempDir Dir;
    TScopedEnv Cache{"XDG_CACHE_HOME", Dir.File("cache")};

    std::string Make(const std::string& name, const std::string& command) {
        const std::string path = Dir.File(name);
        EXPECT_EQ(RunShellCommand(command + " > " + ShellQuoted(path)).Status, 0) << command;
        return path;
    }
};

} // namespace

TEST_F(CompressedAgainstTools, EveryCommandPrintsWhatTheToolsPrintOnTheDecodedText) {
    const std::string log = SharedFixture(
        "compressed-cli.log", [](const std::string& path) { WriteLogLikeFile(path, 12 << 20); });
    const std::string source = ShellQuoted(log);
    std::vector<TCompressedFile> files = {
        {Make("log.gz", "gzip -9 -c " + source), "zcat", "gzip"},
        {Make("log.bgz", "bgzip -c " + source), "zcat", "gzip"},
        {Make("joined.gz", "(head -c 5000000 " + source + " | gzip -c; tail -c +5000001 " + source +
                               " | pigz -c)"),
         "zcat", "gzip"},
        // Blocks and frames the reads restart at.
        {Make("log.xz", "xz -T0 -1 --block-size=1MiB -c " + source), "xzcat", "xz"},
        {Make("log.zst", "pzstd -q -p 4 -c " + source), "zstdcat", "zstd"},
        {Make("log.bz2", "bzip2 -c " + source), "bzcat", "bzip2"},
    };
    if (fs::exists("/var/lib/dpkg/status"))
        files.push_back({Make("status.gz", "gzip -c /var/lib/dpkg/status"), "zcat", "gzip"});
    for (const TCompressedFile& file : files) {
        const std::string& path = file.Path;
        SCOPED_TRACE(path);
        const std::string quoted = ShellQuoted(path);
        const std::string lines = Decoded(file, "wc -l");
        const std::int64_t count = std::stoll(lines);
        // Twice: the first run makes and keeps the seek and line indexes, the second uses them.
        for (int run = 0; run < 2; ++run) {
            const TCommandResult exact = Quillory("count --exact " + quoted);
            EXPECT_EQ(exact.Status, 0);
            EXPECT_EQ(exact.Out, std::to_string(count) + "\n");
        }
        EXPECT_EQ(Quillory("count " + quoted).Out, std::to_string(count) + "\n");

        for (const std::int64_t from : {std::int64_t{1}, count / 3, count - 2}) {
            const std::string n = std::to_string(from);
            const TCommandResult head = Quillory("head " + quoted + " --from " + n + " --lines 5");
            EXPECT_EQ(head.Status, 0);
            EXPECT_EQ(head.Out, Decoded(file, "tail -n +" + n + " | head -n 5")) << "from " << n;
        }
        EXPECT_EQ(WithoutCr(Quillory("tail " + quoted + " --lines 4").Out),
                  Decoded(file, "tail -n 4"));

        const TCommandResult grep = Quillory("grep -n 'ERROR.*9$' " + quoted);
        EXPECT_EQ(grep.Out, Decoded(file, "grep -n 'ERROR.*9$'"));

        const TCommandResult info = Quillory("info " + quoted);
        const std::string sizes =
            file.Format + ", " + FormatFileSizeText(fs::file_size(path)) + " \u2192 ";
        EXPECT_NE(info.Out.find(sizes), std::string::npos) << info.Out;
    }
}

TEST_F(CompressedAgainstTools, DamagedFilesPrintWhatCouldBeReadAndEndWithStatusTwo) {
    struct TCase {
        TCompressedFile File;
        const char* Compress;
        // The tool prints the lines it decoded, maybe fewer: in whole windows of 32 KiB
        // (zcat), whole blocks (bzcat, xzcat), whole frames (zstdcat).
        std::int64_t ToolMayPrintFewer;
    };
    const TCase cases[] = {
        {{"", "zcat", "gzip"}, "gzip -c", 10000},
        {{"", "xzcat", "xz"}, "xz -T0 --block-size=300KiB -c", 60000},
        {{"", "zstdcat", "zstd"}, "split -b 200000 --filter='zstd -q -c'", 40000},
        {{"", "bzcat", "bzip2"}, "bzip2 -1 -c", 20000},
    };
    for (TCase test : cases) {
        SCOPED_TRACE(test.File.Format);
        const std::string whole = Make("whole", std::string("seq 1 400000 | ") + test.Compress);
        const std::string bytes = ReadFileBytes(whole);
        const std::string path = Dir.File("cut." + test.File.Format);
        test.File.Path = path;
        WriteFileBytes(path, bytes.substr(0, bytes.size() * 2 / 3));
        const std::string quoted = ShellQuoted(path);
        const std::string err = Dir.File("err");
        const std::string damaged = "the " + test.File.Format + " data is damaged";

        const TCommandResult count = Quillory("count --exact " + quoted, err);
        EXPECT_EQ(count.Status, 2);
        const std::string message = ReadFileBytes(err);
        ASSERT_EQ(message.rfind("quillory: " + path + ": " + damaged + " after line ", 0), 0u)
            << message;
        const std::int64_t before = std::stoll(message.substr(message.find("after line ") + 11));
        const std::int64_t toolLines = std::stoll(Decoded(test.File, "wc -l"));
        EXPECT_LE(toolLines, before);
        EXPECT_GT(toolLines, before - test.ToolMayPrintFewer);
        // The line cut by the damage is a line of its own, as the tools print it.
        EXPECT_EQ(count.Out, std::to_string(before + 1) + "\n");

        const std::string last = std::to_string(before);
        const TCommandResult head =
            Quillory("head " + quoted + " --from " + last + " --lines 1", err);
        EXPECT_EQ(head.Status, 2);
        EXPECT_EQ(head.Out, last + "\n");
        EXPECT_EQ(ReadFileBytes(err), message);
        // The lines before the damage are 1 to `before`, as seq wrote them, then the cut line.
        const std::string cutLine = WithoutCr(Quillory("tail " + quoted + " --lines 1").Out);
        EXPECT_EQ(std::to_string(before + 1).rfind(cutLine.substr(0, cutLine.size() - 1), 0), 0u)
            << cutLine;
        const TCommandResult grep = Quillory("grep -c 7 " + quoted, err);
        EXPECT_EQ(grep.Status, 2);
        EXPECT_EQ(std::stoll(grep.Out),
                  std::stoll(RunShellCommand("seq 1 " + last + " | grep -c 7").Out) +
                      (cutLine.find('7') != std::string::npos ? 1 : 0));
        EXPECT_EQ(Quillory("tail " + quoted + " --lines 1", err).Status, 2);
        EXPECT_EQ(Quillory("info " + quoted, err).Status, 2);
        EXPECT_NE(Quillory("info " + quoted)
                      .Out.find(message.substr(message.find(damaged),
                                               message.size() - 1 - message.find(damaged))),
                  std::string::npos);
        fs::remove(whole);
    }
}
