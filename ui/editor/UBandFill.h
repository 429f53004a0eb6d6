#pragma once

#include <QColor>
#include <QRect>

class QPainter;

/// Fills a rectangle in bands of at most BandFillRows rows of pixels. Qt's raster engine hands
/// a fill of 96 rows or more to a pool of threads and waits for them: for a view repainted a
/// few times a second (a followed file), waking those threads costs more processor time than
/// the fill itself.
void FillInBands(QPainter& painter, const QRect& rect, const QColor& colour);

/// Rows of pixels of one band of FillInBands.
constexpr int BandFillRows = 64;
