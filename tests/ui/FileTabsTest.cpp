// Several files in one window: a tab each, with its own mode, place, find bar and filter; the
// keys that change tabs; a followed file that grew behind its tab; and the session that brings
// the tabs back at the next start.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentMarks.h"
#include "doc/UDocumentFilter.h"
#include "doc/UFileWatcher.h"
#include "doc/UMergedLines.h"
#include "doc/UMergedSearch.h"
#include "service/USettingsStore.h"
#include "tests/ui/UMainWindowFixture.h"
#include "ui/UFileTabBar.h"
#include "ui/UFilterBar.h"
#include "ui/UFindBar.h"
#include "ui/UHitStrip.h"
#include "ui/USearchResultsPane.h"
#include "ui/USessionSettings.h"
#include "ui/USpinEdit.h"
#include "ui/USynGutterMergedFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

#include <cstdio>
#include <filesystem>

namespace {

class FileTabs : public TMainWindowFixture {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Files.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }
    /// web.log, whose server writes every 2 seconds from 14:00:00 ("web 1" to "web 600"), and
    /// db.log, whose database writes every 6 from 14:00:01 ("db 1" to "db 200").
    std::pair<std::string, std::string> WriteWebAndDbLogs() {
        auto at = [](int second) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2026-12-15 14:%02d:%02d", second / 60, second % 60);
            return std::string(stamp);
        };
        std::string web, db;
        for (int i = 0; i < 600; ++i)
            web += at(i * 2) + " web " + std::to_string(i + 1) + "\n";
        for (int i = 0; i < 200; ++i)
            db += at(1 + i * 6) + " db " + std::to_string(i + 1) + "\n";
        return {Write("web.log", web), Write("db.log", db)};
    }
    /// app.log and web.log of three and two levels, merged (fails the test on a timeout).
    std::pair<std::string, std::string> MergeLevelledLogs();
    /// Go to Time (Ctrl+T in the view) with the time typed in its dialog.
    void GoToTime(const char* time) {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Editor()->setFocus();
        QTest::keyClick(Editor(), Qt::Key_T, Qt::ControlModifier);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            for (QDialog* each : Form->findChildren<QDialog*>("dlgGoToTime"))
                if (each->isVisible())
                    dialog = each;
            return dialog != nullptr;
        }));
        auto* field = dialog->findChild<QLineEdit*>("edtTime");
        field->selectAll();
        QTest::keyClicks(field, time);
        QTest::keyClick(field, Qt::Key_Return);
    }
    TFileTabBar* Tabs() const { return Child<TFileTabBar>("tabFiles"); }
    QComboBox* LoadType() const { return Child<QComboBox>("cbbLoadType"); }
    /// The lines the view shown holds, whichever it is.
    std::vector<std::string> ShownLines() const {
        if (!Memo()->isHidden())
            return MemoLines();
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < Editor()->Source().Count(); ++i)
            lines.emplace_back(Editor()->Source().Line(i));
        return lines;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
        QTest::keyClick(focused, static_cast<Qt::Key>(key), modifiers);
    }
    void WaitForOpens() {
        ASSERT_TRUE(WaitFor([this] { return !Form->IsLoading(); }));
        QTest::qWait(20); // the queue of files opens from the event loop
        ASSERT_TRUE(WaitFor([this] { return !Form->IsLoading(); }));
    }
};

std::vector<std::string> Lines(int first, int last, const std::string& prefix) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

} // namespace

TEST_F(FileTabs, EachFileHasATabAndTheKeysGoBetweenThem) {
    const std::string first = Write("first.log", LinesNumbered(1, 50, "first "));
    const std::string second = Write("second.log", LinesNumbered(1, 30, "second "));
    const std::string third = Write("third.log", LinesNumbered(1, 20, "third "));
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    // One file looks as the window always did: no tab bar, and the view keeps its keys.
    Open(first);
    EXPECT_EQ(Form->TabCount(), 1);
    EXPECT_TRUE(Tabs()->isHidden());
    EXPECT_FALSE(Action("actNextTab")->isEnabled());

    Open(second);
    Open(third);
    EXPECT_EQ(Form->TabCount(), 3);
    EXPECT_FALSE(Tabs()->isHidden());
    EXPECT_EQ(Form->ActiveTab(), 2);
    EXPECT_EQ(Tabs()->tabText(0), "first.log");
    EXPECT_TRUE(Tabs()->tabToolTip(1).startsWith(QString::fromStdString(second) + "\n"))
        << Tabs()->tabToolTip(1).toStdString();
    EXPECT_TRUE(Tabs()->tabToolTip(1).contains("Bytes") || Tabs()->tabToolTip(1).contains("KB"))
        << Tabs()->tabToolTip(1).toStdString();
    EXPECT_EQ(ShownLines(), Lines(1, 20, "third "));

    // Ctrl+PgDown wraps to the first; Ctrl+PgUp back; Ctrl+2 the second. The editor view has
    // the focus in "Begin To End" with word wrap off: its own Ctrl+PgDown gives way.
    Action("mniWordWrap")->trigger();
    Editor()->setFocus();
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Form->ActiveTab(), 0);
    EXPECT_EQ(Form->windowTitle(), "Quillory - first.log");
    EXPECT_EQ(ShownLines(), Lines(1, 50, "first "));
    EXPECT_TRUE(Form->PanelText(0).contains("first.log")) << Form->PanelText(0).toStdString();
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Form->ActiveTab(), 2);
    Key(Qt::Key_2);
    EXPECT_EQ(Form->ActiveTab(), 1);
    EXPECT_EQ(ShownLines(), Lines(1, 30, "second "));
    Key(Qt::Key_9); // no ninth tab
    EXPECT_EQ(Form->ActiveTab(), 1);

    // A file opened again goes to its tab, by its identity too (a link to it).
    const std::string link = Files.File("link-to-first.log");
    std::filesystem::create_symlink(first, link);
    Open(link);
    EXPECT_EQ(Form->TabCount(), 3);
    EXPECT_EQ(Form->ActiveTab(), 0);

    // Ctrl+W closes the tab shown and shows its neighbour; the last one leaves the empty
    // window.
    Key(Qt::Key_W);
    EXPECT_EQ(Form->TabCount(), 2);
    EXPECT_EQ(Form->windowTitle(), "Quillory - second.log");
    EXPECT_EQ(ShownLines(), Lines(1, 30, "second "));
    Form->CloseTab(1); // the tab's close button: not the one shown
    EXPECT_EQ(Form->TabCount(), 1);
    EXPECT_TRUE(Tabs()->isHidden());
    EXPECT_EQ(Form->windowTitle(), "Quillory - second.log");
    EXPECT_FALSE(Action("actNextTab")->isEnabled());
    Key(Qt::Key_W);
    EXPECT_EQ(Form->TabCount(), 0);
    EXPECT_EQ(Form->Document(), nullptr);
    EXPECT_TRUE(Child<QWidget>("pnlTop")->isHidden());
}

