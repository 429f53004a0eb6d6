// The editor view's line styles and hidden escape sequences, read back from its painted pixels,
// its caret, its columns and its copy.
#include "text/UEscapeSequences.h"
#include "ui/editor/UEditorView.h"
#include "ui/editor/UStyledCells.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr TRgb RuleText = Rgb(0xC0, 0x10, 0x20);
constexpr TRgb RuleBack = Rgb(0x20, 0x60, 0xE0);

class EditorStyles : public ::testing::Test {
protected:
    void SetUp() override {
        View.resize(640, 300);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
        View.clearFocus(); // no caret over the pixels looked at
    }

    // Pixels of a colour on one screen row, within the text's columns [from, to).
    int PixelsOnRow(const QImage& image, int row, TRgb colour, int fromColumn = 0,
                    int toColumn = 1000) const {
        int count = 0;
        const int x0 = std::max(0, View.TextLeft() + fromColumn * View.CharWidth());
        const int x1 = std::min(image.width(), View.TextLeft() + toColumn * View.CharWidth());
        for (int y = row * View.LineHeight(); y < (row + 1) * View.LineHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                count += (image.pixel(x, y) & 0xFFFFFF) == colour;
        return count;
    }
    QImage Shown() { return View.viewport()->grab().toImage(); }

    TEditorView View;
};

// A styler that colours every "error" it finds, as a highlight rule does.
TLineStyler WordStyler(std::string word, TTextStyle style, bool wholeLine) {
    return [=](std::string_view text, TLineStyle& out) {
        for (std::size_t at = text.find(word); at != std::string_view::npos;
             at = text.find(word, at + word.size())) {
            if (wholeLine) {
                out.Add(0, text.size(), style);
                out.RowBack = style.Back;
                return;
            }
            out.Add(at, at + word.size(), style);
        }
    };
}

} // namespace

TEST_F(EditorStyles, AStyledMatchIsPaintedInItsColoursOnItsLineOnly) {
    View.SetText("plain line\nan error here\nplain again\nerror");
    TTextStyle style;
    style.Fore = RuleText;
    View.SetLineStyler(WordStyler("error", style, false));
    QImage image = Shown();
    EXPECT_GT(PixelsOnRow(image, 1, RuleText, 3, 8), 5); // the glyphs of "error"
    EXPECT_EQ(PixelsOnRow(image, 1, RuleText, 0, 3), 0); // "an " stays plain
    EXPECT_EQ(PixelsOnRow(image, 1, RuleText, 8, 100), 0);
    EXPECT_EQ(PixelsOnRow(image, 0, RuleText), 0);
    EXPECT_EQ(PixelsOnRow(image, 2, RuleText), 0);
    EXPECT_GT(PixelsOnRow(image, 3, RuleText, 0, 5), 5);

    // A whole-line background covers the row to the view's edge; the text stays readable.
    style.Back = RuleBack;
    View.SetLineStyler(WordStyler("error", style, true));
    image = Shown();
    const int rowWidth = image.width() - View.TextLeft();
    EXPECT_GT(PixelsOnRow(image, 1, RuleBack), rowWidth * View.LineHeight() / 2);
    EXPECT_GT(PixelsOnRow(image, 1, RuleText, 0, 2), 5); // "an" in the rule's colour too
    EXPECT_EQ(PixelsOnRow(image, 0, RuleBack), 0);
    EXPECT_EQ(PixelsOnRow(image, 2, RuleBack), 0);

    // The selection paints over a style in the selection's colours.
    View.SetSelection({1, 0}, {1, 13}, TSelectionMode::smNormal);
    image = Shown();
    EXPECT_EQ(PixelsOnRow(image, 1, RuleText, 0, 13), 0);

    View.SetLineStyler({});
    image = Shown();
    EXPECT_EQ(PixelsOnRow(image, 3, RuleText), 0);
}

