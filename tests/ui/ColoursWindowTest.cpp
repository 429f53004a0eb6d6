// Colours in the window: the highlight rules and terminal colours on the painted pixels of the
// editor view in each mode, View > "Colours in Every Mode" and "Show Escape Sequences", the
// rules' editor driven through its widgets, and what conf.ini keeps of them.
#include "ui/UMainForm.h"

#include "service/USettingsStore.h"
#include "tests/ui/UMainWindowFixture.h"
#include "text/UColourContrast.h"
#include "text/UHighlightRules.h"
#include "ui/UHighlightSettings.h"
#include "ui/USearchResultsPane.h"
#include "ui/editor/UStyledCells.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <string>

namespace {

// Line 2 an ERROR, line 4 coloured by a program, line 5 a heartbeat; the rest plain.
std::string ColourLog(const TTempDir& dir) {
    const std::string text = "10:00 INFO start\n"
                             "10:01 ERROR disk full\n"
                             "10:02 INFO working\n"
                             "10:03 \x1b[32mgreen\x1b[0m done\n"
                             "10:04 INFO heartbeat\n"
                             "10:05 INFO stop\n";
    const std::string path = dir.File("colours.log");
    WriteFileBytes(path, text);
    return path;
}

constexpr TRgb TerminalGreen = Rgb(0, 205, 0);

class ColoursWindow : public TMainWindowFixture {
protected:
    void ShowEditorView() {
        if (Action("mniWordWrap")->isChecked())
            Action("mniWordWrap")->trigger();
    }
    void ChooseMode(int index) {
        Child<QComboBox>("cbbLoadType")->setCurrentIndex(index);
        if (index != 2)
            Form->btnApplyClick();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->WholeFile().Indexing(); }, 60000));
        QTest::qWait(0);
    }
    // Pixels of a colour on the screen row of a 1-based file line (the view at its top).
    int PixelsOnLine(int line, TRgb colour) const {
        Editor()->clearFocus();
        const QImage image = Editor()->viewport()->grab().toImage();
        const int height = Editor()->LineHeight();
        int count = 0;
        for (int y = (line - 1) * height; y < line * height; ++y)
            for (int x = Editor()->TextLeft(); x < image.width(); ++x)
                count += (image.pixel(x, y) & 0xFFFFFF) == colour;
        return count;
    }
    TRgb DefaultErrorColour() const {
        return *DefaultHighlightRules(ToRgb(Editor()->palette().color(QPalette::Base)))[1].Fore;
    }
};

} // namespace

TEST_F(ColoursWindow, WholeFileIsColouredAndTheWindowModesOnlyWhenAsked) {
    Open(ColourLog(Files));
    ShowEditorView();
    const TRgb red = DefaultErrorColour();
    const std::int64_t rawColumns = std::string("10:03 \x1b[32mgreen\x1b[0m done").size();

    // "Begin To End": the lines as they are, control characters as marked cells.
    ASSERT_EQ(Editor()->LineCount(), 6);
    EXPECT_EQ(PixelsOnLine(2, red), 0);
    EXPECT_EQ(PixelsOnLine(4, TerminalGreen), 0);
    EXPECT_EQ(Editor()->Source().LineColumns(3), rawColumns);

    // "Whole File": the ERROR line in the default rule's colour, the others not; the terminal's
    // green shown and its sequences hidden.
    ChooseMode(2);
    ASSERT_TRUE(Form->IsWholeFile());
    EXPECT_GT(PixelsOnLine(2, red), 20);
    for (const int line : {1, 3, 4, 5, 6})
        EXPECT_EQ(PixelsOnLine(line, red), 0) << line;
    EXPECT_GT(PixelsOnLine(4, TerminalGreen), 10);
    EXPECT_EQ(Editor()->Source().LineColumns(3), 16); // "10:03 green done"
    Editor()->SetSelection({3, 0}, {3, Editor()->Source().Line(3).size()},
                           TSelectionMode::smNormal);
    EXPECT_EQ(Editor()->SelText(), "10:03 green done");

    // View > "Show Escape Sequences": the bytes again, the rules still on.
    Action("mniShowEscapes")->trigger();
    EXPECT_EQ(Editor()->Source().LineColumns(3), rawColumns);
    EXPECT_EQ(PixelsOnLine(4, TerminalGreen), 0);
    EXPECT_GT(PixelsOnLine(2, red), 20);
    Action("mniShowEscapes")->trigger();

    // Back to "Begin To End": plain until View > "Colours in Every Mode".
    ChooseMode(0);
    ASSERT_FALSE(Form->IsWholeFile());
    EXPECT_EQ(PixelsOnLine(2, red), 0);
    EXPECT_EQ(Editor()->Source().LineColumns(3), rawColumns);
    EXPECT_FALSE(Action("mniEveryMode")->isChecked()); // off by default
    Action("mniEveryMode")->trigger();
    EXPECT_GT(PixelsOnLine(2, red), 20);
    EXPECT_GT(PixelsOnLine(4, TerminalGreen), 10);
    EXPECT_EQ(Editor()->Source().LineColumns(3), 16);

    // Both entries are kept, and a new window starts with them.
    EXPECT_EQ(ReadConfValue(THighlightSettings::Section, "EveryMode"), "1");
    EXPECT_EQ(ReadConfValue(THighlightSettings::Section, "ShowEscapes"), "0");
    NewForm();
    EXPECT_TRUE(Action("mniEveryMode")->isChecked());
    EXPECT_FALSE(Action("mniShowEscapes")->isChecked());
}

