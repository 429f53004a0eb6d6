// The read-only editor view as a user drives it: keys, mouse, clipboard, painting.
#include "ui/editor/UEditorView.h"
#include "ui/editor/USteadyScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using C = TEditorCommand;
// Unscoped Qt enumerators under short names, so that a table row can say Ctrl | Shift; Qt's flag
// operators turn such a combination into Qt::KeyboardModifiers.
constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;

std::string LineText(int i) {
    switch (i) {
    case 0:
        return "alpha beta(gamma)";
    case 1:
        return "\tdelta";
    case 2:
        return "x";
    case 3:
        return "epsilon zeta eta";
    default:
        return "line " + std::to_string(i);
    }
}

constexpr int TextLines = 60;

std::string Text() {
    std::string text;
    for (int i = 0; i < TextLines; ++i)
        text += LineText(i) + "\n";
    return text;
}

// The text of lines first..last joined by LF, as a normal selection over them gives it.
QString Joined(int first, int last, bool trailingBreak) {
    // trailingBreak stands for a selection that ends at column 0 of line last + 1, and so takes in
    // the break of line last too. Joined(1, 2, false) gives "\tdelta\nx", and with true
    // "\tdelta\nx\n".
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += LineText(i);
        if (i < last || trailingBreak)
            text += "\n";
    }
    return QString::fromStdString(text);
}

// Gives a test its own shown view holding the 60 lines. Google Test builds a new fixture object
// for each test, so caret, markers and buffer don't carry over; the clipboard and the application
// settings do, as they belong to the process.
class EditorView : public ::testing::Test {
protected:
    // The order counts: the view needs its size and must be on screen before LinesInWindow means
    // anything, and the tests grab its painted surface. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        View.resize(640, 400);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
        View.SetText(Text());
        Rows = View.LinesInWindow();
        ASSERT_GE(Rows, 10);
        ASSERT_LT(Rows, 40);
    }

    // The row is a screen row from 0, not a text line, while the column counts from the start of
    // the text line; taking LeftColumn away makes it relative to the window. The point lies one
    // pixel left of the middle: with a CharWidth of 8 it is pixel 3 of the cell.
    QPoint CellCenter(int row, std::int64_t column) const {
        return {View.TextLeft() + static_cast<int>(column - View.LeftColumn()) * View.CharWidth() +
                    View.CharWidth() / 2 - 1,
                row * View.LineHeight() + View.LineHeight() / 2};
    }
    // Left edge of a cell: a click there puts the caret before that column.
    QPoint CellEdge(int row, std::int64_t column) const {
        // One pixel inside the cell, so the nearest character boundary is the one on its left.
        // With LeftColumn at 9,000,001, column 9,000,006 lands in the sixth cell of the window.
        return {View.TextLeft() + static_cast<int>(column - View.LeftColumn()) * View.CharWidth() +
                    1,
                row * View.LineHeight() + View.LineHeight() / 2};
    }
    // Copies the lines into strings of their own, so a list taken before some keystrokes can be
    // compared with one taken after them, whatever happens to the buffer in between.
    std::vector<std::string> AllLines() const {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < View.Lines().Count(); ++i)
            lines.emplace_back(View.Lines().Line(i));
        return lines;
    }
    // Renders the viewport afresh and counts exact matches of the colour. That suits flat fills: a
    // blended pixel at the edge of a glyph has another value and isn't counted.
    int CountPixels(const QColor& color) {
        const QImage image = View.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).rgb() == color.rgb();
        return count;
    }

    TEditorView View;
    // Taken once in SetUp, so it holds only while the view keeps its size; no test resizes it.
    int Rows = 0;
};

} // namespace

TEST(EditorFont, CourierNewWhereInstalledElseTheSystemFixedFont13PixelsNoAntialias) {
    const QFont font = TEditorView::DefaultFont();
    // Worked out at run time, because the family depends on the fonts of the machine that runs the
    // test.
    const QString expected = QFontDatabase::families().contains("Courier New")
                                 ? QStringLiteral("Courier New")
                                 : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(font.family(), expected);
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias);
    // A view that was never shown or given a font must already draw with the default one, and must
    // take no width for a right gutter.
    TEditorView view;
    EXPECT_EQ(view.TextDrawer().BaseFont(), font);
    EXPECT_EQ(view.RightGutter().Width(), 0);
}

TEST(EditorKeyStrokes, TableHas103DistinctKeysAndFindsEachCommand) {
    const auto table = EditorKeyStrokes();
    EXPECT_EQ(table.size(), 103u);
    std::set<std::pair<int, int>> keys;
    for (const TKeyStroke& stroke : table) {
        EXPECT_TRUE(keys.insert({stroke.Key, stroke.Modifiers.toInt()}).second)
            << EditorCommandName(stroke.Command);
        EXPECT_EQ(FindEditorCommand(stroke.Key, stroke.Modifiers), stroke.Command)
            << EditorCommandName(stroke.Command);
    }
    // What keyboards and platforms report for the same keys.
    const std::tuple<int, Qt::KeyboardModifiers, C> reported[] = {
        {Qt::Key_Backtab, Shift, C::ecShiftTab},
        {Qt::Key_Backtab, None, C::ecShiftTab},
        {Qt::Key_Enter, Qt::KeypadModifier, C::ecLineBreak},
        {Qt::Key_Up, Qt::KeypadModifier | Shift, C::ecSelUp},
        {Qt::Key_Exclam, Ctrl | Shift, C::ecSetMarker1},
        {Qt::Key_ParenRight, Ctrl | Shift, C::ecSetMarker0},
        {Qt::Key_ParenLeft, Alt | Shift, C::EcFoldLevel9},
        {Qt::Key_Underscore, Alt | Shift, C::EcFoldCurrent},
        {Qt::Key_Plus, Alt | Shift, C::EcUnFoldCurrent},
        {Qt::Key_Exclam, Shift, C::ecNone},
        {Qt::Key_Q, Ctrl, C::ecNone},
        {Qt::Key_M, Ctrl, C::ecNone}, // the window's Toggle Mark
        {Qt::Key_T, Ctrl, C::ecNone}, // the window's Go to Time
    };
    for (const auto& [key, modifiers, command] : reported)
        EXPECT_EQ(FindEditorCommand(key, modifiers), command) << key;
}

