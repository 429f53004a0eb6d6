#include "ui/UTopPanel.h"

#include <algorithm>

TTopPanel::TTopPanel(QWidget* parent) : QWidget(parent) {
    setFixedHeight(FirstRowHeight);
}

int TTopPanel::TPlace::Width() const {
    int width = 0;
    for (const QWidget* control : Controls)
        width = std::max(width, control->width());
    return width;
}

void TTopPanel::AddPlace(std::vector<QWidget*> controls, bool keepWithPrevious) {
    TPlace place;
    place.Left = controls.empty() ? 0 : controls.front()->x();
    for (const QWidget* control : controls)
        place.Tops.push_back(control->y());
    place.Controls = std::move(controls);
    place.KeepWithPrevious = keepWithPrevious && !FPlaces.empty();
    FPlaces.push_back(std::move(place));
    Arrange();
}

void TTopPanel::Arrange() {
    // A panel not on screen has no width of its own yet: its controls stay where they were.
    if (!isVisible())
        return;
    // Lefts of every place in its row, and its row, worked out group by group.
    std::vector<int> lefts(FPlaces.size());
    std::vector<int> rows(FPlaces.size());
    int row = 0;
    int shift = 0;       // how far this row's places stand right of where they were put
    int rowRight = -Gap; // right edge of the last place of the row, -Gap when the row is empty
    std::size_t groupStart = 0;
    while (groupStart < FPlaces.size()) {
        std::size_t groupEnd = groupStart + 1;
        while (groupEnd < FPlaces.size() && FPlaces[groupEnd].KeepWithPrevious)
            ++groupEnd;
        auto layGroup = [&](int rowShift, int right) {
            for (std::size_t i = groupStart; i < groupEnd; ++i) {
                rowShift = std::max(rowShift, right + Gap - FPlaces[i].Left);
                lefts[i] = FPlaces[i].Left + rowShift;
                right = lefts[i] + FPlaces[i].Width();
            }
            return std::pair(rowShift, right);
        };
        auto [groupShift, groupRight] = layGroup(shift, rowRight);
        const bool rowHasPlaces = rowRight > -Gap;
        if (rowHasPlaces && groupRight > width() - Gap) {
            ++row;
            std::tie(groupShift, groupRight) = layGroup(Gap - FPlaces[groupStart].Left, -Gap);
        }
        for (std::size_t i = groupStart; i < groupEnd; ++i)
            rows[i] = row;
        shift = groupShift;
        rowRight = groupRight;
        groupStart = groupEnd;
    }
    for (std::size_t i = 0; i < FPlaces.size(); ++i)
        for (std::size_t c = 0; c < FPlaces[i].Controls.size(); ++c)
            FPlaces[i].Controls[c]->move(lefts[i], FPlaces[i].Tops[c] + rows[i] * RowHeight);
    FRowCount = row + 1;
    setFixedHeight(FirstRowHeight + row * RowHeight);
}

void TTopPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

void TTopPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Arrange();
}
