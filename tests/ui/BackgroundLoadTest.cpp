// Reads off the GUI thread: the runner of one background read at a time, and the main window
// on real widgets (offscreen) reading windows of a 1 GiB log in the background while it keeps
// handling events, showing its progress and taking Escape.
#include "doc/UBackgroundRunner.h"
#include "doc/UFileWatcher.h"

#include "tests/support/UTestFiles.h"
#include "tests/ui/UMainWindowFixture.h"
#include "text/UFileAccess.h"
#include "text/UReadControl.h"
#include "ui/ULineFeeder.h"
#include "ui/UMemoView.h"
#include "ui/USpinEdit.h"
#include "ui/editor/UEditorView.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// The kind of the error a finish was given: "none", "cancelled", or the error's text.
std::string ErrorKind(std::exception_ptr error) {
    if (!error)
        return "none";
    try {
        std::rethrow_exception(error);
    } catch (const EReadCancelled&) {
        return "cancelled";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// Reads the file over and over, 4 MiB at a time, until the reads are cancelled.
void ReadUntilCancelled(const std::string& path) {
    TReadOnlyFile file(path);
    std::vector<char> buffer(4 * MiB);
    for (;;)
        for (std::int64_t at = 0; at < file.Size(); at += 4 * MiB)
            file.ReadAt(at, buffer.data(), buffer.size());
}

class BackgroundLoad : public ::testing::Test {
protected:
    void SetUp() override {
        Big = Files.File("big.bin");
        MakeSparseFile(Big, 256 * MiB);
    }
    TTempDir Files;
    std::string Big;
    TBackgroundRunner Load;
    std::vector<std::string> Finished; // ErrorKind of each finish, in order
    TBackgroundRunner::TFinish Record() {
        return [this](std::exception_ptr error) { Finished.push_back(ErrorKind(error)); };
    }
};

// Work that ends within the wait is finished inside Start, with no sign of a background read.
TEST_F(BackgroundLoad, QuickWorkIsFinishedInsideStart) {
    QSignalSpy running(&Load, &TBackgroundRunner::RunningChanged);
    Load.SetWaitLimit(std::chrono::minutes(1));
    std::int64_t readBytes = 0;
    Load.Start(
        "Reading", 256 * MiB,
        [&] {
            TReadOnlyFile file(Big);
            std::vector<char> buffer(1 * MiB);
            readBytes = static_cast<std::int64_t>(file.ReadAt(0, buffer.data(), buffer.size()));
        },
        Record());
    EXPECT_EQ(Finished, std::vector<std::string>{"none"});
    EXPECT_EQ(readBytes, 1 * MiB);
    EXPECT_FALSE(Load.Running());
    EXPECT_EQ(running.count(), 0);
}

// Longer work goes on while the event loop runs: its progress grows, and Cancel stops it
// within one read, its finish told so once; a later Cancel does nothing.
TEST_F(BackgroundLoad, LongWorkShowsProgressAndCancelStopsIt) {
    QSignalSpy running(&Load, &TBackgroundRunner::RunningChanged);
    QSignalSpy progress(&Load, &TBackgroundRunner::Progress);
    Load.SetWaitLimit(std::chrono::milliseconds(0));
    Load.Start(
        "Reading", 100 * 1024 * MiB, [this] { ReadUntilCancelled(Big); }, Record());
    ASSERT_TRUE(Load.Running());
    EXPECT_EQ(Load.What(), "Reading");
    EXPECT_TRUE(Finished.empty());
    ASSERT_EQ(running.count(), 1);
    EXPECT_TRUE(running[0][0].toBool());
    QTRY_VERIFY_WITH_TIMEOUT(Load.Percent() > 0, 60000);
    EXPECT_LE(Load.Percent(), 99);
    QTRY_VERIFY(progress.count() >= 2);
    Load.Cancel();
    EXPECT_FALSE(Load.Running());
    EXPECT_EQ(Finished, std::vector<std::string>{"cancelled"});
    ASSERT_EQ(running.count(), 2);
    EXPECT_FALSE(running[1][0].toBool());
    Load.Cancel();
    QTest::qWait(50); // nothing the cancelled work queued arrives later
    EXPECT_EQ(Finished.size(), 1u);
}

// Work that ends on its own after the wait is finished from the event loop, with its error.
TEST_F(BackgroundLoad, ErrorsOfWorkLeftToRunReachItsFinish) {
    Load.SetWaitLimit(std::chrono::milliseconds(0));
    const std::string missing = Files.File("missing.log");
    Load.Start(
        "Reading", 1,
        [missing] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            TReadOnlyFile file(missing);
        },
        Record());
    EXPECT_TRUE(Finished.empty());
    QTRY_COMPARE(Finished.size(), 1u);
    EXPECT_NE(Finished[0].find("missing.log"), std::string::npos) << Finished[0];
    EXPECT_FALSE(Load.Running());
}

// A new Start cancels the read under way first; Discard stops one without its finish.
TEST_F(BackgroundLoad, StartCancelsTheReadUnderWayAndDiscardTellsNothing) {
    Load.SetWaitLimit(std::chrono::milliseconds(0));
    Load.Start(
        "First", 1, [this] { ReadUntilCancelled(Big); }, Record());
    Load.Start(
        "Second", 1, [this] { ReadUntilCancelled(Big); }, Record());
    EXPECT_EQ(Finished, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(Load.What(), "Second");
    Load.Discard();
    EXPECT_FALSE(Load.Running());
    QTest::qWait(50);
    EXPECT_EQ(Finished.size(), 1u);
}

// A read under a control stops with EReadCancelled once the control is cancelled from another
// thread, and counts what it read; reads of other threads are not watched.
TEST_F(BackgroundLoad, ReadControlWatchesOnlyItsThread) {
    TReadControl control;
    std::string outcome;
    std::thread reader([&] {
        TReadControlScope scope(control);
        try {
            ReadUntilCancelled(Big);
        } catch (const EReadCancelled&) {
            outcome = "cancelled";
        }
    });
    while (control.BytesRead() < 8 * MiB)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TReadOnlyFile file(Big); // this thread reads unwatched
    std::vector<char> buffer(8 * MiB);
    const std::int64_t before = control.BytesRead();
    EXPECT_EQ(file.ReadAt(0, buffer.data(), buffer.size()), buffer.size());
    control.Cancel();
    reader.join();
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_EQ(TReadControlScope::Current(), nullptr);
    EXPECT_GE(control.BytesRead(), before);
}

// --- the main window ---------------------------------------------------------------------

class BackgroundWindow : public TMainWindowFixture {
protected:
    void SetUp() override {
        TMainWindowFixture::SetUp();
        Log = SharedFixture("log-like-1GiB.log",
                            [](const std::string& p) { WriteLogLikeFile(p, 1024 * MiB); });
        SetWordWrap(false);
    }
    TSpinEdit* Spin(const char* name) const { return Child<TSpinEdit>(name); }
    QComboBox* LoadType() const { return Child<QComboBox>("cbbLoadType"); }
    QPushButton* More() const { return Child<QPushButton>("btnMore"); }
    void SetWordWrap(bool on) {
        if (Action("mniWordWrap")->isChecked() != on)
            Action("mniWordWrap")->trigger();
    }
    // A digest of every line the editor view holds, and their number.
    std::pair<std::size_t, std::size_t> EditorDigest() const {
        std::size_t digest = 0;
        const TEditorLines& lines = Editor()->Lines();
        const std::size_t count = lines.Count();
        for (std::size_t i = 0; i < count; ++i)
            digest = digest * 1000003u ^ std::hash<std::string_view>{}(lines.Line(i));
        return {count, digest};
    }
    void Background() { Form->SetLoadWaitLimit(std::chrono::milliseconds(0)); }
    void Wait() { Form->SetLoadWaitLimit(std::chrono::minutes(10)); }
    bool WaitLoaded() const {
        return QTest::qWaitFor([this] { return !Form->IsLoading(); }, 300000);
    }

    std::string Log;
};

// A window of 100,000 lines and a 10 MiB tail are read in the background (any read is, with no
// wait): the handler returns at once with the progress in the status bar, and what shows in
// the end is what a read inside the handler shows. (Windows of 1,000,000 lines: bench_gui_stall.)
TEST_F(BackgroundWindow, LargeWindowsReadInTheBackgroundShowTheSameLines) {
    Open(Log);
    const struct {
        int LoadType;
        const char* Progress;
    } cases[] = {{0, "Loading lines\u2026 "}, {1, "Reading the tail\u2026 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LoadType);
        LoadType()->setCurrentIndex(c.LoadType);
        Child<QComboBox>("cbbBufferSize")->setCurrentIndex(1); // 10M
        Spin("edtShowLines")->SetValue(100000);
        Wait();
        Form->btnApplyClick();
        const auto expected = EditorDigest();
        const QString expectedRange = Form->PanelText(1);
        const bool expectedMore = More()->isEnabled();
        ASSERT_GT(expected.first, 90000u);

        Background();
        Form->btnApplyClick();
        ASSERT_TRUE(Form->IsLoading());
        EXPECT_TRUE(Form->PanelText(1).startsWith(QString::fromUtf8(c.Progress)))
            << Form->PanelText(1).toStdString();
        EXPECT_TRUE(Form->PanelText(1).endsWith("% (Esc cancels)"));
        ASSERT_TRUE(WaitLoaded());
        EXPECT_EQ(EditorDigest(), expected);
        EXPECT_EQ(Form->PanelText(1), expectedRange);
        EXPECT_EQ(More()->isEnabled(), expectedMore);
    }
}

// Slices stay small in lines and in bytes, whatever the lines are like, and together hand over
// every line in order; done runs once, after the last.
TEST(LineFeeder, SlicesAreBoundedByLinesAndBytes) {
    struct TRecordingList : TStringLineList {
        std::vector<std::size_t> Slices;
        void AppendLines(std::vector<std::string>&& lines) override {
            Slices.push_back(lines.size());
            TStringLineList::AppendLines(std::move(lines));
        }
    };
    const std::string mib3(3 * 1024 * 1024, 'm');
    const std::string mib9(9 * 1024 * 1024, 'n');
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        std::vector<std::size_t> Slices;
    } cases[] = {
        {"short lines", std::vector<std::string>(25000, "short"), {10000, 10000, 5000}},
        {"lines of 3 MiB", std::vector<std::string>(5, mib3), {2, 2, 1}},
        {"a line over a slice's bytes", {"a", mib9, "b"}, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingList list;
        TLineFeeder feeder;
        feeder.SetWaitLimit(std::chrono::milliseconds(0));
        int done = 0;
        feeder.Start(list, std::vector<std::string>(c.Lines), [&] { ++done; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(done, 1);
        EXPECT_EQ(list.Slices, c.Slices);
        EXPECT_EQ(list.Lines(), c.Lines);
        EXPECT_FALSE(feeder.Running());
    }
}

// The memo lays out every line it gets: a large window goes into it a slice at a time, the
// status bar telling how far, and ends as the same lines a read inside the handler shows;
// Escape while it goes in leaves the memo empty with nothing to extend.
TEST_F(BackgroundWindow, LargeWindowGoesIntoTheMemoInSlices) {
    SetWordWrap(true);
    Open(Log);
    for (const int loadType : {0, 1}) {
        SCOPED_TRACE(loadType);
        LoadType()->setCurrentIndex(loadType);
        Child<QComboBox>("cbbBufferSize")->setCurrentIndex(1); // 10M: the tail holds them
        Spin("edtShowLines")->SetValue(30000);
        Wait();
        Form->btnApplyClick();
        const std::vector<std::string> expected = MemoLines();
        const QString expectedRange = Form->PanelText(1);
        ASSERT_EQ(expected.size(), 30000u);

        Background();
        Form->btnApplyClick();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return Form->PanelText(1).startsWith("Showing lines\u2026 "); }, 120000))
            << Form->PanelText(1).toStdString();
        EXPECT_TRUE(Form->IsLoading());
        EXPECT_FALSE(More()->isEnabled()); // not before every line is in
        ASSERT_TRUE(WaitLoaded());
        EXPECT_EQ(MemoLines(), expected);
        EXPECT_EQ(Form->PanelText(1), expectedRange);
        EXPECT_EQ(More()->isEnabled(), loadType == 0);

        Form->btnApplyClick();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return Form->PanelText(1).startsWith("Showing lines\u2026 "); }, 120000));
        Form->actCancelLoadExecute();
        EXPECT_FALSE(Form->IsLoading());
        EXPECT_EQ(Memo()->Lines().Count(), 0u);
        EXPECT_EQ(Form->PanelText(1), "Loading cancelled");
        EXPECT_FALSE(More()->isEnabled());
    }
}

