#include "app/UCommandLineRun.h"
#include "tests/app/UCliRun.h"
#include "tests/support/UTestFiles.h"
#include "text/UTxtFileLineCounter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include <fstream>

namespace {

// Numbered lines "line 1" to "line count", each ended by the given terminator.
std::string NumberedLines(int first, int last, const std::string& terminator) {
    std::string text;
    // Both ends are included: 7 to 9 gives three lines. A first number above the last gives an
    // empty text.
    for (int i = first; i <= last; ++i)
        text += "line " + std::to_string(i) + terminator;
    return text;
}

} // namespace

TEST(CommandLineRun, VersionAndHelp) {
    const TRun version = RunCli({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "Quillory 1.1.2.220509\n");
    EXPECT_EQ(version.Err, "");

    const TRun help = RunCli({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out, CommandLineUsage());
    for (const char* command : {"count FILE", "info FILE", "head FILE", "tail FILE", "--buffer"})
        EXPECT_NE(help.Out.find(command), std::string::npos) << command;
}

TEST(CommandLineRun, BadCommandsAndOptionsPrintUsageAndExit2) {
    TTempDir dir;
    // The file exists and can be read, so a refusal below comes from the arguments and not from
    // the file.
    const std::string file = dir.File("f.txt");
    WriteFileBytes(file, "a\n");
    // Some values sit just outside what is taken: 2147483648 is one more than a 32-bit int holds,
    // and 99999999999999999999 is beyond 64 bits. "5x" must not be read as 5, and "1m" shows that
    // buffer names depend on case. Other cases give an option to a command that does not have it,
    // such as --exact to head or --from to tail.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus"},
        {"cat", file},
        {"--version", "x"},
        {"count"},
        {"count", file, file},
        {"count", file, "--lines", "3"},
        {"info", file, "--buffer", "1M"},
        {"head", file, "--from", "0"},
        {"head", file, "--from", "x"},
        {"head", file, "--from", "5x"},
        {"head", file, "--from", ""},
        {"head", file, "--lines", "-1"},
        {"head", file, "--lines"},
        {"head", file, "--buffer", "1M"},
        {"head", file, "--exact"},
        {"count", "--exact"},
        {"info", "--exact", file},
        {"head", file, "--from", "99999999999999999999"},
        {"tail", file, "--buffer", "2M"},
        {"tail", file, "--buffer", "1m"},
        {"tail", file, "--from", "3"},
        {"tail", file, "--lines", "2147483648"},
        {"tail", "--lines", "3"},
        {"--open", file, file},
        {file, file},
        {"-", file},
        {"-x"},
    };
    for (const auto& args : cases) {
        const TRun run = RunCli(args);
        const std::string shown = testing::PrintToString(args);
        EXPECT_EQ(run.Status, 2) << shown;
        EXPECT_EQ(run.Out, "") << shown;
        // rfind with position 0 can only match at the start, so this checks the prefix of the
        // message.
        EXPECT_EQ(run.Err.rfind("quillory: ", 0), 0u) << shown << run.Err;
        EXPECT_NE(run.Err.find(CommandLineUsage()), std::string::npos) << shown;
    }
}

// "FILE" and "--open [FILE]" are the viewer's; every other command line is the command-line
// run's. A file named like a command is given with a folder, as "./count".
TEST(ViewerRequest, OneFileOrOpenWithAtMostOneFileStartsTheViewer) {
    using TFiles = std::vector<std::string>;
    const struct {
        std::vector<std::string> Args;
        bool Viewer;
        TFiles Files;
        bool Merge = false;
    } cases[] = {
        {{"--open"}, true, {}},
        {{"--open", "/var/log/big file.log"}, true, {"/var/log/big file.log"}},
        {{"--open", "--help"}, true, {"--help"}},
        {{"--open", "a", "b"}, true, {"a", "b"}},
        {{"--open", "a", "b", "--merge"}, true, {"a", "b"}, true},
        {{"--open", "--merge"}, true, {"--merge"}},
        {{"/var/log/big file.log"}, true, {"/var/log/big file.log"}},
        {{"app.log"}, true, {"app.log"}},
        {{"./count"}, true, {"./count"}},
        {{"counts"}, true, {"counts"}},
        {{"Count"}, true, {"Count"}},
        {{"a.log", "b.log"}, true, {"a.log", "b.log"}},
        {{"a.log", "count"}, true, {"a.log", "count"}},
        {{"a.log", "b.log", "--merge"}, true, {"a.log", "b.log"}, true},
        {{"app.log", "--merge"}, true, {"app.log"}, true},
        {{"count"}, false, {}},
        {{"info"}, false, {}},
        {{"head"}, false, {}},
        {{"tail"}, false, {}},
        {{"--help"}, false, {}},
        {{"--version"}, false, {}},
        {{"--merge"}, false, {}},
        {{"-"}, false, {}},
        {{"-v"}, false, {}},
        {{}, false, {}},
        {{"head", "--open"}, false, {}},
        {{"a.log", "--open"}, false, {}},
        {{"a.log", "-v", "b.log"}, false, {}},
        {{"a.log", "--merge", "b.log"}, false, {}},
        {{"--open=a.log"}, false, {}},
    };
    for (const auto& c : cases) {
        const auto request = ParseViewerRequest(c.Args);
        EXPECT_EQ(request.has_value(), c.Viewer) << testing::PrintToString(c.Args);
        if (request) {
            EXPECT_EQ(request->FilesToOpen, c.Files) << testing::PrintToString(c.Args);
            EXPECT_EQ(request->Merge, c.Merge) << testing::PrintToString(c.Args);
        }
    }
}

TEST(CommandLineRun, FileErrorsAreOneLineNamingTheFileAndTheReason) {
    TTempDir dir;
    const std::string missing = dir.File("missing.log");
    const std::string fifo = dir.File("fifo");
    // Nothing ever writes to this FIFO: a plain blocking open for reading would hang the test, so
    // its type has to be found out without one. /dev/zero below is similar, as reading it never
    // comes to an end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> files[] = {
        {missing, "quillory: Cannot open file \"" + missing + "\": No such file or directory\n"},
        {dir.Path(), "quillory: \"" + dir.Path() + "\" is not a regular file: it is a folder\n"},
        {fifo, "quillory: \"" + fifo + "\" is not a regular file: it is a FIFO\n"},
        {"/dev/zero", "quillory: \"/dev/zero\" is not a regular file: it is a character device\n"},
    };
    for (const auto& [path, message] : files) {
        for (const char* command : {"count", "info", "head", "tail"}) {
            const TRun run = RunCli({command, path});
            EXPECT_EQ(run.Status, 1) << command << " " << path;
            EXPECT_EQ(run.Err, message) << command;
            EXPECT_EQ(run.Out, "") << command;
        }
    }
}

