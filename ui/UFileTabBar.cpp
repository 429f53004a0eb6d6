/*
 * Keeps the strip of tabs: plain and merged tabs are appended with their caption and tool tip, and
 * a tab whose file grew carries a dot. The grown state sits in the tab's own data, where SetGrown
 * writes it together with the icon and Grown reads it back, so it stays with its tab when others
 * are removed.
 */
#include "ui/UFileTabBar.h"

#include "text/UTextFile.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr const char* GrownProperty = "grown";

QIcon GrownDot(const QColor& colour) {
    QPixmap dot(10, 10);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The circle is 8 wide and starts at 1, leaving a one-pixel margin in the 10 by 10 pixmap for
    // its smoothed edge.
    painter.drawEllipse(QRectF(1, 1, 8, 8));
    return QIcon(dot);
}

} // namespace

TFileTabBar::TFileTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName("tabFiles");
    setAutoHide(true);
    setDocumentMode(true);
    setTabsClosable(true);
    setMovable(false);
    setExpanding(false);
    setElideMode(Qt::ElideMiddle);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::NoFocus); // the keys stay with the view
}

int TFileTabBar::AddFileTab(const QString& path, std::int64_t sizeBytes) {
    const int index = addTab(QFileInfo(path).fileName());
    SetFileFacts(index, path, sizeBytes);
    return index;
}

int TFileTabBar::AddMergeTab(const QStringList& names, const QStringList& paths) {
    const int index = addTab("Merged: " + names.join(" + "));
    setTabToolTip(index, "Merged by time:\n" + paths.join("\n"));
    return index;
}

void TFileTabBar::SetFileFacts(int index, const QString& path, std::int64_t sizeBytes) {
    const QString size = QString::fromStdString(FormatFileSizeText(sizeBytes)).trimmed();
    // Both texts go in through one arg call, so a path that itself contains "%2" is not filled
    // with the size.
    setTabToolTip(index, QString("%1\n%2").arg(path, size));
}

void TFileTabBar::SetGrown(int index, bool grown) {
    // An unchanged state returns here, so a file that keeps growing does not get a new dot drawn
    // each time.
    if (index < 0 || index >= count() || Grown(index) == grown)
        return;
    setTabData(index, grown ? QVariant(GrownProperty) : QVariant());
    setTabIcon(index, grown ? GrownDot(palette().color(QPalette::Highlight)) : QIcon());
}

bool TFileTabBar::Grown(int index) const {
    // A tab without data gives an empty string and so reads as not grown.
    return tabData(index).toString() == GrownProperty;
}