TEST_F(FileTabs, ATabKeepsItsModePlaceFindBarAndFilter) {
    std::string levels;
    for (int i = 1; i <= 300; ++i)
        levels += "2026-12-15 14:00:00.000 " + std::string(i % 3 == 0 ? "DEBUG" : "INFO") +
                  " event " + std::to_string(i) + "\n";
    const std::string logPath = Write("levels.log", levels);
    const std::string plain = Write("plain.txt", LinesNumbered(1, 500, "row "));

    // The log in "Whole File" with DEBUG hidden and a pattern in the find bar.
    Open(logPath);
    LoadType()->setCurrentIndex(2);
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    QCheckBox* debug = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (debug = Form->findChild<QCheckBox*>("chkLevelDEBUG")); }));
    debug->click();
    ASSERT_TRUE(WaitFor([this] {
        return Form->IsFilterShown() && !Form->Document()->Filter().Scanning() &&
               Editor()->Source().Count() == 200;
    }));
    Form->actFindExecute();
    Child<TFindBar>("pnlFind")->SetPattern("event 1");

    // The plain file in "Begin To End" from line 200.
    Open(plain);
    EXPECT_EQ(Form->ActiveTab(), 1);
    EXPECT_FALSE(Form->IsFilterShown());
    EXPECT_EQ(LoadType()->currentIndex(), 2) << "a new file opens as the window reads";
    LoadType()->setCurrentIndex(0);
    Child<TSpinEdit>("edtStartFrom")->SetValue(200);
    Form->btnApplyClick();
    EXPECT_EQ(ShownLines().front(), "row 200");
    Child<TFindBar>("pnlFind")->SetPattern("row 7");

    Form->ActivateTab(0);
    EXPECT_EQ(LoadType()->currentIndex(), 2);
    EXPECT_TRUE(Form->IsWholeFile());
    EXPECT_TRUE(Form->IsFilterShown());
    ASSERT_TRUE(WaitFor([this] { return Editor()->Source().Count() == 200; }));
    EXPECT_EQ(Editor()->Source().FileLineOf(1), 2) << "the second row shown is line 2";
    ASSERT_TRUE(WaitFor([&] { return (debug = Form->findChild<QCheckBox*>("chkLevelDEBUG")); }));
    EXPECT_FALSE(debug->isChecked());
    EXPECT_EQ(Child<TFindBar>("pnlFind")->Pattern(), "event 1");
    EXPECT_FALSE(Child<QWidget>("pnlFind")->isHidden());

    Form->ActivateTab(1);
    EXPECT_EQ(LoadType()->currentIndex(), 0);
    EXPECT_FALSE(Form->IsFilterShown());
    EXPECT_EQ(Child<TSpinEdit>("edtStartFrom")->Value(), 200);
    EXPECT_EQ(ShownLines().front(), "row 200");
    EXPECT_EQ(Form->PanelText(1), "From line 200 to line 299");
    EXPECT_EQ(Child<TFindBar>("pnlFind")->Pattern(), "row 7");
}

