#include "ui/UStatusPanel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {}

void TStatusPanel::SetPanelText(const QString& text, qsizetype elideFrom, qsizetype elideTo) {
    FElideFrom = std::clamp<qsizetype>(elideFrom, 0, text.size());
    FElideTo = std::clamp<qsizetype>(elideTo, FElideFrom, text.size());
    setText(text);
    setToolTip(text);
}

QString TStatusPanel::ShownText() const {
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width() - 2 * margin();
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    const QString head = whole.left(FElideFrom);
    const QString part = whole.mid(FElideFrom, FElideTo - FElideFrom);
    const QString tail = whole.mid(FElideTo);
    const int partRoom = room - metrics.horizontalAdvance(head + tail);
    // Too little room even for "…" in the part's place: the end of the whole text gives way.
    if (part.isEmpty() || partRoom < metrics.horizontalAdvance(QChar(0x2026)))
        return metrics.elidedText(whole, Qt::ElideRight, room);
    return head + metrics.elidedText(part, Qt::ElideMiddle, partRoom) + tail;
}

void TStatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}