// A level a program wrote in colour is the word the rules look for: the text shown is matched.
TEST_F(ColoursWindow, TheRulesMatchTheTextShownOfAColouredLine) {
    const std::string path = Files.File("coloured.log");
    WriteFileBytes(path, "10:00 INFO start\n10:01 \x1b[1;31mERROR\x1b[0m disk full\n");
    Open(path);
    ShowEditorView();
    ChooseMode(2);
    EXPECT_GT(PixelsOnLine(2, DefaultErrorColour()), 20);
    EXPECT_EQ(PixelsOnLine(1, DefaultErrorColour()), 0);
    // The bytes shown, the bytes matched: "mERROR" is no word.
    Action("mniShowEscapes")->trigger();
    EXPECT_EQ(PixelsOnLine(2, DefaultErrorColour()), 0);
}

TEST_F(ColoursWindow, TheRulesEditorChangesReordersSwitchesOffAndResetsTheRules) {
    Open(ColourLog(Files));
    ShowEditorView();
    ChooseMode(2);
    const TRgb red = DefaultErrorColour();
    constexpr TRgb Mine = Rgb(0x12, 0x34, 0x56);
    ASSERT_GT(PixelsOnLine(2, red), 20);

    int defaultRows = 0;
    bool redWhileOpen = true;
    QString badColourNote;
    bool stayedOpen = false;
    OnDialog = [&](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>("tblHighlight");
        ASSERT_NE(table, nullptr);
        defaultRows = table->rowCount();
        ASSERT_GE(defaultRows, 2);
        EXPECT_EQ(table->item(1, 1)->text(), R"(\<(ERROR|ERR)\>)");
        // The ERROR rule switched off, applied while the dialog stays open.
        table->item(1, 0)->setCheckState(Qt::Unchecked);
        auto* buttons = dialog.findChild<QDialogButtonBox*>("bbxHighlight");
        buttons->button(QDialogButtonBox::Apply)->click();
        redWhileOpen = PixelsOnLine(2, red) > 0;

        // A rule of my own: a colour that is no #rrggbb is named and OK does not close.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnAddHighlight"), Qt::LeftButton);
        const int mine = table->rowCount() - 1;
        table->item(mine, 1)->setText("heartbeat");
        table->item(mine, 5)->setText("blue");
        buttons->button(QDialogButtonBox::Ok)->click();
        badColourNote = dialog.findChild<QLabel*>("lblHighlightError")->text();
        stayedOpen = dialog.isVisible();
        table->item(mine, 5)->setText("#123456");
        table->item(mine, 7)->setCheckState(Qt::Checked); // bold
        // Moved to the top, over the level rules.
        for (int row = mine; row > 0; --row) {
            table->setCurrentCell(row, 1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnHighlightUp"), Qt::LeftButton);
        }
        EXPECT_EQ(table->item(0, 1)->text(), "heartbeat");
        buttons->button(QDialogButtonBox::Ok)->click();
    };
    Action("mniHighlighting")->trigger();
    OnDialog = nullptr;
    EXPECT_FALSE(redWhileOpen);
    EXPECT_EQ(badColourNote,
              QString("Rule %1: its text colour is not #rrggbb").arg(defaultRows + 1));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(PixelsOnLine(2, red), 0);
    EXPECT_GT(PixelsOnLine(5, Mine), 20);
    EXPECT_EQ(PixelsOnLine(3, Mine), 0);

    // Kept in a section of their own, read back by the next window in their order.
    EXPECT_EQ(ReadConfValue(THighlightSettings::Section, "Custom"), "1");
    EXPECT_EQ(ReadConfValue(THighlightSettings::Section, "Rule1"),
              R"(1;text;case;match;#123456;-;bold;"heartbeat")");
    const THighlightSettings kept = THighlightSettings::Read();
    ASSERT_TRUE(kept.Rules);
    ASSERT_EQ(kept.Rules->size(), static_cast<std::size_t>(defaultRows + 1));
    EXPECT_FALSE((*kept.Rules)[2].Enabled);
    NewForm();
    Open(ColourLog(Files));
    ShowEditorView();
    ChooseMode(2);
    EXPECT_GT(PixelsOnLine(5, Mine), 20);
    EXPECT_EQ(PixelsOnLine(2, red), 0);

    // Reset: the defaults again, which follow the palette.
    OnDialog = [&](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnResetHighlight"), Qt::LeftButton);
        EXPECT_EQ(dialog.findChild<QTableWidget*>("tblHighlight")->rowCount(), defaultRows);
        dialog.findChild<QDialogButtonBox*>("bbxHighlight")->button(QDialogButtonBox::Ok)->click();
    };
    Action("mniHighlighting")->trigger();
    OnDialog = nullptr;
    EXPECT_GT(PixelsOnLine(2, red), 20);
    EXPECT_EQ(PixelsOnLine(5, Mine), 0);
    EXPECT_EQ(ReadConfValue(THighlightSettings::Section, "Custom"), "0");
    EXPECT_FALSE(THighlightSettings::Read().Rules);
}

TEST_F(ColoursWindow, TheDefaultsFollowADarkPaletteAndStayReadable) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    for (const QPalette& palette : {light, dark}) {
        QApplication::setPalette(palette);
        NewForm();
        Open(ColourLog(Files));
        ShowEditorView();
        ChooseMode(2);
        const TRgb base = ToRgb(Editor()->palette().color(QPalette::Base));
        const TRgb red = DefaultErrorColour();
        EXPECT_GE(ContrastRatio(red, base), ReadableContrast);
        EXPECT_GT(PixelsOnLine(2, red), 20) << std::hex << base;
    }
    // A window open when the desktop turns light again takes the light defaults.
    const TRgb darkRed = DefaultErrorColour();
    QApplication::setPalette(light);
    QTest::qWait(0);
    EXPECT_NE(DefaultErrorColour(), darkRed);
    EXPECT_EQ(PixelsOnLine(2, darkRed), 0);
    EXPECT_GT(PixelsOnLine(2, DefaultErrorColour()), 20);
    // The dark palette's red is not the light one's.
    EXPECT_NE(DefaultHighlightRules(ToRgb(dark.color(QPalette::Base)))[1].Fore,
              DefaultHighlightRules(ToRgb(light.color(QPalette::Base)))[1].Fore);
}