TEST_F(FileTabs, AFollowedFileThatGrewBehindItsTabGetsADotAndShowsItsLinesWhenShown) {
    const std::string followed = Write("followed.log", LinesNumbered(1, 10, "old "));
    const std::string other = Write("other.log", LinesNumbered(1, 5, "other "));
    Open(followed);
    LoadType()->setCurrentIndex(1); // "End To Begin"
    Action("actFollow")->trigger();
    ASSERT_TRUE(Form->IsFollowing());
    Open(other); // opened as the window reads: followed too
    EXPECT_TRUE(Form->IsFollowing());
    Action("actFollow")->trigger();
    EXPECT_FALSE(Form->IsFollowing()) << "following is the file's, not the window's";
    EXPECT_FALSE(Tabs()->Grown(0));

    AppendFileBytes(followed, "new 11\nnew 12\n");
    TDocument* behind = Form->TabDocument(0);
    ASSERT_NE(behind, nullptr);
    behind->Watcher().CheckNow();
    ASSERT_TRUE(WaitFor([this] { return Tabs()->Grown(0); }));
    EXPECT_FALSE(Tabs()->tabIcon(0).isNull());
    EXPECT_EQ(ShownLines(), Lines(1, 5, "other ")) << "the tab shown stays as it is";

    Form->ActivateTab(0);
    EXPECT_FALSE(Tabs()->Grown(0));
    EXPECT_TRUE(Form->IsFollowing());
    ASSERT_TRUE(WaitFor([this] {
        const std::vector<std::string> lines = ShownLines();
        return !lines.empty() && lines.back() == "new 12" && !Form->IsLoading();
    }));
    EXPECT_TRUE(WaitFor([this] { return Form->PanelText(0).contains("Total Lines: 12"); }))
        << Form->PanelText(0).toStdString();
}

TEST_F(FileTabs, TheSessionBringsTheTabsBackWhenAskedAndSkipsFilesThatAreGone) {
    const std::string first = Write("first.log", LinesNumbered(1, 400, "first "));
    // A name that is not UTF-8 is kept as its bytes.
    const std::string odd = Write("caf\xE9-odd.log", LinesNumbered(1, 300, "odd "));
    const std::string gone = Write("gone.log", LinesNumbered(1, 3, "gone "));
    Open(gone);
    Open(first);
    LoadType()->setCurrentIndex(2);
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    Editor()->SetTopRow(TViewRow(149)); // line 150 at the top
    Form->OpenLocalFile(odd);
    LoadType()->setCurrentIndex(0);
    Child<TSpinEdit>("edtStartFrom")->SetValue(120);
    Form->btnApplyClick();
    Form->MergeLocalFiles({first, odd});
    ASSERT_TRUE(WaitFor([this] { return Form->MergedLines() && Form->MergedLines()->Complete(); }));
    Form->ActivateTab(1);
    Form->close();

    const TSessionSettings session = TSessionSettings::Read();
    ASSERT_EQ(session.Tabs.size(), 4u);
    EXPECT_EQ(session.Tabs[3].MergedPaths, (std::vector<std::string>{first, odd}));
    EXPECT_EQ(session.Tabs[1].Path, first);
    EXPECT_EQ(session.Tabs[1].Mode, TLoadMode::WholeFile);
    EXPECT_EQ(session.Tabs[1].TopLine, 150);
    EXPECT_EQ(session.Tabs[2].Path, odd);
    EXPECT_EQ(session.Tabs[2].Mode, TLoadMode::BeginToEnd);
    EXPECT_EQ(session.Tabs[2].TopLine, 120);
    EXPECT_EQ(session.ActiveTab, 1u);
    EXPECT_FALSE(session.ReopenAtStart);

    // Off by default: a start without a file shows the empty window.
    NewForm();
    Form->ReopenFilesAtStart();
    WaitForOpens();
    EXPECT_EQ(Form->TabCount(), 0);

    // On: the next start brings them back, each at its line, the one shown last shown; a
    // file that is gone is skipped with a note.
    Action("actReopenAtStart")->trigger();
    std::filesystem::remove(gone);
    NewForm();
    EXPECT_TRUE(Action("actReopenAtStart")->isChecked());
    Form->ReopenFilesAtStart();
    WaitForOpens();
    ASSERT_EQ(Form->TabCount(), 3) << "first, odd and their merged view";
    Form->ActivateTab(2);
    EXPECT_TRUE(Form->IsMergeShown());
    ASSERT_TRUE(WaitFor([this] { return Form->MergedLines() && Form->MergedLines()->Complete(); }));
    EXPECT_EQ(Form->MergedLines()->Count(), 700u);
    Form->ActivateTab(0);
    EXPECT_TRUE(Form->statusBar()->currentMessage().contains("gone.log"))
        << Form->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(Form->ActiveTab(), 0);
    EXPECT_EQ(Form->Document()->Path(), first);
    EXPECT_TRUE(Form->IsWholeFile());
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    ASSERT_TRUE(WaitFor([this] { return Editor()->TopLine() == 150; })) << Editor()->TopLine();
    Form->ActivateTab(1);
    EXPECT_EQ(Form->Document()->Path(), odd);
    EXPECT_FALSE(Form->IsWholeFile());
    EXPECT_EQ(ShownLines().front(), "odd 120");

    // Reopen Last Files on demand, with the files open already: they keep their tabs (a
    // merged view is made again).
    Form->ReopenLastFiles();
    WaitForOpens();
    EXPECT_EQ(Form->TabCount(), 4);
}