namespace {

// One row of the key table: the state to start from, the keys to press in order, and the state
// expected after the last of them. Text points count lines and bytes from 0, while StartTop and
// Top count lines from 1 as TopLine() does; that leaves 0 free to mean "not checked".
struct TKeyCase {
    const char* Name;
    TTextPoint Start;
    int StartTop;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> Keys;
    TTextPoint Caret;
    // An empty string is a check of its own: nothing may be selected. Without a check the field
    // must be nullopt.
    std::optional<QString> Selected; // nullopt: not checked
    // Compared when something is selected, or when the row expects a mode other than normal.
    TSelectionMode Mode = TSelectionMode::smNormal;
    int Top = 0; // 0: not checked
};

} // namespace

TEST_F(EditorView, KeyStrokeGroupsMoveCaretAndSelection) {
    const int r = Rows;
    const auto rows = static_cast<std::size_t>(r);
    const auto page = [&](int first) { return Joined(first, first + r - 1, true); };
    const auto N = TSelectionMode::smNormal;
    const auto Col = TSelectionMode::smColumn;
    const auto Line = TSelectionMode::smLine;
    const auto AS = Alt | Shift;
    const auto CAS = Ctrl | Alt | Shift;
    QString firstColumn;
    for (int i = 0; i <= r; ++i)
        firstColumn += QString::fromStdString(LineText(i).substr(0, 1)) + (i < r ? "\n" : "");
    const TKeyCase cases[] = {
        // caret moves; the wanted column survives a tab and short lines
        {"Up", {1, 1}, 1, {{Qt::Key_Up, None}}, {0, 8}, "", N},
        {"Down", {0, 3}, 1, {{Qt::Key_Down, None}}, {1, 0}, "", N},
        {"DownDown",
         {0, 9},
         1,
         {{Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_Down, None}},
         {3, 9},
         "",
         N},
        {"Left", {1, 0}, 1, {{Qt::Key_Left, None}}, {0, 17}, "", N},
        {"Right", {0, 17}, 1, {{Qt::Key_Right, None}}, {1, 0}, "", N},
        {"PageDown", {0, 0}, 1, {{Qt::Key_PageDown, None}}, {rows, 0}, "", N, 1 + r},
        {"PageUp", {rows + 5, 0}, 6, {{Qt::Key_PageUp, None}}, {5, 0}, "", N, 1},
        {"Home", {0, 5}, 1, {{Qt::Key_Home, None}}, {0, 0}, "", N},
        {"End", {0, 5}, 1, {{Qt::Key_End, None}}, {0, 17}, "", N},
        // the same with Shift
        {"SelUp", {1, 1}, 1, {{Qt::Key_Up, Shift}}, {0, 8}, "ta(gamma)\n\t", N},
        {"SelDown", {0, 8}, 1, {{Qt::Key_Down, Shift}}, {1, 1}, "ta(gamma)\n\t", N},
        {"SelLeft", {0, 5}, 1, {{Qt::Key_Left, Shift}}, {0, 4}, "a", N},
        {"SelRight", {0, 5}, 1, {{Qt::Key_Right, Shift}}, {0, 6}, " ", N},
        {"SelPageDown", {0, 0}, 1, {{Qt::Key_PageDown, Shift}}, {rows, 0}, page(0), N},
        {"SelPageUp", {rows, 0}, 1, {{Qt::Key_PageUp, Shift}}, {0, 0}, page(0), N},
        {"SelLineStart", {0, 5}, 1, {{Qt::Key_Home, Shift}}, {0, 0}, "alpha", N},
        {"SelLineEnd", {0, 5}, 1, {{Qt::Key_End, Shift}}, {0, 17}, " beta(gamma)", N},
        // scrolling leaves the caret
        {"ScrollUp", {7, 2}, 5, {{Qt::Key_Up, Ctrl}}, {7, 2}, "", N, 4},
        {"ScrollDown", {7, 2}, 5, {{Qt::Key_Down, Ctrl}}, {7, 2}, "", N, 6},
        // words
        {"WordLeft", {0, 8}, 1, {{Qt::Key_Left, Ctrl}}, {0, 6}, "", N},
        {"WordRight", {0, 0}, 1, {{Qt::Key_Right, Ctrl}}, {0, 6}, "", N},
        {"WordRightAtEnd", {0, 17}, 1, {{Qt::Key_Right, Ctrl}}, {1, 0}, "", N},
        {"SelWordLeft", {0, 8}, 1, {{Qt::Key_Left, Ctrl | Shift}}, {0, 6}, "be", N},
        {"SelWordRight", {0, 0}, 1, {{Qt::Key_Right, Ctrl | Shift}}, {0, 6}, "alpha ", N},
        // page top and bottom
        {"PageTop", {15, 2}, 10, {{Qt::Key_PageUp, Ctrl}}, {9, 2}, "", N, 10},
        {"PageBottom", {15, 2}, 10, {{Qt::Key_PageDown, Ctrl}}, {9 + rows - 1, 2}, "", N, 10},
        {"SelPageTop",
         {15, 2},
         10,
         {{Qt::Key_PageUp, Ctrl | Shift}},
         {9, 2},
         Joined(9, 14, true).mid(2) + "li",
         N,
         10},
        {"SelPageBottom",
         {9, 0},
         10,
         {{Qt::Key_PageDown, Ctrl | Shift}},
         {9 + rows - 1, 0},
         Joined(9, 9 + r - 2, true),
         N,
         10},
        // editor top and bottom
        {"EditorTop", {3, 4}, 1, {{Qt::Key_Home, Ctrl}}, {0, 0}, "", N},
        {"EditorBottom", {3, 4}, 1, {{Qt::Key_End, Ctrl}}, {59, 7}, "", N},
        {"SelEditorTop",
         {1, 3},
         1,
         {{Qt::Key_Home, Ctrl | Shift}},
         {0, 0},
         "alpha beta(gamma)\n\tde",
         N},
        {"SelEditorBottom",
         {58, 0},
         1,
         {{Qt::Key_End, Ctrl | Shift}},
         {59, 7},
         "line 58\nline 59",
         N},
        // column selection
        {"ColSelDownRight",
         {3, 1},
         1,
         {{Qt::Key_Down, AS}, {Qt::Key_Right, AS}, {Qt::Key_Right, AS}, {Qt::Key_Right, AS}},
         {4, 4},
         "psi\nine",
         Col},
        {"ColSelUpLeft",
         {4, 2},
         1,
         {{Qt::Key_Up, AS}, {Qt::Key_Left, AS}, {Qt::Key_Left, AS}},
         {3, 0},
         "ep\nli",
         Col},
        {"ColSelOverTab", {1, 1}, 1, {{Qt::Key_Up, AS}, {Qt::Key_Left, AS}}, {0, 7}, "e\n", Col},
        {"ColSelPastLineEnd",
         {2, 0},
         1,
         {{Qt::Key_Right, AS}, {Qt::Key_Right, AS}, {Qt::Key_Right, AS}, {Qt::Key_Down, AS}},
         {3, 3},
         "x\neps",
         Col},
        {"ColSelPageDown",
         {0, 0},
         1,
         {{Qt::Key_PageDown, AS}, {Qt::Key_Right, AS}},
         {rows, 1},
         firstColumn,
         Col},
        {"ColSelPageUp", {rows, 1}, 1, {{Qt::Key_PageUp, AS}}, {0, 1}, std::nullopt, Col},
        {"ColSelLineStart", {3, 4}, 1, {{Qt::Key_Home, AS}}, {3, 0}, "epsi", Col},
        {"ColSelLineEnd", {3, 8}, 1, {{Qt::Key_End, AS}}, {3, 16}, "zeta eta", Col},
        {"ColSelPageTop",
         {12, 3},
         10,
         {{Qt::Key_PageUp, CAS}, {Qt::Key_Left, AS}},
         {9, 2},
         "n\nn\nn\nn",
         Col,
         10},
        {"ColSelPageBottom",
         {9, 2},
         10,
         {{Qt::Key_PageDown, CAS}, {Qt::Key_Right, AS}},
         {9 + rows - 1, 3},
         std::nullopt,
         Col,
         10},
        {"ColSelEditorTop", {2, 1}, 1, {{Qt::Key_Home, CAS}}, {0, 0}, "a\n\t\nx", Col},
        {"ColSelEditorBottom",
         {57, 2},
         1,
         {{Qt::Key_End, CAS}},
         {59, 7},
         "ne 57\nne 58\nne 59",
         Col},
        // selection modes
        {"LineSelect",
         {0, 3},
         1,
         {{Qt::Key_L, Ctrl | Shift}, {Qt::Key_Down, Shift}},
         {1, 0},
         "alpha beta(gamma)\n\tdelta\n",
         Line},
        {"ColumnSelect",
         {3, 1},
         1,
         {{Qt::Key_C, Ctrl | Shift}, {Qt::Key_Down, Shift}, {Qt::Key_Right, Shift}},
         {4, 2},
         "p\ni",
         Col},
        {"NormalSelectTurnsTheSelectionBack",
         {3, 1},
         1,
         {{Qt::Key_C, Ctrl | Shift},
          {Qt::Key_Down, Shift},
          {Qt::Key_Right, Shift},
          {Qt::Key_N, Ctrl | Shift}},
         {4, 2},
         "psilon zeta eta\nli",
         N},
        {"SelectAll", {3, 1}, 1, {{Qt::Key_A, Ctrl}}, {59, 7}, Joined(0, 59, false), N},
        // brackets
        {"MatchBracketForward", {0, 10}, 1, {{Qt::Key_B, Ctrl | Shift}}, {0, 16}, "", N},
        {"MatchBracketBackAfter", {0, 17}, 1, {{Qt::Key_B, Ctrl | Shift}}, {0, 11}, "", N},
        {"MatchBracketNone", {0, 2}, 1, {{Qt::Key_B, Ctrl | Shift}}, {0, 2}, "", N},
        // folding: nothing to fold
        {"FoldLevels",
         {3, 2},
         1,
         {{Qt::Key_1, AS},
          {Qt::Key_5, AS},
          {Qt::Key_9, AS},
          {Qt::Key_0, AS},
          {Qt::Key_Minus, AS},
          {Qt::Key_Plus, AS}},
         {3, 2},
         "",
         N,
         1},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        View.SetSelectionMode(TSelectionMode::smNormal);
        View.SetCaret(c.Start);
        View.SetTopRow(TViewRow(c.StartTop - 1));
        ASSERT_EQ(View.TopLine(), c.StartTop);
        for (const auto& [key, modifiers] : c.Keys)
            QTest::keyClick(&View, static_cast<Qt::Key>(key), modifiers);
        EXPECT_EQ(View.Caret().Line, c.Caret.Line);
        EXPECT_EQ(View.Caret().Byte, c.Caret.Byte);
        if (c.Selected) {
            EXPECT_EQ(View.SelText(), *c.Selected);
            EXPECT_EQ(View.SelAvail(), !c.Selected->isEmpty());
        }
        if (View.SelAvail() || c.Mode != TSelectionMode::smNormal) {
            EXPECT_EQ(View.ActiveSelectionMode(), c.Mode);
        }
        if (c.Top) {
            EXPECT_EQ(View.TopLine(), c.Top);
        }
        const int caretRow = static_cast<int>(View.Caret().Line) - (View.TopLine() - 1);
        if (std::string(c.Name).rfind("Scroll", 0) != 0) {
            EXPECT_GE(caretRow, 0);
            EXPECT_LT(caretRow, Rows);
        }
    }
}

