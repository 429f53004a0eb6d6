// Searching in the main window on real widgets (offscreen) with real files: the find bar,
// Find Next and Previous in each load mode, the "Find All" results pane and the history of
// patterns in the settings file.
#include "ui/UMainForm.h"

#include "doc/UWholeFileLoader.h"
#include "service/USettingsStore.h"
#include "tests/support/UShownPixels.h"
#include "tests/support/UTestFiles.h"
#include "tests/ui/UMainWindowFixture.h"
#include "doc/UDocument.h"
#include "doc/UDocumentSearch.h"
#include "ui/UFindBar.h"
#include "ui/UHitStrip.h"
#include "ui/UMemoView.h"
#include "ui/USearchResultsPane.h"
#include "ui/USpinEdit.h"
#include "ui/UStatusPanel.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

class SearchWindow : public TMainWindowFixture {
protected:
    TFindBar* Bar() const { return Child<TFindBar>("pnlFind"); }
    QComboBox* PatternBox() const { return Child<QComboBox>("cbbFindText"); }
    QString Note() const { return Child<QLabel>("lblFindNote")->text(); }
    TSearchResultsPane* Results() const { return Child<TSearchResultsPane>("pnlResults"); }

    void SetWordWrap(bool on) {
        if (Child<QAction>("mniWordWrap")->isChecked() != on)
            Child<QAction>("mniWordWrap")->trigger();
    }
    void Type(const QString& pattern) {
        PatternBox()->lineEdit()->selectAll();
        QTest::keyClicks(PatternBox()->lineEdit(), pattern);
    }
    // Runs Find Next (or Previous) and waits for its answer in the note.
    void Find(bool forward = true) {
        Child<QAction>(forward ? "actFindNext" : "actFindPrevious")->trigger();
        ASSERT_TRUE(WaitFor([this] { return !Note().startsWith("Searching"); }));
    }

    // What is selected, on which line of the file: in the memo or the editor view.
    struct TSelected {
        std::int64_t FileLine = 0;
        std::string Text;
    };
    TSelected Selected() const {
        TSelected selected;
        const bool whole = Child<QComboBox>("cbbLoadType")->currentIndex() == 2;
        const std::int64_t first = whole ? 1 : Child<TSpinEdit>("edtStartFrom")->Value();
        if (!Editor()->isHidden()) {
            selected.FileLine = static_cast<std::int64_t>(Editor()->Caret().Line) + first;
            selected.Text = Editor()->SelText().toStdString();
        } else {
            selected.FileLine =
                static_cast<std::int64_t>(Memo()->LineAt(Memo()->textCursor().position())) + first;
            selected.Text = Memo()->textCursor().selectedText().toStdString();
        }
        return selected;
    }
};

// A log of 20,000 lines; "needle" on lines 7, 5000 (twice), 12000 and 19999.
std::string NeedleLog(const TTempDir& dir, const std::string& name = "needles.log") {
    std::string text;
    for (int n = 1; n <= 20000; ++n) {
        text += "2026-12-15 line " + std::to_string(n);
        if (n == 7 || n == 12000 || n == 19999)
            text += " the needle here";
        if (n == 5000)
            text += " needle and Needle again";
        text += n % 3 == 0 ? "\r\n" : "\n";
    }
    const std::string path = dir.File(name);
    WriteFileBytes(path, text);
    return path;
}

} // namespace

