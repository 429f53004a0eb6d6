// Following a file that changes while it is open: the watcher that tells how a path changed,
// and the main window on real widgets (offscreen) showing a real file as another writer
// appends to it, truncates it, rotates it and deletes it.
#include "doc/UFileWatcher.h"
#include "ui/UMainForm.h"

#include "tests/support/UTestFiles.h"
#include "tests/ui/UMainWindowFixture.h"
#include "text/UTextFile.h"
#include "ui/UMemoView.h"
#include "ui/USpinEdit.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// --- how a path changed ---------------------------------------------------------------------

TEST(FileWatcher, ClassifiesEachChange) {
    const TFileStamp file{5000, 100, 1, 10}; // time, size, device, inode
    auto with = [&file](auto change) {
        TFileStamp state = file;
        change(state);
        return state;
    };
    const struct {
        const char* Name;
        TFileStamp Before, Now;
        TFileChange Change;
    } cases[] = {
        {"unchanged", file, file, TFileChange::None},
        {"appended", file, with([](TFileStamp& s) { s.Size = 150, s.ModifiedNs = 6000; }),
         TFileChange::Grown},
        {"truncated", file, with([](TFileStamp& s) { s.Size = 0; }), TFileChange::Shrunk},
        {"written over in place", file, with([](TFileStamp& s) { s.ModifiedNs = 7000; }),
         TFileChange::Rewritten},
        {"rotated: a new inode, even when longer", file,
         with([](TFileStamp& s) { s.Inode = 11, s.Size = 500; }), TFileChange::Replaced},
        {"another file system", file, with([](TFileStamp& s) { s.Device = 2; }),
         TFileChange::Replaced},
        {"deleted", file, TFileStamp{}, TFileChange::Gone},
        {"still gone", TFileStamp{}, TFileStamp{}, TFileChange::None},
        {"back", TFileStamp{}, file, TFileChange::Back},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyChange(c.Before, c.Now), c.Change) << c.Name;
}

// A real file of one line under a real watcher, and what it tells.
class WatchedFile : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(path, "one\n");
        watcher.Watch(path);
    }

    TTempDir dir;
    const std::string path = dir.File("app.log");
    TFileWatcher watcher;
    QSignalSpy spy{&watcher, &TFileWatcher::Changed};
};

// A real file under a real watcher: each change is told once, as what it is, and the path is
// watched on after a rotation and after the file came back.
TEST_F(WatchedFile, TellsAppendTruncationRotationDeletionAndReturn) {
    auto next = [this](TFileChange wanted) {
        if (spy.isEmpty())
            spy.wait(2000);
        ASSERT_FALSE(spy.isEmpty()) << "no change seen";
        EXPECT_EQ(spy.takeFirst().at(0).value<TFileChange>(), wanted);
        // One change gives one signal, however many notifications the system sent.
        QTest::qWait(2 * TFileWatcher::PollMs);
        EXPECT_TRUE(spy.isEmpty());
        spy.clear();
    };

    AppendFileBytes(path, "two\n");
    next(TFileChange::Grown);
    EXPECT_EQ(watcher.State().Size, 8);
    WriteFileBytes(path, "");
    next(TFileChange::Shrunk);
    std::filesystem::rename(path, path + ".1");
    WriteFileBytes(path, "new file\n");
    next(TFileChange::Replaced);
    AppendFileBytes(path, "more\n");
    next(TFileChange::Grown);
    std::filesystem::remove(path);
    next(TFileChange::Gone);
    WriteFileBytes(path, "again\n");
    next(TFileChange::Back);
    AppendFileBytes(path, "and on\n");
    next(TFileChange::Grown);

    watcher.Stop();
    AppendFileBytes(path, "unseen\n");
    QTest::qWait(2 * TFileWatcher::PollMs);
    EXPECT_TRUE(spy.isEmpty());
}

