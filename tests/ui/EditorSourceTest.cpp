// The editor view over a line source of more lines than a 32-bit scroll bar holds: scrolling,
// the scroll bar's mapping, the gutter's numbers, copying and the bounded reading of lines.
#include "ui/USynGutterOffsetLineNumber.h"
#include "ui/editor/UEditorView.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using C = TEditorCommand;

// Line i (0-based) reads "line <i + 1>". Lines are made when asked for and kept until Trim,
// which forgets those outside the range it is given: what a source read on demand does, with
// a record of what the view asked for.
class TNumberedLines : public TLineSource {
public:
    explicit TNumberedLines(std::size_t count) : FCount(count) {}

    static std::string Text(std::size_t index) { return "line " + std::to_string(index + 1); }

    std::size_t Count() const override { return FCount; }
    std::string_view Line(std::size_t index) const override {
        if (index >= FCount)
            return {};
        Asked.insert(index);
        auto [at, added] = FHeld.try_emplace(index);
        if (added)
            at->second = Text(index);
        MostHeld = std::max(MostHeld, FHeld.size());
        return at->second;
    }
    void Trim(std::size_t first, std::size_t last) const override {
        ++Trims;
        std::erase_if(FHeld, [&](const auto& e) { return e.first < first || e.first > last; });
    }
    bool InMemory() const override { return false; }
    std::int64_t MaxColumns() const override { return 16; }
    std::uint64_t TextBytes(std::size_t first, std::size_t last) const override {
        return (last - first + 1) * std::uint64_t{16}; // a bound: no line is longer
    }

    void Grow(std::size_t count) {
        FCount = count;
        Changed();
    }

    mutable std::set<std::size_t> Asked;
    mutable std::size_t MostHeld = 0;
    mutable int Trims = 0;

private:
    std::size_t FCount;
    mutable std::map<std::size_t, std::string> FHeld;
};

constexpr std::size_t ThreeBillion = 3'000'000'000;

class EditorOnSource : public ::testing::Test {
protected:
    void SetUp() override {
        Gutter = View.Gutter().Parts().Create<TSynGutterOffsetLineNumber>();
        View.resize(640, 400);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
        View.ShowSource(&Source);
        Rows = View.LinesInWindow();
    }
    void TearDown() override { View.ShowSource(nullptr); }

    // Paints the view and the gutter, as the screen would.
    void Paint() {
        View.viewport()->grab();
        View.findChild<QWidget*>("gutter")->grab();
    }
    std::int64_t Last() const { return static_cast<std::int64_t>(Source.Count()); }

    TNumberedLines Source{ThreeBillion};
    TEditorView View;
    TSynGutterOffsetLineNumber* Gutter = nullptr;
    int Rows = 0;
};

} // namespace

