#pragma once

#include <QRect>
#include <QScrollBar>

/// A scroll bar that is painted again only when its look changes: the slider's place and size
/// (pixels), its ends reached, being enabled. A view of a file of millions of lines that grows
/// a few times a second changes its range each time, while its slider keeps the same pixels;
/// a scroll bar repaints at every change, and painting a tall one in the Fusion style fills
/// its groove on the toolkit's worker threads.
class TSteadyScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit TSteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct TLook {
        QRect Slider;
        bool AtMinimum = false;
        bool AtMaximum = false;
        bool Enabled = false;
        bool operator==(const TLook&) const = default;
    };
    TLook LookNow() const;

    TLook FPainted;
    bool FHasPainted = false;
    bool FLookPending = false;
};