// Escape stops a long read at once: the view is left empty, with nothing to extend, and the
// status bar says so; the next Apply reads the window again.
TEST_F(BackgroundWindow, EscapeCancelsAReadAndTheWindowSaysSo) {
    Open(Log);
    Spin("edtShowLines")->SetValue(1000000);
    Background();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->btnApplyClick();
    ASSERT_TRUE(Form->IsLoading());
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_FALSE(Form->IsLoading());
    EXPECT_EQ(Form->PanelText(1), "Loading cancelled");
    EXPECT_EQ(Editor()->Lines().Count(), 0u);
    EXPECT_FALSE(More()->isEnabled());
    QTest::keyClick(Editor(), Qt::Key_Escape); // nothing to cancel: the key stays the view's

    Spin("edtShowLines")->SetValue(100);
    Wait();
    Form->btnApplyClick();
    EXPECT_EQ(Editor()->Lines().Count(), 100u);
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
    EXPECT_TRUE(More()->isEnabled());
}

// An open cancelled while the file is counted changes nothing: the file shown before stays,
// with its lines, title and status bar, and a note says the open was cancelled.
TEST_F(BackgroundWindow, CancelledOpenLeavesTheFileShownBefore) {
    const std::string small = Files.File("small.log");
    WriteFileBytes(small, "first\nsecond\nthird\n");
    Open(small);
    const QString title = Form->windowTitle();
    const QString file = Form->PanelText(0);
    // A name of its own: the count cache has not counted it, so the open reads 256 MiB.
    const std::string link = Files.File("log-link.log");
    std::filesystem::create_symlink(Log, link);
    Background();
    Open(link);
    ASSERT_TRUE(Form->IsLoading());
    EXPECT_TRUE(Form->PanelText(1).startsWith("Opening log-link.log\u2026 "))
        << Form->PanelText(1).toStdString();
    Form->actCancelLoadExecute();
    EXPECT_FALSE(Form->IsLoading());
    EXPECT_EQ(Form->windowTitle(), title);
    EXPECT_EQ(Form->FileName().toStdString(), small);
    EXPECT_EQ(Form->PanelText(0), file);
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 3 \u00b7 Opening cancelled");
    EXPECT_EQ(Editor()->Lines().Count(), 3u);

    // Left to run, the same open shows the file.
    Open(link);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(Form->FileName().toStdString(), link);
    EXPECT_EQ(Editor()->Lines().Count(), 100u);
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
}

