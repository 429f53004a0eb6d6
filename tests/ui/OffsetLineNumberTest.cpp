// The offset line-number gutter part on a real editor view: what it paints and how wide it is.
#include "ui/USynGutterOffsetLineNumber.h"

#include "ui/editor/UEditorView.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "text line " + std::to_string(i) + "\n";
    return text;
}

QImage AsRgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

class OffsetGutter : public ::testing::Test {
protected:
    void SetUp() override {
        View.resize(500, 300);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
        Part = View.Gutter().Parts().Create<TSynGutterOffsetLineNumber>();
        Rows = View.LinesInWindow();
    }

    // As the main window loads a window of a file: the offset first, then the text.
    void Load(int offset, int lines) {
        Part->SetOffset(offset);
        View.SetText(NumberedLines(lines));
    }

    int CharWidth() const { return View.CharWidth(); }
    QColor Background() const { return Part->MarkupInfo().Background; }

    // The gutter as it would look with these labels on its rows, the rest background: drawn
    // with the view's own text drawer, so only the labels and their places can differ.
    QImage Expected(const std::vector<QString>& labels, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Background());
        QPainter painter(&image);
        TheTextDrawer& drawer = View.TextDrawer();
        drawer.BeginDrawing(painter);
        drawer.SetBackColor(Background());
        drawer.SetForeColor(View.FontColor());
        drawer.SetFrameColor(QColor());
        drawer.SetStyle(0);
        const int lineHeight = View.LineHeight();
        for (std::size_t row = 0; row < labels.size(); ++row) {
            const QRect rect(0, static_cast<int>(row) * lineHeight, width, lineHeight);
            drawer.ExtTextOut(rect.left(), rect.top(),
                              TheTextDrawer::ETO_OPAQUE | TheTextDrawer::ETO_CLIPPED, rect,
                              labels[row]);
        }
        drawer.EndDrawing();
        return image;
    }

    QImage Painted() {
        auto* area = View.findChild<QWidget*>("gutter");
        return AsRgb(area->grab().toImage());
    }

    // Compares the painted gutter with the labels, row by row, to name the row that differs.
    void ExpectPainted(const std::vector<QString>& labels) {
        const QImage painted = Painted();
        const QImage expected = Expected(labels, painted.width(), painted.height());
        const int lineHeight = View.LineHeight();
        for (int top = 0, row = 0; top < painted.height(); top += lineHeight, ++row) {
            const QRect band(0, top, painted.width(), std::min(lineHeight, painted.height() - top));
            EXPECT_EQ(painted.copy(band), expected.copy(band))
                << "row " << row << " should show \""
                << (row < static_cast<int>(labels.size()) ? labels[row].toStdString() : "") << "\"";
        }
    }

    // Labels of the view lines first..last (1-based) as numbers right-aligned in `digits`.
    static std::vector<QString> Numbers(int first, int last, int offset, int digits) {
        std::vector<QString> labels;
        for (int line = first; line <= last; ++line)
            labels.push_back(QString::number(line + offset).rightJustified(digits, ' '));
        return labels;
    }

    TEditorView View;
    TSynGutterOffsetLineNumber* Part = nullptr;
    int Rows = 0;
};

} // namespace

TEST_F(OffsetGutter, StartsWithItsDefaults) {
    EXPECT_EQ(Part->DigitCount(), 2);
    EXPECT_EQ(Part->AutoSizeDigits(), 2);
    EXPECT_EQ(Part->ShowOnlyLineNumbersMultiplesOf(), 1);
    EXPECT_FALSE(Part->ZeroStart());
    EXPECT_FALSE(Part->LeadingZeros());
    EXPECT_EQ(Part->Offset(), 0);
    EXPECT_TRUE(Part->AutoSize());
    EXPECT_TRUE(Part->Visible());
    EXPECT_EQ(Part->MarkupInfo().Background, QApplication::palette().color(QPalette::Button));
    EXPECT_FALSE(Part->MarkupInfo().Foreground.isValid());
    EXPECT_FALSE(Part->MarkupInfo().FrameColor.isValid());
    EXPECT_EQ(View.Gutter().Parts().Count(), 1u);
    EXPECT_EQ(&View.Gutter().Parts().Part(0), Part);
    // Its mouse actions are its own kind of collection, and empty.
    EXPECT_NE(dynamic_cast<TSynEditMouseActionsLineNum*>(&Part->MouseActions()), nullptr);
    EXPECT_EQ(Part->MouseActions().Count(), 0u);
    EXPECT_EQ(Part->MouseActions().Owner(), Part);
}