TEST_F(ColoursWindow, TheResultsPaneAndTheMemoTakeTheRulesWhenColoursAreOn) {
    Open(ColourLog(Files));
    ShowEditorView();
    ChooseMode(2);
    const TRgb red = DefaultErrorColour();
    auto* results = Child<TSearchResultsPane>("pnlResults");
    auto* list = Child<QListView>("lstResults");
    Form->actFindExecute();
    auto* pattern = Child<QComboBox>("cbbFindText");
    QTest::keyClicks(pattern->lineEdit(), "10:0");
    Form->actFindAllExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results->IsSearching(); }, 20000));
    QTest::qWait(0);
    ASSERT_EQ(list->model()->rowCount(), 6);
    list->clearSelection();
    list->setCurrentIndex({});
    // Pixels of a colour in the list's row of a 0-based index.
    auto pixelsOnRow = [&](int row, TRgb colour) {
        const QImage image = list->viewport()->grab().toImage();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += (image.pixel(x, y) & 0xFFFFFF) == colour;
        return count;
    };
    EXPECT_GT(pixelsOnRow(1, red), 10); // the ERROR line
    for (const int row : {0, 2, 3, 4, 5})
        EXPECT_EQ(pixelsOnRow(row, red), 0) << row;

    // "Begin To End" in the memo: the rules only with "Colours in Every Mode".
    QTest::keyClick(pattern->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(pattern->lineEdit(), Qt::Key_Escape);
    ChooseMode(0);
    Action("mniWordWrap")->trigger();
    ASSERT_FALSE(Memo()->isHidden());
    auto memoRed = [&] {
        const QImage image = Memo()->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += (image.pixel(x, y) & 0xFFFFFF) == red;
        return count;
    };
    QTest::qWait(0); // the memo marks the lines on screen once it has laid them out
    EXPECT_EQ(memoRed(), 0);
    Action("mniEveryMode")->trigger();
    QTest::qWait(0);
    EXPECT_GT(memoRed(), 10);
}

