// The main window's own controls: the 32-bit spin edit with its range rule and the wrapping
// memo with its display cap, its one-update loads and its scroll position in lines.
#include "text/ULineCut.h"
#include "ui/UMemoView.h"
#include "ui/USpinEdit.h"
#include "ui/editor/UStyledCells.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// --- spin edit -----------------------------------------------------------------------------

struct TRangeCase {
    const char* Name;
    std::int32_t Min, Max, Set;
    std::int32_t WantMax, WantValue;
};

// The range rule: limited while the maximum is above the minimum; a maximum below the minimum
// is raised to it, and then nothing is limited.
TEST(SpinEdit, RangeRule) {
    const TRangeCase cases[] = {
        {"below the minimum", 1, 100000, 0, 100000, 1},
        {"above the maximum", 1, 100000, 100001, 100000, 100000},
        {"inside", 1, 100000, 4711, 100000, 4711},
        {"empty file: maximum 0 raised to 1, 100 stands", 1, 0, 100, 1, 100},
        {"collapsed range takes 0", 1, 0, 0, 1, 0},
        {"collapsed range takes a negative value", 1, 1, -5, 1, -5},
        {"collapsed range takes the largest value", 1, 1, INT_MAX, 1, INT_MAX},
        {"largest maximum", 1, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {"negative maximum raised", 1, -7, 3, 1, 3},
    };
    for (const auto& c : cases) {
        TSpinEdit edit;
        edit.SetMinValue(c.Min);
        edit.SetMaxValue(c.Max);
        edit.SetValue(c.Set);
        EXPECT_EQ(edit.MaxValue(), c.WantMax) << c.Name;
        EXPECT_EQ(edit.Value(), c.WantValue) << c.Name;
        EXPECT_EQ(edit.text(), QString::number(c.WantValue)) << c.Name;
    }
}

// A new maximum limits the value held; a value set first stays once the range widens.
TEST(SpinEdit, NewMaximumLimitsTheValueHeld) {
    TSpinEdit edit;
    edit.SetMinValue(1);
    edit.SetMaxValue(100000);
    edit.SetValue(100);
    QSignalSpy changed(&edit, &TSpinEdit::ValueChanged);
    edit.SetMaxValue(30);
    EXPECT_EQ(edit.Value(), 30);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<std::int32_t>(), 30);
    edit.SetMaxValue(0); // collapses: nothing limited, the value stays
    EXPECT_EQ(edit.Value(), 30);
    edit.SetMaxValue(10); // limited again
    EXPECT_EQ(edit.Value(), 10);
}

// Typing and the arrow keys go through the same rule; steps never overflow 32 bits.
TEST(SpinEdit, TypedTextAndSteps) {
    TSpinEdit edit;
    edit.SetMinValue(1);
    edit.SetMaxValue(500);
    edit.SetValue(100);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();

    edit.selectAll();
    QTest::keyClicks(&edit, "250");
    EXPECT_EQ(edit.Value(), 250);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 251);

    edit.selectAll();
    QTest::keyClicks(&edit, "9999");
    EXPECT_EQ(edit.Value(), 500); // limited while typing
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "500"); // and shown limited when editing ends

    edit.selectAll();
    QTest::keyClicks(&edit, "abc"); // not a number: refused
    EXPECT_EQ(edit.Value(), 500);
    EXPECT_TRUE(edit.text().isEmpty() || edit.text() == "500");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "500");

    QTest::keyClick(&edit, Qt::Key_Up); // at the maximum
    EXPECT_EQ(edit.Value(), 500);

    edit.SetMaxValue(0); // unlimited: steps stop at the 32-bit edge
    edit.SetValue(INT_MAX);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Value(), INT_MAX);
    edit.SetValue(INT_MIN);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.Value(), INT_MIN);
}

// --- memo ----------------------------------------------------------------------------------

// The memo's lines as it shows them, by its own line numbers; the document's plain text (what
// a copy of everything gives) must agree with them.
std::vector<QString> LineTexts(const TMemoView& memo) {
    std::vector<QString> texts;
    for (std::size_t line = 0; line < memo.Lines().Count(); ++line)
        texts.push_back(memo.LineText(line));
    const QStringList plain = memo.toPlainText().split('\n');
    EXPECT_EQ(std::vector<QString>(plain.begin(), plain.end()),
              texts.empty() ? std::vector<QString>{""} : texts);
    return texts;
}