TEST_F(OffsetGutter, LabelsAndWidthsOfTheWindowsOfAFile) {
    struct TCase {
        const char* Name;
        int Offset;
        int Lines;
        int Digits;
        const char* First;
        const char* Last;
    };
    const TCase cases[] = {
        {"Begin To End from line 1, 5 lines", 0, 5, 2, " 1", " 5"},
        {"Begin To End from line 1000, 100 lines", 999, 100, 4, "1000", "1099"},
        {"Begin To End from line 9950 of 10020", 9949, 71, 5, " 9950", "10020"},
        {"End To Begin, 100 lines", -101, 100, 4, "-100", "  -1"},
        {"End To Begin, 99 lines", -100, 99, 4, " -99", "  -1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(c.Offset, c.Lines);
        EXPECT_EQ(Part->AutoSizeDigits(), c.Digits);
        const int width = CharWidth() * c.Digits + 1;
        EXPECT_EQ(Part->Width(), width);
        EXPECT_EQ(View.Gutter().Width(), width);
        EXPECT_EQ(View.findChild<QWidget*>("gutter")->width(), width);
        EXPECT_EQ(Part->FormatLineNumber(1, false), c.First);
        EXPECT_EQ(Part->FormatLineNumber(c.Lines, false), c.Last);

        View.SetTopRow(TViewRow(0));
        const int shown = std::min(c.Lines, Rows + 1); // a partly shown row at the bottom too
        ExpectPainted(Numbers(1, shown, c.Offset, c.Digits));
        View.SetTopRow(
            TViewRow(c.Lines - 1)); // scrolled to the end: the last line on the last full row
        const int top = View.TopLine();
        ExpectPainted(Numbers(top, c.Lines, c.Offset, c.Digits));
        EXPECT_EQ(Numbers(c.Lines, c.Lines, c.Offset, c.Digits).front(), c.Last);
    }
}

TEST_F(OffsetGutter, EmptyViewShowsOnlyBackground) {
    for (int offset : {0, -101}) {
        Load(offset, 0);
        const QImage painted = Painted();
        ASSERT_FALSE(painted.isNull());
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                ASSERT_EQ(painted.pixelColor(x, y), Background()) << x << "," << y;
    }
}

TEST_F(OffsetGutter, ZeroStartCountsFromZero) {
    Part->SetZeroStart(true);
    Load(0, 10);
    ExpectPainted(Numbers(0, 9, 0, 2));
    // 100 lines count 0..99: two positions, where counting from 1 needs three.
    Load(0, 100);
    EXPECT_EQ(Part->AutoSizeDigits(), 2);
    EXPECT_EQ(Part->FormatLineNumber(100, false), "99");
    Part->SetZeroStart(false);
    View.SetText(NumberedLines(100));
    EXPECT_EQ(Part->AutoSizeDigits(), 3);
    EXPECT_EQ(Part->Width(), 3 * CharWidth() + 1);
}

TEST_F(OffsetGutter, OnlyMultiplesByViewLineWithDotsAndDashes) {
    Part->SetShowOnlyLineNumbersMultiplesOf(10);
    // The test is on the line's place in the view, not on its label: offset 100 shifts the
    // labels but not which lines get one.
    Load(100, 25);
    View.SetCaret({6, 0}); // the caret's line, 7, gets its label
    View.resize(500, 28 * View.LineHeight() + 30);
    ASSERT_GE(View.LinesInWindow(), 25);
    std::vector<QString> labels;
    for (int line = 1; line <= 25; ++line) {
        if (line == 1 || line == 7 || line == 25 || line % 10 == 0)
            labels.push_back(QString::number(line + 100));
        else
            labels.push_back(line % 5 == 0 ? "  -" : "  .");
    }
    ExpectPainted(labels);
    EXPECT_EQ(Part->FormatLineNumber(15, true), "  -");
    EXPECT_EQ(Part->FormatLineNumber(16, true), "  .");
    // Below 1 counts as 1: every line labelled, and no division by zero.
    Part->SetShowOnlyLineNumbersMultiplesOf(0);
    EXPECT_EQ(Part->ShowOnlyLineNumbersMultiplesOf(), 1);
    ExpectPainted(Numbers(1, 25, 100, 3));
}

TEST_F(OffsetGutter, PaintsOnlyItsClipRectangleAndStopsAfterTheLastLine) {
    Load(999, 5);
    const int width = Part->Width();
    const int lineHeight = View.LineHeight();
    QImage image(width, 10 * lineHeight, QImage::Format_RGB32);
    const QColor untouched(Qt::magenta);
    image.fill(untouched);
    {
        QPainter painter(&image);
        // Screen lines 3..8 of a view whose text has 5 lines: labels for 4 and 5, then
        // background down to the clip's bottom.
        const QRect clip(0, 3 * lineHeight, width, 6 * lineHeight);
        Part->Paint(painter, clip, 3, 8);
    }
    const QImage expected = Expected({"", "", "", "1003", "1004"}, width, 9 * lineHeight);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < width; ++x) {
            const bool inClip = y >= 3 * lineHeight && y < 9 * lineHeight;
            const QColor want = inClip ? expected.pixelColor(x, y) : untouched;
            ASSERT_EQ(image.pixelColor(x, y), want) << x << "," << y;
        }
}