// A file written all the time: growth is told at most every GrowthIntervalMs, each telling
// taking up where the one before ended; a truncation seen while growth waits is told at once
// as what it is, not merged into growth.
TEST_F(WatchedFile, GrowthIsToldAFewTimesASecondAndATruncationAtOnce) {
    QElapsedTimer writing;
    writing.start();
    std::int64_t size = 4;
    while (writing.elapsed() < 1000) {
        AppendFileBytes(path, "a line of the log\n");
        size += 18;
        QTest::qWait(10);
    }
    QTest::qWait(3 * TFileWatcher::GrowthIntervalMs);
    ASSERT_GE(spy.size(), 2);
    EXPECT_LE(spy.size(), 1000 / TFileWatcher::GrowthIntervalMs + 3);
    std::int64_t told = 4;
    for (const QList<QVariant>& signal : spy) {
        EXPECT_EQ(signal.at(0).value<TFileChange>(), TFileChange::Grown);
        EXPECT_EQ(signal.at(1).value<TFileStamp>().Size, told);
        told = signal.at(2).value<TFileStamp>().Size;
    }
    EXPECT_EQ(told, size);
    spy.clear();

    AppendFileBytes(path, "told\n");
    watcher.CheckNow();
    ASSERT_EQ(spy.size(), 1);
    AppendFileBytes(path, "held\n");
    watcher.CheckNow();
    EXPECT_EQ(spy.size(), 1) << "growth right after growth waits";
    WriteFileBytes(path, "");
    watcher.CheckNow();
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<TFileChange>(), TFileChange::Shrunk);
    EXPECT_EQ(spy.at(1).at(1).value<TFileStamp>().Size, size + 5);
    WriteFileBytes(path, std::string(static_cast<std::size_t>(size) + 100, 'x'));
    watcher.CheckNow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return spy.size() == 3; }, 2000));
    EXPECT_EQ(spy.at(2).at(0).value<TFileChange>(), TFileChange::Grown);
    EXPECT_EQ(spy.at(2).at(1).value<TFileStamp>().Size, 0);
}

// --- the main window following a file ----------------------------------------------------------

class FollowedFile : public TMainWindowFixture {
protected:
    void SetUp() override {
        TMainWindowFixture::SetUp();
        Path = Files.File("app.log");
        WriteFileBytes(Path, LinesNumbered(1, 500, "line "));
    }

    /// Opens the file in "End To Begin" (or another load type), the view chosen by word wrap,
    /// following it.
    void OpenFollowing(bool wordWrap, int loadType = 1) {
        if (Action("mniWordWrap")->isChecked() != wordWrap)
            Action("mniWordWrap")->trigger();
        Child<QComboBox>("cbbLoadType")->setCurrentIndex(loadType);
        Action("actFollow")->trigger();
        ASSERT_TRUE(Form->IsFollowing());
        Open(Path);
    }

    std::string LastEditorLine() const {
        const std::size_t count = Editor()->Source().Count();
        return count == 0 ? std::string() : std::string(Editor()->Source().Line(count - 1));
    }
    std::string TopEditorLine() const {
        return std::string(Editor()->Source().Line(Editor()->TopLine() - 1));
    }
    bool EditorShowsLastLine() const {
        return Editor()->TopLine() + Editor()->LinesInWindow() > Editor()->LineCount();
    }
    /// Waits until the condition holds, at most 2 s (the window sees changes within 0.5 s).
    static bool Eventually(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 2000);
    }

    std::string Path;
};

