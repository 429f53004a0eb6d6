// The timeline strip on a real widget: columns stacked by level in their colours and as high as
// their lines, the lines found drawn over them, and a click or a drag going to a bucket's line.
#include "ui/UTimelineStrip.h"

#include "text/UTimeline.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor InfoColour(0, 0xA0, 0);
const QColor ErrorColour(0xE0, 0, 0);

constexpr std::int64_t Start = std::int64_t{1} << 40; // a multiple of every bucket width

// 131 seconds of a log: a line every 64 ms (INFO), then one every 32 ms (ERROR), so that the
// 256 buckets of 512 ms hold 8 lines each in the first half and 16 in the second.
std::shared_ptr<TTimeline> HalvesTimeline() {
    auto timeline = std::make_shared<TTimeline>();
    std::int64_t line = 0;
    for (std::int64_t k = 0; k < 1024; ++k)
        timeline->Add(Start + k * 64, TLineLevel::Info, ++line);
    for (std::int64_t k = 0; k < 2048; ++k)
        timeline->Add(Start + 65536 + k * 32, TLineLevel::Error, ++line);
    EXPECT_EQ(timeline->BucketWidth(), 512);
    EXPECT_EQ(timeline->BucketCount(), 256u);
    return timeline;
}

struct TStrip {
    TStrip() {
        Strip.resize(800, TTimelineStrip::StripHeight);
        Strip.SetLevelColours(
            [](TLineLevel level) { return level == TLineLevel::Error ? ErrorColour : InfoColour; });
        Strip.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Strip));
    }
    // Rows of the column at x drawn in the colour.
    int RowsOf(const QImage& image, int x, const QColor& colour) const {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += image.pixelColor(x, y) == colour ? 1 : 0;
        return rows;
    }
    TTimelineStrip Strip;
};

} // namespace

TEST(TimelineStrip, ColumnsAreStackedByLevelAndAsHighAsTheirLines) {
    TStrip view;
    const auto timeline = HalvesTimeline();
    view.Strip.SetTimeline(timeline, false);
    const QImage image = view.Strip.grab().toImage();
    const std::size_t quiet = timeline->BucketOf(Start + 20'000);
    const std::size_t busy = timeline->BucketOf(Start + 80'000);
    const int quietX = view.Strip.XOfBucket(quiet) + 1;
    const int busyX = view.Strip.XOfBucket(busy) + 1;
    const int quietRows = view.RowsOf(image, quietX, InfoColour);
    const int busyRows = view.RowsOf(image, busyX, ErrorColour);
    EXPECT_GT(quietRows, 0);
    EXPECT_EQ(view.RowsOf(image, quietX, ErrorColour), 0);
    EXPECT_EQ(view.RowsOf(image, busyX, InfoColour), 0);
    // Twice the lines, twice the height (to a pixel of rounding).
    EXPECT_NEAR(busyRows, 2 * quietRows, 1);

    // The lines found drawn over a column: it no longer shows its colour to the top.
    std::vector<std::int64_t> overlay(timeline->BucketCount(), 0);
    overlay[busy] = timeline->Bucket(busy).Total();
    view.Strip.SetOverlay(overlay);
    const QImage covered = view.Strip.grab().toImage();
    EXPECT_LT(view.RowsOf(covered, busyX, ErrorColour), busyRows / 2);
    EXPECT_EQ(view.RowsOf(covered, quietX, InfoColour), quietRows);
}

TEST(TimelineStrip, AClickOrADragGoesToTheFirstLineOfTheBucket) {
    TStrip view;
    const auto timeline = HalvesTimeline();
    view.Strip.SetTimeline(timeline, false);
    QSignalSpy chosen(&view.Strip, &TTimelineStrip::LineChosen);
    const std::size_t bucket = 200; // 72 buckets into the busy half
    const int x = view.Strip.XOfBucket(bucket) + 1;
    QTest::mouseClick(&view.Strip, Qt::LeftButton, {}, QPoint(x, 10));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toLongLong(), 1024 + 72 * 16 + 1);

    // A drag to the right: each new bucket's line once, in order.
    QTest::mousePress(&view.Strip, Qt::LeftButton, {}, QPoint(0, 10));
    for (int at = 1; at <= 799; ++at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at, 10),
                         view.Strip.mapToGlobal(QPointF(at, 10)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&view.Strip, &move);
    }
    QTest::mouseRelease(&view.Strip, Qt::LeftButton, {}, QPoint(799, 10));
    ASSERT_EQ(chosen.count(), 256);
    std::int64_t before = 0;
    for (const QList<QVariant>& signal : chosen) {
        EXPECT_GT(signal.at(0).toLongLong(), before);
        before = signal.at(0).toLongLong();
    }
    EXPECT_EQ(before, 1024 + 127 * 16 + 1);
}
