#pragma once

// What a widget shows on the screen: the window's last painted pixels (the backing store, on
// the offscreen platform and on Xvfb alike), not a fresh rendering as QWidget::grab makes.

#include <QImage>
#include <QScreen>
#include <QWidget>

/// The widget's pixels as the screen shows them now.
inline QImage ShownPixels(const QWidget& widget) {
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return widget.screen()
        ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

/// Whether the screen shows anything of the widget but the colour of its top left pixel.
inline bool ShowsInk(const QWidget& widget) {
    const QImage shot = ShownPixels(widget);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != shot.pixel(0, 0))
                return true;
    return false;
}
