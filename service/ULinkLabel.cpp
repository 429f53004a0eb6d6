#include "service/ULinkLabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QFont& font, QWidget* parent) : QLabel(parent) {
    QFont linkFont = font;
    linkFont.setUnderline(true);
    setFont(linkFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::blue);
    setPalette(colours);
    setCursor(Qt::PointingHandCursor);
    // An address is shown as it is, never read as rich text.
    setTextFormat(Qt::PlainText);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
