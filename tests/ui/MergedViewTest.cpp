// The merged view beyond its rows (offscreen): the timeline of its files under it, counted as
// awk counts the files, a click on it and Next Gap / Next Burst; marks on merged rows, kept
// as the marks of the files' lines and gone round in merged order; and Go to Time, or a click
// on the timeline, past the rows a merge that still runs has got to.
#include "tests/support/UTimedLog.h"
#include "tests/ui/UMainWindowFixture.h"

#include "doc/UDocument.h"
#include "doc/UDocumentMarks.h"
#include "doc/UDocumentSearch.h"
#include "doc/UMergedLines.h"
#include "text/UTextSearch.h"
#include "text/UTimeline.h"
#include "ui/UMarksDialog.h"
#include "ui/USynGutterMarks.h"
#include "ui/UTimelineStrip.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTreeWidget>

#include <atomic>
#include <optional>
#include <thread>

namespace {

constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;

// A log line: its own time (none for a trace line) and its text.
struct TLogLine {
    std::optional<std::int64_t> Time;
    std::string Text;
};
using TLog = std::vector<TLogLine>;

void Timed(TLog& log, std::int64_t time, const std::string& rest) {
    log.push_back({time, Stamp(time) + " " + rest});
}

std::string BytesOf(const TLog& log) {
    std::string bytes;
    for (const TLogLine& line : log)
        bytes += line.Text + "\n";
    return bytes;
}

// A merged row as the window is to show it.
struct TExpectedRow {
    int File = 0;
    std::int64_t Line = 0; // 1-based in its file
    std::optional<std::int64_t> Time;
    std::string Text;
};

// Two logs merged as a stable merge by time does it: a line without a time goes with the line
// above it, at equal times the first log first.
std::vector<TExpectedRow> MergedByTime(const TLog& first, const TLog& second) {
    std::vector<TExpectedRow> rows;
    const TLog* logs[] = {&first, &second};
    std::size_t next[] = {0, 0};
    std::int64_t carried[] = {std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::min()};
    auto timeOfNext = [&](int file) {
        const TLogLine& line = (*logs[file])[next[file]];
        return line.Time ? *line.Time : carried[file];
    };
    while (next[0] < first.size() || next[1] < second.size()) {
        int file = next[0] < first.size() ? 0 : 1;
        if (file == 0 && next[1] < second.size() && timeOfNext(1) < timeOfNext(0))
            file = 1;
        carried[file] = timeOfNext(file);
        const TLogLine& line = (*logs[file])[next[file]];
        rows.push_back({file, static_cast<std::int64_t>(++next[file]), carried[file], line.Text});
    }
    return rows;
}

// The time a merged row's text starts with, if it has one.
std::optional<std::int64_t> TimeOfText(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    if (std::sscanf(std::string(text.substr(0, 23)).c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &year,
                    &month, &day, &hour, &minute, &second, &millis) != 7)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<std::int64_t>(::timegm(&parts)) * 1000 + millis;
}

TTimelineCounts Summed(TTimelineCounts a, const TTimelineCounts& b) {
    for (const auto& [key, lines] : b)
        a[key] += lines;
    return a;
}

class MergedView : public TMainWindowFixture {
protected:
    void TearDown() override {
        TMergedLines::SetPieceGate(nullptr);
        TMainWindowFixture::TearDown();
    }
    std::string Write(const std::string& name, const TLog& log) {
        const std::string path = Files.File(name);
        WriteFileBytes(path, BytesOf(log));
        return path;
    }
    TTimelineStrip* Strip() const { return Child<TTimelineStrip>("pnlTimeline"); }
    TMergedLines* Merged() const { return Form->MergedLines(); }
    std::int64_t CaretRow() const { return static_cast<std::int64_t>(Editor()->Caret().Line); }
    std::string RowText(std::int64_t row) const {
        return std::string(Merged()->Line(static_cast<std::size_t>(row)));
    }
    // The time a row stands under: its own, or that of the nearest timed row above it.
    std::optional<std::int64_t> TimeOfRow(std::int64_t row) const {
        for (; row >= 0; --row)
            if (const auto time = TimeOfText(RowText(row)))
                return time;
        return std::nullopt;
    }
    void MergeAndWait(const std::vector<std::string>& paths) {
        Form->MergeLocalFiles(paths);
        ASSERT_TRUE(WaitFor([this] { return Merged() && Merged()->Complete(); }));
    }
    QString Note() const { return Form->statusBar()->currentMessage(); }
    void ClickBucket(std::size_t bucket) {
        QTest::mouseClick(Strip(), Qt::LeftButton, {}, QPoint(Strip()->XOfBucket(bucket) + 1, 10));
    }
};

} // namespace