// Pressing Insert twice goes through both states. Caret and text are compared after the second
// press, so neither press may have typed or moved anything.
TEST_F(EditorView, InsertTogglesOverwriteModeOnly) {
    View.SetCaret({3, 2});
    EXPECT_FALSE(View.OverwriteMode());
    QTest::keyClick(&View, Qt::Key_Insert);
    EXPECT_TRUE(View.OverwriteMode());
    QTest::keyClick(&View, Qt::Key_Insert);
    EXPECT_FALSE(View.OverwriteMode());
    EXPECT_EQ(View.Caret(), (TTextPoint{3, 2}));
    EXPECT_EQ(View.Lines().Line(3), LineText(3));
}

TEST_F(EditorView, EditingKeysLeaveTextCaretSelectionAndClipboardAlone) {
    const std::vector<std::string> before = AllLines();
    int editing = 0;
    for (const TKeyStroke& stroke : EditorKeyStrokes()) {
        if (!IsEditingCommand(stroke.Command))
            continue;
        ++editing;
        SCOPED_TRACE(std::string(EditorCommandName(stroke.Command)));
        QApplication::clipboard()->setText("clipboard before");
        View.SetSelection({0, 2}, {1, 3}, TSelectionMode::smNormal);
        QTest::keyClick(&View, static_cast<Qt::Key>(stroke.Key), stroke.Modifiers);
        // Typed text goes nowhere either.
        QTest::keyClicks(&View, "zz");
        EXPECT_EQ(AllLines(), before);
        EXPECT_EQ(View.Caret(), (TTextPoint{1, 3}));
        EXPECT_EQ(View.SelText(), "pha beta(gamma)\n\tde");
        EXPECT_EQ(QApplication::clipboard()->text(), "clipboard before");
    }
    EXPECT_EQ(editing, 20); // Ctrl+M is the window's Toggle Mark, Ctrl+T its Go to Time
}