TEST_F(ColoursWindow, FindSearchesTheTextShownWhenEscapeSequencesAreHidden) {
    Open(ColourLog(Files));
    ShowEditorView();
    ChooseMode(2);
    auto* results = Child<TSearchResultsPane>("pnlResults");
    Form->actFindExecute();
    auto* pattern = Child<QComboBox>("cbbFindText");
    QTest::keyClicks(pattern->lineEdit(), "green done");
    Editor()->SetCaret({0, 0});
    Form->actFindNextExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor()->SelAvail(); }, 20000));
    EXPECT_EQ(Editor()->CaretY(), 4);
    EXPECT_EQ(Editor()->SelText(), "green done");
    EXPECT_EQ(Editor()->Caret().Byte, Editor()->Source().Line(3).size());
    // The match is marked on screen: its columns, not the hidden bytes'.
    Editor()->SetCaret({0, 0}); // no selection over the mark
    const QImage image = Editor()->viewport()->grab().toImage();
    const QColor mark = TEditorView::MatchMarkBackground();
    const int y = 3 * Editor()->LineHeight() + 1;
    auto marked = [&](int column) {
        return image.pixelColor(Editor()->TextLeft() + column * Editor()->CharWidth() + 1, y) ==
               mark;
    };
    EXPECT_FALSE(marked(5));
    EXPECT_TRUE(marked(6));
    EXPECT_TRUE(marked(15));
    EXPECT_FALSE(marked(16));

    Form->actFindAllExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results->IsSearching(); }, 20000));
    EXPECT_EQ(results->HeaderText(), "Done: 1 matching line");

    // The bytes shown: the bytes searched, as grep searches them.
    Action("mniShowEscapes")->trigger();
    Form->actFindAllExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results->IsSearching(); }, 20000));
    EXPECT_EQ(results->HeaderText(), "Done: 0 matching lines");
}

namespace {

constexpr TRgb MatchOnlyBack = Rgb(0x12, 0x34, 0x56);
constexpr TRgb WholeLineBack = Rgb(0x65, 0x43, 0x21);

// Rules of my own, kept before the window starts: "disk" on a background of its own, the
// heartbeat line on another.
void KeepRulesOfMyOwn() {
    THighlightRule disk;
    disk.Pattern.Pattern = "disk";
    disk.Back = MatchOnlyBack;
    THighlightRule heartbeat;
    heartbeat.Pattern.Pattern = "heartbeat";
    heartbeat.Back = WholeLineBack;
    heartbeat.WholeLine = true;
    THighlightSettings settings = THighlightSettings::Read();
    settings.Rules = THighlightRules{disk, heartbeat};
    settings.Write();
}

// Pixels of a colour in a part of an image.
int PixelsIn(const QImage& image, const QRect& rect, TRgb colour) {
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == colour;
    return count;
}

// The columns of x where a colour shows in a part of an image: [first, last], or (-1, -1).
std::pair<int, int> ColourSpan(const QImage& image, const QRect& rect, TRgb colour) {
    std::pair<int, int> span{-1, -1};
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == colour) {
                span.first = span.first < 0 ? x : std::min(span.first, x);
                span.second = std::max(span.second, x);
            }
    return span;
}

} // namespace