// Lines up to the cap are shown whole; longer ones are cut at a character boundary and say
// how many characters were left out.
TEST(MemoView, LongLinesAreCutWithAMarker) {
    const std::size_t cap = TMemoView::DisplayCap;
    const std::string atCap(cap, 'a');
    const std::string overCap(cap + 1, 'b');
    std::string wide; // two-byte characters: the cut counts characters, not bytes
    for (std::size_t i = 0; i < cap + 10; ++i)
        wide += "\xC3\xA9";

    TMemoView memo;
    memo.Lines().AppendLines({atCap, overCap, wide, "short"});
    const auto texts = LineTexts(memo);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], QString(atCap.c_str()));
    // Head and marker together stay within the cap; the marker names what was left out.
    EXPECT_EQ(texts[1], QString::fromStdString(CutLongLine(overCap, cap)));
    EXPECT_LE(static_cast<std::size_t>(texts[1].size()), cap);
    EXPECT_TRUE(texts[1].startsWith(QString(1000, 'b')));
    EXPECT_TRUE(texts[1].endsWith(" more characters not shown]"))
        << texts[1].right(40).toStdString();
    EXPECT_EQ(texts[2], QString::fromStdString(CutLongLine(wide, cap)));
    EXPECT_LE(static_cast<std::size_t>(texts[2].size()), cap);
    EXPECT_TRUE(texts[2].startsWith(QString(1000, QChar(0xE9))));
    EXPECT_EQ(texts[3], "short");
    EXPECT_EQ(memo.Lines().Count(), 4u);
}

// Each load is one change of the document, also for many lines; the count follows.
TEST(MemoView, OneUpdatePerLoadAndAppend) {
    TMemoView memo;
    QSignalSpy changes(memo.document(), &QTextDocument::contentsChange);
    std::vector<std::string> first;
    for (int i = 1; i <= 1000; ++i)
        first.push_back("line " + std::to_string(i));
    memo.Lines().AppendLines(std::move(first));
    EXPECT_EQ(changes.count(), 1);
    std::vector<std::string> more;
    for (int i = 1001; i <= 3000; ++i)
        more.push_back("line " + std::to_string(i));
    memo.Lines().AppendLines(std::move(more));
    EXPECT_EQ(changes.count(), 2);
    memo.Lines().AppendLines({}); // nothing to add: no change
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(memo.Lines().Count(), 3000u);
    const auto texts = LineTexts(memo);
    ASSERT_EQ(texts.size(), 3000u);
    EXPECT_EQ(texts[999], "line 1000");
    EXPECT_EQ(texts[1000], "line 1001");
    EXPECT_EQ(texts[2999], "line 3000");

    // Empty lines are lines too, also at the edge of an append.
    memo.Lines().Clear();
    EXPECT_EQ(memo.Lines().Count(), 0u);
    memo.Lines().AppendLines({""});
    memo.Lines().AppendLines({"", "x"});
    EXPECT_EQ(LineTexts(memo), (std::vector<QString>{"", "", "x"}));
    EXPECT_EQ(memo.Lines().Count(), 3u);
}