TEST_F(EditorView, CopyPutsTheSelectionOfEachModeOnTheClipboard) {
    View.SetText("ab\tcd\nshort\n\nlonger line here\n");
    struct TCase {
        TTextPoint From, To;
        TSelectionMode Mode;
        Qt::Key Key;
        const char* Expected;
    };
    const TCase cases[] = {
        {{0, 1}, {3, 6}, TSelectionMode::smNormal, Qt::Key_C, "b\tcd\nshort\n\nlonger"},
        {{1, 2}, {2, 0}, TSelectionMode::smLine, Qt::Key_Insert, "short\n\n"},
        // columns 1..9: the tab starts at column 2 and ends at 8, so it is in; "c" at 8 is in
        {{0, 1}, {3, 9}, TSelectionMode::smColumn, Qt::Key_C, "b\tc\nhort\n\nonger li"},
    };
    for (const TCase& c : cases) {
        // Emptied first, so a copy that does nothing can't pass on what the clipboard held before.
        QApplication::clipboard()->clear();
        View.SetSelection(c.From, c.To, c.Mode);
        QTest::keyClick(&View, c.Key, Ctrl);
        EXPECT_EQ(QApplication::clipboard()->text(), c.Expected);
    }
    // Nothing selected: the clipboard keeps what it had.
    QApplication::clipboard()->setText("kept");
    // Placing the caret drops the selection left by the last case.
    View.SetCaret({1, 1});
    QTest::keyClick(&View, Qt::Key_C, Ctrl);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(EditorView, ColumnSelectionByKeysCopiesTheRectangle) {
    View.SetText("0123456789\nab\n\tTabbed\nABCDEFGHIJ\n");
    // The caret's column is 1, and it must still be 1 after three Downs, though on the third line
    // column 1 falls inside the tab.
    View.SetCaret({0, 1});
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&View, Qt::Key_Down, Alt | Shift);
    // Eight Rights move the caret from column 1 to 9, which is the exclusive end of the block, so
    // column 8 is the last one in.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&View, Qt::Key_Right, Alt | Shift);
    QTest::keyClick(&View, Qt::Key_C, Ctrl);
    // Columns 1..8 of each line; the short line gives what it has; the tab (columns 0-7)
    // starts before the block, so only "T" (column 8) is in.
    EXPECT_EQ(QApplication::clipboard()->text(), "12345678\nb\nT\nBCDEFGHI");
}

