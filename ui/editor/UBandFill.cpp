/*
 * Paints a rectangle downwards in bands, the last one cut to fit: 150 rows become 64, 64 and 22.
 */
#include "ui/editor/UBandFill.h"

#include <QPainter>

#include <algorithm>

void FillInBands(QPainter& painter, const QRect& rect, const QColor& colour) {
    for (int top = rect.top(); top <= rect.bottom(); top += BandFillRows)
        painter.fillRect(
            QRect(rect.left(), top, rect.width(), std::min(BandFillRows, rect.bottom() + 1 - top)),
            colour);
}
