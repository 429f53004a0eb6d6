#pragma once

#include "text/ULineLevel.h"
#include "text/UTimeline.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/// The strip under the view that draws a file's lines over time: a column for each bucket of
/// its timeline, its height the bucket's lines, stacked by level in the level's colour (the
/// most severe at the foot); the lines of a search or a filter drawn over them as a dark bar
/// in each column; the file's gaps marked by a red tick at the bucket after them and its
/// bursts by a notch at the top. A click or a drag goes to the first line of the bucket under
/// the mouse: the first line at or after its time in a file whose times never go back.
class TTimelineStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int StripHeight = 44;
    /// The colour a level's lines are drawn in (None: lines that name no level).
    using TLevelColour = std::function<QColor(TLineLevel level)>;

    explicit TTimelineStrip(QWidget* parent = nullptr);

    /// The timeline to draw (null: nothing); times of day alone are labelled without a date.
    /// Its gaps are marked, until SetGaps gives others.
    void SetTimeline(std::shared_ptr<const TTimeline> timeline, bool timesOfDay);
    /// The gaps to mark instead of the timeline's own (a merged view's, found over its
    /// files), in time order.
    void SetGaps(std::vector<TTimeline::TGap> gaps);
    void SetLevelColours(TLevelColour colours);
    /// Lines of each bucket to draw over it (a search's or a filter's), one count per bucket
    /// of the timeline set; empty for none.
    void SetOverlay(std::vector<std::int64_t> linesPerBucket);
    /// The lines drawn over each bucket (SetOverlay).
    const std::vector<std::int64_t>& Overlay() const { return FOverlay; }
    /// The bucket at the widget's x (pixels), clamped; 0 without a timeline.
    std::size_t BucketAt(int x) const;
    /// The x (pixels) where the bucket's column begins.
    int XOfBucket(std::size_t bucket) const;
    /// The timeline drawn, or null.
    const TTimeline* Timeline() const { return FTimeline.get(); }

    /// The first line of each bucket on, and endLine (the line after the last) at the end:
    /// bucket b holds lines [bounds[b], bounds[b + 1]) of a file whose times never go back
    /// (an empty bucket takes the next one's first line). Lines 1-based (a merged view's
    /// "lines" are its rows + 1).
    static std::vector<std::int64_t> BucketBounds(const TTimeline& timeline, std::int64_t endLine);
    /// How many of count rising lines (lineAt(i) the i-th) each bucket holds, by BucketBounds:
    /// an overlay.
    static std::vector<std::int64_t>
    LinesPerBucket(const TTimeline& timeline, std::int64_t endLine, std::size_t count,
                   const std::function<std::int64_t(std::size_t)>& lineAt);

    /// A time as the strip labels it (milliseconds of the file's clock).
    static QString TimeText(std::int64_t time, bool timeOfDay);

signals:
    /// The first line (1-based) of the bucket clicked or dragged over.
    void LineChosen(std::int64_t line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the strip shows, in pixels: a followed file's timeline is made anew with each
    // change, and most changes move no pixel of it.
    struct TLook {
        struct TFill {
            QRect Rect;
            QRgb Colour;
            bool operator==(const TFill&) const = default;
        };
        QSize Size;
        std::vector<TFill> Fills;
        std::vector<int> GapXs;
        std::vector<int> BurstXs;
        QString FirstTime, LastTime;
        bool operator==(const TLook&) const = default;
    };
    TLook Look() const;
    // Paints again when the look changed since it was last painted.
    void UpdateIfLookChanged();
    void Choose(int x);

    std::shared_ptr<const TTimeline> FTimeline;
    bool FTimesOfDay = false;
    TLevelColour FColours;
    std::vector<std::int64_t> FOverlay;
    std::vector<TTimeline::TGap> FGaps;
    std::vector<std::size_t> FBursts;
    std::size_t FChosen = static_cast<std::size_t>(-1);
    TLook FPaintedLook;
};
