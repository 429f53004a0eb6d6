// The timeline in the window (offscreen): the strip under "Whole File" with the lines of a
// generated log counted per bucket as awk counts them, a click going to a bucket's first
// line, Next Gap and Next Burst, and View > "Timeline" hiding it.
#include "tests/support/UTimedLog.h"
#include "tests/ui/UMainWindowFixture.h"

#include "doc/UDocument.h"
#include "doc/UDocumentTimeline.h"
#include "text/UTimeline.h"
#include "ui/UTimelineStrip.h"

#include <QComboBox>
#include <QTest>

#include <ctime>

namespace {

// 2026-12-17 00:00:00 UTC, in seconds.
constexpr std::int64_t Midnight = 1797465600;

// A log of 6,000 lines from 10:00 on: a line a second (INFO, every 7th WARN, every 11th
// ERROR with a stack trace line under it that has no time), a pause of ten minutes before
// line 3001 and 400 lines in one second at line 4500.
std::string GappedLog() {
    std::string text;
    std::int64_t second = Midnight + 10 * 3600;
    for (int n = 1; n <= 6000; ++n) {
        if (n == 3001)
            second += 600;
        else if (n < 4500 || n >= 4900)
            ++second;
        const auto time = static_cast<std::time_t>(second);
        std::tm parts{};
        ::gmtime_r(&time, &parts);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
        const char* level = n % 11 == 0 ? "ERROR" : n % 7 == 0 ? "WARN" : "INFO";
        text += std::string(stamp) + " " + level + " event " + std::to_string(n) + "\n";
        if (n % 11 == 0)
            text += "    at Handler.run(Handler.java:" + std::to_string(n) + ")\n";
    }
    return text;
}

class TimelineWindow : public TMainWindowFixture {
protected:
    TTimelineStrip* Strip() const { return Child<TTimelineStrip>("pnlTimeline"); }
    std::int64_t CaretLine() const { return static_cast<std::int64_t>(Editor()->Caret().Line) + 1; }
    void ShowWholeFile() {
        Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
        ASSERT_TRUE(WaitFor([this] { return !Strip()->isHidden() && Strip()->Timeline(); }));
        QTest::qWait(0);
    }
};

} // namespace

TEST_F(TimelineWindow, TheStripCountsTheLinesAsAwkDoesAndGoesWhereItIsClicked) {
    const std::string path = Files.File("gapped.log");
    WriteFileBytes(path, GappedLog());
    Open(path);
    EXPECT_TRUE(Strip()->isHidden()) << "not in Begin To End";
    ShowWholeFile();
    const TTimeline& timeline = *Strip()->Timeline();

    // awk: each line's bucket (a line without a time in that of the line above) and level.
    EXPECT_EQ(CountsOfTimeline(timeline), AwkCountsOfLog(path, timeline.BucketWidth()));
    EXPECT_EQ(timeline.Lines(), 6000 + 6000 / 11);

    // A click on the bucket of 10:30 goes to its first line: line 1800 at 10:30:00 and its
    // trace lines before it, as counted.
    const std::size_t half = timeline.BucketOf((Midnight + 10 * 3600 + 1800) * 1000);
    QTest::mouseClick(Strip(), Qt::LeftButton, {}, QPoint(Strip()->XOfBucket(half) + 1, 10));
    ASSERT_TRUE(WaitFor([&] { return CaretLine() == timeline.Bucket(half).FirstLine; }))
        << CaretLine() << " " << timeline.Bucket(half).FirstLine;

    // Next Gap: the line after the ten minutes' pause (line 3001, after 272 trace lines);
    // Next Burst: the second of 400 lines.
    Editor()->SetCaret({0, 0});
    Action("actNextGap")->trigger();
    ASSERT_TRUE(WaitFor([this] { return CaretLine() == 3001 + 3000 / 11; })) << CaretLine();
    Action("actNextBurst")->trigger();
    ASSERT_TRUE(WaitFor([this] {
        const std::string line(Editor()->Source().Line(Editor()->Caret().Line));
        return line.find(" event 4") != std::string::npos;
    }));
    const std::string burstLine(Editor()->Source().Line(Editor()->Caret().Line));
    const int event = std::stoi(burstLine.substr(burstLine.find(" event ") + 7));
    EXPECT_GE(event, 4490);
    EXPECT_LE(event, 4500);

    // View > Timeline off: no strip.
    Action("actShowTimeline")->trigger();
    EXPECT_TRUE(Strip()->isHidden());
    Action("actShowTimeline")->trigger();
    EXPECT_FALSE(Strip()->isHidden());
}
