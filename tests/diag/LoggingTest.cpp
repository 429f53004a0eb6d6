/*
 * Checks logging from the level tags through the logger down to the memory and file appenders,
 * plus the user folder that holds the exception log. A line passed to a logger gets a tag for its
 * level and goes to the appenders in the order they were added, each taking it only if its own
 * level admits it. The memory and file appenders then put a time stamp in front and CR LF behind,
 * so those tests compare shapes instead of fixed text. Small appenders defined here record lines
 * or raise, which shows the logger's part by itself.
 */
#include "diag/UDebugHelper.h"
#include "diag/UFileLogAppender.h"
#include "diag/ULog.h"
#include "diag/UMemoryLogAppender.h"
#include "diag/UUserFolder.h"
#include "tests/support/UTestFiles.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Keeps the lines it receives, to see what a logger hands out.
class TRecordingAppender : public TLogAppender {
public:
    // Takes no lock of its own, so with several writer threads the vector relies on the logger
    // handing out one line at a time.
    void Append(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

// Whether text has the shape: '#' stands for any digit, every other character for itself.
bool MatchesShape(std::string_view text, std::string_view shape) {
    // Equal lengths keep shape[i] in range below and make extra text before or after the expected
    // entries a mismatch.
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // "1a" against "##" fails at i = 1, since 'a' is not a digit; a shape cannot ask for a
        // literal '#'.
        if (shape[i] == '#' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

class TThrowingAppender : public TLogAppender {
public:
    void Append(const std::string&) override { throw std::runtime_error("disk full"); }
};

} // namespace

TEST(LogLevel, TagsEndInTabAndUnknownLevelsUseDebug) {
    const std::pair<unsigned, const char*> cases[] = {{0, "[debug]\t"}, {1, "[info]\t"},
                                                      {2, "[warn]\t"},  {3, "[error]\t"},
                                                      {4, "[fatal]\t"}, {9, "[debug]\t"}};
    for (const auto& [level, tag] : cases)
        EXPECT_EQ(LogLevelTag(static_cast<TLogLevel>(level)), tag) << level;
}

TEST(Logger, PassesTaggedLineToAppendersThatAdmitTheLevel) {
    TLogger logger;
    TRecordingAppender all;
    TRecordingAppender errorsOnly;
    // Debug, info and warn lines are now held back from this appender, while the other one takes
    // every level.
    errorsOnly.SetLevelError();
    logger.AddAppender(&all);
    logger.AddAppender(&errorsOnly);

    logger.Debug("d");
    logger.Info("i");
    logger.Warn("w");
    logger.Error("e");
    logger.Fatal("f");
    logger.Log(static_cast<TLogLevel>(7), "odd");

    EXPECT_EQ(all.Lines, (std::vector<std::string>{"[debug]\td", "[info]\ti", "[warn]\tw",
                                                   "[error]\te", "[fatal]\tf", "[debug]\todd"}));
    // Level 7 is above error by number, so the error appender takes it, with the debug tag.
    EXPECT_EQ(errorsOnly.Lines,
              (std::vector<std::string>{"[error]\te", "[fatal]\tf", "[debug]\todd"}));
}

TEST(Logger, AppenderThatRaisesStopsTheLineThere) {
    TLogger logger;
    TRecordingAppender before;
    TThrowingAppender failing;
    TRecordingAppender after;
    logger.AddAppender(&before);
    logger.AddAppender(&failing);
    logger.AddAppender(&after);
    // The exception passes through the logger to the caller, so the appenders added later do not
    // see the line.
    EXPECT_THROW(logger.Error("x"), std::runtime_error);
    EXPECT_EQ(before.Lines.size(), 1u);
    EXPECT_TRUE(after.Lines.empty());
}

// Reader and scan threads log at once (the readers of a merge, each opening its file) while
// the window's thread may read the debug log: every line arrives whole, once, in its thread's
// order, and the reads meanwhile see whole entries. Unguarded, the appenders' vectors grew
// from two threads at once and the heap was corrupted.
TEST(Logger, LinesFromSeveralThreadsAtOnceAllArriveWhole) {
    constexpr int Threads = 4;
    constexpr int LinesEach = 5000;
    TLogger logger;
    TMemoryLogAppender memory;
    TRecordingAppender recording;
    logger.AddAppender(&memory);
    logger.AddAppender(&recording);

    // Set to the full count before a thread starts, so the loop below cannot see zero until each
    // writer has logged its last line.
    std::atomic<int> running{Threads};
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&logger, &running, t] {
            for (int i = 0; i < LinesEach; ++i)
                logger.Debug(std::to_string(t) + " " + std::to_string(i));
            --running;
        });
    std::size_t readsWhileLogging = 0;
    while (running > 0) {
        // Reads while writers append; a text that does not end in CR LF would mean an entry was
        // seen half written.
        const std::string text = memory.GetText();
        EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
        ++readsWhileLogging;
    }
    // The joins must come before the vectors are read, and a std::thread destroyed while still
    // joinable would end the program.
    for (std::thread& writer : writers)
        writer.join();
    // Without at least one read the check inside the loop would have tested nothing.
    EXPECT_GT(readsWhileLogging, 0u);

    const auto expectEachThreadInOrder = [](const std::vector<std::string>& lines,
                                            const char* appender) {
        ASSERT_EQ(lines.size(), std::size_t{Threads * LinesEach}) << appender;
        // next[t] is the number expected next from thread t: "0 0", "2 0", "0 1" is a valid mix,
        // as only the order within one thread is fixed.
        std::vector<int> next(Threads, 0);
        for (const std::string& line : lines) {
            // Searched for, not assumed at the start, because memory entries carry a time stamp
            // before the tag.
            const std::size_t tag = line.find("[debug]\t");
            ASSERT_NE(tag, std::string::npos) << appender << ": " << line;
            // The tag is 8 characters with its tab, so "[debug]\t3 17" leaves "3 17", and stoi
            // stops at the space and gives 3.
            const int thread = std::stoi(line.substr(tag + 8));
            ASSERT_TRUE(thread >= 0 && thread < Threads) << appender << ": " << line;
            // The count advances with each line, so a lost, repeated or swapped line shows up as a
            // mismatch here.
            EXPECT_EQ(line.substr(tag + 8),
                      std::to_string(thread) + " " + std::to_string(next[thread]++))
                << appender;
        }
    };
    expectEachThreadInOrder(recording.Lines, "recording");
    expectEachThreadInOrder(memory.Lines(), "memory");
}

TEST(LogRegistry, NamesIgnoreLetterCase) {
    // Addresses are compared, so the names must lead to the very same logger object, not to an
    // equal one.
    EXPECT_EQ(&TLog::GetLogger("global"), &TLog::Global());
    EXPECT_EQ(&TLog::GetLogger("GLOBAL"), &TLog::Global());
    EXPECT_NE(&TLog::GetLogger("Other"), &TLog::Global());
    EXPECT_EQ(&TLog::GetLogger("other"), &TLog::GetLogger("OTHER"));
}

TEST(DebugHelper, IsAttachedToGlobalBeforeMainWithItsCap) {
    EXPECT_EQ(TDebugHelper::Appender().MaxLength(), 524288);
    // The appender is shared by the whole process; earlier lines must go first, since the shape
    // below allows exactly one entry.
    TDebugHelper::ClearLog();
    TLog::Global().Debug("hello debug log");
    const std::string log = TDebugHelper::GetLog();
    EXPECT_TRUE(MatchesShape(log, "####-##-## ##:##:##:###\t[debug]\thello debug log\r\n")) << log;
    TDebugHelper::ClearLog();
    EXPECT_EQ(TDebugHelper::GetLog(), "");
}

TEST(MemoryAppender, GetTextJoinsEntriesEachEndingInCrLf) {
    TMemoryLogAppender appender;
    EXPECT_EQ(appender.GetText(), "");
    appender.Append("[info]\tone");
    appender.Append("[error]\ttwo");
    const std::string text = appender.GetText();
    EXPECT_TRUE(MatchesShape(text, "####-##-## ##:##:##:###\t[info]\tone\r\n"
                                   "####-##-## ##:##:##:###\t[error]\ttwo\r\n"))
        << text;
}

TEST(MemoryAppender, TrimsOnlyOnThe1001stAppendToExactlyTheCap) {
    TMemoryLogAppender appender;
    appender.SetMaxLength(1024);
    const std::string line(100, 'x');
    for (int i = 0; i < 1000; ++i)
        appender.Append(line);
    // An entry is 23 characters of stamp, a tab, the 100 of the line and CR LF, 126 in all, so
    // about 126,000 are held here against a cap of 1,024.
    EXPECT_EQ(appender.Lines().size(), 1000u) << "no trim before the 1,001st append";

    appender.Append(line);
    const std::string text = appender.GetText();
    EXPECT_EQ(text.size(), 1024u);
    // The dots mark the cut beginning and count towards the 1,024.
    EXPECT_EQ(text.substr(0, 6), "......");
    EXPECT_LT(appender.Lines().size(), 20u);
    // The newest line survives whole: 100 characters plus CR LF are the last 102.
    EXPECT_EQ(text.substr(text.size() - 102), line + "\r\n");

    // The next check comes 1,001 appends later: 1,000 more appends do not trim.
    for (int i = 0; i < 1000; ++i)
        appender.Append(line);
    // 1,024 characters left by the trim plus 1,000 entries of 126 make about 127,000.
    EXPECT_GT(appender.GetText().size(), 100000u);
    appender.Append(line);
    EXPECT_EQ(appender.GetText().size(), 1024u);
}

TEST(MemoryAppender, ClearKeepsTheCounterSoTheNextCheckComesSooner) {
    TMemoryLogAppender appender;
    appender.SetMaxLength(1024);
    const std::string line(100, 'y');
    for (int i = 0; i < 600; ++i)
        appender.Append(line);
    appender.Clear();
    EXPECT_EQ(appender.GetText(), "");
    for (int i = 0; i < 401; ++i)
        appender.Append(line);
    // 600 appends before the clear and 401 after it make 1,001. Had Clear reset the counter, 401
    // entries of 126, about 50,500 characters, would still be here.
    EXPECT_EQ(appender.GetText().size(), 1024u) << "checked on the 1,001st append overall";
}

TEST(MemoryAppender, CapZeroKeepsEverything) {
    TMemoryLogAppender appender;
    // No cap is set, and 3,000 appends go well past the 1,001st, where a capped appender would
    // trim.
    for (int i = 0; i < 3000; ++i)
        appender.Append(std::string(50, 'z'));
    EXPECT_EQ(appender.Lines().size(), 3000u);
}

TEST(FileAppender, AppendsTimestampedCrLfLinesAndCreatesItsFolder) {
    TTempDir dir;
    const std::string path = dir.File("a/b/exception.log");
    WriteFileBytes(dir.File("seed"), "");
    TFileLogAppender appender(path);
    appender.SetLevelError();
    TLogger logger;
    logger.AddAppender(&appender);
    logger.Debug("not written");
    logger.Error("first failure");
    logger.Fatal("second");

    // The folders it makes and the file are private to the user.
    struct stat info {};
    for (const auto& [made, mode] :
         {std::pair{dir.File("a"), 0700u}, {dir.File("a/b"), 0700u}, {path, 0600u}}) {
        // Asserted before the mode is read, because after a failed stat info would still hold the
        // previous path's values.
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, mode) << made;
    }