TEST_F(EditorView, MarkersAreSetGoneToAndToggled) {
    View.SetCaret({3, 8});
    QTest::keyClick(&View, Qt::Key_3, Ctrl | Shift);
    View.SetCaret({40, 2});
    QTest::keyClick(&View, Qt::Key_0, Ctrl | Shift);
    // The jumps below depend on these two markers, so the test stops here if either is not where
    // the caret was.
    ASSERT_EQ(View.Marker(3), (TTextPoint{3, 8}));
    ASSERT_EQ(View.Marker(0), (TTextPoint{40, 2}));
    EXPECT_EQ(View.Marker(5), std::nullopt);

    View.SetCaret({0, 0});
    QTest::keyClick(&View, Qt::Key_0, Ctrl);
    EXPECT_EQ(View.Caret(), (TTextPoint{40, 2}));
    EXPECT_LE(View.TopLine(), 41);
    EXPECT_GT(View.TopLine() + Rows, 41);
    QTest::keyClick(&View, Qt::Key_3, Ctrl);
    EXPECT_EQ(View.Caret(), (TTextPoint{3, 8}));
    QTest::keyClick(&View, Qt::Key_5, Ctrl); // not set: the caret stays
    EXPECT_EQ(View.Caret(), (TTextPoint{3, 8}));

    // Setting a marker again on its line takes it away; elsewhere it moves.
    View.SetCaret({3, 1});
    // The marker is at byte 8 and the caret at byte 1 of the same line: the line decides, not the
    // exact place.
    QTest::keyClick(&View, Qt::Key_3, Ctrl | Shift);
    EXPECT_EQ(View.Marker(3), std::nullopt);
    View.SetCaret({5, 1});
    QTest::keyClick(&View, Qt::Key_0, Ctrl | Shift);
    EXPECT_EQ(View.Marker(0), (TTextPoint{5, 1}));

    // Markers past the end of a shorter new text go.
    View.SetText("one\ntwo\n");
    EXPECT_EQ(View.Marker(0), std::nullopt);
}

TEST_F(EditorView, BracketsBesideTheCaretAndTheirMatchesAreHighlighted) {
    View.SetText("(ab[c]de)\n{\n}\n");
    View.SetCaret({0, 4}); // between "[" and "c"
    EXPECT_EQ(View.HighlightedBrackets(), (std::vector<TTextPoint>{{0, 3}, {0, 5}}));
    View.SetCaret({0, 6}); // between "]" and "d"
    EXPECT_EQ(View.HighlightedBrackets(), (std::vector<TTextPoint>{{0, 5}, {0, 3}}));
    View.SetCaret({0, 0}); // before "(": matched at the end of the line
    EXPECT_EQ(View.HighlightedBrackets(), (std::vector<TTextPoint>{{0, 0}, {0, 8}}));
    View.SetCaret({1, 1}); // after "{", matched on the next line
    EXPECT_EQ(View.HighlightedBrackets(), (std::vector<TTextPoint>{{1, 0}, {2, 0}}));
    View.SetCaret({0, 2});
    EXPECT_TRUE(View.HighlightedBrackets().empty());

    // Ctrl+Shift+B goes back and forth between the two.
    View.SetCaret({1, 0});
    // The caret keeps its side of the bracket: from before "{" it goes to before "}", so a second
    // press finds its way back. The key table has the other side, where from after ")" it goes to
    // after "(".
    QTest::keyClick(&View, Qt::Key_B, Ctrl | Shift);
    EXPECT_EQ(View.Caret(), (TTextPoint{2, 0}));
    QTest::keyClick(&View, Qt::Key_B, Ctrl | Shift);
    EXPECT_EQ(View.Caret(), (TTextPoint{1, 0}));

    // The bold brackets are drawn: the painted cell differs from the same cell without them.
    View.SetCaret({0, 4});
    const QImage highlighted = View.viewport()->grab().toImage();
    View.SetCaret({0, 2});
    const QImage plain = View.viewport()->grab().toImage();
    const int cell = View.CharWidth();
    // The cell of "[" in the first row, column 3. With the caret at byte 4 it is one of the
    // highlighted pair, and at byte 2 it is not.
    const QRect bracketCell(View.TextLeft() + 3 * cell, 0, cell, View.LineHeight());
    EXPECT_NE(highlighted.copy(bracketCell), plain.copy(bracketCell));
}

TEST_F(EditorView, AltMMarksEveryWholeWordAndAgainUnmarks) {
    // The marking colour as it is painted; the pixels are compared with it exactly.
    const QColor markup(0xFF, 0xE8, 0x80);
    View.SetText("line one\nline two lines\n pipeline line\n");
    View.SetCaret({1, 2});
    // Shows that this colour appears nowhere before the marking, so the pixels found later can be
    // put down to it.
    EXPECT_EQ(CountPixels(markup), 0);
    QTest::keyClick(&View, Qt::Key_M, Alt);
    EXPECT_EQ(View.MarkupWord(), "line");
    // Marked: the whole words only, "lines" and "pipeline" not.
    const int cell = View.CharWidth();
    const int height = View.LineHeight();
    // Where "line" stands as a whole word: at column 0 of the first two lines and at column 10 of
    // the third, after a blank, the eight letters of "pipeline" and another blank.
    const QRect words[] = {{View.TextLeft(), 0, 4 * cell, height},
                           {View.TextLeft(), height, 4 * cell, height},
                           {View.TextLeft() + 10 * cell, 2 * height, 4 * cell, height}};
    const QImage image = View.viewport()->grab().toImage();
    int inWords[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() != markup.rgb())
                continue;
            int hit = -1;
            for (int w = 0; w < 3; ++w)
                if (words[w].contains(x, y))
                    hit = w;
            // A marked pixel outside the three rectangles means some other text was marked, such
            // as "lines" or the end of "pipeline".
            ASSERT_GE(hit, 0) << x << "," << y;
            ++inWords[hit];
        }
    // The letters cover part of the fill, so a third of the area is enough: for cells of 8 by 16
    // pixels, more than 170 of 512.
    for (int w = 0; w < 3; ++w)
        EXPECT_GT(inWords[w], 4 * cell * height / 3) << w;
    QTest::keyClick(&View, Qt::Key_M, Alt);
    EXPECT_EQ(View.MarkupWord(), "");
    EXPECT_EQ(CountPixels(markup), 0);
    // On no word at all, nothing is marked.
    View.SetCaret({2, 0});
    QTest::keyClick(&View, Qt::Key_M, Alt);
    EXPECT_EQ(View.MarkupWord(), "");
}