TEST_F(FollowedFile, AppendedLinesShowAtTheEndAndTheStatusFollows) {
    OpenFollowing(false);
    ASSERT_EQ(LastEditorLine(), "line 500");
    EXPECT_TRUE(EditorShowsLastLine()); // a followed file opens at its last line
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 500"));

    AppendFileBytes(Path, LinesNumbered(501, 503, "line "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "line 503"; }));
    EXPECT_EQ(Editor()->LineCount(), 100); // still the last "Show Lines" lines
    EXPECT_TRUE(EditorShowsLastLine());
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 503"))
        << Form->PanelText(0).toStdString();
    EXPECT_TRUE(Form->PanelText(0).contains(QString::fromStdString(
        FormatFileSizeText(static_cast<std::int64_t>(std::filesystem::file_size(Path))))));

    // Scrolled up, the view keeps its lines on screen while new ones arrive below (and push
    // the window's first lines out).
    Editor()->SetTopRow(TViewRow(60 - 1));
    const std::string top = TopEditorLine();
    AppendFileBytes(Path, LinesNumbered(504, 520, "line "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "line 520"; }));
    EXPECT_EQ(TopEditorLine(), top);
    EXPECT_FALSE(EditorShowsLastLine());

    // Scrolled back to the end, it follows again.
    Editor()->SetTopRow(TViewRow(Editor()->LineCount() - 1));
    ASSERT_TRUE(EditorShowsLastLine());
    AppendFileBytes(Path, LinesNumbered(521, 521, "line "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "line 521"; }));
    EXPECT_TRUE(EditorShowsLastLine());
}

// "Whole File" holds every line: appended ones come below, a view at the last line follows
// them, a view scrolled elsewhere stays there.
TEST_F(FollowedFile, WholeFileGrowsAndKeepsTheLastLineInView) {
    OpenFollowing(false, 2);
    ASSERT_TRUE(Eventually([this] { return Editor()->LineCount() == 500; }));
    Editor()->ExecuteCommand(TEditorCommand::ecEditorBottom);
    ASSERT_TRUE(EditorShowsLastLine());

    AppendFileBytes(Path, LinesNumbered(501, 510, "line "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "line 510"; }));
    EXPECT_EQ(Editor()->LineCount(), 510);
    EXPECT_TRUE(Eventually([this] { return EditorShowsLastLine(); }));
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 510"));

    Editor()->SetTopRow(TViewRow(0));
    AppendFileBytes(Path, LinesNumbered(511, 520, "line "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "line 520"; }));
    EXPECT_EQ(Editor()->TopLine(), 1);

    WriteFileBytes(Path, LinesNumbered(1, 3, "short "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "short 3"; }));
    EXPECT_EQ(Editor()->LineCount(), 3);
    EXPECT_TRUE(Form->PanelText(1).contains("File truncated")) << Form->PanelText(1).toStdString();
}

TEST_F(FollowedFile, MemoFollowsAndStaysPutWhenScrolledUp) {
    OpenFollowing(true);
    QScrollBar* bar = Memo()->verticalScrollBar();
    auto lastLine = [this] { return MemoLines().back(); };
    ASSERT_EQ(lastLine(), "line 500");
    bar->setValue(bar->maximum());

    AppendFileBytes(Path, LinesNumbered(501, 505, "line "));
    ASSERT_TRUE(Eventually([&] { return lastLine() == "line 505"; }));
    EXPECT_EQ(bar->value(), bar->maximum());

    Memo()->SetTopRow(TViewRow(20));
    const QString top = Memo()->LineText(Memo()->TopLine());
    AppendFileBytes(Path, LinesNumbered(506, 510, "line "));
    ASSERT_TRUE(Eventually([&] { return lastLine() == "line 510"; }));
    EXPECT_EQ(Memo()->LineText(Memo()->TopLine()), top);
}