TEST(CommandLineRun, CountAndInfo) {
    TTempDir dir;
    const std::string small = dir.File("small.txt");
    // Five bytes with two LFs; the "c" without a terminator still counts, which makes three lines.
    WriteFileBytes(small, "a\nb\nc");
    EXPECT_EQ(RunCli({"count", small}).Out, "3\n");
    const TRun info = RunCli({"info", small});
    EXPECT_EQ(info.Status, 0);
    EXPECT_EQ(info.Out, "File: " + small + ", Size: 5 Bytes, Total Lines: 3\nUTF-8\n");

    const std::string utf16 = dir.File("utf16.txt");
    // The length is given because the text holds NUL bytes, at which a plain C string would end.
    // The 8 bytes are the byte-order mark and three two-byte units: "a", LF and "b".
    WriteFileBytes(utf16, std::string("\xFE\xFF\0a\0\n\0b", 8));
    EXPECT_EQ(RunCli({"info", utf16}).Out,
              "File: " + utf16 + ", Size: 8 Bytes, Total Lines: 2\nUnicode Big Endian\n");

    // 1 GiB with 700 line feeds in its first 256 MiB: 3,000 lines, estimated.
    const std::string big = dir.File("big.log");
    // The file is four times 256 MiB, so 700 line feeds scale to 2,800, shown as 3000.
    MakeSparseFile(big, 1073741824);
    WriteBytesAt(big, 0, "ab" + std::string(700, '\n'));
    EXPECT_EQ(RunCli({"count", big}).Out, "3000 (estimated)\n");
    EXPECT_EQ(RunCli({"info", big}).Out, "File: " + big +
                                             ", Size:    1.000 GB, Total Lines: 3000 (estimated)\n"
                                             "UTF-8\n");
}