// The section's text read back: separators and '%' in a path, values that are no number.
TEST(SessionSettings, TabsAreWrittenAndReadBackAsBytes) {
    TTempDir config;
    TScopedEnv env("XDG_CONFIG_HOME", config.Path());
    TSessionSettings session;
    session.Tabs = {
        {"/logs/a|b;c%d\xFF.log", TLoadMode::EndToBegin, 7, true, true, {}},
        {"/logs/plain.log", TLoadMode::WholeFile, 123456789012, false, false, {}},
        {"", TLoadMode::BeginToEnd, 40, false, false, {"/logs/x,y.log", "/logs/z.log"}}};
    session.ActiveTab = 1;
    session.ReopenAtStart = true;
    session.Write();
    EXPECT_EQ(TSessionSettings::Read(), session);

    WriteConfValue(TSessionSettings::Section, "Tabs",
                   "Whole File|x|1|0|/a.log;No Mode|5|0|1|/b.log;|||;Begin To End|3|0|0|");
    WriteConfValue(TSessionSettings::Section, "ActiveTab", "9");
    const TSessionSettings read = TSessionSettings::Read();
    ASSERT_EQ(read.Tabs.size(), 2u) << "a tab without a path is skipped";
    EXPECT_EQ(read.Tabs[0],
              (TSessionSettings::TTab{"/a.log", TLoadMode::WholeFile, 1, true, false, {}}));
    EXPECT_EQ(read.Tabs[1],
              (TSessionSettings::TTab{"/b.log", TLoadMode::BeginToEnd, 5, false, true, {}}));
    EXPECT_EQ(read.ActiveTab, 0u) << "a tab that is not there is not shown";
}

// Two logs merged by time in a tab of their own: the rows interleaved, each named by its file
// and numbered by its own line; Go to Time over both; a click on a row's file band opens that
// file at its line.
TEST_F(FileTabs, MergedViewInterleavesTheLogsAndOpensARowsFile) {
    const auto [webPath, dbPath] = WriteWebAndDbLogs();
    Open(webPath);
    Form->MergeLocalFiles({webPath, dbPath});
    EXPECT_EQ(Form->TabCount(), 2);
    EXPECT_TRUE(Form->IsMergeShown());
    EXPECT_EQ(Tabs()->tabText(1), "Merged: web.log + db.log");
    ASSERT_TRUE(WaitFor([this] { return Form->MergedLines() && Form->MergedLines()->Complete(); }));
    TMergedLines* merged = Form->MergedLines();
    EXPECT_EQ(Editor()->Source().Count(), merged->Count());
    EXPECT_EQ(Form->windowTitle(), "Quillory - Merged: web.log, db.log");
    EXPECT_TRUE(Child<QWidget>("pnlTop")->isHidden()) << "no load type in a merged view";
    EXPECT_TRUE(Form->PanelText(0).startsWith("Merged by time: web.log, db.log"));
    // 14:00:00 web 1, :01 db 1, :02 web 2, :04 web 3, :06 web 4, :07 db 2 ...
    const std::vector<std::string> first = {
        std::string(merged->Line(0)), std::string(merged->Line(1)), std::string(merged->Line(2)),
        std::string(merged->Line(5))};
    EXPECT_EQ(first,
              (std::vector<std::string>{"2026-12-15 14:00:00 web 1", "2026-12-15 14:00:01 db 1",
                                        "2026-12-15 14:00:02 web 2", "2026-12-15 14:00:07 db 2"}));
    EXPECT_EQ(merged->FileLineOf(5), 2);
    EXPECT_EQ(merged->FileOf(5), 1);
    EXPECT_EQ(merged->Count(), 800u);

    // Go to Time: the first row at or after 14:00:30 is web's line 16 (14:00:30).
    GoToTime("2026-12-15 14:00:30");
    const std::size_t row = Editor()->Caret().Line;
    EXPECT_EQ(std::string(merged->Line(row)), "2026-12-15 14:00:30 web 16");

    // Find Next and Previous go through the rows of both files, from the caret's row.
    auto findAndWait = [this](const QString& pattern, bool forward) {
        Child<TFindBar>("pnlFind")->SetPattern(pattern);
        if (forward)
            Form->actFindNextExecute();
        else
            Form->actFindPreviousExecute();
        EXPECT_TRUE(
            WaitFor([this] { return Child<TFindBar>("pnlFind")->Note() != "Searching\u2026"; }));
        return Editor()->Caret().Line;
    };
    Editor()->SetCaret({0, 0});
    // (Plain text: "db 2" is db's line 2 first, and db's lines 20 to 29 later.)
    EXPECT_EQ(findAndWait("db 2", true), 5u) << "db's line 2";
    EXPECT_EQ(findAndWait("web 5", true), 6u) << "web's line 5, after the caret";
    EXPECT_EQ(Child<TFindBar>("pnlFind")->Note(), "");
    EXPECT_EQ(findAndWait("db 1", false), 1u) << "back to db's line 1";
    EXPECT_EQ(findAndWait("web 1", false), 0u);
    // Round the start: the last "db 1…" is db's line 199 (14:19:49), after web's line 595.
    const std::size_t last = findAndWait("db 1", false);
    EXPECT_EQ(std::string(merged->Line(last)), "2026-12-15 14:19:49 db 199");
    EXPECT_EQ(Child<TFindBar>("pnlFind")->Note(), "Passed the start, continued from the end");
    findAndWait("no such line", true);
    EXPECT_EQ(Child<TFindBar>("pnlFind")->Note(), "Not found");

    // Every other entry of the menus and every window key, in the merged view (no file of its
    // own): none fails, none leaves it but those that change tabs. Dialogs they open are
    // closed by the watcher.
    const QStringList skipped = {"FileExit1",  "actClose",      "mniCloseFile",  "actMerge",
                                 "actOpen",    "mniOpenFile",   "actReopenLast", "actReopenAtStart",
                                 "actNextTab", "actPreviousTab"};
    for (QAction* action : Form->findChildren<QAction*>()) {
        if (action->objectName().isEmpty() || skipped.contains(action->objectName()) ||
            action->objectName().startsWith("actTab") || action->menu() || !action->isEnabled())
            continue;
        SCOPED_TRACE(action->objectName().toStdString());
        action->trigger();
        QTest::qWait(5);
        EXPECT_TRUE(Form->IsMergeShown());
    }
    EXPECT_EQ(&Editor()->Source(), merged);

    // Switching away and back keeps the merged view.
    Form->ActivateTab(0);
    EXPECT_FALSE(Form->IsMergeShown());
    EXPECT_FALSE(Child<QWidget>("pnlTop")->isHidden());
    Form->ActivateTab(1);
    EXPECT_EQ(&Editor()->Source(), merged);

    // A click on row 5's band (db's line 2) opens db.log in a tab of its own in "Whole
    // File", that line at the top; the band has db's colour.
    Editor()->SetTopRow(TViewRow(0));
    QWidget* gutter = Child<QWidget>("gutter");
    const auto& parts = Editor()->Gutter().Parts();
    const int bandLeft = parts.Part(0).Width() + parts.Part(1).Width();
    const QPoint band(bandLeft + 2, 5 * Editor()->LineHeight() + Editor()->LineHeight() / 2);
    EXPECT_EQ(QColor(gutter->grab().toImage().pixel(band)), TSynGutterMergedFile::InputColor(1));
    EXPECT_NE(QColor(gutter->grab().toImage().pixel(band.x(), Editor()->LineHeight() / 2)),
              TSynGutterMergedFile::InputColor(1))
        << "row 0 is web's";
    QTest::mouseClick(gutter, Qt::LeftButton, Qt::NoModifier, band);
    WaitForOpens();
    ASSERT_EQ(Form->TabCount(), 3);
    EXPECT_EQ(Form->Document()->Path(), dbPath);
    EXPECT_TRUE(Form->IsWholeFile());
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    EXPECT_EQ(Editor()->TopLine(), 2);
}

