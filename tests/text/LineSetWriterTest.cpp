// The lines a filter leaves, written to a new file: what grep -v prints for a Hide rule, byte
// for byte, on small edge cases and on a file of 256 MiB; never over the file read; nothing
// left behind by a write that fails or is cancelled.
#include "text/ULineSetWriter.h"

#include "tests/support/UTestFiles.h"
#include "text/UFilterScan.h"
#include "text/UReadControl.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Block = static_cast<std::int64_t>(TReadControl::PieceSize);

// The lines the filter leaves with one Hide rule for the plain text, as the view has them.
TLineSet HiddenBy(const std::string& path, const std::string& text) {
    TFilterRules rules;
    rules.Rules.push_back({{text, TPatternSyntax::Fixed, false}, TFilterKind::Hide, true});
    TFilterScan scan(path, rules);
    scan.Run();
    return scan.Snapshot();
}

// What grep -v prints for the plain text, written to a file and read back.
std::string GrepWithout(const std::string& path, const std::string& text, const TTempDir& dir) {
    const std::string out = dir.File("grep-v.out");
    RunShellCommand("LC_ALL=C grep -a -v -F -e " + ShellQuoted(text) + " " + ShellQuoted(path) +
                    " > " + ShellQuoted(out));
    return ReadFileBytes(out);
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A choice that runs a probe when the writer asks for a line.
class TProbedChoice final : public TLineChoice {
public:
    TProbedChoice(std::int64_t at, std::function<void()> probe)
        : FAt(at), FProbe(std::move(probe)) {}
    bool Contains(std::int64_t line) const override {
        if (line == FAt)
            FProbe();
        return true;
    }

private:
    std::int64_t FAt;
    std::function<void()> FProbe;
};

TEST(LineSetWriter, WritesWhatGrepVPrints) {
    // CR LF with the CR the last byte of a block and its LF the first of the next.
    std::string acrossBlocks = "keep 1\r\ndrop 2\r\n";
    acrossBlocks +=
        "keep " + std::string(static_cast<std::size_t>(Block) - acrossBlocks.size() - 6, 'k');
    acrossBlocks += "\r\ndrop x\r\nkeep last\r\n";
    ASSERT_EQ(acrossBlocks.substr(static_cast<std::size_t>(Block) - 1, 2), "\r\n");
    const struct {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"lines ended by LF", "keep 1\ndrop 2\nkeep 3\ndrop 4\n"},
        {"a last line without a line end", "keep 1\ndrop 2\nkeep 3"},
        {"a last line without a line end, dropped", "keep 1\ndrop 2"},
        {"lines ended by CR LF", "keep 1\r\ndrop 2\r\nkeep 3\r\n"},
        {"CR LF, the last line without an end", "keep 1\r\ndrop 2\r\nkeep 3"},
        {"an empty file", ""},
        {"every line dropped", "drop 1\ndrop 2\n"},
        {"empty lines kept", "\n\ndrop\n\nkeep\n"},
        {"CR LF across a block boundary", acrossBlocks},
    };
    const TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File("in.txt");
        const std::string saved = dir.File("saved.txt");
        WriteFileBytes(path, c.Text);
        const TLineSet shown = HiddenBy(path, "drop");
        const TLinesWritten written = WriteChosenLines(path, TLinesOfSet(shown), saved);
        const std::string expected = GrepWithout(path, "drop", dir);
        EXPECT_EQ(ReadFileBytes(saved), expected);
        EXPECT_EQ(written.Lines, shown.Size());
        EXPECT_EQ(written.Bytes, static_cast<std::int64_t>(expected.size()));
    }
}

