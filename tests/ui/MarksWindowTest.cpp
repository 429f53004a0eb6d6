// Marks in the window: Ctrl+M on the caret's line, F2 and Shift+F2 round the marks in every
// line and in the filtered rows, a click in the gutter's mark column, the Marks list, "Show
// Marked" making a hidden marked line a row, and the rules and marks back in the next run.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentMarks.h"
#include "doc/UWholeFileLoader.h"
#include "tests/ui/UMainWindowFixture.h"
#include "ui/UFilterBar.h"
#include "ui/UMarksDialog.h"
#include "ui/USynGutterMarks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using TLines = std::vector<std::int64_t>;

class MarksWindow : public TMainWindowFixture {
protected:
    // Lines 1..3000: ERROR on every 7th, INFO on the others.
    std::string MarksLog() {
        std::string text;
        for (int n = 1; n <= 3000; ++n)
            text += "10:00 line " + std::to_string(n) + (n % 7 == 0 ? " ERROR" : " INFO") + "\n";
        const std::string path = Files.File("marks.log");
        WriteFileBytes(path, text);
        return path;
    }
    void OpenWholeFile(const std::string& path) {
        Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
        Open(path);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->WholeFile().Indexing(); }, 60000));
        QTest::qWait(0);
        ASSERT_TRUE(Form->IsWholeFile());
        // The window's keys work in the active window.
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Editor()->setFocus();
    }
    bool WaitFiltered() const {
        return QTest::qWaitFor(
            [this] {
                return !Form->Document()->Filter().Scanning() && !Form->WholeFile().Indexing();
            },
            60000);
    }
    void ShowErrorsOnly() {
        Form->actFindExecute();
        auto* pattern = Child<QComboBox>("cbbFindText")->lineEdit();
        pattern->selectAll();
        QTest::keyClicks(pattern, "ERROR");
        Action("actShowMatching")->trigger();
        ASSERT_TRUE(WaitFiltered());
        QTest::qWait(0);
        Editor()->setFocus();
    }
    std::int64_t CaretLine() const {
        return Editor()->Source().FileLineOf(static_cast<std::size_t>(Editor()->CaretY() - 1));
    }
    void PutCaretOnRow(std::int64_t row) { Editor()->SetCaret({static_cast<std::size_t>(row), 0}); }
    // Presses the key in the view and tells the caret's file line after it.
    std::int64_t After(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Editor(), key, modifiers);
        QTest::qWait(0);
        return CaretLine();
    }
    TLines Marks() const { return Form->Document()->Marks().Lines(); }
    TLines ShownLines() const {
        TLines lines;
        for (std::size_t row = 0; row < Editor()->Source().Count(); ++row)
            lines.push_back(Editor()->Source().FileLineOf(row));
        return lines;
    }
    QString Note() const { return Form->statusBar()->currentMessage(); }
    QWidget* GutterArea() const { return Child<QWidget>("gutter"); }
    // The middle of the mark column on a screen row.
    QPoint MarkCell(int screenRow) const {
        const int left = Editor()->Gutter().Parts().Part(0).Width();
        const int width = Editor()->Gutter().Parts().Part(1).Width();
        return {left + width / 2, screenRow * Editor()->LineHeight() + Editor()->LineHeight() / 2};
    }
    // Pixels of the mark's colour in the mark column on a screen row.
    int MarkPixels(int screenRow) const {
        const QImage image = GutterArea()->grab().toImage();
        const int left = Editor()->Gutter().Parts().Part(0).Width();
        const int width = Editor()->Gutter().Parts().Part(1).Width();
        const int top = screenRow * Editor()->LineHeight();
        int pixels = 0;
        for (int y = top; y < top + Editor()->LineHeight(); ++y)
            for (int x = left; x < left + width; ++x)
                pixels += QColor(image.pixel(x, y)) == TSynGutterMarks::MarkColor ? 1 : 0;
        return pixels;
    }
};

} // namespace

