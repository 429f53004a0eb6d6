/*
 * Lays out a row of text panels and shortens texts that do not fit. A panel measures its whole
 * text, the row turns these measures into widths and sets the geometry, and the panel cuts its
 * text to the resulting width only when painting. A new text makes the panel call its row's
 * Arrange(), as do a resize and an added panel. Widths are always derived from the whole text,
 * never from the shortened one, so a narrowed panel can grow back.
 */
#include "ui/UStatusPanel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <numeric>

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {}

void TStatusPanel::SetPanelText(const QString& text, qsizetype elideFrom, qsizetype elideTo) {
    // The start is clamped first because it is the lower bound for the end: an end before the
    // start becomes an empty range.
    elideFrom = std::clamp<qsizetype>(elideFrom, 0, text.size());
    elideTo = std::clamp<qsizetype>(elideTo, elideFrom, text.size());
    // The same text again (a followed file's panels are told at each change) changes nothing.
    if (text == this->text() && elideFrom == FElideFrom && elideTo == FElideTo)
        return;
    FElideFrom = elideFrom;
    FElideTo = elideTo;
    setText(text);
    setToolTip(text);
    // Comes after setText, since the row measures text(). Under any other parent the panel keeps
    // its geometry.
    if (auto* row = qobject_cast<TStatusPanelRow*>(parentWidget()))
        row->Arrange();
}

// Measures again only when the text differs from the one last measured or changeEvent has reset
// the width to -1.
int TStatusPanel::TextWidth() const {
    // Also for a text set as a label's (setText), not through SetPanelText.
    if (FTextWidth < 0 || FMeasuredText != text()) {
        FMeasuredText = text();
        FTextWidth = fontMetrics().horizontalAdvance(FMeasuredText);
    }
    return FTextWidth;
}

void TStatusPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FTextWidth = -1;
    QLabel::changeEvent(event);
}