    const std::string text = ReadFileBytes(path);
    // The file's stamp differs from the memory one: in brackets, with dots in the time and a space
    // after it. The shape spans the whole file, so the debug line must be absent.
    EXPECT_TRUE(MatchesShape(text, "[####-##-## ##.##.##.###] [error]\tfirst failure\r\n"
                                   "[####-##-## ##.##.##.###] [fatal]\tsecond\r\n"))
        << text;

    // A log left from an earlier run is appended to, never replaced.
    TFileLogAppender again(path);
    again.Append("[error]\tthird");
    EXPECT_EQ(ReadFileBytes(path).substr(0, text.size()), text);
    EXPECT_NE(ReadFileBytes(path).find("third\r\n"), std::string::npos);
}

TEST(FileAppender, EmptyNameWritesNothingAndUnwritableFileRaisesNamingIt) {
    TFileLogAppender silent("");
    EXPECT_NO_THROW(silent.Append("[error]\tx"));

    // A regular file where the folder should be: even root cannot write below it.
    TTempDir dir;
    const std::string blocker = dir.File("not-a-folder");
    WriteFileBytes(blocker, "x");
    const std::string path = blocker + "/exception.log";
    TFileLogAppender appender(path);
    try {
        appender.Append("[error]\tx");
        // Reached only if Append returns normally; an exception of an unrelated type is not caught
        // here and fails the test as well.
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("not-a-folder"), std::string::npos)
            << error.what();
    }
}