// Every line of a file with each kind of line end: the file itself, but for an LF after a
// last line that had no end. The lines are the reader's: a lone CR ends one.
TEST(LineSetWriter, EveryLineIsACopyOfTheLines) {
    const TTempDir dir;
    const std::string path = dir.File("in.txt");
    const std::string text = "a\r\nb\rc\n\rd\n\ne";
    WriteFileBytes(path, text);
    WriteChosenLines(path, TEveryLine(), dir.File("all.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File("all.txt")), text + "\n");

    // Lines 2 to 4 are "b", "c" and "" (the CR after c's LF ends an empty line).
    TLineSet middle;
    for (const bool in : {false, true, true, true, false, false, false})
        middle.Append(in);
    const TLinesWritten written = WriteChosenLines(path, TLinesOfSet(middle), dir.File("mid.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File("mid.txt")), "b\rc\n\r");
    EXPECT_EQ(written.Lines, 3);
}

TEST(LineSetWriter, HidingLinesOfALargeFileWritesWhatGrepVPrints) {
    const std::string path = SharedFixture("writer-log-256m.log", [](const std::string& target) {
        WriteLogLikeFile(target, 256 * MiB);
    });
    const TTempDir dir;
    const TLineSet shown = HiddenBy(path, "session");
    ASSERT_GT(shown.Size(), 0);
    ASSERT_LT(shown.Size(), shown.LineCount());
    const std::string saved = dir.File("saved.log");
    const TLinesWritten written = WriteChosenLines(path, TLinesOfSet(shown), saved);
    const std::string ours = ReadFileBytes(saved);
    const std::string theirs = GrepWithout(path, "session", dir);
    ASSERT_TRUE(ours == theirs) << FirstDifference(ours, theirs);
    EXPECT_EQ(written.Lines, shown.Size());
}

// The file read is never written over: not by its own name, nor through a symbolic or a hard
// link to it; it stays as it was and nothing is left beside it.
TEST(LineSetWriter, RefusesToWriteOverTheFileRead) {
    const TTempDir dir;
    const std::string path = dir.File("app.log");
    const std::string text = "keep\ndrop\n";
    WriteFileBytes(path, text);
    std::filesystem::create_symlink(path, dir.File("symlink.log"));
    std::filesystem::create_hard_link(path, dir.File("hardlink.log"));
    const std::set<std::string> before = NamesIn(dir.Path());
    for (const char* name : {"app.log", "symlink.log", "hardlink.log"}) {
        SCOPED_TRACE(name);
        const std::string target = dir.File(name);
        EXPECT_THROW(RefuseWritingOver(path, target), EOverwriteRefused);
        try {
            WriteChosenLines(path, TLinesOfSet(HiddenBy(path, "drop")), target);
            ADD_FAILURE() << "written over the file read";
        } catch (const EOverwriteRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(name), std::string::npos) << refused.what();
        }
        EXPECT_EQ(ReadFileBytes(path), text);
        EXPECT_EQ(NamesIn(dir.Path()), before);
    }
    EXPECT_NO_THROW(RefuseWritingOver(path, dir.File("new.log")));
}

// A write cancelled midway: its partial file was there and is gone; a file it was to replace
// keeps its bytes.
TEST(LineSetWriter, ACancelledWriteLeavesNothing) {
    const TTempDir dir;
    const std::string path = dir.File("big.log");
    const std::int64_t lines = WriteLogLikeFile(path, 3 * Block);
    const std::string target = dir.File("saved.log");
    WriteFileBytes(target, "the old content\n");
    TReadControl control;
    bool sawPartFile = false;
    // Past the first block: some lines were written by then.
    const TProbedChoice choice(lines * 3 / 4, [&] {
        sawPartFile = NamesIn(dir.Path()).size() == 3;
        control.Cancel();
    });
    {
        TReadControlScope scope(control);
        EXPECT_THROW(WriteChosenLines(path, choice, target), EReadCancelled);
    }
    EXPECT_TRUE(sawPartFile);
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"big.log", "saved.log"}));
    EXPECT_EQ(ReadFileBytes(target), "the old content\n");
}

// A target that cannot be written is an error naming it, with nothing left behind: a folder
// that is not there, or is a file, or lets no one create files in it (/proc, also for root),
// and a write that fails midway (the file size limit, as a full disk would).
TEST(LineSetWriter, AWriteThatFailsIsAnErrorAndLeavesNothing) {
    const TTempDir dir;
    const std::string path = dir.File("big.log");
    WriteLogLikeFile(path, 3 * Block);
    for (const std::string& target : {dir.File("missing/saved.log"), dir.File("big.log/saved.log"),
                                      std::string("/proc/saved.log")}) {
        SCOPED_TRACE(target);
        try {
            WriteChosenLines(path, TEveryLine(), target);
            ADD_FAILURE() << "no error";
        } catch (const EFileWriteError& error) {
            EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"big.log"}));

    const std::string target = dir.File("saved.log");
    WriteFileBytes(target, "the old content\n");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(Block + 12345);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        WriteChosenLines(path, TEveryLine(), target);
    } catch (const EFileWriteError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"big.log", "saved.log"}));
    EXPECT_EQ(ReadFileBytes(target), "the old content\n");
}

} // namespace
