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

std::string Zcat(const std::string& path, const std::string& pipe) {
    return RunShellCommand("zcat " + ShellQuoted(path) + " 2>/dev/null | " + pipe).Out;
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
    std::vector<std::string> files = {
        Make("log.gz", "gzip -9 -c " + ShellQuoted(log)),
        Make("log.bgz", "bgzip -c " + ShellQuoted(log)),
        Make("joined.gz", "(head -c 5000000 " + ShellQuoted(log) + " | gzip -c; tail -c +5000001 " +
                              ShellQuoted(log) + " | pigz -c)"),
    };
    if (fs::exists("/var/lib/dpkg/status"))
        files.push_back(Make("status.gz", "gzip -c /var/lib/dpkg/status"));
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string quoted = ShellQuoted(path);
        const std::string lines = Zcat(path, "wc -l");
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
            EXPECT_EQ(head.Out, Zcat(path, "tail -n +" + n + " | head -n 5")) << "from " << n;
        }
        EXPECT_EQ(WithoutCr(Quillory("tail " + quoted + " --lines 4").Out),
                  Zcat(path, "tail -n 4"));

        const TCommandResult grep = Quillory("grep -n 'ERROR.*9$' " + quoted);
        EXPECT_EQ(grep.Out, Zcat(path, "grep -n 'ERROR.*9$'"));

        const TCommandResult info = Quillory("info " + quoted);
        const std::string sizes = "gzip, " + FormatFileSizeText(fs::file_size(path)) + " \u2192 ";
        EXPECT_NE(info.Out.find(sizes), std::string::npos) << info.Out;
    }
}

TEST_F(CompressedAgainstTools, DamagedFilesPrintWhatCouldBeReadAndEndWithStatusTwo) {
    const std::string whole = Make("whole.gz", "seq 1 400000 | gzip -c");
    const std::string bytes = ReadFileBytes(whole);
    const std::string path = Dir.File("cut.gz");
    WriteFileBytes(path, bytes.substr(0, bytes.size() * 2 / 3));
    const std::string quoted = ShellQuoted(path);
    const std::string err = Dir.File("err");

    const TCommandResult count = Quillory("count --exact " + quoted, err);
    EXPECT_EQ(count.Status, 2);
    const std::string message = ReadFileBytes(err);
    ASSERT_EQ(message.rfind("quillory: " + path + ": the gzip data is damaged after line ", 0), 0u)
        << message;
    const std::int64_t before = std::stoll(message.substr(message.find("after line ") + 11));
    // zcat prints the lines it decoded too (in whole windows of 32 KiB, so maybe fewer).
    const std::int64_t zcatLines = std::stoll(Zcat(path, "wc -l"));
    EXPECT_LE(zcatLines, before);
    EXPECT_GT(zcatLines, before - 10000);
    // The line cut by the damage is a line of its own, as zcat prints it.
    EXPECT_EQ(count.Out, std::to_string(before + 1) + "\n");

    const std::string last = std::to_string(before);
    const TCommandResult head = Quillory("head " + quoted + " --from " + last + " --lines 1", err);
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
                  .Out.find(message.substr(message.find("the gzip data"),
                                           message.size() - 1 - message.find("the gzip data"))),
              std::string::npos);
}