// Head and tail stay whole and the part gets what they leave: with room for 200 pixels and 80
// taken by head and tail, the part is shortened to 120.
QString TStatusPanel::ShownText() const {
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width() - 2 * margin();
    if (TextWidth() <= room)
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
    // Paints ShownText() in place of QLabel's own drawing, which would use the whole text().
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

TStatusPanelRow::TStatusPanelRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The three lists run in parallel, one entry per panel at the same index, and the order of adding
// is the order from left to right.
void TStatusPanelRow::AddPanel(TStatusPanel* panel, int leastWidth, TRoom room) {
    panel->setParent(this);
    FPanels.push_back(panel);
    FLeastWidths.push_back(leastWidth);
    FRooms.push_back(room);
    Arrange();
}

std::vector<TStatusPanel*> TStatusPanelRow::ShownPanels(TRoom room) const {
    std::vector<TStatusPanel*> shown;
    // isHidden() rather than isVisible(): the latter is false for all panels until the window is
    // shown, and the row must be laid out before that.
    for (std::size_t i = 0; i < FPanels.size(); ++i)
        if (!FPanels[i]->isHidden() && FRooms[i] == room)
            shown.push_back(FPanels[i]);
    return shown;
}

int TStatusPanelRow::WantedWidth(std::size_t i) const {
    // The whole text with the panel's frame and margins; the first panel's text gives way.
    const TStatusPanel& panel = *FPanels[i];
    // Width less contents width is the frame on both sides, whatever the panel's present width. A
    // text of 100 with a frame of 1 and a margin of 2 wants 100 + 2 + 4 = 106.
    const int textWidth =
        panel.TextWidth() + panel.width() - panel.contentsRect().width() + 2 * panel.margin();
    return i == 0 ? FLeastWidths[i] : std::max(FLeastWidths[i], textWidth);
}

// Must pick the same panels in the same order as ShownPanels(TRoom::Shared), because Arrange pairs
// the two lists by index.
std::vector<int> TStatusPanelRow::WantedWidths() const {
    std::vector<int> wanted;
    for (std::size_t i = 0; i < FPanels.size(); ++i)
        if (!FPanels[i]->isHidden() && FRooms[i] == TRoom::Shared)
            wanted.push_back(WantedWidth(i));
    return wanted;
}

// For a room of 200 and wants of 200, 100 and 120 the excess is 220: the first gives 160 and
// stands at 40, the other two give 30 each, ending at 70 and 90. Widths are never enlarged, and
// when all are down to the minimum the sum may still exceed the room.
std::vector<int> TStatusPanelRow::PanelWidths(int room, const std::vector<int>& wanted) {
    std::vector<int> widths = wanted;
    if (widths.empty())
        return widths;
    int excess = std::accumulate(widths.begin(), widths.end(), 0) - room;
    // The first panel gives way first.
    const int firstGives = std::clamp(excess, 0, std::max(0, widths[0] - MinimumWidth));
    widths[0] -= firstGives;
    excess -= firstGives;
    // Then the others alike: each round takes an equal share from those still above the least.
    while (excess > 0) {
        std::vector<std::size_t> giving;
        for (std::size_t i = 1; i < widths.size(); ++i)
            if (widths[i] > MinimumWidth)
                giving.push_back(i);
        if (giving.empty())
            break;
        // At least 1, so that each round lowers the excess and the loop ends. The limit by excess
        // below stops the rounding up from taking too much: with 1 pixel over and three panels,
        // only the first of them gives.
        const int share = std::max(1, excess / static_cast<int>(giving.size()));
        for (const std::size_t i : giving) {
            const int gives = std::min({share, widths[i] - MinimumWidth, excess});
            widths[i] -= gives;
            excess -= gives;
        }
    }
    return widths;
}

void TStatusPanelRow::Arrange() {
    const std::vector<TStatusPanel*> shown = ShownPanels(TRoom::Shared);
    int left = 0;
    if (!shown.empty()) {
        const int spacing = Spacing * static_cast<int>(shown.size() - 1);
        const std::vector<int> widths = PanelWidths(width() - spacing, WantedWidths());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            shown[i]->setGeometry(left, 0, widths[i], height());
            left += widths[i] + Spacing;
        }
    }
    // Spare room, after the shared panels have what they want.
    for (std::size_t i = 0; i < FPanels.size(); ++i) {
        // Handled after the shared panels are placed, so left already includes their widths and
        // the spacing after the last one.
        if (FRooms[i] != TRoom::Spare)
            continue;
        const int room = width() - left;
        const int panelWidth =
            !FPanels[i]->isHidden() && room >= FLeastWidths[i] ? std::min(room, WantedWidth(i)) : 0;
        // A panel without room gets width 0 at the right edge instead of being hidden, as
        // isHidden() must keep telling whether the panel is wanted at all. It leaves left
        // unchanged, so a later spare panel may still fit.
        FPanels[i]->setGeometry(panelWidth > 0 ? left : width(), 0, panelWidth, height());
        left += panelWidth > 0 ? panelWidth + Spacing : 0;
    }
    const QSize hint = sizeHint();
    const QSize least = minimumSizeHint();
    // Neither hint depends on the row's own width, so the resize that updateGeometry() may bring
    // about finds them unchanged and does not ask again.
    if (hint != FToldHint || least != FToldLeast) {
        FToldHint = hint;
        FToldLeast = least;
        updateGeometry();
    }
}

QSize TStatusPanelRow::sizeHint() const {
    const std::vector<int> wanted = WantedWidths();
    const int spacing = wanted.empty() ? 0 : Spacing * static_cast<int>(wanted.size() - 1);
    // The sum starts from the spacing: wants of 100, 50 and 60 give 8 + 210 = 218. Spare panels
    // are not counted, so they never widen the row.
    return {std::accumulate(wanted.begin(), wanted.end(), spacing), fontMetrics().height()};
}

QSize TStatusPanelRow::minimumSizeHint() const {
    const int count = static_cast<int>(ShownPanels(TRoom::Shared).size());
    // Three shared panels need 3 * 40 + 2 * 4 = 128; the max keeps an empty row at 0 instead of
    // -4.
    return {count * MinimumWidth + std::max(0, count - 1) * Spacing, fontMetrics().height()};
}

void TStatusPanelRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}