TEST_F(FollowedFile, TruncationRotationAndDeletionEachShowANote) {
    OpenFollowing(false);

    WriteFileBytes(Path, LinesNumbered(1, 3, "after truncation "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "after truncation 3"; }));
    EXPECT_EQ(Editor()->LineCount(), 3);
    EXPECT_EQ(Form->PanelText(1), "File truncated: read again from its start");
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 3"));

    std::filesystem::rename(Path, Path + ".1");
    WriteFileBytes(Path, LinesNumbered(1, 7, "rotated "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "rotated 7"; }));
    EXPECT_EQ(Form->PanelText(1), "File replaced: opened anew");
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 7"));
    // The new file is the one followed now.
    AppendFileBytes(Path, "rotated 8\n");
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "rotated 8"; }));

    const QString info = Form->PanelText(0);
    std::filesystem::remove(Path);
    ASSERT_TRUE(Eventually([this] { return Form->PanelText(1).startsWith("File deleted"); }));
    EXPECT_EQ(LastEditorLine(), "rotated 8"); // the lines stay
    EXPECT_EQ(Editor()->LineCount(), 8);
    EXPECT_EQ(Form->PanelText(0), info);
    // The note stays while the file is gone.
    QTest::qWait(600);
    EXPECT_TRUE(Form->PanelText(1).startsWith("File deleted"));

    WriteFileBytes(Path, LinesNumbered(1, 2, "back "));
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "back 2"; }));
    EXPECT_EQ(Form->PanelText(1), "File is back: opened anew");
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 2"));
}

TEST_F(FollowedFile, TurnedOffOrClosedTheFileIsLeftAlone) {
    OpenFollowing(false);
    Action("actFollow")->trigger();
    ASSERT_FALSE(Form->IsFollowing());
    AppendFileBytes(Path, LinesNumbered(501, 502, "line "));
    QTest::qWait(3 * TFileWatcher::PollMs);
    EXPECT_EQ(LastEditorLine(), "line 500");

    // Turned on again, what changed meanwhile shows at once.
    Action("actFollow")->trigger();
    EXPECT_EQ(LastEditorLine(), "line 502");

    Form->actCloseExecute();
    std::filesystem::remove(Path);
    QTest::qWait(3 * TFileWatcher::PollMs);
    EXPECT_EQ(Form->PanelText(1), "");
    EXPECT_TRUE(Form->IsFollowing()); // the choice stays for the next file
}

// The key F turns following on and off where the view has the focus, and nowhere else; the
// tool button shows the state.
TEST_F(FollowedFile, KeyFInTheViewAndTheToolButton) {
    OpenFollowing(false);
    auto* button = Child<QToolButton>("tbFollow");
    EXPECT_TRUE(button->isChecked());
    Editor()->setFocus();
    QTest::keyClick(Editor(), Qt::Key_F);
    EXPECT_FALSE(Form->IsFollowing());
    EXPECT_FALSE(button->isChecked());

    auto* showLines = Child<TSpinEdit>("edtShowLines");
    showLines->setFocus();
    QTest::keyClick(showLines, Qt::Key_F);
    EXPECT_FALSE(Form->IsFollowing());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Form->IsFollowing());
    Action("mniWordWrap")->trigger();
    Memo()->setFocus();
    QTest::keyClick(Memo(), Qt::Key_F);
    EXPECT_FALSE(Form->IsFollowing());
}

// Without following, Apply and More read the file as it is now, and say so in the status bar.
// "Whole File" of a file that grew while nobody followed it: Apply, or Follow turned on (which
// goes to the last line), brings in the lines written meanwhile, so that the view, its range
// and the count agree.
TEST_F(FollowedFile, WholeFileTakesInWhatWasWrittenUnwatched) {
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Open(Path);
    ASSERT_FALSE(Form->IsFollowing());
    ASSERT_TRUE(Eventually([this] { return Editor()->LineCount() == 500; }));
    Editor()->ExecuteCommand(TEditorCommand::ecEditorBottom);

    AppendFileBytes(Path, LinesNumbered(501, 503, "line "));
    Form->btnApplyClick();
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "line 503"; }));
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 503"));
    EXPECT_TRUE(Eventually([this] { return Form->PanelText(1).endsWith(" of 503"); }))
        << Form->PanelText(1).toStdString();

    AppendFileBytes(Path, LinesNumbered(504, 510, "line "));
    Action("actFollow")->trigger();
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "line 510"; }));
    EXPECT_TRUE(Eventually([this] { return EditorShowsLastLine(); }));
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 510"));

    // Rewritten shorter while unwatched: indexed anew.
    Action("actFollow")->trigger();
    ASSERT_FALSE(Form->IsFollowing());
    WriteFileBytes(Path, LinesNumbered(1, 3, "short "));
    Form->btnApplyClick();
    ASSERT_TRUE(Eventually([this] { return LastEditorLine() == "short 3"; }));
    EXPECT_EQ(Editor()->LineCount(), 3);
}