TEST_F(EditorView, MouseClickDragDoubleClickAltDragAndWheel) {
    QWidget* surface = View.viewport();
    // A click puts the caret at the nearest character boundary.
    QTest::mouseClick(surface, Qt::LeftButton, None, CellEdge(3, 4));
    EXPECT_EQ(View.Caret(), (TTextPoint{3, 4}));
    EXPECT_FALSE(View.SelAvail());
    QTest::mouseClick(surface, Qt::LeftButton, None, CellEdge(1, 9)); // after the tab
    EXPECT_EQ(View.Caret(), (TTextPoint{1, 2}));

    // A drag selects from where the button went down.
    QTest::mousePress(surface, Qt::LeftButton, None, CellEdge(0, 6));
    QTest::mouseMove(surface, CellEdge(3, 3));
    QTest::mouseRelease(surface, Qt::LeftButton, None, CellEdge(3, 3));
    EXPECT_EQ(View.SelText(), "beta(gamma)\n\tdelta\nx\neps");

    // Shift+click extends it.
    QTest::mouseClick(surface, Qt::LeftButton, Shift, CellEdge(3, 7));
    EXPECT_EQ(View.SelText(), "beta(gamma)\n\tdelta\nx\nepsilon");

    // A double click selects the word under the pointer.
    QTest::mouseDClick(surface, Qt::LeftButton, None, CellCenter(3, 9));
    EXPECT_EQ(View.SelText(), "zeta");
    // A third click there at once selects the line, and a drag goes on by lines.
    QTest::mousePress(surface, Qt::LeftButton, None, CellCenter(3, 9));
    EXPECT_EQ(View.ActiveSelectionMode(), TSelectionMode::smLine);
    EXPECT_EQ(View.SelText(), "epsilon zeta eta\n");
    QTest::mouseMove(surface, CellCenter(4, 2));
    QTest::mouseRelease(surface, Qt::LeftButton, None, CellCenter(4, 2));
    EXPECT_EQ(View.SelText(), "epsilon zeta eta\nline 4\n");
    // Once the double-click time has passed, or elsewhere, a click is a click.
    for (const bool late : {true, false}) {
        QTest::mouseDClick(surface, Qt::LeftButton, None, CellCenter(3, 9));
        if (late)
            QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(surface, Qt::LeftButton, None, CellEdge(late ? 3 : 0, 2));
        EXPECT_FALSE(View.SelAvail()) << late;
    }

    // Alt+drag selects a column block, also past the end of short lines.
    QTest::mousePress(surface, Qt::LeftButton, Alt, CellEdge(2, 0));
    QTest::mouseMove(surface, CellEdge(4, 3));
    QTest::mouseRelease(surface, Qt::LeftButton, Alt, CellEdge(4, 3));
    EXPECT_EQ(View.ActiveSelectionMode(), TSelectionMode::smColumn);
    EXPECT_EQ(View.SelText(), "x\neps\nlin");
    QTest::keyClick(&View, Qt::Key_C, Ctrl);
    EXPECT_EQ(QApplication::clipboard()->text(), "x\neps\nlin");

    // The wheel scrolls by lines.
    View.SetTopRow(TViewRow(0));
    QWheelEvent wheel(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &wheel);
    EXPECT_EQ(View.TopLine(), 1 + QApplication::wheelScrollLines());
}

TEST_F(EditorView, LineListTakesTheLoadersLinesAndTopLineIsClamped) {
    TLineList& list = View.Lines();
    list.Clear();
    EXPECT_EQ(View.LineCount(), 0);
    EXPECT_EQ(View.ScreenLineToTextLine(0), -1);
    std::vector<std::string> lines;
    for (int i = 1; i <= 100; ++i)
        lines.push_back("row " + std::to_string(i));
    list.AppendLines(std::move(lines));
    EXPECT_EQ(list.Count(), 100u);
    View.SetTopRow(TViewRow(40 - 1));
    EXPECT_EQ(View.TopLine(), 40);
    EXPECT_EQ(View.ScreenLineToTextLine(0), 40);
    EXPECT_EQ(View.ScreenLineToTextLine(5), 45);
    EXPECT_EQ(View.ScreenLineToTextLine(-1), -1);
    View.SetTopRow(TViewRow(1000 - 1)); // as far as the text allows: its last line at the bottom
    EXPECT_EQ(View.TopLine(), 100 - Rows + 1);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 1), 100);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows + 1), -1);
    View.SetTopRow(TViewRow(-1));
    EXPECT_EQ(View.TopLine(), 1);

    // Appending keeps the caret and the place; the appended lines follow.
    View.SetCaret({50, 2});
    list.AppendLines({"row 101"});
    EXPECT_EQ(View.Caret(), (TTextPoint{50, 2}));
    EXPECT_EQ(View.Lines().Line(100), "row 101");
    // A shorter text pulls the caret in.
    View.SetText("a\r\nbb");
    EXPECT_EQ(View.LineCount(), 2);
    EXPECT_EQ(View.Caret(), (TTextPoint{1, 2}));
    // ... and moves on from where it is now, not from the column it had before.
    View.SetText("0123456789\n0123456789\n");
    View.SetCaret({1, 5});
    View.SetText("0123456789\nbb");
    EXPECT_EQ(View.Caret(), (TTextPoint{1, 2}));
    QTest::keyClick(&View, Qt::Key_Up);
    EXPECT_EQ(View.Caret(), (TTextPoint{0, 2}));
}

