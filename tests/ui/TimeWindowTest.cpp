// Go to Time and the caret's time in the status bar, on the real window (offscreen): keys, the
// dialog, the view that goes to the line, in "Whole File" and in a window of lines.
#include "tests/ui/UMainWindowFixture.h"

#include "doc/UDocument.h"
#include "doc/UDocumentTime.h"
#include "doc/UWholeFileLoader.h"
#include "text/UReadControl.h"
#include "ui/USpinEdit.h"
#include "ui/UStatusPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace {

std::string IsoTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// 2026-12-17 00:00:00 UTC.
constexpr std::int64_t Midnight = 1797465600;

// 20,000 lines, line n at n * 3 s past midnight, every tenth a stack trace line without time.
std::string TimedLog() {
    std::string text;
    for (int n = 1; n <= 20000; ++n) {
        if (n % 10 == 0)
            text += "    at Worker.run(Worker.java:" + std::to_string(n) + ")\n";
        else
            text += IsoTime(Midnight + n * 3) + " INFO line " + std::to_string(n) + "\n";
    }
    return text;
}

class TimeWindow : public TMainWindowFixture {
protected:
    void SetWordWrap(bool on) {
        if (Action("mniWordWrap")->isChecked() != on)
            Action("mniWordWrap")->trigger();
    }
    // The caret's file line in the view shown.
    std::int64_t CaretFileLine() const {
        const bool whole = Child<QComboBox>("cbbLoadType")->currentIndex() == 2;
        const std::int64_t first = whole ? 1 : Child<TSpinEdit>("edtStartFrom")->Value();
        if (!Editor()->isHidden())
            return static_cast<std::int64_t>(Editor()->Caret().Line) + first;
        return static_cast<std::int64_t>(Memo()->LineAt(Memo()->textCursor().position())) + first;
    }
    TStatusPanel* TimePanel() const { return Child<TStatusPanel>("sbTimePanel"); }
    // TimedLog in "Whole File", indexed, in the editor view.
    void OpenTimedLogInWholeFile() {
        WriteFileBytes(Files.File("timed.log"), TimedLog());
        Open(Files.File("timed.log"));
        SetWordWrap(false);
        Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
        Form->btnApplyClick();
        ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    }
};

TEST_F(TimeWindow, CtrlTGoesToTheFirstLineAtOrAfterTheTimeInWholeFile) {
    OpenTimedLogInWholeFile();
    const QString lines = Form->PanelText(1);
    const QString encoding = Form->PanelText(2);

    // 02:30:00 is line 3000, a trace line: the first line at or after it is 3001.
    GoToTime("2026-12-17 02:30");
    ASSERT_TRUE(WaitFor([this] { return CaretFileLine() == 3001; })) << CaretFileLine();
    EXPECT_FALSE(TimeDialog() && TimeDialog()->isVisible());
    EXPECT_EQ(TimePanel()->text(), "2026-12-17 02:30:03");
    EXPECT_FALSE(TimePanel()->isHidden());
    const std::int64_t top = Editor()->TopLine();
    EXPECT_LT(top, 3001);
    EXPECT_GT(top + Editor()->LinesInWindow(), 3001);
    // The time panel stands at the right end, in the room the others leave: they keep their
    // texts and widths. A wider window shows the time whole.
    EXPECT_GT(TimePanel()->x(), Child<QLabel>("sbFileInfoPanel2")->geometry().right());
    EXPECT_EQ(Child<QLabel>("sbFileInfoPanel0")->width(), 600);
    EXPECT_EQ(Child<QLabel>("sbFileInfoPanel1")->width(), 240);
    EXPECT_EQ(Child<QLabel>("sbFileInfoPanel2")->width(), 50);
    Form->resize(1400, Form->height());
    ASSERT_TRUE(WaitFor([this] { return TimePanel()->ShownText() == TimePanel()->text(); }))
        << TimePanel()->ShownText().toStdString();
    EXPECT_EQ(Child<QLabel>("sbFileInfoPanel0")->width(), 600);
    EXPECT_EQ(Form->PanelText(1).left(6), lines.left(6));
    EXPECT_EQ(Form->PanelText(2), encoding);

    // A trace line takes the time of the line above.
    Editor()->SetCaret({3009, 0}); // line 3010
    EXPECT_EQ(TimePanel()->text(), IsoTime(Midnight + 3009 * 3).c_str());

    // A time of day on the date of the caret's line; a time back from the last time (line
    // 19999 at 16:39:57, so 5 minutes back is 16:34:57: line 19899).
    GoToTime("00:10:00");
    ASSERT_TRUE(WaitFor([this] { return CaretFileLine() == 200 + 1; })) << CaretFileLine();
    GoToTime("-5m");
    ASSERT_TRUE(WaitFor([this] { return CaretFileLine() == 19899; })) << CaretFileLine();
}

