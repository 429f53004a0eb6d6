// The editor view as lines are appended to the text it shows (a followed file growing): what
// the screen shows equals what a full repaint draws, whether the view follows the last line
// (the pixels drawn move up and only the rows that came in are painted) or was scrolled up
// (the view stays where it is and paints nothing).
#include "tests/support/UShownPixels.h"
#include "ui/USynGutterOffsetLineNumber.h"
#include "ui/UViewPlace.h"
#include "ui/editor/UEditorView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Counts the rows of pixels a widget is asked to paint for the screen (while not Paused: a
// grab paints too).
class TPaintedRows : public QObject {
public:
    explicit TPaintedRows(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !Paused) {
            ++Paints;
            Rows += static_cast<QPaintEvent*>(event)->region().boundingRect().height();
        }
        return false;
    }
    static inline bool Paused = false;
    int Paints = 0;
    int Rows = 0; // pixels high, summed over the paints
};

// Lines as a logger writes them; every third is long enough to wrap over several rows.
std::vector<std::string> LogLines(int first, int count) {
    std::vector<std::string> lines;
    for (int n = first; n < first + count; ++n) {
        std::string line = "2027-01-02 12:00:00." + std::to_string(100 + n % 900) + " INFO line " +
                           std::to_string(n);
        if (n % 3 == 0)
            for (int i = 0; i < 6; ++i)
                line += " and on {" + std::to_string(i) + "}";
        lines.push_back(std::move(line));
    }
    return lines;
}

class EditorFollowPaint : public ::testing::Test {
protected:
    void SetUp() override {
        View.setFocusPolicy(Qt::NoFocus); // no caret blinking between the two pictures
        View.Gutter().Parts().Create<TSynGutterOffsetLineNumber>();
        // Ten rows and a half: a row partly shown at the foot moves up whole.
        const int frame = View.height() - View.viewport()->height();
        View.resize(520, frame + View.LineHeight() * 21 / 2);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
    }

    // Ten rows and a half on screen (the scroll bars shown come and go with the text).
    void FitTenRowsAndAHalf() {
        for (int i = 0; i < 3; ++i) {
            View.resize(View.width(),
                        View.height() + View.LineHeight() * 21 / 2 - View.viewport()->height());
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(View.viewport()->height(), View.LineHeight() * 21 / 2);
    }

    // Shows `count` lines from the top, wrapped or not, ten rows and a half of them.
    void ShowLines(bool wrap, int count) {
        View.SetWordWrap(wrap);
        View.Lines().Clear();
        Append(count);
        FitTenRowsAndAHalf();
    }

    void Append(int count) {
        View.Lines().AppendLines(LogLines(static_cast<int>(View.LineCount()) + 1, count));
    }

    // What the follow path does after lines came: the last line at the foot of the screen.
    void FollowToEnd() { TViewPlace{}.Restore(View, 0); }

    // The screen's pixels against a full repaint of the view as it is now.
    void ExpectShownAsRepainted(const std::string& when) {
        QTest::qWait(30); // painted and flushed
        const QImage shown = ShownPixels(View);
        TPaintedRows::Paused = true;
        const QImage repainted = View.grab().toImage().convertToFormat(QImage::Format_RGB32);
        TPaintedRows::Paused = false;
        ASSERT_EQ(shown.size(), repainted.size()) << when;
        EXPECT_TRUE(shown == repainted) << when;
    }

    TEditorView View;
};

TEST_F(EditorFollowPaint, AppendedLinesAtTheEndShowAsAFullRepaintWould) {
    struct TCase {
        const char* Name;
        bool Wrap;
        int Lines;     // before the first append
        int PerAppend; // lines appended each time
        int MostRows;  // of the screen painted per append (rows of text); 0: any
    };
    const TCase cases[] = {
        {"a few lines, no wrap", false, 40, 2, 4},
        {"more lines than a screen, no wrap", false, 40, 25, 0},
        {"a few lines, wrapped", true, 40, 2, 0},
        {"more lines than a screen, wrapped", true, 40, 25, 0},
        {"a short text filling the screen", false, 3, 2, 0},
        {"a short wrapped text filling the screen", true, 1, 1, 0},
    };
    for (const TCase& c : cases) {
        ShowLines(c.Wrap, c.Lines);
        FollowToEnd();
        ExpectShownAsRepainted(std::string(c.Name) + ", before");
        const TPaintedRows painted(*View.viewport());
        for (int append = 0; append < 8; ++append) {
            Append(c.PerAppend);
            FollowToEnd();
            ExpectShownAsRepainted(std::string(c.Name) + ", append " + std::to_string(append));
        }
        bool lastLineShown = false;
        for (int row = 0; row < View.LinesInWindow(); ++row)
            lastLineShown |= View.ScreenLineToTextLine(row) == View.LineCount();
        EXPECT_TRUE(lastLineShown) << c.Name;
        if (c.MostRows > 0)
            EXPECT_LE(painted.Rows, 8 * c.MostRows * View.LineHeight()) << c.Name;
    }
}

TEST_F(EditorFollowPaint, ScrolledUpTheViewStaysAndPaintsNothing) {
    for (const bool wrap : {false, true}) {
        ShowLines(wrap, 200);
        View.SetTopRow(TViewRow(50));
        QTest::qWait(30);
        const TPaintedRows painted(*View.viewport());
        for (int append = 0; append < 5; ++append)
            Append(30);
        QTest::qWait(30);
        EXPECT_EQ(View.TopLine(), 51) << "wrap " << wrap;
        EXPECT_EQ(painted.Paints, 0) << "wrap " << wrap;
        ExpectShownAsRepainted(wrap ? "wrapped" : "not wrapped");
    }
}

// The pixels kept when the screen moves by a few rows, as the follow path moves it, hold the
// row partly shown at the foot: the part of it that comes in is painted once it moves up.
TEST_F(EditorFollowPaint, StepsOfAFewRowsShowAsAFullRepaintWould) {
    for (const bool wrap : {false, true}) {
        ShowLines(wrap, 200);
        View.SetTopRow(TViewRow(20));
        ExpectShownAsRepainted("before");
        for (const int action :
             {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepAdd,
              QAbstractSlider::SliderSingleStepSub}) {
            View.verticalScrollBar()->triggerAction(
                static_cast<QAbstractSlider::SliderAction>(action));
            ExpectShownAsRepainted(std::string(wrap ? "wrapped" : "not wrapped") + ", step " +
                                   std::to_string(action));
        }
    }
}

} // namespace