// The rows of Find All are painted as the editor view paints the lines: match-only rules on
// the matched characters, the terminal colours with the sequences hidden (View > "Show Escape
// Sequences" shows their bytes), a whole-line rule behind the text but not the line number.
TEST_F(ColoursWindow, TheResultsPaneDrawsMatchOnlyRulesAndTerminalColours) {
    KeepRulesOfMyOwn();
    NewForm();
    Open(ColourLog(Files));
    ShowEditorView();
    ChooseMode(2);
    auto* results = Child<TSearchResultsPane>("pnlResults");
    auto* list = Child<QListView>("lstResults");
    Form->actFindExecute();
    QTest::keyClicks(Child<QComboBox>("cbbFindText")->lineEdit(), "10:0");
    auto findAll = [&] {
        Form->actFindAllExecute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results->IsSearching(); }, 20000));
        QTest::qWait(0);
        list->clearSelection();
        list->setCurrentIndex({});
    };
    findAll();
    ASSERT_EQ(list->model()->rowCount(), 6);
    auto rowRect = [&](int row) { return list->visualRect(list->model()->index(row, 0)); };
    auto rowText = [&](int row) { return list->model()->index(row, 0).data().toString(); };
    // The line numbers' column, as wide as the pane makes it for eight digits.
    const int numberRight =
        rowRect(0).left() + 4 + QFontMetrics(list->font()).horizontalAdvance("00000000:");

    QImage image = list->viewport()->grab().toImage();
    // "disk" of "10:01 ERROR disk full": its background on its four characters only, which
    // begin in column 12 of the text on the editor view's grid.
    const std::pair<int, int> disk = ColourSpan(image, rowRect(1), MatchOnlyBack);
    ASSERT_GE(disk.first, 0);
    const int charWidth = Editor()->CharWidth();
    EXPECT_EQ(disk.second - disk.first + 1, 4 * charWidth);
    const std::pair<int, int> match = ColourSpan(image, rowRect(1), Rgb(255, 214, 92));
    ASSERT_GE(match.first, 0);
    EXPECT_EQ(disk.first - match.first, 12 * charWidth); // the match "10:0" starts the text
    for (const int row : {0, 2, 3, 4, 5})
        EXPECT_EQ(PixelsIn(image, rowRect(row), MatchOnlyBack), 0) << row;
    // The heartbeat line's background behind its text, not behind its number.
    const QRect heartbeat = rowRect(4);
    EXPECT_GT(PixelsIn(image, heartbeat.adjusted(numberRight + 8 - heartbeat.left(), 0, 0, 0),
                       WholeLineBack),
              100);
    EXPECT_EQ(PixelsIn(image,
                       QRect(heartbeat.left(), heartbeat.top(), numberRight, heartbeat.height()),
                       WholeLineBack),
              0);
    // The program's green, its sequences hidden.
    EXPECT_EQ(rowText(3), "10:03 green done");
    EXPECT_GT(PixelsIn(image, rowRect(3), TerminalGreen), 10);

    // The bytes shown: the row holds them, ESC a marked cell, no green.
    Action("mniShowEscapes")->trigger();
    findAll();
    image = list->viewport()->grab().toImage();
    EXPECT_EQ(rowText(3).toStdString(), "10:03  [32mgreen [0m done");
    EXPECT_EQ(PixelsIn(image, rowRect(3), TerminalGreen), 0);
    EXPECT_GT(PixelsIn(image, rowRect(3), Rgb(0xD8, 0xD8, 0xD8)), 2 * charWidth);
    EXPECT_GT(PixelsIn(image, rowRect(1), MatchOnlyBack), 0); // the rules stay on
    Action("mniShowEscapes")->trigger();

    // A match found in the text shown lies after hidden bytes: it is marked on "done".
    QLineEdit* field = Child<QComboBox>("cbbFindText")->lineEdit();
    field->selectAll();
    QTest::keyClicks(field, "done");
    findAll();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::UserRole).toPoint(), QPoint(12, 4));
    image = list->viewport()->grab().toImage();
    const std::pair<int, int> done = ColourSpan(image, rowRect(0), Rgb(255, 214, 92));
    const std::pair<int, int> green = ColourSpan(image, rowRect(0), TerminalGreen);
    ASSERT_GE(done.first, 0);
    ASSERT_GE(green.first, 0);
    EXPECT_EQ(done.second - done.first + 1, 4 * charWidth);
    EXPECT_GT(done.first, green.second); // after "green"

    // A match far into its line behind many sequences: the row reads far enough to show it.
    std::string deep;
    for (int i = 0; i < 400; ++i)
        deep += "\x1b[3" + std::to_string(i % 8) + "mx";
    const std::string deepLog = Files.File("deep.log");
    WriteFileBytes(deepLog, "plain\n" + deep + " needle end\n");
    Open(deepLog);
    ChooseMode(2);
    field->selectAll();
    QTest::keyClicks(field, "needle");
    findAll();
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QString row = rowText(0);
    const QPoint at = list->model()->index(0, 0).data(Qt::UserRole).toPoint();
    EXPECT_EQ(row.mid(at.x(), at.y()), "needle") << row.toStdString();
    EXPECT_TRUE(row.endsWith("x needle end")) << row.toStdString();
}