TEST_F(SearchWindow, CtrlFOpensTheBarAndEscapeClosesIt) {
    EXPECT_TRUE(Bar()->isHidden());
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_TRUE(PatternBox()->lineEdit()->hasFocus());
    // One Enter (or the keypad's) is one Find Next. The keys go where the keyboard sends them:
    // to the field's box, which has the focus and hands them to its line edit.
    QSignalSpy findNext(Bar(), &TFindBar::FindNextRequested);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(findNext.count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(findNext.count(), 2);
    QTest::keyClick(PatternBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(Bar()->isHidden());
}

// While Find All runs, Escape in the bar stops it as Stop does, and the bar stays; the next
// Escape closes the bar. With no search running the first Escape closes it.
TEST_F(SearchWindow, EscapeStopsARunningFindAllBeforeItClosesTheBar) {
    // The needle log and 600,000 lines more without a match: a search that cannot end
    // before the call that starts it returns, however busy the machine.
    const std::string path = NeedleLog(Files);
    {
        std::string more;
        for (int n = 0; n < 600000; ++n)
            more += "2026-12-15 more of the same, line " + std::to_string(n) + "\n";
        AppendFileBytes(path, more);
    }
    Open(path);
    Form->actFindExecute();
    Type("needle");
    // No turn of the event loop between: the search has not told its end yet.
    Form->actFindAllExecute();
    ASSERT_TRUE(Results()->IsSearching());
    QTest::keyClick(PatternBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(Bar()->isHidden());
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    EXPECT_TRUE(Results()->HeaderText().startsWith("Stopped: "))
        << Results()->HeaderText().toStdString();
    QTest::keyClick(PatternBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(Bar()->isHidden());

    Form->actFindExecute();
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    EXPECT_EQ(Results()->HeaderText(), "Done: 4 matching lines");
    QTest::keyClick(PatternBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(Bar()->isHidden());
    EXPECT_EQ(Results()->HeaderText(), "Done: 4 matching lines");
}

TEST_F(SearchWindow, FindNextAndPreviousLoadAWindowAroundEachMatchAndWrap) {
    Open(NeedleLog(Files));
    for (const bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "memo" : "editor view");
        SetWordWrap(wrap);
        Child<TSpinEdit>("edtStartFrom")->SetValue(1);
        Form->btnApplyClick();
        Form->actFindExecute();
        Type("needle");
        // Enter in the pattern runs Find Next; matching is case-blind unless asked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([this] { return !Note().startsWith("Searching"); }));
        const std::pair<std::int64_t, const char*> forward[] = {
            {7, "needle"}, {5000, "needle"}, {5000, "Needle"}, {12000, "needle"}};
        std::int64_t step = 0;
        for (const auto& [line, text] : forward) {
            SCOPED_TRACE("step " + std::to_string(step));
            if (step++ > 0)
                Find();
            EXPECT_EQ(Selected().FileLine, line);
            EXPECT_EQ(Selected().Text, text);
            EXPECT_EQ(Note(), "");
        }
        // The match is in the middle of the window of "Show Lines" lines.
        EXPECT_EQ(Child<TSpinEdit>("edtStartFrom")->Value(), 12000 - 50);
        Find();
        EXPECT_EQ(Selected().FileLine, 19999);
        Find();
        EXPECT_EQ(Selected().FileLine, 7);
        EXPECT_EQ(Note(), "Passed the end of the file, continued from the start");
        Find(false);
        EXPECT_EQ(Selected().FileLine, 19999);
        EXPECT_EQ(Note(), "Passed the start of the file, continued from the end");
        Find(false);
        EXPECT_EQ(Selected().FileLine, 12000);
        Find(false);
        EXPECT_EQ(Selected().FileLine, 5000);
        EXPECT_EQ(Selected().Text, "Needle");
    }
    // The caret scrolled out of the memo's sight: a search starts at the top line shown, also
    // when that line is inside one of the memo's blocks.
    SetWordWrap(true);
    Child<TSpinEdit>("edtShowLines")->SetValue(20000);
    for (const auto& [top, forward, want] :
         {std::tuple{12000, false, 12000}, std::tuple{4990, true, 5000}}) {
        SCOPED_TRACE(top);
        Child<TSpinEdit>("edtStartFrom")->SetValue(1);
        Form->btnApplyClick();
        Memo()->moveCursor(QTextCursor::Start);
        Memo()->SetTopRow(TViewRow(top)); // file line top + 1
        QCoreApplication::processEvents();
        ASSERT_EQ(Memo()->TopLine(), static_cast<std::size_t>(top));
        Find(forward);
        EXPECT_EQ(Selected().FileLine, want);
    }

    // Match case: the capital one only.
    Child<QCheckBox>("chkMatchCase")->setChecked(true);
    Type("Needle");
    Find();
    EXPECT_EQ(Selected().FileLine, 5000);
    EXPECT_EQ(Selected().Text, "Needle");
    Find();
    EXPECT_EQ(Selected().FileLine, 5000);
    EXPECT_EQ(Note(), "Passed the end of the file, continued from the start");
}

TEST_F(SearchWindow, EndToBeginAndWholeFileShowTheMatch) {
    Open(NeedleLog(Files));
    SetWordWrap(false);
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(1);
    Form->btnApplyClick();
    Form->actFindExecute();
    Type("line 12000 the");
    Find();
    // The tail has no line numbers: the window of lines from a start line shows the match.
    EXPECT_EQ(Child<QComboBox>("cbbLoadType")->currentIndex(), 0);
    EXPECT_EQ(Selected().FileLine, 12000);
    EXPECT_EQ(Selected().Text, "line 12000 the");

    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Form->btnApplyClick();
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    Child<QCheckBox>("chkRegularExpression")->setChecked(true);
    Type("line 1999[0-9] the");
    Find();
    EXPECT_EQ(Child<QComboBox>("cbbLoadType")->currentIndex(), 2);
    EXPECT_EQ(Selected().FileLine, 19999);
    EXPECT_EQ(Selected().Text, "line 19999 the");
    const std::int64_t top = Editor()->TopLine();
    EXPECT_LT(top, 19999);
    EXPECT_GT(top + Editor()->LinesInWindow(), 19999);

    // "Whole File" chosen but not applied (a window of lines is shown): the match is shown in
    // the whole file, as Apply would show it.
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(0);
    Form->btnApplyClick();
    SetWordWrap(true);
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Type("line 12000 the");
    Find();
    ASSERT_TRUE(WaitFor([this] { return !Editor()->isHidden() && Selected().FileLine == 12000; }))
        << Selected().FileLine;
    EXPECT_EQ(Selected().Text, "line 12000 the");
    EXPECT_TRUE(Memo()->isHidden());
}

TEST_F(SearchWindow, BadPatternIsToldAndNothingIsSearched) {
    Open(NeedleLog(Files));
    Form->actFindExecute();
    Child<QCheckBox>("chkRegularExpression")->setChecked(true);
    Type("line (12");
    Form->actFindNextExecute();
    EXPECT_EQ(Note(), "Invalid pattern: unmatched ( or \\( at character 6 of the pattern");
    Form->actFindAllExecute();
    EXPECT_TRUE(Results()->isHidden());
}

TEST_F(SearchWindow, FindAllListsMatchingLinesAndAChosenOneIsShown) {
    Open(NeedleLog(Files));
    SetWordWrap(false);
    Form->actFindExecute();
    Type("needle");
    Child<QPushButton>("btnFindAll")->click();
    EXPECT_FALSE(Results()->isHidden());
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    EXPECT_EQ(Results()->HeaderText(), "Done: 4 matching lines");
    auto* list = Child<QListView>("lstResults");
    ASSERT_EQ(list->model()->rowCount(), 4);
    const QModelIndex third = list->model()->index(2, 0);
    EXPECT_EQ(list->model()->data(third).toString(), "2026-12-15 line 12000 the needle here");
    EXPECT_EQ(list->model()->data(third, Qt::UserRole).toPoint(), QPoint(26, 6));

    // Choosing a line by keyboard: Enter on the second shows line 5000, its first match.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Selected().FileLine, 5000);
    EXPECT_EQ(Selected().Text, "needle");
    // A click on the third.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
    EXPECT_EQ(Selected().FileLine, 12000);
}

// The columns [first, last] of a picture that hold ink, in its first run of ink: up to the
// first gap of more than maxGap blank columns.
std::pair<int, int> FirstInkRun(const QImage& image, int maxGap = 4) {
    const QRgb background = image.pixel(0, 0);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            ink = image.pixel(x, y) != background;
        if (ink) {
            first = first < 0 ? x : first;
            last = x;
        } else if (first >= 0 && x - last > maxGap) {
            break;
        }
    }
    return {first, last};
}

// A line number of eight digits and more is shown whole: the number column is sized for the
// file's largest line number.
TEST_F(SearchWindow, FindAllShowsLineNumbersOfTenMillionAndMoreWhole) {
    std::string text(11000001, '\n'); // 11,000,001 empty lines, two of them holding a match
    text.insert(11000000, "needle");
    text.insert(10324242, "needle");
    const std::string path = Files.File("long.log");
    WriteFileBytes(path, text);
    Open(path);
    Form->actFindExecute();
    Type("needle");
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    auto* list = Child<QListView>("lstResults");
    ASSERT_EQ(list->model()->rowCount(), 2);
    QTest::qWait(0);
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const char* numbers[] = {"10324243:", "11000001:"};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(numbers[row]);
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const auto [first, last] = FirstInkRun(shot.copy(rect));
        // The same text drawn whole in the list's font.
        QImage whole(rect.width(), rect.height(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        {
            QPainter painter(&whole);
            painter.setFont(list->font());
            painter.setPen(Qt::black);
            painter.drawText(QRect(20, 0, rect.width() - 20, rect.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, numbers[row]);
        }
        const auto [wholeFirst, wholeLast] = FirstInkRun(whole);
        ASSERT_GE(first, 0);
        EXPECT_EQ(last - first, wholeLast - wholeFirst)
            << "the number's ink is as wide as drawn whole";
    }
}

// The results pane opens at a quarter of the height it shares with the view, and at the height
// the user dragged it to after that: when shown again, and in the next run.
TEST_F(SearchWindow, ResultsPaneOpensAtAQuarterAndKeepsTheHeightTheUserChose) {
    Open(NeedleLog(Files));
    auto* splitter = Child<QSplitter>("splView");
    auto paneHeight = [this] { return Results()->height(); };
    auto findAll = [this] {
        Form->actFindExecute();
        Type("needle");
        Form->actFindAllExecute();
        ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
        QTest::qWait(0);
    };
    findAll();
    const int shared = splitter->height() - splitter->handleWidth();
    EXPECT_NEAR(paneHeight(), shared / 4, 2) << "of " << shared;

    // Dragged up by 120 pixels by its handle.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, 120));
    // The handle has moved with the mouse, which is now at its grip again.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip);
    const int chosen = paneHeight();
    EXPECT_NEAR(chosen, shared / 4 + 120, 2);

    Child<QToolButton>("tbCloseResults")->click();
    ASSERT_TRUE(Results()->isHidden());
    findAll();
    EXPECT_EQ(paneHeight(), chosen) << "shown again";

    Form->close();
    NewForm();
    Open(NeedleLog(Files));
    findAll();
    EXPECT_EQ(paneHeight(), chosen) << "the next run";
}

TEST_F(SearchWindow, FindAllStreamsRowsAndCountsBeyondTheListAndStops) {
    // 2,500,000 lines (95 MB), every one a match: more than the list keeps.
    const std::string path = Files.File("many.txt");
    {
        std::string block;
        for (int n = 0; n < 10000; ++n)
            block += "x" + std::to_string(n) + " and some more text after the match\n";
        std::string text;
        text.reserve(block.size() * 250);
        for (int n = 0; n < 250; ++n)
            text += block;
        WriteFileBytes(path, text);
    }
    Open(path);
    Form->actFindExecute();
    Type("x");
    Form->actFindAllExecute();
    // Rows show on screen while the search runs, and the list never goes blank again between
    // its growths.
    auto* list = Child<QListView>("lstResults");
    int samples = 0;
    int paintedWhileSearching = 0;
    int blankAfterRows = 0;
    while (Results()->IsSearching()) {
        QTest::qWait(20);
        ASSERT_LT(++samples, 3000);
        const bool ink = ShowsInk(*list->viewport());
        paintedWhileSearching += ink && Results()->IsSearching();
        blankAfterRows += !ink && paintedWhileSearching > 0;
    }
    EXPECT_GT(paintedWhileSearching, 0) << "of " << samples;
    EXPECT_EQ(blankAfterRows, 0) << "of " << samples;
    EXPECT_EQ(
        Results()->HeaderText(),
        "Done: More than 1000000 matching lines (2500000 in all); the first 1000000 are "
        "listed");
    EXPECT_EQ(list->model()->rowCount(), 1000000);

    // Stopped at once: the lines found stay, the header says so.
    Form->actFindAllExecute();
    Child<QPushButton>("btnStopSearch")->click();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    EXPECT_TRUE(Results()->HeaderText().startsWith("Stopped: "))
        << Results()->HeaderText().toStdString();
    EXPECT_LT(Results()->Results()->TotalCount(), 2500000);
}

// What Find All found belongs to its file: opening another, opening one while the search
// runs, or the followed file truncated, each stops it and takes its lines off the pane and
// the hit strip.
TEST_F(SearchWindow, FindAllResultsGoWithTheirFile) {
    auto* strip = Child<THitStrip>("pnlHitStrip");
    auto expectNoResults = [&](const char* when) {
        EXPECT_TRUE(Results()->isHidden()) << when;
        EXPECT_EQ(Results()->Results(), nullptr) << when;
        EXPECT_TRUE(strip->isHidden()) << when;
        ASSERT_NE(Form->Document(), nullptr) << when;
        EXPECT_EQ(Form->Document()->Search().FindAllResults(), nullptr) << when;
    };
    const std::string needles = NeedleLog(Files);
    const std::string plain = Files.File("plain.log");
    WriteFileBytes(plain, "nothing to see\nhere\n");
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Open(needles);
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    Form->actFindExecute();
    Type("needle");
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    ASSERT_FALSE(strip->isHidden());
    Open(plain);
    expectNoResults("another file opened");

    // A search still running when another file opens: nothing of it comes later.
    const std::string many = Files.File("many.txt");
    {
        std::string text;
        for (int n = 0; n < 2000000; ++n)
            text += "x" + std::to_string(n) + "\n";
        WriteFileBytes(many, text);
    }
    Open(many);
    Type("x");
    Form->actFindAllExecute();
    ASSERT_TRUE(Results()->IsSearching());
    Open(plain);
    expectNoResults("opened while the search ran");
    QTest::qWait(300);
    expectNoResults("after the old search would have gone on");

    // The followed file cut short.
    Open(needles);
    Child<QAction>("actFollow")->trigger();
    Type("needle");
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    ASSERT_FALSE(Results()->isHidden());
    WriteFileBytes(needles, "short\n");
    ASSERT_TRUE(WaitFor([this] { return Form->PanelText(1).contains("File truncated"); }))
        << Form->PanelText(1).toStdString();
    expectNoResults("the followed file truncated");
}

// A match past the part of a long line a view shows is found, and the note says it is not on
// screen: the line is cut at 16 MiB in the editor view, at 65536 characters in the memo.
TEST_F(SearchWindow, AMatchPastTheCutOfALongLineIsToldAsSuch) {
    const std::string path = Files.File("long.log");
    WriteFileBytes(path, "first line\nstart " + std::string(17 * 1024 * 1024, 'x') +
                             " needle end\nlast line\n");
    Open(path);
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "memo" : "editor view");
        SetWordWrap(wrap);
        Form->btnApplyClick();
        Form->actFindExecute();
        Type("needle");
        Find();
        EXPECT_EQ(Selected().FileLine, 2);
        EXPECT_TRUE(Note().startsWith("The match lies past the first ")) << Note().toStdString();
        EXPECT_TRUE(Note().contains(wrap ? "65536 characters" : "16 MiB")) << Note().toStdString();
    }
}

TEST_F(SearchWindow, TheLastTwentyPatternsAreKept) {
    Open(NeedleLog(Files));
    Form->actFindExecute();
    for (int n = 1; n <= 22; ++n) { // 22 patterns, then the 5th again: 1 and 2 drop out
        Type(QString("line %1 ").arg(n));
        Form->actFindAllExecute();
    }
    Type("line 5 "); // again: it moves to the top
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    // The settings file follows a moment later, at the latest when the window goes.
    Form.reset();
    // Quoted, so that the blank at the end stays.
    EXPECT_EQ(ReadConfValue("SearchHistory", "Pattern1"), "\"line 5 \"");
    EXPECT_EQ(ReadConfValue("SearchHistory", "Pattern2"), "\"line 22 \"");
    EXPECT_EQ(ReadConfValue("SearchHistory", "Pattern20"), "\"line 3 \"");
    EXPECT_EQ(ReadConfValue("SearchHistory", "Pattern21"), "");

    NewForm();
    ASSERT_EQ(PatternBox()->count(), 20);
    EXPECT_EQ(PatternBox()->itemText(0), "line 5 ");
    EXPECT_EQ(PatternBox()->itemText(19), "line 3 ");
    EXPECT_EQ(PatternBox()->currentText(), "");
}

// The pattern field keeps what was typed: the history's completion matches case when Match
// case is ticked, and a click on a button never swaps the text for an entry of another case.
TEST_F(SearchWindow, TypedPatternIsKeptWhateverTheHistoryHoldsInAnotherCase) {
    const std::string path = Files.File("warn.log");
    WriteFileBytes(path, "info one\nWARN two\ninfo three\nWARN four\n");
    Open(path);
    SetWordWrap(false);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->actFindExecute();
    Type("warn"); // case-blind: finds WARN and goes into the history
    Find();
    ASSERT_EQ(Selected().FileLine, 2);
    ASSERT_EQ(PatternBox()->itemText(0), "warn");

    auto* matchCase = Child<QCheckBox>("chkMatchCase");
    QLineEdit* field = PatternBox()->lineEdit();
    for (const auto& [ticked, completed] : {std::pair{false, "WArn"}, std::pair{true, "WA"}}) {
        SCOPED_TRACE(ticked ? "match case" : "any case");
        matchCase->setChecked(ticked);
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, "WA");
        EXPECT_EQ(field->text(), completed) << "the history's completion";
    }
    // Match case ticked, WARN typed in full, Find Next clicked with the mouse.
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, "WARN");
    QTest::mouseClick(Child<QPushButton>("btnFindNext"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !Note().startsWith("Searching"); }));
    EXPECT_EQ(PatternBox()->currentText(), "WARN");
    EXPECT_EQ(Note(), "");
    EXPECT_EQ(Selected().FileLine, 4);
    EXPECT_EQ(Selected().Text, "WARN");
    // Without Match case too: the click searches, and leaves, what was typed.
    matchCase->setChecked(false);
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, "Warn");
    QTest::mouseClick(Child<QPushButton>("btnFindAll"), Qt::LeftButton);
    EXPECT_EQ(PatternBox()->currentText(), "Warn");
    EXPECT_EQ(PatternBox()->itemText(0), "Warn");
}