// File > Open's dialog takes several files, typed as a user types them ("a" "b"): a tab each;
// Merge Files by Time's dialog, under its own caption, merges what it is given.
TEST_F(FileTabs, TheOpenDialogsTakeSeveralFiles) {
    const std::string first = Write("first.log", "2026-12-15 14:00:00 first 1\n");
    const std::string second = Write("second.log", "2026-12-15 14:00:01 second 1\n");
    QString caption;
    OnDialog = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr);
        caption = files->windowTitle();
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString("\"%1\" \"%2\"")
                          .arg(QString::fromStdString(first), QString::fromStdString(second)));
        dialog.accept();
    };
    Form->actOpenExecute();
    WaitForOpens();
    EXPECT_EQ(Form->TabCount(), 2);
    EXPECT_EQ(Form->Document()->Path(), second);

    Action("actMerge")->trigger();
    EXPECT_EQ(caption, "Merge Files by Time");
    ASSERT_TRUE(WaitFor([this] { return Form->MergedLines() && Form->MergedLines()->Complete(); }));
    EXPECT_EQ(Form->TabCount(), 3);
    EXPECT_EQ(Form->MergedLines()->Count(), 2u);
    EXPECT_EQ(std::string(Form->MergedLines()->Line(1)), "2026-12-15 14:00:01 second 1");
}

// The merged rows end with a short file's lines: the line numbers are still sized for the
// longest file's, not cut to the last row's digits.
TEST_F(FileTabs, MergedLineNumbersFitTheLongestFile) {
    std::string longText;
    for (int i = 0; i < 12000; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-15 %02d:%02d:%02d", 10 + i / 3600, i / 60 % 60,
                      i % 60);
        longText += std::string(stamp) + " long " + std::to_string(i + 1) + "\n";
    }
    const std::string longPath = Write("long.log", longText);
    const std::string latePath =
        Write("late.log", "2026-12-15 23:00:00 late 1\n2026-12-15 23:00:01 late 2\n");
    Open(longPath);
    LoadType()->setCurrentIndex(2);
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    Editor()->SetTopRow(TViewRow(11990));
    const int wholeFileWidth = Editor()->Gutter().Parts().Part(0).Width();

    Form->MergeLocalFiles({longPath, latePath});
    ASSERT_TRUE(WaitFor([this] { return Form->MergedLines() && Form->MergedLines()->Complete(); }));
    EXPECT_EQ(Form->MergedLines()->FileLineOf(Form->MergedLines()->Count() - 1), 2)
        << "the last row is late.log's";
    EXPECT_EQ(Form->MergedLines()->LargestFileLine(), 12000);
    EXPECT_GE(Editor()->Gutter().Parts().Part(0).Width(), wholeFileWidth)
        << "the numbers of 5 digits are shown whole";
}