TEST_F(OffsetGutter, WritingOffsetAloneChangesNeitherWidthNorPaintUntilTheTextChanges) {
    Load(0, 5);
    const int width = Part->Width();
    Part->SetOffset(99999);
    EXPECT_EQ(Part->Width(), width);
    EXPECT_EQ(Part->AutoSizeDigits(), 2);
    // Labels follow from the next repaint on; a longer number is not cut in the label.
    EXPECT_EQ(Part->FormatLineNumber(1, false), "100000");
    View.SetText(NumberedLines(5));
    EXPECT_EQ(Part->AutoSizeDigits(), 6);
    EXPECT_EQ(Part->Width(), 6 * CharWidth() + 1);
    ExpectPainted(Numbers(1, 5, 99999, 6));
}

TEST_F(OffsetGutter, FollowsLinesAppendedByTheLoader) {
    Part->SetOffset(0);
    View.Lines().Clear();
    View.Lines().AppendLines({"a", "b"});
    EXPECT_EQ(Part->AutoSizeDigits(), 2);
    std::vector<std::string> more(120, "line");
    View.Lines().AppendLines(std::move(more));
    EXPECT_EQ(Part->AutoSizeDigits(), 3);
    EXPECT_EQ(View.Gutter().Width(), 3 * CharWidth() + 1);
    // The text area moved right to make room.
    EXPECT_EQ(View.viewport()->geometry().left(),
              View.contentsRect().left() + View.Gutter().Width());
}

TEST_F(OffsetGutter, FontChangeResizes) {
    Load(999, 100);
    QFont bigger = View.TextDrawer().BaseFont();
    bigger.setPixelSize(26);
    View.SetEditorFont(bigger);
    EXPECT_GT(View.CharWidth(), 8);
    EXPECT_EQ(Part->Width(), 4 * View.CharWidth() + 1);
    ExpectPainted(Numbers(1, std::min(100, View.LinesInWindow() + 1), 999, 4));
}

TEST_F(OffsetGutter, MovesItsHandlersToAReplacingBuffer) {
    Load(0, 5);
    auto fresh = std::make_unique<TEditorLines>();
    fresh->SetText(NumberedLines(1500));
    std::unique_ptr<TEditorLines> old = View.ReplaceBuffer(std::move(fresh));
    EXPECT_EQ(Part->AutoSizeDigits(), 4);
    // The old buffer no longer drives the part; the new one does.
    old->SetText(NumberedLines(5));
    EXPECT_EQ(Part->AutoSizeDigits(), 4);
    View.Lines().AppendLines(std::vector<std::string>(9000, "x"));
    EXPECT_EQ(Part->AutoSizeDigits(), 5);
}