TEST_F(SearchWindow, MatchesOnScreenAreMarkedWhileTheBarIsOpen) {
    Open(NeedleLog(Files));
    SetWordWrap(false); // lines 1 to 100 in the editor view: one match, on line 7
    auto markedPixels = [this] {
        const QImage image = Editor()->viewport()->grab().toImage();
        int marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                marked += image.pixelColor(x, y) == QColor(0xFF, 0xC8, 0x50);
        return marked;
    };
    EXPECT_EQ(markedPixels(), 0);
    Form->actFindExecute();
    Type("needle");
    Form->actFindAllExecute();
    EXPECT_GT(markedPixels(), 6 * 4) << "\"needle\" on line 7 is marked";
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); })); // else Escape stops it
    QTest::keyClick(PatternBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(markedPixels(), 0);
}

// In the wrapping memo too: the matches on the lines on screen are marked, as they come on
// screen; a match in the window shown is selected there, without reading the window again.
TEST_F(SearchWindow, TheMemoMarksMatchesOnScreenAndFindsInItsWindowFirst) {
    Open(NeedleLog(Files));
    SetWordWrap(true);
    Child<TSpinEdit>("edtShowLines")->SetValue(6000);
    Form->btnApplyClick(); // lines 1 to 6000: matches on lines 7 and 5000 (twice)
    ASSERT_TRUE(WaitFor([this] { return !Form->IsLoading(); }));
    EXPECT_TRUE(Memo()->MarkedRanges().empty());
    Form->actFindExecute();
    Type("needle");
    Find();
    ASSERT_EQ(Selected().FileLine, 7);
    QTest::qWait(0);
    const int line7 = Memo()->LineStart(6);
    const int at = static_cast<int>(std::string("2026-12-15 line 7 the ").size());
    EXPECT_EQ(Memo()->MarkedRanges(), (std::vector<std::pair<int, int>>{{line7 + at, line7 + at + 6}}));

    QSignalSpy replaced(Memo()->document(), &QTextDocument::contentsChange);
    Find();
    EXPECT_EQ(Selected().FileLine, 5000);
    EXPECT_EQ(Selected().Text, "needle");
    Find();
    EXPECT_EQ(Selected().Text, "Needle");
    EXPECT_EQ(Child<TSpinEdit>("edtStartFrom")->Value(), 1);
    EXPECT_EQ(replaced.count(), 0) << "the window was read again";
    QTest::qWait(0);
    // Scrolled to line 5000: its two matches are marked, line 7's no more.
    const std::vector<std::pair<int, int>> marks = Memo()->MarkedRanges();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_GE(marks[0].first, Memo()->LineStart(4999));
    EXPECT_LT(marks[1].second, Memo()->LineStart(5000));

    QTest::keyClick(PatternBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(Memo()->MarkedRanges().empty());
}

TEST_F(SearchWindow, HitStripMarksWhereTheMatchesAreInWholeFile) {
    Open(NeedleLog(Files));
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Form->btnApplyClick();
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    auto* strip = Child<THitStrip>("pnlHitStrip");
    EXPECT_TRUE(strip->isHidden());
    Form->actFindExecute();
    Type("needle");
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    ASSERT_FALSE(strip->isHidden());
    // Lines 7, 5000, 12000 and 19999 of 20,000: four marks at their places down the strip.
    const std::vector<int> rows = strip->MarkedRows();
    ASSERT_EQ(rows.size(), 4u);
    const double height = strip->height();
    const double places[] = {6.0 / 20000, 4999.0 / 20000, 11999.0 / 20000, 19998.0 / 20000};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(rows[i], places[i] * height, 1.0) << i;
    // A click near the third mark shows line 12000.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(5, rows[2] + 2));
    EXPECT_EQ(Selected().FileLine, 12000);
    EXPECT_EQ(Selected().Text, "needle");
    // Another load mode: no strip.
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(0);
    EXPECT_TRUE(strip->isHidden());
}

// The find bar's note never widens the window: a note longer than the room left in the bar
// (the wrap notes at the window's own width) gives way at its end; its tool tip keeps it whole.
TEST_F(SearchWindow, ALongNoteLeavesTheWindowsWidthAlone) {
    Open(NeedleLog(Files));
    const int width = Form->width(); // as the window is made
    Form->actFindExecute();
    Type("needle");
    SetWordWrap(true);
    Child<TSpinEdit>("edtStartFrom")->SetValue(19990);
    Form->btnApplyClick();
    Memo()->moveCursor(QTextCursor::End); // after the last match
    Memo()->ensureCursorVisible();
    Find(); // passes the end of the file and goes on from its start
    QTest::qWait(0);
    ASSERT_TRUE(Note().startsWith("Passed the end of the file")) << Note().toStdString();
    EXPECT_EQ(Form->width(), width);
    const auto* note = Child<TStatusPanel>("lblFindNote");
    EXPECT_EQ(note->toolTip(), Note());
    EXPECT_LE(note->geometry().right(), Bar()->width());

    const QString reason = "Search failed: " + QString(400, 'x');
    Bar()->SetNote(reason);
    QTest::qWait(0);
    EXPECT_EQ(Form->width(), width);
    EXPECT_EQ(Note(), reason);
    EXPECT_NE(note->ShownText(), reason);
}

// A file whose name is not UTF-8, opened by its bytes, is read by those bytes everywhere: in
// "Whole File", by Find Next and Find All, by follow and from File > "Recent Files". The name
// shown has U+FFFD in place of the bad byte and names no file.
TEST_F(SearchWindow, NameThatIsNotUtf8WorksInEveryView) {
    const std::string cafe = NeedleLog(Files, "caf\xE9.log");
    Form->OpenLocalFile(cafe);
    ASSERT_TRUE(Form->IsFileOpen());
    ASSERT_TRUE(Form->windowTitle().contains(QChar(0xFFFD)));

    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Form->btnApplyClick();
    ASSERT_TRUE(WaitFor([this] { return Editor()->LineCount() == 20000; }));
    EXPECT_EQ(Editor()->Source().Line(6), "2026-12-15 line 7 the needle here");

    Form->actFindExecute();
    Type("needle");
    Find();
    EXPECT_EQ(Selected().FileLine, 7) << Note().toStdString();
    EXPECT_EQ(Selected().Text, "needle");
    Form->actFindAllExecute();
    ASSERT_TRUE(WaitFor([this] { return !Results()->IsSearching(); }));
    EXPECT_EQ(Results()->Results()->TotalCount(), 4) << Results()->HeaderText().toStdString();

    Action("actFollow")->trigger();
    ASSERT_TRUE(Form->IsFollowing());
    AppendFileBytes(cafe, "2026-12-15 line 20001 needle\n");
    EXPECT_TRUE(WaitFor([this] { return Editor()->LineCount() == 20001; }));
    Action("actFollow")->trigger();

    Form->actCloseExecute();
    ASSERT_FALSE(Form->IsFileOpen());
    emit Child<QMenu>("mniFile")->aboutToShow();
    Child<QMenu>("mniRecentFiles")->actions().at(0)->trigger();
    ASSERT_TRUE(Form->IsFileOpen()) << "opened again from Recent Files";
    EXPECT_TRUE(WaitFor([this] { return Editor()->LineCount() == 20001; }));
}
