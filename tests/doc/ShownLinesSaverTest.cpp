// Saving what a document's view shows, on the saver's runner: the filter's lines once its scan
// is done (a save asked for while it runs waits for it), every line otherwise; the open file
// refused at once; a cancelled save, waiting or writing, leaves no file.
#include "doc/UShownLinesSaver.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentMarks.h"
#include "tests/support/UTestFiles.h"
#include "text/UFileAccess.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// What the saver told, in order.
struct TOutcome {
    explicit TOutcome(TShownLinesSaver& saver) {
        QObject::connect(&saver, &TShownLinesSaver::Saved, [this](qint64 lines, const QString&) {
            Told += "saved;";
            Lines = lines;
        });
        QObject::connect(&saver, &TShownLinesSaver::Failed, [this](const QString& message) {
            Told += "failed;";
            Message = message.toStdString();
        });
        QObject::connect(&saver, &TShownLinesSaver::Cancelled, [this] { Told += "cancelled;"; });
    }
    std::string Told;
    qint64 Lines = -1;
    std::string Message;
};

class ShownLinesSaver : public ::testing::Test {
protected:
    ShownLinesSaver()
        : Log(SharedFixture("saver-log-64m.log",
                            [](const std::string& path) { WriteLogLikeFile(path, 64 * MiB); })) {}

    void HideLinesWith(const std::string& text) {
        TFilterRules rules;
        rules.Rules = {{{text}, TFilterKind::Hide, true}};
        Document.Filter().SetRules(rules);
    }
    bool WaitDone(const TShownLinesSaver& saver) {
        return QTest::qWaitFor([&saver] { return !saver.Running(); }, 120000);
    }
    std::size_t FilesInFolder() const {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Files.Path()))
            ++files;
        return files;
    }

    TTempDir Cache;
    TScopedEnv CacheEnv{"XDG_CACHE_HOME", Cache.Path()};
    TTempDir Files;
    std::string Log;
    TDocument Document{Log};
};

TEST_F(ShownLinesSaver, ASaveWhileTheFilterScansWaitsForAllItsLines) {
    HideLinesWith("session");
    ASSERT_TRUE(Document.Filter().Scanning());
    TShownLinesSaver& saver = TShownLinesSaver::Of(Document);
    EXPECT_EQ(&TShownLinesSaver::Of(Document), &saver) << "one saver per document";
    TOutcome outcome(saver);
    const std::string target = Files.File("shown.log");
    saver.Save(target, true);
    EXPECT_TRUE(saver.WaitingForFilter());
    ASSERT_TRUE(WaitDone(saver));
    EXPECT_EQ(outcome.Told, "saved;");
    EXPECT_EQ(outcome.Lines, Document.Filter().Lines().Size());
    const std::string grepOut = Files.File("grep.out");
    RunShellCommand("LC_ALL=C grep -a -v -F session " + ShellQuoted(Log) + " > " +
                    ShellQuoted(grepOut));
    const std::string ours = ReadFileBytes(target);
    const std::string theirs = ReadFileBytes(grepOut);
    EXPECT_TRUE(ours == theirs) << FirstDifference(ours, theirs);

    // The filtered view not shown: every line, whatever the rules.
    saver.Save(target, false);
    ASSERT_TRUE(WaitDone(saver));
    EXPECT_TRUE(ReadFileBytes(target) == ReadFileBytes(Log));
}

// The marked lines: those lines' own bytes, in file order, whatever the filter shows.
TEST_F(ShownLinesSaver, TheMarkedLinesAreSavedWithTheirOwnBytes) {
    HideLinesWith("session");
    for (const std::int64_t line : {12, 3, 500000})
        Document.Marks().Toggle(line);
    TShownLinesSaver& saver = TShownLinesSaver::Of(Document);
    TOutcome outcome(saver);
    const std::string target = Files.File("marked.log");
    saver.SaveMarked(target);
    EXPECT_FALSE(saver.WaitingForFilter()) << "the marks need no scan";
    ASSERT_TRUE(WaitDone(saver));
    EXPECT_EQ(outcome.Told, "saved;");
    EXPECT_EQ(outcome.Lines, 3);
    const std::string sedOut = Files.File("sed.out");
    RunShellCommand("sed -n '3p;12p;500000p' " + ShellQuoted(Log) + " > " + ShellQuoted(sedOut));
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(sedOut));
}

TEST_F(ShownLinesSaver, TheOpenFileIsRefusedAtOnce) {
    TShownLinesSaver& saver = TShownLinesSaver::Of(Document);
    TOutcome outcome(saver);
    const std::int64_t size = GetFileSize(Log);
    saver.Save(Log, false);
    EXPECT_FALSE(saver.Running());
    EXPECT_EQ(outcome.Told, "failed;");
    EXPECT_NE(outcome.Message.find("is the file being read"), std::string::npos) << outcome.Message;
    EXPECT_EQ(GetFileSize(Log), size);
}

TEST_F(ShownLinesSaver, ACancelledSaveLeavesNoFile) {
    TShownLinesSaver& saver = TShownLinesSaver::Of(Document);
    saver.SetWaitLimit(std::chrono::milliseconds(0));
    TOutcome outcome(saver);
    const std::string target = Files.File("shown.log");

    // While it waits for the filter: nothing is written once the scan is done.
    HideLinesWith("session");
    saver.Save(target, true);
    ASSERT_TRUE(saver.WaitingForFilter());
    saver.Cancel();
    EXPECT_FALSE(saver.Running());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Document.Filter().Scanning(); }, 120000));
    QTest::qWait(50);
    EXPECT_EQ(outcome.Told, "cancelled;");
    EXPECT_EQ(FilesInFolder(), 0u);

    // While it writes (the writer's own test sees its partial file go).
    saver.Save(target, false);
    ASSERT_TRUE(saver.Running());
    saver.Cancel();
    EXPECT_FALSE(saver.Running());
    EXPECT_EQ(outcome.Told, "cancelled;cancelled;");
    EXPECT_EQ(FilesInFolder(), 0u);
}

} // namespace