// web.log writes a line a second from 10:00, with a trace line under every 9th; db.log every
// 3 seconds from 10:00:01, and 200 lines in one millisecond at 10:50. Both pause at 10:30:
// web until 10:40, db until 10:41:01, so that the merged view has one gap, 10:29:59 to 10:40.
TEST_F(MergedView, TheTimelineSumsTheFilesAndGoesToTheRowsOfATime) {
    TLog web, db;
    int n = 0;
    for (std::int64_t t = TenOClock; t < TenOClock + 60 * Minute; t += Second) {
        if (t >= TenOClock + 30 * Minute && t < TenOClock + 40 * Minute)
            continue;
        ++n;
        Timed(web, t,
              std::string(n % 10 == 0  ? "ERROR"
                          : n % 4 == 0 ? "WARN"
                                       : "INFO") +
                  " web " + std::to_string(n));
        if (n % 9 == 0)
            web.push_back({std::nullopt, "    at Web.handle(Web.java:" + std::to_string(n) + ")"});
    }
    n = 0;
    for (std::int64_t t = TenOClock + Second; t < TenOClock + 60 * Minute; t += 3 * Second) {
        if (t >= TenOClock + 30 * Minute && t < TenOClock + 41 * Minute + Second)
            continue;
        if (t == TenOClock + 50 * Minute + Second)
            for (int burst = 0; burst < 200; ++burst)
                Timed(db, TenOClock + 50 * Minute + 500, "DEBUG db burst " + std::to_string(burst));
        Timed(db, t, std::string(++n % 7 == 0 ? "ERROR" : "DEBUG") + " db " + std::to_string(n));
    }
    const std::string webPath = Write("web.log", web);
    const std::string dbPath = Write("db.log", db);
    const std::vector<TExpectedRow> rows = MergedByTime(web, db);
    MergeAndWait({webPath, dbPath});
    ASSERT_EQ(Merged()->Count(), rows.size());
    ASSERT_TRUE(WaitFor([this] { return !Strip()->isHidden() && Strip()->Timeline(); }));
    const TTimeline& timeline = *Strip()->Timeline();

    // Each column the lines of both files in its time, by level, as awk counts each file.
    const std::int64_t width = timeline.BucketWidth();
    EXPECT_EQ(CountsOfTimeline(timeline),
              Summed(AwkCountsOfLog(webPath, width), AwkCountsOfLog(dbPath, width)));
    EXPECT_EQ(timeline.Lines(), static_cast<std::int64_t>(rows.size()));
    EXPECT_GE(timeline.BucketCount(), 100u);

    // Each file's Find All drawn over the columns at its rows: the errors of both.
    auto errors = std::make_shared<const TSearchPattern>(TSearchRequest{" ERROR "});
    for (const int file : {0, 1})
        Merged()->Document(file).Search().FindAll(errors, Merged()->LinesShownIn(file));
    ASSERT_TRUE(WaitFor([this] {
        for (const int file : {0, 1}) {
            const auto results = Merged()->Document(file).Search().FindAllResults();
            if (!results || results->Searching)
                return false;
        }
        return !Strip()->Overlay().empty();
    }));
    std::vector<std::int64_t> errorsPerColumn(timeline.BucketCount(), 0);
    for (const TExpectedRow& row : rows)
        if (row.Text.find(" ERROR ") != std::string::npos)
            ++errorsPerColumn[timeline.BucketOf(*row.Time)];
    EXPECT_EQ(Strip()->Overlay(), errorsPerColumn);

    // A click on the column of 10:20 goes to the first row at or after its start, over both
    // files; a click on one of 10:55 too.
    for (const std::int64_t time :
         {TenOClock + 20 * Minute + 7 * Second, TenOClock + 55 * Minute}) {
        const std::size_t bucket = timeline.BucketOf(time);
        const std::int64_t start = timeline.Start() + static_cast<std::int64_t>(bucket) * width;
        Editor()->SetCaret({0, 0});
        ClickBucket(bucket);
        ASSERT_TRUE(WaitFor([&] { return CaretRow() > 0; }));
        const std::int64_t row = CaretRow();
        EXPECT_EQ(row + 1, timeline.Bucket(bucket).FirstLine);
        EXPECT_GE(*rows[row].Time, start);
        EXPECT_LT(*rows[row - 1].Time, start);
        EXPECT_EQ(RowText(row), rows[row].Text);
    }

    // Next Gap: the first row after the pause both files make, web's line at 10:40.
    Editor()->SetCaret({0, 0});
    Action("actNextGap")->trigger();
    ASSERT_TRUE(WaitFor([this] { return CaretRow() > 0; }));
    EXPECT_EQ(TimeOfText(RowText(CaretRow())), TenOClock + 40 * Minute);
    EXPECT_LT(*TimeOfRow(CaretRow() - 1), TenOClock + 30 * Minute);
    Action("actNextGap")->trigger();
    EXPECT_EQ(Note(), "No gap after this row");
    // Next Burst: the column of db's 200 lines, at its first row.
    Editor()->SetCaret({0, 0});
    Action("actNextBurst")->trigger();
    ASSERT_TRUE(WaitFor([this] { return CaretRow() > 0; }));
    EXPECT_EQ(timeline.BucketOf(*TimeOfRow(CaretRow())),
              timeline.BucketOf(TenOClock + 50 * Minute + 500));
    EXPECT_NE(timeline.BucketOf(*TimeOfRow(CaretRow() - 1)),
              timeline.BucketOf(TenOClock + 50 * Minute + 500));

    // View > Timeline hides it; a file's tab shows its own again.
    Action("actShowTimeline")->trigger();
    EXPECT_TRUE(Strip()->isHidden());
    Action("actShowTimeline")->trigger();
    EXPECT_FALSE(Strip()->isHidden());
    Open(webPath);
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    ASSERT_TRUE(WaitFor([&] { return Strip()->Timeline() && Strip()->Timeline() != &timeline; }));
    EXPECT_EQ(Strip()->Timeline()->Lines(), static_cast<std::int64_t>(web.size()));
}