// Find All in the merged view: each file's matching lines listed in the rows' order, each
// row with its file's band and its own line number; a click or Enter shows that row; Escape
// stops a search under way; the results go with the view's tab and its close.
TEST_F(FileTabs, FindAllInTheMergedViewListsEachFilesLinesInRowOrder) {
    const auto [webPath, dbPath] = WriteWebAndDbLogs();
    Open(webPath);
    Form->MergeLocalFiles({webPath, dbPath});
    ASSERT_TRUE(WaitFor([this] { return Form->MergedLines() && Form->MergedLines()->Complete(); }));
    TMergedLines* merged = Form->MergedLines();
    auto* bar = Child<TFindBar>("pnlFind");
    auto* pane = Child<TSearchResultsPane>("pnlResults");
    auto* list = Child<QListView>("lstResults");

    // Lines 10 to 19 of each file: web's 14:00:18 to :36, db's 14:00:55 to 14:01:49.
    Form->actFindExecute();
    bar->SetPattern(" 1[0-9]$");
    QTest::mouseClick(Child<QCheckBox>("chkRegularExpression"), Qt::LeftButton);
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([&] { return !pane->IsSearching(); }));
    EXPECT_EQ(pane->HeaderText(), "Done: 20 matching lines");
    ASSERT_EQ(list->model()->rowCount(), 20);
    // What grep -n of the merged rows gives: rows, files and lines in order.
    std::vector<std::string> expected, listed;
    for (std::size_t row = 0; row < merged->Count(); ++row) {
        const std::string line(merged->Line(row));
        const std::string number = line.substr(line.find_last_of(' ') + 1);
        if (number.size() == 2 && number[0] == '1')
            expected.push_back(std::to_string(row + 1) + ":" + line);
    }
    TMergedSearch* search = Form->MergedSearch();
    ASSERT_NE(search, nullptr);
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const std::size_t row =
            static_cast<std::size_t>(search->RowOfHit(static_cast<std::size_t>(i)));
        EXPECT_EQ(list->model()->data(list->model()->index(i, 0)).toString().toStdString(),
                  std::string(merged->Line(row)));
        listed.push_back(std::to_string(row + 1) + ":" + std::string(merged->Line(row)));
    }
    EXPECT_EQ(listed, expected);
    const std::vector<std::string> firstAndLast = {expected.front(), expected.back()};
    EXPECT_EQ(firstAndLast, (std::vector<std::string>{"13:2026-12-15 14:00:18 web 10",
                                                      "74:2026-12-15 14:01:49 db 19"}));

    // The eleventh row is db's line 10 (14:00:55, after web's 19 at :36): db's colour, its
    // own line number.
    const QModelIndex dbRow = list->model()->index(10, 0);
    EXPECT_EQ(list->model()->data(dbRow).toString(), "2026-12-15 14:00:55 db 10");
    list->scrollTo(dbRow);
    const QImage shown = list->viewport()->grab().toImage();
    const QRect dbRect = list->visualRect(dbRow);
    EXPECT_EQ(QColor(shown.pixel(dbRect.left() + 5, dbRect.center().y())),
              TSynGutterMergedFile::InputColor(1));
    EXPECT_EQ(QColor(shown.pixel(dbRect.left() + 5,
                                 list->visualRect(list->model()->index(9, 0)).center().y())),
              TSynGutterMergedFile::InputColor(0))
        << "the row above is web's";
    // A click on it shows its merged row with the match selected; Enter on the first, web's.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, dbRect.center());
    EXPECT_EQ(Editor()->Caret().Line, static_cast<std::size_t>(search->RowOfHit(10)));
    EXPECT_EQ(merged->FileLineOf(Editor()->Caret().Line), 10);
    EXPECT_EQ(merged->FileOf(Editor()->Caret().Line), 1);
    EXPECT_EQ(Editor()->SelText(), " 10");
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Editor()->Caret().Line, 12u);
    // The hit strip beside the view marks them, the first near the top.
    auto* strip = Child<THitStrip>("pnlHitStrip");
    EXPECT_TRUE(strip->isVisible());
    ASSERT_FALSE(strip->MarkedRows().empty());
    EXPECT_LT(strip->MarkedRows().front(), strip->height() / 50 + 2);

    // Another tab shows its own results (none); back, the merged view's are there again.
    Form->ActivateTab(0);
    EXPECT_TRUE(pane->isHidden());
    Form->ActivateTab(1);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(pane->HeaderText(), "Done: 20 matching lines");

    // Escape while the files are searched stops it (no turn of the event loop between); the
    // next closes the bar.
    Form->actFindAllExecute();
    ASSERT_TRUE(pane->IsSearching());
    QTest::keyClick(Child<QComboBox>("cbbFindText")->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isHidden());
    ASSERT_TRUE(WaitFor([&] { return !pane->IsSearching(); }));
    EXPECT_TRUE(pane->HeaderText().startsWith("Stopped: ")) << pane->HeaderText().toStdString();
    EXPECT_TRUE(pane->HeaderText().endsWith("of the files")) << pane->HeaderText().toStdString();

    // Closing the merged view's tab stops and forgets its Find All.
    Form->actFindAllExecute();
    Form->CloseTab(1);
    EXPECT_FALSE(Form->IsMergeShown());
    EXPECT_TRUE(pane->isHidden());
    EXPECT_EQ(pane->Results(), nullptr);
    EXPECT_FALSE(strip->isVisible());
    QTest::qWait(50); // the files' searches, ended, tell nothing more
    EXPECT_TRUE(pane->isHidden());
}