TEST_F(TimeWindow, InAWindowOfLinesTheWindowIsLoadedAtTheLine) {
    WriteFileBytes(Files.File("timed.log"), TimedLog());
    Open(Files.File("timed.log"));
    SetWordWrap(true); // the memo
    GoToTime("2026-12-17T05:00:00Z");
    // 05:00:00 is 18000 s: line 6000, a trace line, so 6001.
    ASSERT_TRUE(WaitFor([this] { return CaretFileLine() == 6001; })) << CaretFileLine();
    EXPECT_EQ(Child<QComboBox>("cbbLoadType")->currentIndex(), 0);
    EXPECT_EQ(Memo()->LineText(Memo()->LineAt(Memo()->textCursor().position())).left(19),
              "2026-12-17 05:00:03");
    EXPECT_EQ(TimePanel()->text(), "2026-12-17 05:00:03");

    // A time that does not read is named in the dialog, which stays.
    GoToTime("yesterday");
    ASSERT_NE(TimeDialog(), nullptr);
    EXPECT_TRUE(TimeDialog()->isVisible());
    EXPECT_TRUE(TimeDialog()->findChild<QLabel*>("lblTimeNote")->text().startsWith("Not a time"));
    TimeDialog()->reject();
    // Past the last line: nothing moves, the status bar says why.
    GoToTime("2026-12-18 00:00");
    ASSERT_TRUE(WaitFor([this] {
        return Form->statusBar()->currentMessage().startsWith("No line");
    })) << Form->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(CaretFileLine(), 6001);
}

// Escape stops a Go to Time under way, wherever the focus is in the window: the view stays where
// it was and the status bar says so. The search is held on its thread until it is cancelled.
TEST_F(TimeWindow, EscapeCancelsAGoToTimeUnderWayAndTheViewStays) {
    OpenTimedLogInWholeFile();
    Editor()->SetCaret({99, 0}); // line 100
    const std::int64_t top = Editor()->TopLine();
    TDocumentTime& time = Form->Document()->Time();
    std::atomic<bool> held{false};
    std::atomic<bool> sawCancel{false};
    time.SetSearchHook([&] {
        held = true;
        const TReadControl* control = TReadControlScope::Current();
        while (!control->Cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel = true;
    });
    QAction* cancel = Action("actCancelLoad");
    EXPECT_FALSE(cancel->isEnabled());

    for (const bool fromFindBar : {false, true}) {
        SCOPED_TRACE(fromFindBar ? "focus in the find bar" : "focus in the view");
        held = false;
        sawCancel = false;
        GoToTime("2026-12-17 12:00");
        ASSERT_TRUE(WaitFor([&] { return held.load(); }));
        EXPECT_TRUE(time.Searching());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(Form->statusBar()->currentMessage(), "Finding the time\u2026 (Esc cancels)");
        QWidget* focus = Editor();
        if (fromFindBar) {
            Form->actFindExecute();
            focus = Child<QComboBox>("cbbFindText")->lineEdit();
            focus->setFocus();
        }
        QTest::keyClick(focus, Qt::Key_Escape);
        // Stopped by the time the key is handled: Cancel waits for the search to end.
        EXPECT_TRUE(sawCancel);
        EXPECT_FALSE(time.Searching());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(Form->statusBar()->currentMessage(), "Go to Time cancelled");
        QTest::qWait(50); // no late answer moves the view
        EXPECT_EQ(CaretFileLine(), 100);
        EXPECT_EQ(Editor()->TopLine(), top);
    }
    // The find bar took its own Escape only after the search's: it is still open.
    EXPECT_FALSE(Child<QWidget>("pnlFind")->isHidden());

    // Let go, the same time is found.
    time.SetSearchHook({});
    GoToTime("2026-12-17 12:00");
    // 43200 s is line 14400, a trace line: 14401.
    ASSERT_TRUE(WaitFor([this] { return CaretFileLine() == 14401; })) << CaretFileLine();
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(TimeWindow, TimesThatGoBackAreSaidAndAFileWithoutTimesHasNoPanel) {
    // The same hours twice: the first line at or after the time is in the first half.
    WriteFileBytes(Files.File("joined.log"), TimedLog() + TimedLog());
    Open(Files.File("joined.log"));
    SetWordWrap(false);
    GoToTime("2026-12-17 10:00:00");
    // 36000 s is line 12000, a trace line: 12001 of the first copy.
    ASSERT_TRUE(WaitFor([this] { return CaretFileLine() == 12001; })) << CaretFileLine();
    EXPECT_TRUE(Form->statusBar()->currentMessage().startsWith("The file's times go back"))
        << Form->statusBar()->currentMessage().toStdString();

    WriteFileBytes(Files.File("plain.txt"), LinesNumbered(1, 50));
    Open(Files.File("plain.txt"));
    EXPECT_TRUE(TimePanel()->isHidden());
    EXPECT_EQ(TimePanel()->width(), 0);
    EXPECT_EQ(Child<QLabel>("sbFileInfoPanel0")->width(), 600);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Editor(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(TimeDialog(), nullptr);
    EXPECT_EQ(Form->statusBar()->currentMessage(),
              "No time was found in the first lines of the file");
}

} // namespace