// "Colours in Every Mode" in the wrapping memo: the sequences hidden and their colours drawn,
// the caret, Find, selection and copy on the text shown; with "Show Escape Sequences", or with
// colours off, the bytes as they are.
TEST_F(ColoursWindow, TheMemoHidesEscapeSequencesAndDrawsTheirColoursWhenColoursAreOn) {
    Open(ColourLog(Files));
    if (!Action("mniWordWrap")->isChecked())
        Action("mniWordWrap")->trigger();
    ASSERT_FALSE(Memo()->isHidden());
    const std::string raw = "10:03 \x1b[32mgreen\x1b[0m done";
    // Pixels of green ink: the memo's font is smoothed, so few take the colour exactly.
    auto memoGreen = [&] {
        QTest::qWait(0); // the memo styles the lines on screen once it has laid them out
        const QImage image = Memo()->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.green() > c.red() + 80 && c.green() > c.blue() + 80;
            }
        return count;
    };
    ASSERT_EQ(Memo()->LineText(3).toStdString(), raw);
    EXPECT_EQ(memoGreen(), 0);

    Action("mniEveryMode")->trigger();
    EXPECT_EQ(Memo()->LineText(3), "10:03 green done");
    EXPECT_EQ(Memo()->Lines().Count(), 6u);
    EXPECT_GT(memoGreen(), 10);
    // On the word the program coloured, which the hidden bytes no longer push along.
    QStringList greenWords;
    for (const auto& [from, to] : Memo()->StyledRanges(ToQColor(TerminalGreen)))
        greenWords << Memo()->toPlainText().mid(from, to - from);
    EXPECT_EQ(greenWords, QStringList{"green"});
    // A copy of the line gives the text shown.
    Memo()->SelectLine(3);
    Form->actCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), "10:03 green done");
    // Find searches the text shown, and selects the match on it.
    QTextCursor start = Memo()->textCursor();
    start.setPosition(0);
    Memo()->setTextCursor(start);
    Form->actFindExecute();
    QTest::keyClicks(Child<QComboBox>("cbbFindText")->lineEdit(), "green done");
    Form->actFindNextExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Memo()->textCursor().hasSelection(); }, 20000));
    EXPECT_EQ(Memo()->textCursor().selectedText(), "green done");
    EXPECT_EQ(Memo()->LineAt(Memo()->textCursor().position()), 3u);
    Memo()->SelectLine(0);

    // The bytes again, under either entry.
    Action("mniShowEscapes")->trigger();
    EXPECT_EQ(Memo()->LineText(3).toStdString(), raw);
    EXPECT_EQ(memoGreen(), 0);
    Action("mniShowEscapes")->trigger();
    EXPECT_EQ(Memo()->LineText(3), "10:03 green done");
    // Dim text halfway to the background, as the editor view draws it.
    const std::string dimmed = Files.File("dim.log");
    WriteFileBytes(dimmed, "\x1b[2mfaint\x1b[22m plain\n");
    Open(dimmed);
    ASSERT_EQ(Memo()->LineText(0), "faint plain");
    QTest::qWait(0);
    const QColor text = Memo()->palette().color(QPalette::Text);
    const QColor base = Memo()->palette().color(QPalette::Base);
    const QColor halfway((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                         (text.blue() + base.blue()) / 2);
    const std::vector<std::pair<int, int>> faint = Memo()->StyledRanges(halfway);
    ASSERT_EQ(faint.size(), 1u);
    EXPECT_EQ(Memo()->toPlainText().mid(faint[0].first, faint[0].second - faint[0].first), "faint");

    Action("mniEveryMode")->trigger();
    EXPECT_EQ(Memo()->LineText(0).toStdString(), "\x1b[2mfaint\x1b[22m plain");
    EXPECT_TRUE(Memo()->StyledRanges(halfway).empty());
    Open(ColourLog(Files));
    EXPECT_EQ(Memo()->LineText(3).toStdString(), raw);
    EXPECT_EQ(memoGreen(), 0);
    EXPECT_EQ(Memo()->Lines().Count(), 6u);
}