TEST(CommandLineRun, ExactCountKeepsTheIndexThatHeadUses) {
    TTempDir dir;
    const TScopedEnv cache("XDG_CACHE_HOME", dir.File("cache"));
    // Over 256 MiB: estimated by count, exact by count --exact, with lines beyond the first
    // 256 MiB; mostly a sparse run of NUL bytes, which is one line.
    const std::string big = dir.File("big.log");
    std::string head;
    for (int i = 1; i <= 5000; ++i)
        head += "r" + std::to_string(i) + (i % 2 ? "\r" : "\r\n");
    const std::string end = "\nx\ny\r";
    const std::int64_t size = 280 * 1048576;
    MakeSparseFile(big, size);
    WriteBytesAt(big, 0, head);
    WriteBytesAt(big, size - static_cast<std::int64_t>(end.size()), end);
    // 5,000 line ends in the first 256 MiB, 5,468.75 lines in all: thousands would be fewer
    // than the 5,001 lines seen.
    EXPECT_EQ(RunCli({"count", big}).Out, "5469 (estimated)\n");
    const TRun exact = RunCli({"count", "--exact", big});
    EXPECT_EQ(exact.Status, 0) << exact.Err;
    EXPECT_EQ(exact.Out, "5003\n") << "5000 lines, one of NUL bytes up to the LF, x, y";
    EXPECT_EQ(RunCli({"count", big, "--exact"}).Out, "5003\n");
    EXPECT_EQ(RunCli({"head", big, "--from", "5002", "--lines", "5"}).Out, "x\ny\n");
    EXPECT_EQ(RunCli({"head", big, "--from", "4500", "--lines", "1"}).Out, "r4500\n");

    // The kept index is what head starts from: the last lines are found without reading the
    // 280 MiB before them.
    const std::int64_t readBefore = BytesReadByThisProcess();
    EXPECT_EQ(RunCli({"head", big, "--from", "5002", "--lines", "5"}).Out, "x\ny\n");
    EXPECT_LT(BytesReadByThisProcess() - readBefore, 16 * 1048576);

    // An edit before the checkpoint of line 4500, of a byte the index did not record, with
    // the modification time put back: the change time tells, the lines are read through and
    // the kept index is not used.
    WaitForNextChangeTime(big);
    WriteBytesKeepingTheTime(big, static_cast<std::int64_t>(head.find("r349\r")) + 4, "x");
    EXPECT_EQ(RunCli({"head", big, "--from", "4500", "--lines", "1"}).Out, "r4501\n");
    EXPECT_EQ(RunCli({"count", "--exact", big}).Out, "5002\n");
}

TEST(CommandLineRun, HeadPrintsTheBeginToEndWindowWithLf) {
    TTempDir dir;
    const std::string crlf = dir.File("crlf.txt");
    WriteFileBytes(crlf, NumberedLines(1, 250, "\r\n"));
    struct TCase {
        std::vector<std::string> options;
        std::string expected;
    };
    const TCase cases[] = {
        {{}, NumberedLines(1, 100, "\n")},
        {{"--from", "240"}, NumberedLines(240, 250, "\n")},
        {{"--from=7", "--lines=3"}, NumberedLines(7, 9, "\n")},
        {{"--lines", "2", "--from", "250"}, "line 250\n"},
        {{"--from", "251"}, ""},
        {{"--lines", "0"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"head", crlf};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Status, 0) << testing::PrintToString(c.options) << run.Err;
        EXPECT_EQ(run.Out, c.expected) << testing::PrintToString(c.options);
    }
    // Options before the file are taken too.
    EXPECT_EQ(RunCli({"head", "--lines", "1", crlf}).Out, "line 1\n");
}

TEST(CommandLineRun, HeadWindowLongerThanOneLoadIsWholeAndInOrder) {
    TTempDir dir;
    const std::string path = dir.File("many.txt");
    WriteFileBytes(path, NumberedLines(1, 200000, "\n"));
    const TRun run = RunCli({"head", path, "--from", "3", "--lines", "150000"});
    EXPECT_EQ(run.Status, 0);
    // EXPECT_TRUE keeps texts of more than a megabyte out of the failure message.
    EXPECT_TRUE(run.Out == NumberedLines(3, 150002, "\n"))
        << "output of " << run.Out.size() << " bytes differs";
    const TRun toTheEnd = RunCli({"head", path, "--from", "100001", "--lines", "1000000"});
    EXPECT_TRUE(toTheEnd.Out == NumberedLines(100001, 200000, "\n"));
}