// Two logs that alternate row by row (web on even rows, db on odd ones): marks set on rows of
// both are the marks of the files' lines, drawn in the gutter, gone round in row order, the
// same marks as in a file's own tab, and kept for the next run.
TEST_F(MergedView, MarksOnRowsAreTheMarksOfTheFilesLines) {
    TLog web, db;
    for (int i = 0; i < 20; ++i) {
        Timed(web, TenOClock + i * Second, "INFO web " + std::to_string(i + 1));
        Timed(db, TenOClock + i * Second + 500, "INFO db " + std::to_string(i + 1));
    }
    const std::string webPath = Write("web.log", web);
    const std::string dbPath = Write("db.log", db);
    MergeAndWait({webPath, dbPath});
    Form->activateWindow();
    Editor()->SetTopRow(TViewRow(0));
    auto markPixels = [this](int screenRow) {
        const QImage image = Child<QWidget>("gutter")->grab().toImage();
        const auto& parts = Editor()->Gutter().Parts();
        int pixels = 0;
        for (int y = screenRow * Editor()->LineHeight();
             y < (screenRow + 1) * Editor()->LineHeight(); ++y)
            for (int x = parts.Part(0).Width(); x < parts.Part(0).Width() + parts.Part(1).Width();
                 ++x)
                pixels += QColor(image.pixel(x, y)) == TSynGutterMarks::MarkColor ? 1 : 0;
        return pixels;
    };

    // Ctrl+M on row 4 (web's line 3) and row 7 (db's line 4); a click in the mark column of
    // row 10 (web's line 6).
    for (const std::size_t row : {4u, 7u}) {
        Editor()->SetCaret({row, 0});
        QTest::keyClick(Editor(), Qt::Key_M, Qt::ControlModifier);
    }
    EXPECT_EQ(Note(), "Line 4 of db.log marked");
    const auto& parts = Editor()->Gutter().Parts();
    QTest::mouseClick(Child<QWidget>("gutter"), Qt::LeftButton, {},
                      QPoint(parts.Part(0).Width() + parts.Part(1).Width() / 2,
                             10 * Editor()->LineHeight() + Editor()->LineHeight() / 2));
    EXPECT_EQ(Merged()->Document(0).Marks().Lines(), (std::vector<std::int64_t>{3, 6}));
    EXPECT_EQ(Merged()->Document(1).Marks().Lines(), (std::vector<std::int64_t>{4}));
    for (const int row : {4, 7, 10})
        EXPECT_GT(markPixels(row), 10) << "row " << row;
    for (const int row : {3, 5, 6})
        EXPECT_EQ(markPixels(row), 0) << "row " << row;

    // F2 and Shift+F2 go round them in row order.
    auto after = [this](Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Editor(), Qt::Key_F2, modifiers);
        return CaretRow();
    };
    Editor()->SetCaret({0, 0});
    EXPECT_EQ(after(), 4);
    EXPECT_EQ(after(), 7);
    EXPECT_EQ(after(), 10);
    EXPECT_EQ(after(), 4);
    EXPECT_EQ(Note(), "Passed the last mark, continued from the first");
    EXPECT_EQ(after(Qt::ShiftModifier), 10);
    EXPECT_EQ(after(Qt::ShiftModifier), 7);

    // The Marks list names them by row, each with its file and line, and goes to the row.
    Action("actShowMarks")->trigger();
    auto* dialog = Child<TMarksDialog>("dlgMarks");
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->ListedLines(), (std::vector<std::int64_t>{5, 8, 11}));
    auto* list = Child<QTreeWidget>("lstMarks");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "db.log:4: " + db[3].Text);
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(2));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(CaretRow(), 10);
    dialog->close();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Editor()->setFocus();

    // web.log's own tab has them; unmarked there, the merged row goes too.
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Open(webPath);
    ASSERT_TRUE(WaitFor([this] { return !Form->WholeFile().Indexing(); }));
    QTest::qWait(0);
    ASSERT_TRUE(Form->IsWholeFile());
    ASSERT_EQ(Form->TabCount(), 2);
    ASSERT_EQ(Form->Document()->Path(), webPath);
    EXPECT_EQ(Form->Document()->Marks().Lines(), (std::vector<std::int64_t>{3, 6}));
    Editor()->SetCaret({2, 0});
    Action("actToggleMark")->trigger();
    EXPECT_EQ(Form->Document()->Marks().Lines(), (std::vector<std::int64_t>{6}));
    Form->ActivateTab(0);
    ASSERT_TRUE(Form->IsMergeShown());
    EXPECT_EQ(Merged()->Document(0).Marks().Lines(), (std::vector<std::int64_t>{6}));
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Editor()->SetCaret({0, 0});
    EXPECT_EQ(after(), 7);

    // The next run: each file's marks are back, in its tab and in a merged view.
    NewForm();
    MergeAndWait({webPath, dbPath});
    EXPECT_EQ(Merged()->Document(0).Marks().Lines(), (std::vector<std::int64_t>{6}));
    EXPECT_EQ(Merged()->Document(1).Marks().Lines(), (std::vector<std::int64_t>{4}));
    Open(dbPath);
    EXPECT_EQ(Form->Document()->Marks().Lines(), (std::vector<std::int64_t>{4}));
}

