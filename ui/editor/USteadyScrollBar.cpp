#include "ui/editor/USteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

TSteadyScrollBar::TSteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

TSteadyScrollBar::TLook TSteadyScrollBar::LookNow() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum(), isEnabled() && minimum() < maximum()};
}

void TSteadyScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange || !FHasPainted || !isVisible()) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A view sets range and value one after the other, and looks different in between: the
    // look is compared once they are both set, before the next paint.
    if (FLookPending)
        return;
    FLookPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FLookPending = false;
            if (LookNow() != FPainted)
                update();
        },
        Qt::QueuedConnection);
}

void TSteadyScrollBar::paintEvent(QPaintEvent* event) {
    FPainted = LookNow();
    FHasPainted = true;
    QScrollBar::paintEvent(event);
}