// The tail's text replaces the memo's whole text, split by the line rule.
TEST(MemoView, SetTextSplitsByTheLineRule) {
    TMemoView memo;
    memo.Lines().AppendLines({"old"});
    memo.SetText("a\r\nb\rc\n\nd\r\n");
    EXPECT_EQ(LineTexts(memo), (std::vector<QString>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(memo.Lines().Count(), 5u);
    memo.SetText("");
    EXPECT_EQ(memo.Lines().Count(), 0u);
    EXPECT_EQ(memo.toPlainText(), "");
}

// Lines share the document's blocks (a block per line costs several times a short line's
// text), yet every question by line — its text, its place, a copy, a triple click — is
// answered by the file's lines, also for a line that holds a line or paragraph separator of
// its own and for a line too long to share a block.
TEST(MemoView, LinesShareBlocksYetActAsLines) {
    const QString lineSeparator(QChar(QChar::LineSeparator));
    const QString paragraphSeparator(QChar(QChar::ParagraphSeparator));
    std::vector<QString> want;
    std::vector<std::string> first, second;
    for (int i = 0; i < 300; ++i) {
        QString text = QString("line %1").arg(i);
        if (i == 70)
            text = "a" + lineSeparator + "b";
        if (i == 71)
            text = "c" + paragraphSeparator + "d";
        if (i == 200)
            text = QString(TMemoView::GroupCharacters + 10, 'L');
        want.push_back(text);
        (i < 150 ? first : second).push_back(text.toStdString());
    }
    TMemoView memo;
    memo.resize(400, 300);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    memo.Lines().AppendLines(std::move(first));
    memo.Lines().AppendLines(std::move(second));
    ASSERT_EQ(memo.Lines().Count(), want.size());
    EXPECT_LT(memo.document()->blockCount(), 20);
    for (std::size_t line = 0; line < want.size(); ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(memo.LineText(line), want[line]);
        const int start = memo.LineStart(line);
        EXPECT_EQ(memo.LineAt(start), line);
        EXPECT_EQ(memo.LineAt(start + static_cast<int>(want[line].size())), line);
    }
    EXPECT_EQ(memo.LineText(want.size()), "");

    // Lines after the one with separators of its own are still found by their numbers.
    for (std::size_t top : {std::size_t{69}, std::size_t{72}, std::size_t{130}, std::size_t{201}}) {
        memo.SetTopRow(TViewRow(top));
        QCoreApplication::processEvents();
        EXPECT_EQ(memo.TopLine(), top);
    }

    // A copy of lines 148 to 151 (across the two appends) holds them with line ends.
    QTextCursor cursor(memo.document());
    cursor.setPosition(memo.LineStart(148));
    cursor.setPosition(memo.LineStart(151) + 8, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    memo.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "line 148\nline 149\nline 150\nline 151");

    // A triple click selects the line under the mouse, not the block it shares.
    memo.SetTopRow(TViewRow(130));
    QCoreApplication::processEvents();
    QTextCursor inLine(memo.document());
    inLine.setPosition(memo.LineStart(130) + 2);
    const QPoint onLine = memo.cursorRect(inLine).center();
    ASSERT_EQ(memo.LineAt(memo.cursorForPosition(onLine).position()), 130u);
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, onLine);
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, onLine);
    EXPECT_EQ(memo.textCursor().selectedText(), "line 130");
}