TEST(CommandLineRun, TailPrintsTheWindowTextAsTheViewGetsIt) {
    TTempDir dir;
    const std::string path = dir.File("lf.txt");
    WriteFileBytes(path, NumberedLines(1, 250, "\n"));
    // 100 lines are the default here too: 151 to 250. CR LF appears only when the tail is cut down
    // to its last lines; the calls below that keep all of it get the file's own LF back.
    EXPECT_EQ(RunCli({"tail", path}).Out, NumberedLines(151, 250, "\r\n"));
    EXPECT_EQ(RunCli({"tail", path, "--lines", "2", "--buffer", "100M"}).Out,
              "line 249\r\nline 250\r\n");
    EXPECT_EQ(RunCli({"tail", path, "--lines", "0"}).Out, NumberedLines(1, 250, "\n"))
        << "0 lines: the whole tail";
    EXPECT_EQ(RunCli({"tail", path, "--lines", "250"}).Out, NumberedLines(1, 250, "\n"))
        << "no more lines than asked: the tail unchanged";

    // The 1M buffer of a larger file starts inside a line; the 10M buffer holds all of it.
    const std::string big = dir.File("big.txt");
    const std::string lines = NumberedLines(1, 200000, "\n"); // about 2.3 MiB
    WriteFileBytes(big, lines);
    const std::string oneMiB = RunCli({"tail", big, "--lines", "0", "--buffer", "1M"}).Out;
    // The output is exactly the last 1,048,576 bytes: the part of a line at the start of the
    // buffer is kept, not dropped.
    EXPECT_EQ(oneMiB, lines.substr(lines.size() - 1048576));
    EXPECT_EQ(RunCli({"tail", big, "--lines", "0", "--buffer", "10M"}).Out, lines);
}

namespace {

/// A stream buffer that takes the first Capacity bytes and then fails as a full disk does.
class TFullDiskBuffer : public std::streambuf {
public:
    // No put area is set up, so the base class holds nothing back: each write to the stream
    // arrives at once in xsputn or overflow.
    explicit TFullDiskBuffer(std::size_t capacity) : FCapacity(capacity) {}
    std::size_t Taken() const { return FTaken; }
    int Attempts() const { return FAttempts; }

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        ++FAttempts;
        // Never negative, because FTaken grows by at most the room that is left.
        const auto room = static_cast<std::streamsize>(FCapacity - FTaken);
        const std::streamsize taken = std::min(count, room);
        FTaken += static_cast<std::size_t>(taken);
        // With room for 3 bytes a write of 5 takes 3 and returns 3; the short count is what tells
        // the stream that it failed. errno is set as a failed system write sets it, and the
        // expected message ends with the text for ENOSPC.
        if (taken < count)
            errno = ENOSPC;
        return taken;
    }
    // Single characters go through xsputn as well, so they count against the same capacity.
    int_type overflow(int_type c) override {
        char byte = static_cast<char>(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t FCapacity;
    std::size_t FTaken = 0;
    int FAttempts = 0;
};

} // namespace

// A write that fails ends the run at once with exit status 1 and says why: the file is not
// read on, and nothing more is written.
TEST(CommandLineRun, FailedWriteStopsTheRun) {
    const std::string log = SharedFixture("cli-log-255MiB.txt", [](const std::string& path) {
        WriteLogLikeFile(path, 255LL * 1048576);
    });
    // Each output is longer than its capacity, so each run must meet the failure: at the first
    // byte with 0, or in the middle of the output, as with 5 bytes past 3 MiB. The head runs ask
    // for more lines than the log has, so only the failed write can end them early.
    struct TCase {
        std::vector<std::string> Args;
        std::size_t Capacity;
    } cases[] = {
        {{"head", log, "--lines", "100000000"}, 3 * 1048576 + 5},
        {{"head", log, "--lines", "100000000"}, 0},
        {{"tail", log, "--buffer", "100M", "--lines", "0"}, 1000},
        {{"count", log}, 0},
        {{"info", log}, 0},
        {{"--version"}, 0},
        {{"--help"}, 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args) + " into " + std::to_string(c.Capacity));
        TFullDiskBuffer full(c.Capacity);
        std::ostream out(&full);
        std::ostringstream err;
        const std::int64_t readBefore = BytesReadByThisProcess();
        EXPECT_EQ(RunCommandLine(c.Args, out, err), 1);
        EXPECT_EQ(err.str(), "quillory: cannot write the output: No space left on device\n");
        // All bytes that fitted were passed on before the run gave up.
        EXPECT_EQ(full.Taken(), c.Capacity);
        // Only head is held to this limit: it can print while it reads, whereas count needs its
        // result before it has anything to write. 64 MiB leaves ample room above the 3 MiB written
        // for what is loaded ahead.
        if (c.Args[0] == "head") {
            // The first failed write came after a few MiB: the 255 MiB file was not read on.
            EXPECT_LT(BytesReadByThisProcess() - readBefore, 64 * 1048576);
        }
    }
}

