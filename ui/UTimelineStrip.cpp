/*
 * Draws a timeline as a row of stacked bars, one column per bucket, with marks for gaps and
 * bursts, and turns clicks and drags into line numbers. Each setter stores its data and then
 * compares Look(), the list of what would be drawn, with the look last painted; a repaint is asked
 * for only if they differ. paintEvent stores the look it draws, which closes that loop. BucketAt
 * and XOfBucket convert between pixels and buckets for drawing, mouse and tooltip alike.
 */
#include "ui/UTimelineStrip.h"

#include "text/UTimeline.h"
#include "ui/ULevelText.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QToolTip>

#include <algorithm>

namespace {

// Rows of pixels under the bars for the labels of the strip's first and last time.
constexpr int LabelHeight = 12;

// TLineLevel::None, and any value outside the cases, gets the grey at the end. Leaving out a
// default lets a compiler point at a level that has no case.
QColor DefaultLevelColour(TLineLevel level) {
    switch (level) {
    case TLineLevel::Fatal:
        return QColor(0x8B, 0x00, 0x00);
    case TLineLevel::Error:
        return QColor(0xD3, 0x2F, 0x2F);
    case TLineLevel::Warn:
        return QColor(0xF5, 0x9E, 0x0B);
    case TLineLevel::Notice:
        return QColor(0x1E, 0x88, 0xE5);
    case TLineLevel::Info:
        return QColor(0x6D, 0x9E, 0x6D);
    case TLineLevel::Debug:
        return QColor(0xA8, 0xA8, 0xA8);
    case TLineLevel::Trace:
        return QColor(0xC8, 0xC8, 0xC8);
    case TLineLevel::None:
        break;
    }
    return QColor(0x90, 0x9C, 0xA8);
}

// Most severe at the foot of a column.
constexpr TLineLevel StackOrder[] = {TLineLevel::Fatal,  TLineLevel::Error, TLineLevel::Warn,
                                     TLineLevel::Notice, TLineLevel::Info,  TLineLevel::Debug,
                                     TLineLevel::Trace,  TLineLevel::None};

} // namespace

TTimelineStrip::TTimelineStrip(QWidget* parent) : QWidget(parent), FColours(DefaultLevelColour) {
    setObjectName("pnlTimeline");
    setFixedHeight(StripHeight);
    setAttribute(Qt::WA_OpaquePaintEvent); // the paint fills it: the panel under it stays
    // Without tracking, Qt sends moves only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
}

void TTimelineStrip::SetTimeline(std::shared_ptr<const TTimeline> timeline, bool timesOfDay) {
    FTimeline = std::move(timeline);
    FTimesOfDay = timesOfDay;
    // The overlay counts lines per bucket of the timeline just replaced, so it cannot stay. Gaps
    // and bursts are taken from the new one, so SetOverlay and SetGaps have to be called after
    // this to have a lasting effect.
    FOverlay.clear();
    FGaps = FTimeline ? FTimeline->Gaps() : std::vector<TTimeline::TGap>();
    FBursts = FTimeline ? FTimeline->Bursts() : std::vector<std::size_t>();
    UpdateIfLookChanged();
}

void TTimelineStrip::SetGaps(std::vector<TTimeline::TGap> gaps) {
    FGaps = std::move(gaps);
    UpdateIfLookChanged();
}

void TTimelineStrip::SetLevelColours(TLevelColour colours) {
    // An empty function brings back the default colours, so FColours can be called without a test.
    FColours = colours ? std::move(colours) : DefaultLevelColour;
    UpdateIfLookChanged();
}

void TTimelineStrip::SetOverlay(std::vector<std::int64_t> linesPerBucket) {
    FOverlay = std::move(linesPerBucket);
    UpdateIfLookChanged();
}

// With 60 buckets on 300 pixels, x 150 is bucket 30. During a drag x may lie outside the strip: -5
// gives bucket 0 and 400 gives 59. The product is formed in 64 bits so that many buckets cannot
// overflow it.
std::size_t TTimelineStrip::BucketAt(int x) const {
    if (!FTimeline || FTimeline->Empty() || width() <= 0)
        return 0;
    const auto count = static_cast<std::int64_t>(FTimeline->BucketCount());
    const std::int64_t bucket = static_cast<std::int64_t>(x) * count / width();
    return static_cast<std::size_t>(std::clamp<std::int64_t>(bucket, 0, count - 1));
}