// A merge of 250,000 rows whose worker is held after its first pieces: Go to Time to its
// last hours, and a click on the timeline's middle, show the rows there at once, numbered as
// in the whole merge, the rows between them and the ones merged from the start blank; let go,
// the merge gets there and the rows are the same.
TEST_F(MergedView, GoToTimePastTheRowsMergedSoFarShowsThemAtOnce) {
    std::atomic<bool> held{true};
    TMergedLines::SetPieceGate([&held](const std::atomic<bool>& stop) {
        while (held && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    TLog web, db;
    for (int i = 0; i < 150000; ++i)
        Timed(web, TenOClock + i * Second, "INFO web " + std::to_string(i + 1));
    for (int i = 0; i < 90000; ++i) {
        Timed(db, TenOClock + 250 + i * 1500, "DEBUG db " + std::to_string(i + 1));
        if (i % 9 == 0)
            db.push_back({std::nullopt, "    at Db.query(Db.java:" + std::to_string(i) + ")"});
    }
    const std::string webPath = Write("web.log", web);
    const std::string dbPath = Write("db.log", db);
    const std::vector<TExpectedRow> rows = MergedByTime(web, db);
    const auto total = static_cast<std::int64_t>(rows.size());

    Form->MergeLocalFiles({webPath, dbPath});
    ASSERT_TRUE(WaitFor([this] { return Merged() && Merged()->Count() > 0; }));
    QTest::qWait(100);
    const std::int64_t merged = Merged()->RowsFromStart();
    ASSERT_LT(merged, total / 3) << "the worker is held";
    ASSERT_FALSE(Merged()->Complete());

    // Go to Time, 36 hours on: the first row at or after it.
    const std::int64_t target = TenOClock + 36 * 3600 * Second;
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [&](const TExpectedRow& row) { return *row.Time >= target; });
    const auto row = static_cast<std::int64_t>(at - rows.begin());
    ASSERT_GT(row, merged + 2 * MergePieceRows);
    GoToTime(QString::fromStdString(Stamp(target).substr(0, 19)));
    ASSERT_EQ(CaretRow(), row);
    EXPECT_EQ(RowText(row), at->Text);
    EXPECT_EQ(Merged()->FileLineOf(static_cast<std::size_t>(row)), at->Line);
    EXPECT_EQ(Merged()->FileOf(static_cast<std::size_t>(row)), at->File);
    EXPECT_EQ(Editor()->TopLine(), row + 1) << "the row at the top: none above it is merged";
    EXPECT_FALSE(Merged()->RowShown(row - 1));
    EXPECT_EQ(RowText(row - 1), "");
    EXPECT_EQ(Merged()->RowsFromStart(), merged);
    for (std::int64_t later = row; later < row + FirstMergePieceRows; later += 97)
        ASSERT_EQ(RowText(later), rows[later].Text) << "row " << later;
    const QString panel = Form->PanelText(1);
    EXPECT_TRUE(panel.contains(QString("of %1").arg(total))) << panel.toStdString();
    EXPECT_TRUE(panel.contains(QString("rows %1\u2013%2 not merged yet").arg(merged + 1).arg(row)))
        << panel.toStdString();

    // A time back from the end is known before the merge gets there: 90 minutes before
    // web's last line.
    GoToTime("-90m");
    const std::int64_t back = *rows.back().Time - 90 * Minute;
    const auto atBack = std::find_if(rows.begin(), rows.end(),
                                     [&](const TExpectedRow& each) { return *each.Time >= back; });
    EXPECT_EQ(CaretRow(), atBack - rows.begin());
    EXPECT_EQ(RowText(CaretRow()), atBack->Text);

    // A click on the timeline a day on, not merged either, goes there the same way.
    ASSERT_TRUE(WaitFor([this] { return !Strip()->isHidden() && Strip()->Timeline(); }));
    const TTimeline& timeline = *Strip()->Timeline();
    const std::size_t bucket = timeline.BucketOf(TenOClock + 24 * 3600 * Second);
    const std::int64_t start =
        timeline.Start() + static_cast<std::int64_t>(bucket) * timeline.BucketWidth();
    ClickBucket(bucket);
    const std::int64_t clicked = timeline.Bucket(bucket).FirstLine - 1;
    ASSERT_GT(clicked, Merged()->RowsFromStart());
    ASSERT_LT(clicked, row);
    ASSERT_TRUE(WaitFor([&] { return CaretRow() == clicked; })) << CaretRow() << " " << clicked;
    EXPECT_EQ(RowText(clicked), rows[clicked].Text);
    EXPECT_GE(*rows[clicked].Time, start);
    EXPECT_LT(*rows[clicked - 1].Time, start);

    // Let go: the rows from the start get there and take the stretch's rows on.
    held = false;
    ASSERT_TRUE(WaitFor([this] { return Merged()->Complete(); }));
    EXPECT_EQ(static_cast<std::int64_t>(Merged()->Count()), total);
    EXPECT_FALSE(Merged()->ShownStretch());
    for (std::int64_t each = 0; each < total; each += 101)
        ASSERT_EQ(RowText(each), rows[each].Text) << "row " << each;
    EXPECT_EQ(RowText(row), at->Text);
    EXPECT_EQ(RowText(total - 1), rows.back().Text);
}