// The first line shown after SetTopRow is that text line, also when the lines above it wrap
// over several screen lines.
TEST(MemoView, TopLineCountsTextLinesWhenWrapping) {
    TMemoView memo;
    memo.resize(300, 200);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back(i % 2 == 0 ? "line " + std::to_string(i) + std::string(300, 'w')
                                   : "line " + std::to_string(i));
    memo.Lines().AppendLines(std::move(lines));
    for (std::size_t top : {std::size_t{5}, std::size_t{41}, std::size_t{200}, std::size_t{1}}) {
        memo.SetTopRow(TViewRow(top));
        QCoreApplication::processEvents();
        EXPECT_EQ(memo.TopLine(), top);
    }
    memo.SetWordWrap(false);
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
    memo.SetTopRow(TViewRow(77));
    QCoreApplication::processEvents();
    EXPECT_EQ(memo.TopLine(), 77u);
    memo.SetWordWrap(true);
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

// A whole-line background fills every row the line wraps to, from its text to the right edge,
// under the text and under the selection; the lines around keep the memo's own background.
TEST(MemoView, WholeLineBackgroundFillsEveryRowTheLineWrapsTo) {
    TMemoView memo;
    memo.resize(300, 300);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    const QColor back(0xE0, 0xF0, 0xC0);
    memo.SetLineStyler([&back](std::string_view text, TLineStyle& style) {
        if (text.starts_with("ERROR"))
            style.RowBack = ToRgb(back);
    });
    memo.Lines().AppendLines({"ok above", "ERROR " + std::string(200, 'w'), "ok below"});
    QTest::qWait(0); // the memo styles the lines on screen once it has laid them out
    auto rowOf = [&memo](int position) {
        QTextCursor cursor(memo.document());
        cursor.setPosition(position);
        return memo.cursorRect(cursor);
    };
    const QRect firstRow = rowOf(memo.LineStart(1));
    const QRect lastRow = rowOf(memo.LineStart(2) - 1);
    ASSERT_GT(lastRow.top(), firstRow.bottom()) << "the line wraps";
    auto pixelAt = [&memo](QPoint point) {
        return memo.viewport()->grab().toImage().pixelColor(point).rgb();
    };
    const int right = memo.viewport()->width() - 2;
    for (int y = firstRow.center().y(); y <= lastRow.center().y(); y += 3)
        EXPECT_EQ(pixelAt({right, y}), back.rgb()) << y;
    const QColor base = memo.palette().color(QPalette::Base);
    EXPECT_EQ(pixelAt({right, rowOf(memo.LineStart(0)).center().y()}), base.rgb());
    EXPECT_EQ(pixelAt({right, rowOf(memo.LineStart(2)).center().y()}), base.rgb());

    // Selected, the line shows the selection's colour over its background.
    memo.SelectLine(1);
    const QRect selected = rowOf(memo.LineStart(1) + 40);
    EXPECT_EQ(pixelAt({selected.left() - 1, selected.top() + 1}),
              memo.palette().color(QPalette::Highlight).rgb());

    memo.SetLineStyler({});
    QTest::qWait(0);
    EXPECT_EQ(pixelAt({right, lastRow.center().y()}), base.rgb());
}

// The colours of spans are the only ink on their glyphs: a span of pure red on white leaves
// every pixel of its word at full red (text of the memo's own colour drawn under it would darken
// some), the text between spans stays in the memo's colour, and a selection over the span is
// drawn in the selection's colours alone.
TEST(MemoView, SpanColoursAreTheOnlyInkOfTheirGlyphsAndGiveWayToTheSelection) {
    TMemoView memo;
    QPalette palette = memo.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    memo.setPalette(palette);
    memo.resize(400, 200);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    memo.SetLineStyler([](std::string_view text, TLineStyle& style) {
        for (std::size_t at = text.find("ERROR"); at != std::string_view::npos;
             at = text.find("ERROR", at + 1))
            style.Add(at, at + 5, TTextStyle{Rgb(255, 0, 0), std::nullopt, true});
    });
    memo.Lines().AppendLines({"first", "plain ERROR then plain", "ERROR"});
    QTest::qWait(0); // the memo styles the lines on screen once it has laid them out
    auto rectOf = [&memo](int from, int to) {
        QTextCursor cursor(memo.document());
        cursor.setPosition(from);
        const QRect left = memo.cursorRect(cursor);
        cursor.setPosition(to);
        return QRect(left.topLeft(), memo.cursorRect(cursor).bottomLeft()).adjusted(1, 0, -1, 0);
    };
    struct TInk {
        int Pixels = 0;  // not the background
        int FullRed = 0; // red at 255
        int RedInk = 0;  // red well above green and blue
    };
    auto inkIn = [&memo](const QRect& area) {
        const QImage image = memo.viewport()->grab().toImage();
        TInk ink;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.rgb() == QColor(Qt::white).rgb())
                    continue;
                ++ink.Pixels;
                ink.FullRed += pixel.red() == 255;
                ink.RedInk += pixel.red() > pixel.green() + 80 && pixel.red() > pixel.blue() + 80;
            }
        return ink;
    };
    const int line = memo.LineStart(1);
    const QRect word = rectOf(line + 6, line + 11);
    const TInk red = inkIn(word);
    EXPECT_GT(red.Pixels, 20);
    EXPECT_EQ(red.FullRed, red.Pixels);
    const TInk plain = inkIn(rectOf(line, line + 5));
    EXPECT_GT(plain.Pixels, 20);
    EXPECT_EQ(plain.RedInk, 0);
    EXPECT_GT(inkIn(rectOf(memo.LineStart(2), memo.LineStart(2) + 5)).RedInk, 10);

    QTextCursor selection(memo.document());
    selection.setPosition(line + 6);
    selection.setPosition(line + 11, QTextCursor::KeepAnchor);
    memo.setTextCursor(selection);
    QTest::qWait(0);
    EXPECT_EQ(inkIn(word).RedInk, 0);
    EXPECT_GT(inkIn(rectOf(memo.LineStart(2), memo.LineStart(2) + 5)).RedInk, 10);

    // Lines scrolled to in other blocks are styled once on screen; a copy keeps to the text.
    std::vector<std::string> more;
    for (int i = 0; i < 300; ++i)
        more.push_back("ERROR " + std::to_string(i));
    memo.Lines().AppendLines(std::move(more));
    for (const std::size_t top : {std::size_t{150}, std::size_t{290}, std::size_t{151}}) {
        memo.SetTopRow(TViewRow(static_cast<std::int64_t>(top)));
        QTest::qWait(0);
        ASSERT_EQ(memo.TopLine(), top);
        const int at = memo.LineStart(top);
        EXPECT_GT(inkIn(rectOf(at, at + 5)).RedInk, 10) << top;
        EXPECT_EQ(inkIn(rectOf(at + 6, at + 9)).RedInk, 0) << top;
    }

    // Without a styler, no colour is left behind.
    memo.SetLineStyler({});
    QTest::qWait(0);
    EXPECT_EQ(inkIn(rectOf(memo.LineStart(151), memo.LineStart(151) + 5)).RedInk, 0);
    EXPECT_TRUE(memo.StyledRanges(Qt::red).empty());
}

} // namespace