// Also takes the bucket count itself, which gives the full width; Look needs that for the right
// edge of the last column.
int TTimelineStrip::XOfBucket(std::size_t bucket) const {
    if (!FTimeline || FTimeline->Empty())
        return 0;
    return static_cast<int>(static_cast<std::int64_t>(bucket) * width() /
                            static_cast<std::int64_t>(FTimeline->BucketCount()));
}

std::vector<std::int64_t> TTimelineStrip::BucketBounds(const TTimeline& timeline,
                                                       std::int64_t endLine) {
    std::vector<std::int64_t> bounds(timeline.BucketCount() + 1, endLine);
    for (std::size_t b = timeline.BucketCount(); b-- > 0;)
        bounds[b] =
            timeline.Bucket(b).FirstLine != 0 ? timeline.Bucket(b).FirstLine : bounds[b + 1];
    // Lines before the first time are not counted: the first bucket's start is where counting
    // began.
    return bounds;
}

std::vector<std::int64_t>
TTimelineStrip::LinesPerBucket(const TTimeline& timeline, std::int64_t endLine, std::size_t count,
                               const std::function<std::int64_t(std::size_t)>& lineAt) {
    const std::vector<std::int64_t> bounds = BucketBounds(timeline, endLine);
    std::vector<std::int64_t> lines(timeline.BucketCount(), 0);
    std::size_t b = 0;
    for (std::size_t i = 0; i < count && !lines.empty(); ++i) {
        const std::int64_t line = lineAt(i);
        while (b + 1 < timeline.BucketCount() && line >= bounds[b + 1])
            ++b;
        if (line >= bounds[0])
            ++lines[b];
    }
    return lines;
}

QString TTimelineStrip::TimeText(std::int64_t time, bool timeOfDay) {
    // Formatting in UTC keeps the machine's time zone from shifting the text.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(time, QTimeZone::utc());
    return at.toString(timeOfDay ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss");
}

// Whatever paintEvent draws from the strip's data has to be in here, or UpdateIfLookChanged would
// miss a change to it. Without a timeline the look holds the size alone.
TTimelineStrip::TLook TTimelineStrip::Look() const {
    TLook look;
    look.Size = size();
    if (!FTimeline || FTimeline->Empty())
        return look;
    const TTimeline& timeline = *FTimeline;
    const int barsHeight = height() - LabelHeight;
    // Starts at 1 because pixels() divides by it.
    std::int64_t most = 1;
    for (std::size_t b = 0; b < timeline.BucketCount(); ++b)
        most = std::max(most, timeline.Bucket(b).Total());
    auto pixels = [&](std::int64_t lines) {
        if (lines <= 0)
            return 0;
        // With 40 pixels for a most of 200, 50 lines are 10 pixels high. A single line would round
        // to 0 and is raised to 1, so that it still shows.
        return std::max(1, static_cast<int>(lines * barsHeight / most));
    };
    for (std::size_t b = 0; b < timeline.BucketCount(); ++b) {
        const int left = XOfBucket(b);
        // With more buckets than pixels, neighbours share an x and the width would be 0; each then
        // gets one pixel and later columns paint over earlier ones.
        const int columnWidth = std::max(1, XOfBucket(b + 1) - left);
        const TTimeline::TBucket& bucket = timeline.Bucket(b);
        // Stacked from the foot: each level's top at the pixels of the lines up to it, so that
        // the column's height is that of its total however the levels round.
        std::int64_t below = 0;
        int bottom = barsHeight;
        for (const TLineLevel level : StackOrder) {
            const std::int64_t lines = bucket.Lines[static_cast<std::size_t>(level)];
            if (lines == 0)
                continue;
            below += lines;
            const int top = barsHeight - pixels(below);
            // At 40 pixels for 200 lines, 3 fatal lines reach 1 pixel and 3 errors on top make 6
            // lines, still 1 pixel: the errors add no height and get no rectangle.
            if (top < bottom)
                look.Fills.push_back(
                    {QRect(left, top, columnWidth, bottom - top), FColours(level).rgba()});
            bottom = top;
        }
        // The overlay may be shorter than the timeline or empty. It uses the same scale as the
        // bars, and its colour is translucent so that the levels show through.
        if (b < FOverlay.size() && FOverlay[b] > 0) {
            const int top = barsHeight - pixels(FOverlay[b]);
            const int inset = columnWidth > 3 ? 1 : 0;
            look.Fills.push_back(
                {QRect(left + inset, top, std::max(1, columnWidth - 2 * inset), barsHeight - top),
                 qRgba(0x20, 0x20, 0x60, 170)});
        }
    }
    for (const TTimeline::TGap& gap : FGaps)
        look.GapXs.push_back(XOfBucket(timeline.BucketOf(gap.To)));
    for (const std::size_t burst : FBursts)
        look.BurstXs.push_back(XOfBucket(burst));
    look.FirstTime = TimeText(timeline.MinTime(), FTimesOfDay);
    look.LastTime = TimeText(timeline.MaxTime(), FTimesOfDay);
    return look;
}

// The comparison is with what is on screen, not with the previous setting, so several setters
// called in a row before a paint are still judged rightly.
void TTimelineStrip::UpdateIfLookChanged() {
    if (!(Look() == FPaintedLook))
        update();
}

void TTimelineStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    // Worked out afresh, since a resize can bring a paint without any setter having run.
    FPaintedLook = Look();
    const TLook& look = FPaintedLook;
    for (const TLook::TFill& fill : look.Fills)
        painter.fillRect(fill.Rect, QColor::fromRgba(fill.Colour));
    const int barsHeight = height() - LabelHeight;
    painter.setPen(QPen(QColor(0xE5, 0x39, 0x35), 2));
    for (const int x : look.GapXs)
        painter.drawLine(x, 0, x, barsHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Text));
    for (const int x : look.BurstXs) {
        const QPoint notch[] = {{x - 3, 0}, {x + 3, 0}, {x, 4}};
        painter.drawPolygon(notch, 3);
    }
    // An empty text means there is no timeline to label.
    if (look.FirstTime.isEmpty())
        return;
    QFont small = font();
    small.setPixelSize(LabelHeight - 2);
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::Text));
    const QRect labels(2, barsHeight, width() - 4, LabelHeight);
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, look.FirstTime);
    painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, look.LastTime);
}