TEST_F(MarksWindow, CtrlMMarksAndF2GoesRoundTheMarksTheViewShows) {
    OpenWholeFile(MarksLog());
    for (const std::int64_t row : {9, 49, 699}) {
        PutCaretOnRow(row);
        QTest::keyClick(Editor(), Qt::Key_M, Qt::ControlModifier);
    }
    ASSERT_EQ(Marks(), (TLines{10, 50, 700})) << "Ctrl+M reaches the window from the view";
    EXPECT_EQ(Note(), "Line 700 marked");

    PutCaretOnRow(0);
    EXPECT_EQ(After(Qt::Key_F2), 10);
    EXPECT_EQ(After(Qt::Key_F2), 50);
    EXPECT_EQ(After(Qt::Key_F2), 700);
    EXPECT_EQ(After(Qt::Key_F2), 10);
    EXPECT_EQ(Note(), "Passed the last mark, continued from the first");
    EXPECT_EQ(After(Qt::Key_F2, Qt::ShiftModifier), 700);
    EXPECT_EQ(After(Qt::Key_F2, Qt::ShiftModifier), 50);

    // Filtered to the errors: only the marked error line is a row to go to.
    ShowErrorsOnly();
    ASSERT_EQ(ShownLines().size(), 428u);
    PutCaretOnRow(0); // line 7
    EXPECT_EQ(After(Qt::Key_F2), 700);
    EXPECT_EQ(After(Qt::Key_F2), 700) << "round to the one mark shown";
    EXPECT_EQ(After(Qt::Key_F2, Qt::ShiftModifier), 700);

    // "Show Marked": the hidden marked lines become rows, in their place.
    auto* showMarked = Child<QCheckBox>("chkShowMarked");
    showMarked->click();
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    EXPECT_TRUE(Form->Document()->Filter().Rules().ShowMarked);
    TLines shown = ShownLines();
    ASSERT_EQ(shown.size(), 430u);
    EXPECT_EQ(TLines(shown.begin(), shown.begin() + 3), (TLines{7, 10, 14}));
    PutCaretOnRow(0);
    EXPECT_EQ(After(Qt::Key_F2), 10);
    EXPECT_EQ(After(Qt::Key_F2), 50);
    EXPECT_EQ(After(Qt::Key_F2), 700);

    // Marked in the filtered view while marks show: the line stays a row; unmarked, it goes.
    PutCaretOnRow(1); // line 10
    QTest::keyClick(Editor(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    EXPECT_EQ(Marks(), (TLines{50, 700}));
    shown = ShownLines();
    EXPECT_EQ(shown.size(), 429u);
    EXPECT_EQ(TLines(shown.begin(), shown.begin() + 2), (TLines{7, 14}));

    // Every line again: the marks are the same file lines.
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Editor()->Source().Count(), 3000u);
    PutCaretOnRow(0);
    EXPECT_EQ(After(Qt::Key_F2), 50);
}

TEST_F(MarksWindow, AClickInTheMarkColumnTogglesItsLineAndTheMarkIsDrawn) {
    OpenWholeFile(MarksLog());
    ASSERT_EQ(Editor()->TopLine(), 1);
    EXPECT_EQ(MarkPixels(4), 0);
    QTest::mouseClick(GutterArea(), Qt::LeftButton, Qt::NoModifier, MarkCell(4));
    EXPECT_EQ(Marks(), (TLines{5}));
    QTest::qWait(0);
    EXPECT_GT(MarkPixels(4), 10);
    EXPECT_EQ(MarkPixels(3), 0);
    EXPECT_EQ(MarkPixels(5), 0);

    // In the filtered rows the mark is drawn on the row of its line.
    ShowErrorsOnly();
    Form->Document()->Marks().Toggle(14); // row 1
    QTest::qWait(0);
    EXPECT_GT(MarkPixels(1), 10);
    EXPECT_EQ(MarkPixels(0), 0);
    QTest::mouseClick(GutterArea(), Qt::LeftButton, Qt::NoModifier, MarkCell(1));
    EXPECT_EQ(Marks(), (TLines{5})) << "a click on a marked row unmarks it";
    // A click on the line numbers is no click on the marks.
    QTest::mouseClick(GutterArea(), Qt::LeftButton, Qt::NoModifier,
                      {2, Editor()->LineHeight() / 2});
    EXPECT_EQ(Marks(), (TLines{5}));
}

TEST_F(MarksWindow, TheMarksListGoesToTheLineChosen) {
    OpenWholeFile(MarksLog());
    Form->Document()->Marks().SetLines({20, 5});
    Action("actShowMarks")->trigger();
    auto* dialog = Child<TMarksDialog>("dlgMarks");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->ListedLines(), (TLines{5, 20}));
    auto* list = Child<QTreeWidget>("lstMarks");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "10:00 line 20 INFO");

    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(CaretLine(), 20);
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    // A double click as the system sends it: a click, then the second press as a double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(CaretLine(), 20) << "a single click only chooses";
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(CaretLine(), 5);

    // Kept up to date while open.
    Form->Document()->Marks().Toggle(2999);
    EXPECT_EQ(dialog->ListedLines(), (TLines{5, 20, 2999}));
    EXPECT_EQ(Child<QLabel>("lblMarksCount")->text(), "3 marks");
}

TEST_F(MarksWindow, TheRulesAndMarksComeBackWhenTheFileIsOpenedAgain) {
    const std::string path = MarksLog();
    OpenWholeFile(path);
    ShowErrorsOnly();
    Form->Document()->Marks().SetLines({10, 700});
    Child<QCheckBox>("chkShowMarked")->click();
    ASSERT_TRUE(WaitFiltered());
    Form->actCloseExecute(); // the document goes: what it keeps is written

    NewForm();
    OpenWholeFile(path);
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    EXPECT_EQ(Marks(), (TLines{10, 700}));
    EXPECT_TRUE(Action("actFilterLines")->isChecked()) << "the whole file shows the rules' lines";
    EXPECT_TRUE(Child<QCheckBox>("chkShowMarked")->isChecked());
    const TLines shown = ShownLines();
    ASSERT_EQ(shown.size(), 429u);
    EXPECT_EQ(shown[1], 10);
}