// A file whose size reads 0 but has a content, as those of /proc: read, not shown as empty.
TEST(CommandLineRun, FileWhoseSizeReadsZero) {
    const TRun count = RunCli({"count", "/proc/cpuinfo"});
    EXPECT_EQ(count.Status, 0) << count.Err;
    // The number of lines depends on the machine, so only a count above 0 can be expected.
    EXPECT_GT(std::stoll(count.Out), 0);
    const TRun head = RunCli({"head", "/proc/cpuinfo", "--lines", "1"});
    EXPECT_EQ(head.Status, 0) << head.Err;
    EXPECT_EQ(head.Out.rfind("processor", 0), 0u) << head.Out;
}

namespace {

// A log of about 2 MB over ten hours or so: a line every 0 or 1 s with a gap of two minutes
// now and then, stack trace lines without a time between.
std::string TimedLog(std::uint32_t seed, int hour) {
    std::string text;
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    std::int64_t second = std::int64_t{hour} * 3600;
    for (int n = 1; text.size() < 2'000'000; ++n) {
        if (next() % 7 == 0) {
            text += "\tat Worker.run(Worker.java:" + std::to_string(n) + ")\n";
            continue;
        }
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-17 %02lld:%02lld:%02lld",
                      static_cast<long long>(second / 3600 % 24),
                      static_cast<long long>(second / 60 % 60),
                      static_cast<long long>(second % 60));
        text += std::string(stamp) + " INFO #" + std::to_string(n) + " served\n";
        second += next() % 500 == 0 ? 120 : next() % 2;
    }
    return text;
}

// The lines a plain reading gives: from the first whose time (as text, which sorts as the
// times do) is at or after the time given, count lines.
std::string AwkFromTime(const std::string& path, const std::string& time, int count) {
    return RunShellCommand("awk -v t=" + ShellQuoted(time) + " -v n=" + std::to_string(count) +
                           " 'on || (/^2026-/ && substr($0, 1, 19) >= t) { on = 1; print;"
                           " if (++k == n) exit }' " +
                           ShellQuoted(path))
        .Out;
}

} // namespace

TEST(CommandLineRun, HeadFromTimeGivesTheLinesFromTheFirstAtOrAfterTheTime) {
    const TTempDir dir;
    const std::string path = dir.File("app.log");
    WriteFileBytes(path, TimedLog(3, 9));
    const std::string text = ReadFileBytes(path);
    const std::string last = text.substr(text.rfind("\n2026-") + 1, 19);
    const struct {
        std::string Typed;
        std::string Time; // what awk compares with
    } cases[] = {
        {"2026-12-17 08:00", "2026-12-17 08:00:00"}, // before the first line
        {"2026-12-17 09:00:00", "2026-12-17 09:00:00"},
        {"2026-12-17T10:30:17", "2026-12-17 10:30:17"},
        {"2026-12-17 11:59", "2026-12-17 11:59:00"},
        {"10:00:01.5", "2026-12-17 10:00:02"}, // on the date of the first line
        {"2026-12-17T12:00:00+02:00", "2026-12-17 10:00:00"},
        {last, last},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli({"head", path, "--from-time", c.Typed, "--lines", "25"});
        EXPECT_EQ(run.Status, 0) << c.Typed;
        EXPECT_EQ(run.Err, "") << c.Typed;
        const std::string expected = AwkFromTime(path, c.Time, 25);
        ASSERT_FALSE(expected.empty()) << c.Typed;
        EXPECT_EQ(run.Out, expected) << c.Typed;
    }
    // Back from the last time; and past it nothing, with a note.
    const TRun back = RunCli({"head", path, "--from-time", "-0s", "--lines", "3"});
    EXPECT_EQ(back.Out, AwkFromTime(path, last, 3));
    const TRun late = RunCli({"head", path, "--from-time", "2026-12-18 00:00"});
    EXPECT_EQ(late.Status, 0);
    EXPECT_EQ(late.Out, "");
    EXPECT_EQ(late.Err, "quillory: no line of the file is at or after 2026-12-18 00:00:00\n");
}