TEST_F(EditorStyles, HiddenEscapeSequencesTakeNoColumnsAndTheirColoursShow) {
    const std::string coloured = "\x1b[31mred\x1b[0m plain\x1b[K";
    View.SetText(coloured + "\nnext");
    View.SetLineStyler([](std::string_view text, TLineStyle& style) { StyleEscapes(text, style); });
    constexpr TRgb Red = Rgb(205, 0, 0);
    const QColor control = [&] {
        // ESC shown: a marked control cell at column 0, the bytes after it as text.
        const QImage image = Shown();
        return image.pixelColor(View.TextLeft() + View.CharWidth() / 2, 1);
    }();
    EXPECT_EQ(View.Source().LineColumns(0), static_cast<std::int64_t>(coloured.size()));
    EXPECT_NE(control.rgb() & 0xFFFFFF, View.palette().color(QPalette::Base).rgb() & 0xFFFFFF);

    View.SetEscapesHidden(true);
    EXPECT_EQ(View.Source().LineColumns(0), 9); // "red plain"
    QImage image = Shown();
    EXPECT_GT(PixelsOnRow(image, 0, Red, 0, 3), 5);
    EXPECT_EQ(PixelsOnRow(image, 0, Red, 3, 100), 0);
    EXPECT_NE(image.pixelColor(View.TextLeft() + View.CharWidth() / 2, 1).rgb(), control.rgb());

    // The caret steps over the hidden bytes: one key a character shown.
    View.setFocus();
    View.SetCaret({0, 0});
    QTest::keyClick(&View, Qt::Key_Right);
    EXPECT_EQ(View.Caret().Byte, 6u); // after "ESC[31mr"
    EXPECT_EQ(View.CaretColumn(), 1);
    QTest::keyClick(&View, Qt::Key_End);
    EXPECT_EQ(View.CaretColumn(), 9);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(&View, Qt::Key_Left);
    EXPECT_EQ(View.CaretColumn(), 3);
    EXPECT_EQ(View.Caret().Byte, 12u); // at " plain", after "ESC[0m"

    // A copy gives the text shown; a column block too.
    View.SelectAll();
    QTest::keyClick(&View, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "red plain\nnext");
    View.SetCaret({0, 0});
    QTest::keyClick(&View, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(&View, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(&View, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(View.SelText(), "re\nne");

    // A click lands on the character under it.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {},
                      QPoint(View.TextLeft() + 4 * View.CharWidth() + 1, View.LineHeight() / 2));
    EXPECT_EQ(View.CaretColumn(), 4);
    EXPECT_EQ(View.Source().Line(0).substr(View.Caret().Byte, 5), "plain");

    // Shown again: the raw bytes, the caret on the same byte.
    View.SetEscapesHidden(false);
    EXPECT_EQ(View.Source().LineColumns(0), static_cast<std::int64_t>(coloured.size()));
    View.SelectAll();
    EXPECT_EQ(View.SelText().toStdString(), coloured + "\nnext");
}

TEST_F(EditorStyles, DimTextIsDrawnHalfwayToTheBackgroundAndBoldHeavier) {
    View.SetText("xxxxxxxx\nxxxxxxxx\nxxxxxxxx");
    View.SetLineStyler([](std::string_view, TLineStyle& style) {
        TTextStyle dim;
        dim.Fore = Rgb(0, 0, 0);
        dim.Back = Rgb(200, 200, 200);
        dim.Dim = true;
        style.Add(0, 4, dim);
        TTextStyle bold;
        bold.Fore = Rgb(0, 0, 0);
        bold.Bold = true;
        style.Add(4, 8, bold);
    });
    const QImage image = Shown();
    EXPECT_GT(PixelsOnRow(image, 0, Rgb(100, 100, 100), 0, 4), 5);
    EXPECT_EQ(PixelsOnRow(image, 0, Rgb(0, 0, 0), 0, 4), 0);
    View.SetLineStyler([](std::string_view, TLineStyle& style) {
        TTextStyle plain;
        plain.Fore = Rgb(0, 0, 0);
        style.Add(4, 8, plain);
    });
    const QImage regular = Shown();
    EXPECT_GT(PixelsOnRow(image, 0, Rgb(0, 0, 0), 4, 8),
              PixelsOnRow(regular, 0, Rgb(0, 0, 0), 4, 8));
}