// A followed file that grows while a long read of it is under way: the change is shown once
// the read ended, not lost, and the read is not cancelled by it.
TEST_F(BackgroundWindow, ChangeOfAFollowedFileDuringAReadIsShownAfterIt) {
    const std::string path = Files.File("growing.log");
    WriteLogLikeFile(path, 10 * MiB);
    LoadType()->setCurrentIndex(1);
    Open(path);
    Action("actFollow")->trigger();
    ASSERT_TRUE(Form->IsFollowing());
    Child<QComboBox>("cbbBufferSize")->setCurrentIndex(1); // 10M
    Spin("edtShowLines")->SetValue(100000);
    Background();
    Form->btnApplyClick();
    ASSERT_TRUE(Form->IsLoading());
    AppendFileBytes(path, "appended while it was read\n");
    Form->FollowWatcher().CheckNow();
    EXPECT_TRUE(Form->IsLoading()); // the change waits for the read
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const std::size_t count = Editor()->Lines().Count();
            return !Form->IsLoading() && count > 0 &&
                   Editor()->Lines().Line(count - 1) == "appended while it was read";
        },
        300000));
    EXPECT_TRUE(Form->PanelText(1).isEmpty() || !Form->PanelText(1).contains("cancelled"))
        << Form->PanelText(1).toStdString();
}

} // namespace
