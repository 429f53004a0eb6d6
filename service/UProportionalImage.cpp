/*
 * Draws a stored pixmap scaled to the widget and turns a left-button release into a clicked
 * signal.
 */
#include "service/UProportionalImage.h"

#include <QMouseEvent>
#include <QPainter>

TProportionalImage::TProportionalImage(QWidget* parent) : QWidget(parent) {}

void TProportionalImage::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    update();
}

void TProportionalImage::paintEvent(QPaintEvent*) {
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 200 x 100 picture in a 100 x 100 control is drawn as 100 x 50.
    const QSize fitted =
        FPicture.deviceIndependentSize().toSize().scaled(size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, 0), fitted), FPicture);
}

void TProportionalImage::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed, so dragging outside before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
