#include "ui/UResultsSplitter.h"

#include <QEvent>

#include <algorithm>

TResultsSplitter::TResultsSplitter(QWidget* view, QWidget* pane, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), FPane(pane) {
    setChildrenCollapsible(false);
    addWidget(view);
    addWidget(pane);
    // A taller window gives the view the most of what it gains.
    setStretchFactor(0, 3);
    setStretchFactor(1, 1);
    pane->installEventFilter(this);
    connect(this, &QSplitter::splitterMoved, this, [this] {
        if (FPane->isVisible())
            FChosenHeight = sizes().value(1);
    });
}

void TResultsSplitter::SetChosenPaneHeight(int height) {
    FChosenHeight = std::max(height, 0);
    if (FPane->isVisible())
        SizePane();
}

bool TResultsSplitter::eventFilter(QObject* watched, QEvent* event) {
    // Left alone, the splitter would give the pane what its size hint asks for: most of the
    // height.
    if (watched == FPane && event->type() == QEvent::ShowToParent)
        SizePane();
    return QSplitter::eventFilter(watched, event);
}

void TResultsSplitter::SizePane() {
    const int total = height() - handleWidth();
    if (total <= 0)
        return;
    const int pane = std::clamp(FChosenHeight > 0 ? FChosenHeight : total / 4, 1, total);
    setSizes({total - pane, pane});
}