TEST_F(OffsetGutter, SettersOfDigitCountLeadingZerosAndVisibility) {
    Load(0, 5);
    Part->SetDigitCount(1);
    EXPECT_EQ(Part->DigitCount(), 2);
    Part->SetDigitCount(20);
    EXPECT_EQ(Part->DigitCount(), 12);
    EXPECT_EQ(Part->AutoSizeDigits(), 12);
    EXPECT_EQ(Part->Width(), 12 * CharWidth() + 1);
    Part->SetDigitCount(4); // with AutoSize the positions shrink at the next digit update only
    EXPECT_EQ(Part->AutoSizeDigits(), 12);
    View.SetText(NumberedLines(5));
    EXPECT_EQ(Part->AutoSizeDigits(), 4);

    Part->SetLeadingZeros(true);
    EXPECT_EQ(Part->FormatLineNumber(7, false), "0007");
    EXPECT_EQ(Part->FormatLineNumber(7, true), "   .");
    ExpectPainted({"0001", "0002", "0003", "0004", "0005"});
    Part->SetLeadingZeros(false);

    // Hidden: no width, no painting of labels, no digit updates; shown again: updated.
    Part->SetVisible(false);
    EXPECT_EQ(View.Gutter().Width(), 0);
    View.SetText(NumberedLines(123456));
    EXPECT_EQ(Part->AutoSizeDigits(), 4);
    Part->SetVisible(true);
    EXPECT_EQ(Part->AutoSizeDigits(), 6);
    EXPECT_EQ(View.Gutter().Width(), 6 * CharWidth() + 1);

    // Without AutoSize the digit count is the number of positions, and the width stays.
    Part->SetAutoSize(false);
    const int width = Part->Width();
    Part->SetDigitCount(3);
    EXPECT_EQ(Part->AutoSizeDigits(), 3);
    EXPECT_EQ(Part->Width(), width);
    Part->SetAutoSize(true);
    EXPECT_EQ(Part->AutoSizeDigits(), 6);
}

TEST_F(OffsetGutter, CopiesSettingsButNotTheOffset) {
    TEditorView other;
    auto* source = other.Gutter().Parts().Create<TSynGutterOffsetLineNumber>();
    source->SetLeadingZeros(true);
    source->SetZeroStart(true);
    source->SetShowOnlyLineNumbersMultiplesOf(5);
    source->SetDigitCount(7);
    source->SetOffset(42);
    source->MarkupInfo().Foreground = Qt::red;
    Part->SetOffset(3);
    Part->Assign(*source);
    EXPECT_TRUE(Part->LeadingZeros());
    EXPECT_TRUE(Part->ZeroStart());
    EXPECT_EQ(Part->ShowOnlyLineNumbersMultiplesOf(), 5);
    EXPECT_EQ(Part->DigitCount(), 7);
    EXPECT_EQ(Part->AutoSizeDigits(), 7);
    EXPECT_EQ(Part->Offset(), 3);
    EXPECT_EQ(Part->MarkupInfo().Foreground, QColor(Qt::red));
    EXPECT_EQ(Part->Width(), 7 * CharWidth() + 1);
}

TEST_F(OffsetGutter, ColoursComeFromMarkupInfoElseGutterAndFont) {
    Load(0, 3);
    Part->MarkupInfo().Background = QColor();
    View.Gutter().SetColor(QColor(0x20, 0x40, 0x60));
    const QImage painted = Painted();
    EXPECT_EQ(painted.pixelColor(0, 0), QColor(0x20, 0x40, 0x60));
    Part->MarkupInfo().Foreground = QColor(0xFF, 0, 0);
    View.Gutter().Changed();
    const QImage red = Painted();
    bool sawRed = false;
    for (int y = 0; y < View.LineHeight(); ++y)
        for (int x = 0; x < red.width(); ++x)
            sawRed |= red.pixelColor(x, y) == QColor(0xFF, 0, 0);
    EXPECT_TRUE(sawRed);
}