// "Begin To End" followed: lines written to a file shorter than "Show Lines" fill the
// window's room as they come, and only that room; the number the user chose stays theirs,
// and More reaches the rest.
TEST_F(FollowedFile, BeginToEndFillsTheWindowsRoomWithNewLines) {
    for (const bool wordWrap : {false, true}) {
        SCOPED_TRACE(wordWrap ? "memo" : "editor view");
        NewForm();
        WriteFileBytes(Path, LinesNumbered(1, 50, "line "));
        OpenFollowing(wordWrap, 0);
        auto shownLines = [this, wordWrap] {
            return wordWrap ? MemoLines().size() : Editor()->Lines().Count();
        };
        ASSERT_EQ(shownLines(), 50u);
        EXPECT_EQ(Form->PanelText(1), "From line 1 to line 50");
        AppendFileBytes(Path, LinesNumbered(51, 69, "line "));
        ASSERT_TRUE(Eventually([&] { return shownLines() == 69u; })) << shownLines();
        EXPECT_EQ(Form->PanelText(1), "From line 1 to line 69");
        EXPECT_EQ(Child<TSpinEdit>("edtStartFrom")->Value(), 1);
        EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 69"));
        // Past the room of 100 lines: the window stays at 100, More reaches the others.
        AppendFileBytes(Path, LinesNumbered(70, 130, "line "));
        ASSERT_TRUE(Eventually([&] { return shownLines() == 100u; })) << shownLines();
        QTest::qWait(700);
        EXPECT_EQ(shownLines(), 100u);
        EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
        EXPECT_EQ(Child<TSpinEdit>("edtShowLines")->Value(), 100);
        EXPECT_TRUE(Child<QPushButton>("btnMore")->isEnabled());
    }
}

TEST_F(FollowedFile, ApplyAndMoreRefreshSizeAndCount) {
    Open(Path);
    ASSERT_FALSE(Form->IsFollowing());
    AppendFileBytes(Path, LinesNumbered(501, 700, "line "));
    Form->btnApplyClick();
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 700"))
        << Form->PanelText(0).toStdString();
    EXPECT_TRUE(Form->PanelText(0).contains(QString::fromStdString(
        FormatFileSizeText(static_cast<std::int64_t>(std::filesystem::file_size(Path))))));

    // More: "Show Lines" may pass the old count, and the status bar tells the count now.
    Child<TSpinEdit>("edtShowLines")->SetValue(100);
    Form->btnApplyClick();
    AppendFileBytes(Path, LinesNumbered(701, 900, "line "));
    Child<TSpinEdit>("edtMoreLines")->SetValue(700);
    Form->btnMoreClick();
    EXPECT_EQ(Child<TSpinEdit>("edtShowLines")->Value(), 800);
    EXPECT_TRUE(Form->PanelText(0).endsWith("Total Lines: 900"));
    // The lines written after the window was read are reached, not only those up to the size
    // the file had then.
    const std::vector<std::string> shown = MemoLines();
    ASSERT_EQ(shown.size(), 800);
    EXPECT_EQ(shown.back(), "line 800");
    Form->btnMoreClick();
    EXPECT_EQ(MemoLines().back(), "line 900");
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 900");
    EXPECT_FALSE(Child<QPushButton>("btnMore")->isEnabled());
}

} // namespace