// Something else in the log's place (a FIFO with or without a reader, a folder, a device) is
// refused at once, never waited on or written into.
TEST(FileAppender, LogThatIsNotARegularFileIsRefusedWithoutWaiting) {
    TTempDir dir;
    const std::string fifo = dir.File("exception.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto expectRefused = [](const std::string& path) {
        TFileLogAppender appender(path);
        try {
            appender.Append("[error]\tx");
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot write log file \"" + path + "\": it is not a regular file");
        }
    };
    // With a reader present a writer's open does not fail, so the refusal has to come from looking
    // at the file's type. O_NONBLOCK keeps this open itself from waiting for a writer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // the open then succeeds
    ASSERT_GE(reader, 0);
    expectRefused(fifo);
    char byte = 0;
    // 0 means no data and no writer left; a writer still holding the FIFO open would give -1
    // instead.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    ::close(reader);
    // The FIFO now has no reader, where a plain blocking open for writing would hang; /dev/null
    // would swallow the line without an error.
    for (const std::string& path : {fifo, dir.Path(), std::string("/dev/null")})
        expectRefused(path);
}

TEST(UserFolder, FollowsXdgConfigHomeAndFallsBackToHome) {
    {
        TScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg-here/");
        // The slash at the end of the variable's value is not doubled.
        EXPECT_EQ(GetUserConfigDir(), "/tmp/xdg-here/Quillory/");
        EXPECT_EQ(GetExceptionLogFileName(), "/tmp/xdg-here/Quillory/exception.log");
    }
    // A relative value is passed over, so the folder comes from HOME with .config added.
    TScopedEnv relative("XDG_CONFIG_HOME", "relative/path");
    TScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(GetUserConfigDir(), "/home/someone/.config/Quillory/");
}