TEST_F(EditorView, ReplacedBufferTellsItsHandlersAndTheViewShowsTheNewOne) {
    TLineSource* seenOld = nullptr;
    int owner = 0;
    // Registered on the buffer about to be replaced, so it has to be done before ReplaceBuffer.
    // The handler keeps just the address it is given, to compare later.
    View.Lines().AddBufferReplacedHandler(&owner, [&](TLineSource& old) { seenOld = &old; });
    auto fresh = std::make_unique<TEditorLines>();
    fresh->SetText("new\ntext\n");
    // Taken before the swap, because afterwards View.Lines() is the new buffer.
    TEditorLines* oldBuffer = &View.Lines();
    // Ownership goes both ways: the view takes the new buffer and hands the old one to the caller.
    // Holding it in a local keeps it alive for the changes made to it below.
    std::unique_ptr<TEditorLines> old = View.ReplaceBuffer(std::move(fresh));
    EXPECT_EQ(old.get(), oldBuffer);
    // The handler gets the base class, so the address is converted to the same type before
    // comparing.
    EXPECT_EQ(seenOld, static_cast<TLineSource*>(oldBuffer));
    EXPECT_EQ(View.LineCount(), 2);
    // The view follows changes of the new buffer, not of the old one.
    old->SetText("1\n2\n3\n4\n");
    EXPECT_EQ(View.LineCount(), 2);
    View.Lines().AppendLines({"more"});
    // Row 2 shows a third line, so the line appended to the new buffer has reached the view.
    EXPECT_EQ(View.ScreenLineToTextLine(2), 3);
}

TEST_F(EditorView, ControlAndInvalidBytesShowAsMarkedCellsOnTheGrid) {
    // A NUL, an escape and an invalid byte before "Z": "Z" stays in column 4.
    View.SetText(std::string("a\0\x1B\xFFZ\n", 6) + "abcdZ\n");
    // The first line was built with an explicit length of 6, its break included, because a string
    // literal taken without one would end at the NUL.
    const QImage image = View.viewport()->grab().toImage();
    const QColor control(0xD8, 0xD8, 0xD8);
    const int cell = View.CharWidth();
    const int height = View.LineHeight();
    // Cuts one character cell out of the picture, so cells of different rows and columns can be
    // compared pixel by pixel.
    auto cellImage = [&](int row, int column) {
        return image.copy(View.TextLeft() + column * cell, row * height, cell, height);
    };
    // Looks at the top left pixel of each of the five cells, where the background fill of a marked
    // cell shows.
    int marked = 0;
    for (int column = 0; column < 5; ++column)
        marked += cellImage(0, column).pixelColor(0, 0).rgb() == control.rgb();
    EXPECT_EQ(marked, 2);                        // the NUL and the escape
    EXPECT_EQ(cellImage(0, 4), cellImage(1, 4)); // "Z" on the grid
    EXPECT_NE(cellImage(0, 3), cellImage(1, 3)); // the invalid byte shows something
    EXPECT_EQ(View.Lines().LineColumns(0), 5);
}

TEST_F(EditorView, SixteenMebibyteLineIsReachedAndShownAnywhere) {
    constexpr std::size_t size = 16u << 20;
    std::string line;
    line.reserve(size + 8);
    // Adds 16 characters at a time, and 16 MiB is a multiple of 16, so the line ends up exactly
    // size bytes long.
    while (line.size() < size)
        line += "0123456789abcdef";
    View.SetText(line + "\nshort\n");
    EXPECT_EQ(View.Lines().LineColumns(0), static_cast<std::int64_t>(size));

    QTest::keyClick(&View, Qt::Key_End);
    EXPECT_EQ(View.Caret(), (TTextPoint{0, size}));
    EXPECT_EQ(View.CaretColumn(), static_cast<std::int64_t>(size));
    // The caret stands in column size, after the last character, and the window must have scrolled
    // far enough to the right to reach it.
    EXPECT_GT(View.LeftColumn(), static_cast<std::int64_t>(size) - View.CharsInWindow() - 1);
    // The extra 1 is the column after the last character, where the caret can stand; at the
    // maximum that column is the last one in the window.
    EXPECT_EQ(View.horizontalScrollBar()->maximum(),
              static_cast<int>(size) + 1 - View.CharsInWindow());

    // Deep inside the line a click finds the right byte.
    View.SetLeftColumn(9'000'001);
    // Five cells from the left edge is column 9,000,006. The line has no tabs and one byte per
    // character, so the byte is the same number.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, None, CellEdge(0, 9'000'001 + 5));
    EXPECT_EQ(View.Caret(), (TTextPoint{0, 9'000'006}));

    // What is painted there is the text of that place: a short line holding the same
    // characters looks the same at the left edge.
    const std::int64_t deep = 9'000'000 + 16 * 100'000;
    View.SetText(line.substr(static_cast<std::size_t>(deep), 64) + "\n" + line + "\n");
    View.SetLeftColumn(deep);
    const QImage far = View.viewport()->grab().toImage();
    View.SetLeftColumn(0);
    const QImage near = View.viewport()->grab().toImage();
    const int height = View.LineHeight();
    // Compares 40 columns, fewer than the 64 in the short line. The caret, pulled back to the end
    // of that line when the text was set, stays outside them.
    const int width = 40 * View.CharWidth();
    EXPECT_EQ(far.copy(View.TextLeft(), height, width, height),
              near.copy(View.TextLeft(), 0, width, height));

    QTest::keyClick(&View, Qt::Key_Home);
    EXPECT_EQ(View.LeftColumn(), 0);
}