// The view as the main window shows a "Begin To End" window from line 1000. Saves a picture
// to $QUILLORY_SCREENSHOT_DIR when that is set (run under Xvfb with QT_QPA_PLATFORM=xcb).
// A line that holds a marker (Ctrl+Shift+digit) shows a mark in the gutter, over its number,
// which stays as it was on every other row; the mark goes with the marker.
TEST_F(OffsetGutter, LinesWithAMarkerAreMarked) {
    Load(999, 10);
    const QImage plain = Painted();
    auto rowsWithBar = [this](const QImage& image) {
        std::vector<int> rows;
        const QRgb bar = TEditorGutter::MarkerMarkColor.rgb();
        for (int row = 0; (row + 1) * View.LineHeight() <= image.height(); ++row) {
            int pixels = 0;
            for (int y = row * View.LineHeight(); y < (row + 1) * View.LineHeight(); ++y)
                for (int x = 0; x < TEditorGutter::MarkerBarWidth; ++x)
                    pixels += image.pixel(x, y) == bar;
            if (pixels == TEditorGutter::MarkerBarWidth * View.LineHeight())
                rows.push_back(row);
        }
        return rows;
    };
    EXPECT_TRUE(rowsWithBar(plain).empty());
    View.setFocus();
    for (const auto& [line, key] : {std::pair{2u, Qt::Key_3}, std::pair{6u, Qt::Key_0}}) {
        View.SetCaret({line, 0});
        QTest::keyClick(&View, key, Qt::ControlModifier | Qt::ShiftModifier);
    }
    const QImage marked = Painted();
    EXPECT_EQ(rowsWithBar(marked), (std::vector<int>{2, 6}));
    const int lineHeight = View.LineHeight();
    for (int row = 0; row < 10; ++row) {
        const QRect band(0, row * lineHeight, plain.width(), lineHeight);
        if (row == 2 || row == 6)
            EXPECT_NE(marked.copy(band), plain.copy(band)) << row;
        else
            EXPECT_EQ(marked.copy(band), plain.copy(band)) << row;
    }
    // The number of a marked line still shows through its mark: its digits are darker than the
    // tint around them.
    const QImage row2 =
        marked.copy(QRect(TEditorGutter::MarkerBarWidth, 2 * lineHeight,
                          plain.width() - TEditorGutter::MarkerBarWidth, lineHeight));
    std::set<QRgb> colours;
    for (int y = 0; y < row2.height(); ++y)
        for (int x = 0; x < row2.width(); ++x)
            colours.insert(row2.pixel(x, y));
    EXPECT_GE(colours.size(), 2u);
    // Set again on its line, marker 3 goes, and its mark with it.
    View.SetCaret({2, 0});
    QTest::keyClick(&View, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rowsWithBar(Painted()), (std::vector<int>{6}));
}

TEST_F(OffsetGutter, ViewWithOffset999AsOnScreen) {
    View.resize(640, 240);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "2024-05-09 12:00:" + std::to_string(10 + i % 50) + " [info]\tline " +
                std::to_string(1000 + i) + " of the file (x[" + std::to_string(i) + "])\n";
    Part->SetOffset(999);
    View.SetText(text);
    View.SetCaret({2, 30});
    QTest::keyClick(&View, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    const QImage shot = AsRgb(View.grab().toImage());
    if (const char* folder = std::getenv("QUILLORY_SCREENSHOT_DIR")) {
        ASSERT_TRUE(shot.save(QDir(folder).filePath("editor-offset-999.png")));
    }
    const int gutter = 4 * CharWidth() + 1;
    EXPECT_EQ(View.Gutter().Width(), gutter);
    // The gutter's first row in the whole picture is the label of line 1000.
    const QPoint at = View.findChild<QWidget*>("gutter")->pos();
    const QImage row = shot.copy(at.x(), at.y(), gutter, View.LineHeight());
    EXPECT_EQ(row, Expected({"1000"}, gutter, View.LineHeight()));
}

// A long label and the text beside it stay apart: the gutter is as wide as its labels, then the
// text area starts with a 1-pixel line in the gutter's border colour and a margin of at least
// half a character before column 0, also when the view is scrolled sideways.
TEST_F(OffsetGutter, LabelsAndTextAreSeparated) {
    View.resize(640, 240);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "2026-12-15 10:00:00 line " + std::to_string(i) + "\n";
    Load(99999999, 0);
    View.SetText(text);
    View.Gutter().SetBorderColor(QColor(0x12, 0x34, 0x56));
    ASSERT_EQ(Part->AutoSizeDigits(), 9);
    ASSERT_GE(View.TextLeft(), 1 + CharWidth() / 2);

    auto separated = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage shot = AsRgb(View.grab().toImage());
        const int gutterRight = View.findChild<QWidget*>("gutter")->geometry().right();
        const int textLeft = View.viewport()->geometry().left();
        const int top = View.viewport()->geometry().top();
        EXPECT_EQ(textLeft, gutterRight + 1);
        const int rows =
            static_cast<int>(std::min<std::int64_t>(View.LineCount(), View.LinesInWindow()));
        for (int y = top; y < top + rows * View.LineHeight(); ++y) {
            EXPECT_EQ(shot.pixelColor(textLeft, y), QColor(0x12, 0x34, 0x56)) << "row " << y;
            for (int x = textLeft + 1; x < textLeft + View.TextLeft(); ++x)
                ASSERT_EQ(shot.pixelColor(x, y), View.palette().color(QPalette::Base))
                    << "ink in the margin at " << x << "," << y;
        }
    };
    separated("at column 0");
    View.SetLeftColumn(3);
    separated("scrolled to column 3");
}