// If buckets 3 and 4 are empty, a click on either goes to bucket 5. Dragging across all three
// emits once, because FChosen remembers the bucket reached and not the one under the mouse. When
// only empty buckets follow, nothing is emitted.
void TTimelineStrip::Choose(int x) {
    if (!FTimeline || FTimeline->Empty())
        return;
    std::size_t bucket = BucketAt(x);
    // An empty bucket (a gap) goes to the first line after it.
    while (bucket + 1 < FTimeline->BucketCount() && FTimeline->Bucket(bucket).FirstLine == 0)
        ++bucket;
    if (bucket == FChosen || FTimeline->Bucket(bucket).FirstLine == 0)
        return;
    FChosen = bucket;
    emit LineChosen(FTimeline->Bucket(bucket).FirstLine);
}

void TTimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // No bucket has this number, so a new press on the bucket chosen last emits again.
    FChosen = static_cast<std::size_t>(-1);
    Choose(static_cast<int>(event->position().x()));
}

void TTimelineStrip::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() is always NoButton; the held buttons are in buttons().
    if (event->buttons() & Qt::LeftButton)
        Choose(static_cast<int>(event->position().x()));
}

bool TTimelineStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && FTimeline && !FTimeline->Empty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::size_t b = BucketAt(help->pos().x());
        const TTimeline::TBucket& bucket = FTimeline->Bucket(b);
        // Times are in milliseconds: with buckets of 60000, bucket 2 begins two minutes after
        // Start(). The end shown is the start of the next bucket.
        const std::int64_t from =
            FTimeline->Start() + static_cast<std::int64_t>(b) * FTimeline->BucketWidth();
        QString text = QString("%1 \u2013 %2: %3 lines")
                           .arg(TimeText(from, FTimesOfDay))
                           .arg(TimeText(from + FTimeline->BucketWidth(), FTimesOfDay))
                           .arg(bucket.Total());
        for (const TLineLevel level : LineLevels)
            if (const std::int64_t lines = bucket.Lines[static_cast<std::size_t>(level)]; lines > 0)
                text += QString("\n%1: %2").arg(LevelText(level)).arg(lines);
        if (b < FOverlay.size() && FOverlay[b] > 0)
            text += QString("\nfound or shown: %1").arg(FOverlay[b]);
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}