// The filter in the merged view: a level unticked hides its lines in both files; the rows
// left keep their files' bands and own line numbers, and Find Next, Find All and Go to Time
// keep to them; Filter Lines shows every row again, the caret on its row.
// The app writes every 2 seconds (DEBUG, INFO, ERROR in turn); the web server every 3 from
// :01 (DEBUG and WARN in turn). Merged, with the level boxes of both files made.
std::pair<std::string, std::string> FileTabs::MergeLevelledLogs() {
    auto at = [](int second) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-15 14:%02d:%02d", second / 60, second % 60);
        return std::string(stamp);
    };
    const char* appLevels[] = {"DEBUG", "INFO", "ERROR"};
    const char* webLevels[] = {"DEBUG", "WARN"};
    std::string app, web;
    for (int i = 0; i < 300; ++i)
        app += at(2 * i) + " " + appLevels[i % 3] + " app " + std::to_string(i + 1) + "\n";
    for (int i = 0; i < 200; ++i)
        web += at(1 + 3 * i) + " " + webLevels[i % 2] + " web " + std::to_string(i + 1) + "\n";
    const std::string appPath = Write("app.log", app);
    const std::string webPath = Write("web.log", web);
    Form->MergeLocalFiles({appPath, webPath});
    EXPECT_TRUE(WaitFor([this] { return Form->MergedLines() && Form->MergedLines()->Complete(); }));
    // The levels either file names (the boxes are made again as each file's are found).
    EXPECT_TRUE(WaitFor([&] {
        return Form->findChild<QCheckBox*>("chkLevelWARN") &&
               Form->findChild<QCheckBox*>("chkLevelERROR");
    }));
    return {appPath, webPath};
}