TEST_F(EditorOnSource, KeysReachBothEndsAndStepByLinesPastTheScrollBarsRange) {
    QScrollBar* bar = View.verticalScrollBar();
    EXPECT_EQ(View.LineCount(), std::int64_t(ThreeBillion));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_GT(bar->maximum(), 1 << 29); // a range of its own, not the line count cut to 32 bits

    QTest::keyClick(&View, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(View.CaretY(), Last());
    EXPECT_EQ(View.TopLine(), Last() - Rows + 1);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 1), Last());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(View.SelText(), "");
    QTest::keyClick(&View, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(View.SelText(), QString::fromStdString(TNumberedLines::Text(ThreeBillion - 1)));

    // Steps of lines and pages, up and down, keep their size far from the start.
    const std::int64_t bottomTop = View.TopLine();
    QTest::keyClick(&View, Qt::Key_PageUp);
    EXPECT_EQ(View.TopLine(), bottomTop - Rows);
    EXPECT_EQ(View.CaretY(), Last() - Rows);
    QTest::keyClick(&View, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(View.TopLine(), bottomTop - 1 - Rows);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(View.TopLine(), bottomTop - 2 - Rows);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(View.TopLine(), bottomTop - 2);
    QWheelEvent wheel(QPointF(50, 50), View.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.viewport(), &wheel);
    EXPECT_EQ(View.TopLine(), bottomTop - 2 - QApplication::wheelScrollLines());

    QTest::keyClick(&View, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(View.TopLine(), 1);
    EXPECT_EQ(View.CaretY(), 1);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(EditorOnSource, DraggingTheThumbReachesLinesAnywhereInProportion) {
    QScrollBar* bar = View.verticalScrollBar();
    const std::int64_t maxTop = Last() - Rows; // 0-based top line at the end
    // Where the thumb is dropped: the top line is in proportion, to within one step of the bar.
    const std::int64_t linesPerStep = maxTop / bar->maximum() + 1;
    for (const double fraction : {0.0, 0.25, 0.5, 0.999, 1.0}) {
        SCOPED_TRACE(fraction);
        const int value = static_cast<int>(fraction * bar->maximum());
        bar->setSliderPosition(value); // what a drag of the thumb does
        const auto expected = static_cast<std::int64_t>(fraction * static_cast<double>(maxTop));
        EXPECT_NEAR(static_cast<double>(View.TopLine() - 1), static_cast<double>(expected),
                    static_cast<double>(linesPerStep));
        EXPECT_EQ(bar->value(), value); // the bar stays where it was dropped
    }
    EXPECT_EQ(View.TopLine(), Last() - Rows + 1);
}

TEST_F(EditorOnSource, OnlyTheLinesOnScreenAreReadAndTheSourceMayForgetTheRest) {
    View.SetTopRow(TViewRow(2'000'000'000 - 1));
    View.SetCaret({2'000'000'000, 0}); // on screen: its line is read too
    EXPECT_EQ(View.TopLine(), 2'000'000'000);
    Source.Asked.clear();
    Paint();
    ASSERT_FALSE(Source.Asked.empty());
    EXPECT_GE(*Source.Asked.begin(), 2'000'000'000u - 1);
    EXPECT_LE(*Source.Asked.rbegin(), 2'000'000'000u - 1 + Rows + 1);
    // The gutter numbers the lines by their place: ten digits.
    EXPECT_EQ(View.ScreenLineToTextLine(0), 2'000'000'000);
    EXPECT_EQ(Gutter->AutoSizeDigits(), 10);
    EXPECT_EQ(Gutter->FormatLineNumber(2'999'999'999, false), "2999999999");

    // Paging through many screens keeps few lines: the view lets the source forget the rest.
    Source.MostHeld = 0;
    const int trims = Source.Trims;
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(&View, Qt::Key_PageDown);
        Paint();
    }
    EXPECT_GT(Source.Trims, trims);
    EXPECT_LE(Source.MostHeld, std::size_t(3 * Rows));
}

TEST_F(EditorOnSource, CopyTakesTheSelectedLinesAndRefusesWhatIsTooLarge) {
    QApplication::clipboard()->setText("before");
    QSignalSpy refused(&View, &TEditorView::CopyRefused);
    View.ExecuteCommand(C::ecSelectAll);
    View.ExecuteCommand(C::ecCopy);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_GT(refused.at(0).at(0).toULongLong(), TEditorView::MaxCopyBytes);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(View.SelText(), "");

    // A selection of the last lines copies exactly those, read one at a time.
    View.SetSelection({ThreeBillion - 3, 2}, {ThreeBillion - 1, 6}, TSelectionMode::smNormal);
    Source.MostHeld = 0;
    View.ExecuteCommand(C::ecCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "ne 2999999998\nline 2999999999\nline 3");
    EXPECT_EQ(refused.size(), 1);
}

TEST_F(EditorOnSource, GoingToALineCentresAndHighlightsIt) {
    View.CenterLine(1'500'000'000);
    EXPECT_EQ(View.CaretY(), 1'500'000'000);
    EXPECT_EQ(View.TopLine(), 1'500'000'000 - Rows / 2);
    View.SetHighlightedLine(1'500'000'000 - 1);
    EXPECT_EQ(View.HighlightedLine(), 1'500'000'000 - 1);
    // Near either end the line is shown as far as the lines allow.
    View.CenterLine(2);
    EXPECT_EQ(View.TopLine(), 1);
    EXPECT_EQ(View.CaretY(), 2);
    View.CenterLine(Last() + 10);
    EXPECT_EQ(View.TopLine(), Last() - Rows + 1);
    EXPECT_EQ(View.CaretY(), Last());
}

TEST_F(EditorOnSource, AGrowingSourceKeepsThePlaceAndWidensTheRange) {
    TNumberedLines growing(100);
    View.ShowSource(&growing);
    EXPECT_EQ(View.CaretY(), 1);
    View.SetTopRow(TViewRow(50 - 1));
    growing.Grow(5'000'000'000);
    EXPECT_EQ(View.TopLine(), 50);
    EXPECT_EQ(View.LineCount(), 5'000'000'000);
    EXPECT_EQ(Gutter->AutoSizeDigits(), 10);
    QTest::keyClick(&View, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 1), 5'000'000'000);
    View.ShowSource(&Source);
}

// --- word wrap --------------------------------------------------------------------------

namespace {

class EditorWrap : public ::testing::Test {
protected:
    void SetUp() override {
        Gutter = View.Gutter().Parts().Create<TSynGutterOffsetLineNumber>();
        View.resize(640, 400);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
        Width = View.CharsInWindow();
        Rows = View.LinesInWindow();
    }
    void Paint() {
        View.viewport()->grab();
        View.findChild<QWidget*>("gutter")->grab();
    }

    TEditorView View;
    TSynGutterOffsetLineNumber* Gutter = nullptr;
    int Width = 0;
    int Rows = 0;
};

} // namespace

TEST_F(EditorWrap, LongLinesGoOnInTheRowsBelowLabelledOnTheirFirstRow) {
    // Line 2 takes 41 rows: 40 full ones and 3 columns.
    const std::string longLine(static_cast<std::size_t>(40 * Width + 3), 'w');
    View.SetText("short\n" + longLine + "\nafter\n");
    View.SetWordWrap(true);
    Paint();
    EXPECT_EQ(View.horizontalScrollBar()->maximum(), 0);
    const struct {
        int ScreenRow;
        std::int64_t Line;
        bool Continuation;
    } rows[] = {{0, 1, false}, {1, 2, false}, {2, 2, true}, {Rows - 1, 2, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ScreenRow);
        EXPECT_EQ(View.ScreenLineToTextLine(r.ScreenRow), r.Line);
        EXPECT_EQ(View.IsContinuationRow(r.ScreenRow), r.Continuation);
    }

    // A click on a row of the wrapped line puts the caret in that row's columns.
    const QPoint cell(2 + 3 * View.CharWidth() + 1, 5 * View.LineHeight() + 3);
    QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_EQ(View.Caret(), (TTextPoint{1, static_cast<std::size_t>(4 * Width + 3)}));

    // The end of the text: the last line on the last row, the wrapped rows above it.
    QTest::keyClick(&View, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 1), 3);
    EXPECT_FALSE(View.IsContinuationRow(Rows - 1));
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 2), 2);
    EXPECT_EQ(View.TopLine(), 2);
    EXPECT_EQ(View.TopRow(), 1 + 41 + 1 - Rows - 1); // rows in all, less a screen, less line 1
    // Scrolling goes by rows inside the line.
    QTest::keyClick(&View, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(View.TopRow(), 41 - Rows);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 1), 2);
    // Down moves by rows, keeping the column within the row.
    View.SetCaret({1, static_cast<std::size_t>(2 * Width + 5)});
    QTest::keyClick(&View, Qt::Key_Down);
    EXPECT_EQ(View.Caret(), (TTextPoint{1, static_cast<std::size_t>(3 * Width + 5)}));
    View.SetCaret({1, static_cast<std::size_t>(40 * Width + 1)});
    QTest::keyClick(&View, Qt::Key_Down);
    EXPECT_EQ(View.Caret(), (TTextPoint{2, 1})); // the first row of "after"
    QTest::keyClick(&View, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(View.TopLine(), 1);
    EXPECT_EQ(View.TopRow(), 0);
    // Copy is unchanged by wrap: the whole line.
    View.SetSelection({1, 0}, {2, 0}, TSelectionMode::smNormal);
    EXPECT_EQ(View.SelText().toStdString(), longLine + "\n");

    View.SetWordWrap(false);
    EXPECT_EQ(View.ScreenLineToTextLine(2), 3);
    EXPECT_GT(View.horizontalScrollBar()->maximum(), 0);
}

TEST_F(EditorWrap, ALineOfSixteenMebibytesIsScrolledThroughByRows) {
    const std::size_t size = std::size_t{16} << 20;
    std::string line(size, 'x');
    for (std::size_t i = 0; i < size; i += 1000)
        line[i] = '|';
    View.SetText("first\n" + line + "\nlast");
    View.SetWordWrap(true);
    const std::int64_t rowsOfLine = (static_cast<std::int64_t>(size) + Width - 1) / Width;
    // The caret at the end of the long line: its last row at the bottom of the screen.
    View.SetCaret({1, size});
    Paint();
    EXPECT_EQ(View.TopLine(), 2);
    EXPECT_EQ(View.TopRow(), rowsOfLine - Rows);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 1), 2);
    QTest::keyClick(&View, Qt::Key_PageUp);
    Paint();
    EXPECT_EQ(View.TopRow(), rowsOfLine - 2 * Rows);
    EXPECT_EQ(View.TopLine(), 2);
    // Dragged to the end, then to the middle of the text.
    View.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(View.ScreenLineToTextLine(Rows - 1), 3);
    EXPECT_EQ(View.TopRow(), rowsOfLine + 1 - Rows);
    Paint();
}