TEST(CommandLineRun, HeadFromTimeSaysWhenTheTimesGoBack) {
    const TTempDir dir;
    const std::string path = dir.File("joined.log");
    // The same hours twice, as logs joined end to end.
    WriteFileBytes(path, TimedLog(5, 9) + TimedLog(6, 9));
    const TRun run = RunCli({"head", path, "--from-time", "2026-12-17 10:15", "--lines", "10"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, AwkFromTime(path, "2026-12-17 10:15:00", 10));
    EXPECT_EQ(run.Err, "quillory: the times of the file go back: the lines from the first one at "
                       "or after 2026-12-17 10:15:00 are printed\n");
}

TEST(CommandLineRun, HeadFromTimeRefusesWhatItCannotUse) {
    const TTempDir dir;
    const std::string prose = dir.File("prose.txt");
    WriteFileBytes(prose, "no time\nin these lines\n");
    const TRun noTime = RunCli({"head", prose, "--from-time", "10:00"});
    EXPECT_EQ(noTime.Status, 1);
    EXPECT_EQ(noTime.Out, "");
    EXPECT_NE(noTime.Err.find("No time was found"), std::string::npos) << noTime.Err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"head", prose, "--from-time", "yesterday"},
          {"head", prose, "--from-time", "2023-02-29 10:00"},
          {"head", prose, "--from-time", "10:00", "--from", "5"},
          {"tail", prose, "--from-time", "10:00"}}) {
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Status, 2) << args[2] << " " << args[3];
        EXPECT_EQ(run.Err.rfind("quillory: ", 0), 0u) << run.Err;
    }
}

// A Shift_JIS file through the kept line index, and --encoding: each run decodes as its own
// command line says, nothing chosen by an earlier run in the same process stays.
TEST(CommandLineRun, LegacyFileThroughTheKeptIndexAndTheEncodingOption) {
    TTempDir dir;
    const TScopedEnv cache("XDG_CACHE_HOME", dir.File("cache"));
    const std::string path = dir.File("sjis.log");
    // "N あいうえお" in Shift_JIS, then as UTF-8.
    std::string bytes;
    std::string text;
    for (int i = 1; i <= 3000; ++i) {
        bytes += std::to_string(i) + " \x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\n";
        text +=
            std::to_string(i) + " \xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\n";
    }
    WriteFileBytes(path, bytes);
    EXPECT_EQ(RunCli({"info", path}).Out.substr(RunCli({"info", path}).Out.find('\n') + 1),
              "Shift_JIS\n");
    EXPECT_EQ(RunCli({"count", "--exact", path}).Out, "3000\n");
    const std::string line2999 =
        "2999 \xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\n";
    EXPECT_EQ(RunCli({"head", path, "--from", "2999", "--lines", "1"}).Out, line2999);
    EXPECT_EQ(RunCli({"tail", path, "--lines", "0"}).Out, text);

    // Told to read it as Windows-1252: other text, the index made again for it.
    const TRun latin = RunCli({"head", "--encoding", "cp1252", path, "--lines", "1"});
    EXPECT_EQ(latin.Status, 0) << latin.Err;
    EXPECT_EQ(latin.Out, "1 \xE2\x80\x9A\xC2\xA0\xE2\x80\x9A\xC2\xA2\xE2\x80\x9A\xC2\xA4\xE2\x80"
                         "\x9A\xC2\xA6\xE2\x80\x9A\xC2\xA8\n");
    EXPECT_EQ(RunCli({"count", "--exact", "--encoding=latin1", path}).Out, "3000\n");
    EXPECT_EQ(RunCli({"head", path, "--from", "2999", "--lines", "1"}).Out, line2999);

    const TRun unknown = RunCli({"count", path, "--encoding", "klingon"});
    EXPECT_EQ(unknown.Status, 2);
    EXPECT_EQ(unknown.Out, "");
    EXPECT_TRUE(unknown.Err.starts_with("quillory: unknown encoding \"klingon\"; known: UTF-8, "
                                        "UTF-16LE, UTF-16BE, Windows-1252,"))
        << unknown.Err;
    EXPECT_EQ(RunCli({"grep", "--encoding"}).Status, 2); // no value
}