TEST_F(FileTabs, TheFilterHidesRowsOfEveryMergedFile) {
    const auto [appPath, webPath] = MergeLevelledLogs();
    ASSERT_FALSE(HasFailure());
    TMergedLines* merged = Form->MergedLines();
    Child<QCheckBox>("chkLevelDEBUG")->click();
    ASSERT_TRUE(WaitFor([&] {
        return Form->IsFilterShown() && &Editor()->Source() != merged &&
               Editor()->Source().Count() == 300;
    }));
    const TLineSource& shown = Editor()->Source();
    // The merged rows without DEBUG, in their order, each with its own file's line number.
    std::vector<std::string> expected, rows;
    std::vector<std::int64_t> expectedNumbers, numbers;
    for (std::size_t row = 0; row < merged->Count(); ++row)
        if (merged->Line(row).find("DEBUG") == std::string_view::npos) {
            expected.emplace_back(merged->Line(row));
            expectedNumbers.push_back(merged->FileLineOf(row));
        }
    for (std::size_t row = 0; row < shown.Count(); ++row) {
        rows.emplace_back(shown.Line(row));
        numbers.push_back(shown.FileLineOf(row));
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(numbers, expectedNumbers);
    // 14:00:02 app's line 2, then at :04 app's line 3 before web's line 2 (the file named first).
    EXPECT_EQ(rows[1], "2026-12-15 14:00:04 ERROR app 3");
    EXPECT_EQ(rows[2], "2026-12-15 14:00:04 WARN web 2");
    EXPECT_EQ(numbers[2], 2);
    EXPECT_EQ(Child<TFilterBar>("pnlFilter")->State(),
              "Filter: 0 Show, 0 Hide rules, 1 level hidden \u00b7 300 rows shown");
    // The band of the third row is web's, of the second app's.
    Editor()->SetTopRow(TViewRow(0));
    QWidget* gutter = Child<QWidget>("gutter");
    const auto& parts = Editor()->Gutter().Parts();
    const int bandLeft = parts.Part(0).Width() + parts.Part(1).Width() + 2;
    auto bandOfRow = [&](int row) {
        return QColor(gutter->grab().toImage().pixel(bandLeft, row * Editor()->LineHeight() +
                                                                   Editor()->LineHeight() / 2));
    };
    EXPECT_EQ(bandOfRow(2), TSynGutterMergedFile::InputColor(1));
    EXPECT_EQ(bandOfRow(1), TSynGutterMergedFile::InputColor(0));

    // Find Next goes to the next row shown that matches.
    auto firstShownWith = [&](const std::string& text, std::size_t from) {
        for (std::size_t row = from; row < shown.Count(); ++row)
            if (shown.Line(row).find(text) != std::string_view::npos)
                return row;
        return shown.Count();
    };
    auto* bar = Child<TFindBar>("pnlFind");
    Form->actFindExecute();
    Editor()->SetCaret({0, 0});
    bar->SetPattern("web 1");
    Form->actFindNextExecute();
    ASSERT_TRUE(WaitFor([&] { return bar->Note() != "Searching\u2026"; }));
    const std::size_t found = Editor()->Caret().Line;
    EXPECT_EQ(found, firstShownWith("web 1", 0));
    EXPECT_EQ(std::string(shown.Line(found)), "2026-12-15 14:00:28 WARN web 10")
        << "web 1 is a DEBUG line, hidden";
    // Find All lists the rows shown that match only.
    Form->actFindAllExecute();
    auto* pane = Child<TSearchResultsPane>("pnlResults");
    ASSERT_TRUE(WaitFor([&] { return !pane->IsSearching(); }));
    std::size_t matching = 0;
    for (std::size_t row = 0; row < shown.Count(); ++row)
        matching += shown.Line(row).find("web 1") != std::string_view::npos ? 1 : 0;
    EXPECT_EQ(Child<QListView>("lstResults")->model()->rowCount(), static_cast<int>(matching));
    EXPECT_EQ(pane->HeaderText(), QString("Done: %1 matching lines").arg(matching));
    // A click on a result goes to its row among those shown.
    auto* list = Child<QListView>("lstResults");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(Editor()->Caret().Line, firstShownWith("web 1", found + 1));

    // Go to Time: 14:00:30 is app's line 16 (DEBUG) and web's line 10 at :31 (DEBUG): the
    // first row shown at or after it is app's line 17 at :32.
    GoToTime("2026-12-15 14:00:30");
    const std::size_t atTime = Editor()->Caret().Line;
    EXPECT_EQ(std::string(shown.Line(atTime)), "2026-12-15 14:00:32 INFO app 17");

    // Every row again: the caret stays on its row.
    Action("actFilterLines")->trigger();
    EXPECT_FALSE(Form->IsFilterShown());
    EXPECT_EQ(&Editor()->Source(), merged);
    EXPECT_EQ(std::string(merged->Line(Editor()->Caret().Line)), "2026-12-15 14:00:32 INFO app 17");
    EXPECT_EQ(Editor()->Source().Count(), 500u);
    // And the filtered rows once more, then the filter cleared: every level ticked again.
    Action("actFilterLines")->trigger();
    EXPECT_EQ(Editor()->Source().Count(), 300u);
    Child<QPushButton>("btnClearFilter")->click();
    EXPECT_EQ(&Editor()->Source(), merged);
    EXPECT_TRUE(Child<QCheckBox>("chkLevelDEBUG")->isChecked());

    // A result on a row the filter hides since goes to the nearest row shown, nothing selected.
    bar->SetPattern("DEBUG web 11");
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([&] { return !pane->IsSearching(); }));
    ASSERT_EQ(list->model()->rowCount(), 6) << "web 11, and 111 to 119 odd";
    Child<QCheckBox>("chkLevelDEBUG")->click();
    ASSERT_TRUE(
        WaitFor([&] { return Form->IsFilterShown() && Editor()->Source().Count() == 300; }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(std::string(Editor()->Source().Line(Editor()->Caret().Line)),
              "2026-12-15 14:00:32 INFO app 17")
        << "web's line 11 at :31 is hidden";
    EXPECT_FALSE(Editor()->SelAvail());

    // Another tab and back: the filtered rows again, the same row at the top.
    Editor()->SetTopRow(TViewRow(40));
    const std::string top(Editor()->Source().Line(40));
    Open(appPath);
    WaitForOpens();
    ASSERT_EQ(Form->ActiveTab(), 1);
    Form->ActivateTab(0);
    EXPECT_TRUE(Form->IsFilterShown());
    EXPECT_EQ(Editor()->Source().Count(), 300u);
    EXPECT_EQ(std::string(Editor()->Source().Line(Editor()->TopLine() - 1)), top);
}

TEST_F(FileTabs, MarksOfTheFilteredMergedRowsAndShowMarked) {
    MergeLevelledLogs();
    ASSERT_FALSE(HasFailure());
    TMergedLines* merged = Form->MergedLines();
    auto rowOf = [](const TLineSource& source, std::string_view text) {
        for (std::size_t row = 0; row < source.Count(); ++row)
            if (source.Line(row) == text)
                return row;
        return source.Count();
    };
    // A DEBUG row marked while every row shows: app's line 1.
    Editor()->SetCaret({0, 0});
    Action("actToggleMark")->trigger();
    EXPECT_EQ(merged->Document(0).Marks().Lines(), (std::vector<std::int64_t>{1}));
    // Filtered, a mark is set on the file line of the row shown, not of the merged row of the
    // same number: the third row shown is web's line 2 (merged row 3 is app's line 3).
    Child<QCheckBox>("chkLevelDEBUG")->click();
    ASSERT_TRUE(
        WaitFor([&] { return Form->IsFilterShown() && Editor()->Source().Count() == 300; }));
    const TLineSource& shown = Editor()->Source();
    ASSERT_EQ(std::string(shown.Line(2)), "2026-12-15 14:00:04 WARN web 2");
    Editor()->SetCaret({2, 0});
    Action("actToggleMark")->trigger();
    EXPECT_EQ(merged->Document(1).Marks().Lines(), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(merged->Document(0).Marks().Lines(), (std::vector<std::int64_t>{1}));
    // Next Mark from the top goes to that row among the rows shown (app's line 1 is hidden).
    Editor()->SetCaret({0, 0});
    Action("actNextMark")->trigger();
    EXPECT_EQ(Editor()->Caret().Line, 2u);
    // Show Marked brings the hidden marked DEBUG row back among the filtered rows.
    auto* showMarked = Child<QCheckBox>("chkShowMarked");
    showMarked->click();
    ASSERT_TRUE(WaitFor([&] { return Editor()->Source().Count() == 301; }));
    EXPECT_EQ(rowOf(Editor()->Source(), "2026-12-15 14:00:00 DEBUG app 1"), 0u);
    showMarked->click();
    ASSERT_TRUE(WaitFor([&] { return Editor()->Source().Count() == 300; }));
    EXPECT_FALSE(showMarked->isChecked());
}
