/*
 * Maps hits to pixel rows in proportion to their place in the view, paints them and turns a click
 * back into a hit. SetHits and a resize run Layout, which keeps one flag per pixel row, so
 * painting does not walk the hits. A click searches the hits themselves, as the flags do not say
 * which hit made a mark.
 */
#include "ui/UHitStrip.h"

#include "text/USearchResultList.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QColor MarkColour(0xE0, 0x8A, 0x00);

} // namespace

THitStrip::THitStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlHitStrip");
    setFixedWidth(StripWidth);
    setToolTip("Matches of Find All in the file; click to go to one");
}

void THitStrip::SetHits(std::shared_ptr<const TSearchResultList> hits, std::int64_t rowCount,
                        TRowOfHit rowOf) {
    FHits = std::move(hits);
    FRowOf = rowOf ? std::move(rowOf)
                   : [](std::size_t, const TSearchHit& hit) { return hit.LineNumber; };
    FRowCount = rowCount;
    if (FHits && FHits->ListedCount() > 0) {
        const std::size_t last = FHits->ListedCount() - 1;
        // Keeps the last hit's place below 1 even when the caller's count is too small.
        FRowCount = std::max(FRowCount, FRowOf(last, FHits->Hit(last)));
    }
    Layout();
    update();
}

// Needs FHits set. With 1000 rows and a height of 400, row 501 gives 500 / 1000 = 0.5 and pixel
// row 200.
int THitStrip::PixelRowOf(std::size_t index) const {
    if (FRowCount <= 0 || height() <= 0)
        return 0;
    const double place =
        static_cast<double>(FRowOf(index, FHits->Hit(index)) - 1) / static_cast<double>(FRowCount);
    return std::clamp(static_cast<int>(place * height()), 0, height() - 1);
}

void THitStrip::Layout() {
    FMarked.assign(static_cast<std::size_t>(std::max(0, height())), false);
    if (!FHits || FMarked.empty())
        return;
    const std::size_t count = FHits->ListedCount();
    for (std::size_t i = 0; i < count; ++i)
        FMarked[static_cast<std::size_t>(PixelRowOf(i))] = true;
}

std::vector<int> THitStrip::MarkedRows() const {
    std::vector<int> rows;
    for (std::size_t row = 0; row < FMarked.size(); ++row)
        if (FMarked[row])
            rows.push_back(static_cast<int>(row));
    return rows;
}

void THitStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void THitStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    for (const int row : MarkedRows())
        painter.fillRect(QRect(1, row - 1, width() - 2, 3), MarkColour);
}

void THitStrip::mousePressEvent(QMouseEvent* event) {
    if (!FHits || FHits->ListedCount() == 0)
        return;
    // The hits are in row order: the first at or below the click's row, or the one above.
    const int row = static_cast<int>(event->position().y());
    const std::size_t count = FHits->ListedCount();
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (PixelRowOf(middle) < row)
            low = middle + 1;
        else
            high = middle;
    }
    // A click below the last mark leaves low at count, hence the min. With marks at 10 and 40, a
    // click at 20 finds 40 first and steps back to 10, which is nearer; at 25 the distances tie
    // and 40 stays.
    std::size_t chosen = std::min(low, count - 1);
    if (chosen > 0 && std::abs(PixelRowOf(chosen - 1) - row) < std::abs(PixelRowOf(chosen) - row))
        --chosen;
    emit HitChosen(FHits->Hit(chosen));
}