TEST_F(EditorView, GlyphsStayOnTheGridFarAlongARow) {
    // The same letter at column 70 (after blanks and after tabs) and at column 0 must look the
    // same: a font whose own advance is not a whole number of pixels must not drift.
    View.SetText(std::string(70, ' ') + "Qj\n" + std::string(8, '\t') + "      Qj\nQj\n");
    const QImage image = View.viewport()->grab().toImage();
    const int cell = View.CharWidth();
    const int height = View.LineHeight();
    // The reference: "Qj" at the very start of the third row, where no drift can have built up.
    const QImage atStart = image.copy(View.TextLeft(), 2 * height, 2 * cell, height);
    EXPECT_EQ(image.copy(View.TextLeft() + 70 * cell, 0, 2 * cell, height), atStart);
    // Eight tabs reach column 64 and six blanks column 70, so the letters stand where the 70
    // blanks of the first row put them.
    EXPECT_EQ(image.copy(View.TextLeft() + 70 * cell, height, 2 * cell, height), atStart);
}

// The caret is drawn only while the view has the focus, and then it blinks at the desktop's
// cursor flash time; with a flash time of 0 it stays on.
TEST_F(EditorView, CaretOnlyWithFocusAndBlinking) {
    View.SetText("\n\n\n"); // empty lines: only the caret puts ink in its cell
    View.SetCaret({1, 0});
    // Row 1, column 0: the cell where the caret was just placed.
    const QRect caretCell(View.TextLeft(), View.LineHeight(), View.CharWidth(), View.LineHeight());
    // Counts pixels in the font colour inside the caret's cell. Each call paints the viewport
    // again, so it tells whether the caret is on at that moment.
    auto caretInk = [&] {
        const QImage image = View.viewport()->grab().toImage();
        int ink = 0;
        for (int y = caretCell.top(); y <= caretCell.bottom(); ++y)
            for (int x = caretCell.left(); x <= caretCell.right(); ++x)
                ink += image.pixelColor(x, y) == View.FontColor();
        return ink;
    };
    // The flash time belongs to the whole application, so it is kept here and put back at the end.
    const int flashTime = QApplication::cursorFlashTime();

    // A second window that takes the focus away from the view.
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(View.hasFocus());
    EXPECT_EQ(caretInk(), 0) << "a caret without the focus";

    // Changed before the view gets the focus, so the caret starts out under the new time.
    QApplication::setCursorFlashTime(200);
    View.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&View));
    View.setFocus();
    ASSERT_TRUE(View.hasFocus());
    EXPECT_GT(caretInk(), 0) << "no caret with the focus";
    bool sawOff = false, sawOnAgain = false;
    // Samples at steps of at least 10 ms for about a second, some five cycles of 200 ms, and stops
    // early once the caret has gone off and come back.
    for (int i = 0; i < 100 && !sawOnAgain; ++i) {
        QTest::qWait(10);
        const bool on = caretInk() > 0;
        sawOff = sawOff || !on;
        // Counts "on" only after an "off" has been seen, so a caret that simply stays on doesn't
        // pass.
        sawOnAgain = sawOff && on;
    }
    EXPECT_TRUE(sawOff && sawOnAgain) << "the caret does not blink";

    // A steady caret when the desktop says not to blink.
    QApplication::setCursorFlashTime(0);
    // Losing the focus and getting it back makes the caret start again under a flash time of 0.
    View.clearFocus();
    View.setFocus();
    // At least 300 ms, longer than the 200 ms cycle used before, so a caret still blinking at that
    // pace would be caught while off.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(10);
        ASSERT_GT(caretInk(), 0) << "the caret went off after " << i * 10 << " ms";
    }
    QApplication::setCursorFlashTime(flashTime);
}

// A view of millions of lines that grows moves its scroll bar's range while the slider keeps
// its pixels: the bar is painted again only when its look changes.
TEST(SteadyScrollBar, PaintedAgainOnlyWhenItsLookChanges) {
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            Count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    TSteadyScrollBar bar(Qt::Vertical);
    bar.resize(16, 600);
    bar.setRange(0, 1 << 30);
    bar.setPageStep(50);
    bar.setValue(bar.maximum());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::qWait(50);
    bar.installEventFilter(&paints);
    // Range and value moved on together, as a followed file's view moves them: at the end
    // still, with the slider where it was.
    for (int change = 1; change <= 20; ++change) {
        bar.setRange(0, (1 << 30) - 1000 * change);
        bar.setValue(bar.maximum());
        QTest::qWait(5);
    }
    EXPECT_EQ(paints.Count, 0);
    bar.setValue(bar.maximum() / 2);
    EXPECT_TRUE(QTest::qWaitFor([&paints] { return paints.Count > 0; }, 2000))
        << "a slider moved is painted";
    paints.Count = 0;
    bar.setRange(0, 100); // a short range: a slider of another size
    EXPECT_TRUE(QTest::qWaitFor([&paints] { return paints.Count > 0; }, 2000));
}
